// PropertyMapping.cpp - copy-out and copy-in over the mapping table.
#include "quillet/PropertyMapping.h"

#include "platform/vb/Locale.h"
#include "quillet/QuilletState.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace vx::quillet {

namespace {

// Rows 121 and 122 lie past the last DISPID, so their values live in the module state.
// QuilletProperties has slots for 0 to 120 only, and its `at()` would throw for these two numbers.
constexpr int kLineWidthRow = 121;
constexpr int kReceiptTypeRow = 122;

// The integer a text begins with (leading blanks and a sign allowed), or
// nothing when it begins with no number.
std::optional<std::int32_t> LeadingInteger(const std::string& text) {
    // strtoll returns 0 both for "0" and for a text with no number, so the start is checked by
    // hand first. "  -12x" gives -12, while "", "abc" and "+-5" give nothing.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    // `j` steps over the sign to look for a digit; `i` stays on the sign so that strtoll reads it
    // too.
    std::size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j >= text.size() || !std::isdigit(static_cast<unsigned char>(text[j]))) return std::nullopt;
    return static_cast<std::int32_t>(std::strtoll(text.c_str() + i, nullptr, 10));
}

} // namespace

// An amount times 100, without grouping, with the locale's decimal
// separator before any fraction of a cent.
std::string CentsText(vb::Currency value) {
    // Works on the raw ten-thousandths in integers, so no rounding occurs: 12.34 is raw 123400,
    // and 123400 / 100 gives "1234" with nothing left over.
    const std::int64_t raw = value.Raw();   // ten-thousandths
    // Adding 1 before negating and again afterwards keeps the lowest 64-bit value from overflowing
    // when its sign is dropped.
    const std::uint64_t magnitude = raw < 0 ? static_cast<std::uint64_t>(-(raw + 1)) + 1 : static_cast<std::uint64_t>(raw);
    std::string out = (raw < 0 ? "-" : "") + std::to_string(magnitude / 100);
    // The remainder is 1 to 99 hundredths of a cent. Raw 1250 leaves 50, which is trimmed to "5"
    // and gives "12.5"; raw 5 leaves 5, which is padded to "05" and gives "0.05". Without the
    // padding it would read as half a cent.
    if (const std::uint64_t fraction = magnitude % 100) {
        std::string digits = fraction < 10 ? "0" + std::to_string(fraction) : std::to_string(fraction);
        if (digits.back() == '0') digits.pop_back();
        out += vb::CurrentLocale().decimal + digits;
    }
    return out;
}

const std::vector<MappingRow>& MappingRows() {
    // Built once on the first call and shared by both copies. The vector index equals the row
    // number, which both copies and the changed flags rely on.
    static const std::vector<MappingRow> rows = [] {
        std::vector<MappingRow> r(kMappingRowCount);
        // Numbers every row with a null name first; a row that nothing below fills, such as 49,
        // keeps the null name and is skipped by both copies.
        for (int i = 0; i < kMappingRowCount; ++i) r[static_cast<std::size_t>(i)] = {i, nullptr, PropertyKind::Text};
        r[0].name = "Blank,,,,,,,";
        for (const PropertyRow& p : PropertyRows()) r[static_cast<std::size_t>(p.dispid)] = {p.dispid, p.name, p.kind};
        r[kLineWidthRow] = {kLineWidthRow, "LineWidth", PropertyKind::Long};
        r[kReceiptTypeRow] = {kReceiptTypeRow, "ReceiptType", PropertyKind::Text};
        return r;
    }();
    return rows;
}

void CopyOut(const QuilletProperties& properties, CXmlElement& target) {
    QuilletModuleState& state = ModuleState();
    for (const MappingRow& row : MappingRows()) {
        // The name is tested first, so the flag of an unnamed row is never asked for.
        if (!row.name || !ChangedFlag(row.row)) continue;
        // Row 0 stands for ResponseText's field.
        const int field = row.row == 0 ? dispid::ResponseText : row.row;
        switch (row.kind) {
        case PropertyKind::Text: {
            // An empty text adds no element, so a flagged property that was cleared is left out of
            // the request and not sent as empty.
            const std::string& text = row.row == kReceiptTypeRow ? state.receiptType : properties.Text(field);
            if (!text.empty()) target.ChildOrAdd(row.name).SetText(text);
            break;
        }
        case PropertyKind::Long:
        case PropertyKind::Bool: {
            // Booleans share the long storage as 1 or 0, so one path writes both kinds.
            const std::int32_t value = row.row == kLineWidthRow ? state.lineWidth : properties.Long(field);
            target.ChildOrAdd(row.name).SetText(std::to_string(value));
            break;
        }
        case PropertyKind::Currency:
            // The amount's status is not looked at: a flagged amount goes out even when its status
            // is null, and zero is written as "0".
            target.ChildOrAdd(row.name).SetText(CentsText(properties.Cy(field)));
            break;
        }
    }
}

void CopyIn(QuilletProperties& properties, const CXmlElement& source) {
    QuilletModuleState& state = ModuleState();
    const auto& rows = MappingRows();
    // Walks the received children, not the table: unknown names are ignored, and when a name comes
    // twice the later child overwrites the earlier one.
    for (int c = 0; c < source.ChildCount(); ++c) {
        const CXmlElement& child = source.ChildAt(c);
        const MappingRow* row = nullptr;
        for (const MappingRow& r : rows) {
            if (r.name && child.Name() == r.name) {
                row = &r;
                break;
            }
        }
        if (!row) continue;
        const int field = row->row == 0 ? dispid::ResponseText : row->row;
        const std::string& text = child.GetText();
        // What came, before the kind's reading below.
        if (row->row < kPropertySlots) {
            // Kept even when the number reading below rejects the text, so Received can show "abc"
            // beside an unchanged value. Rows 121 and 122 have no slot and are left out.
            properties.SetReceived(field, row->kind == PropertyKind::Text ? XmlUnescape(text) : text);
        }
        switch (row->kind) {
        case PropertyKind::Text:
            if (row->row == kReceiptTypeRow) {
                state.receiptType = XmlUnescape(text);
            } else {
                properties.SetText(field, XmlUnescape(text));
            }
            break;
        case PropertyKind::Long:
            if (auto value = LeadingInteger(text)) {
                if (row->row == kLineWidthRow) {
                    state.lineWidth = *value;
                } else {
                    properties.SetLong(field, *value);
                }
            }
            break;
        case PropertyKind::Bool:
            // An empty element also reads as TRUE; a caller that must tell it from "1" has to use
            // Received.
            properties.SetBool(field, text.empty() || text[0] != '0');
            break;
        case PropertyKind::Currency:
            // Cents times 100 give ten-thousandths: "1234" becomes raw 123400, or 12.34. The value
            // is widened to 64 bits before multiplying so that large amounts do not overflow. A
            // fraction of a cent is lost here: "12.5" is read as 12 cents.
            if (auto value = LeadingInteger(text)) properties.SetCy(field, vb::Currency::FromRaw(std::int64_t{*value} * 100));
            break;
        }
    }
}

} // namespace vx::quillet
