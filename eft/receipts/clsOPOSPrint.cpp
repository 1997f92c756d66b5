// clsOPOSPrint.cpp - the OPOS receipt template layout.
#include "eft/receipts/clsOPOSPrint.h"

#include <vector>

#include "eft/EftModule.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByRef;
using com::ByVal;
using vb::Variant;

// Lays the client's template fields out as 40-column text lines for a receipt.
// AddToHeaderCollection files each field under its position key in two stores that must stay in
// step: the key list for the order and the collection for the objects. CreateHeaderString gathers
// the fields that share a top into a row, and LayoutRow turns the row into printed lines followed
// by its marker lines, which Append puts into colPrint. Laying out does not empty the stores, so a
// second call lays the same fields out again unless ClearCollection comes first.
constexpr std::int32_t kReceiptWidth = 40;
constexpr char kEsc = '\x1b';
constexpr const char* kCentre = "|cA";
constexpr const char* kRight = "|rA";

// Zero padding makes text order agree with number order from 0 to 999999: top 120 with left 5
// gives "000120000005", which sorts before left 300, "000120000300".
std::string PositionKey(const clsOPOSFields& field) {
    return vb::Format(Variant(field.FieldTop), "000000") + vb::Format(Variant(field.FieldLeft), "000000");
}

// The escape text in front of each line of a one-field row.
std::string AlignmentPrefix(std::int16_t fieldAlign) {
    switch (fieldAlign) {
    case 0:
    case 3:
    case 6:
        return std::string(1, kEsc);
    case 2:
    case 5:
    case 8:
        // The std::string is needed: a char added to a plain text pointer would move the pointer
        // instead of joining the two.
        return kEsc + std::string(kRight);
    default:
        return kEsc + std::string(kCentre);
    }
}

// Probes by reading the item and takes a raised error as absent. LayoutRow depends on it because
// it meets the same tagged fields again on each pass.
bool HasKey(const vb::Collection& list, const std::string& key) {
    try {
        list.Item(Variant(key));
        return true;
    } catch (const vb::VbError&) {
        return false;
    }
}

// The tag as text: an object gives its value, Null raises 94.
std::string TagText(const Variant& tag) {
    return vb::CStr(tag.Kind() == vb::VarKind::Object ? com::ValueOf(tag) : tag);
}

// Characters 2 to 4 of a paper-cut tag as the percentage printed.
std::string CutPercentage(const std::string& tag) {
    const std::string percentage = vb::Mid(tag, 2, 3);
    if (vb::Trim(percentage).empty()) return "100";
    const double value = vb::CDbl(Variant(percentage));
    // Tag "3050" gives "050" and prints "50"; tag "3150" gives 150 and falls through to "100".
    // Text that is no number raises in CDbl, which ends the row in LayoutRow's handler.
    if (value < 101) return vb::Format(Variant(value), "###");
    return "100";
}

// The pass's piece of a field's text. A negative length (a row of 40 or
// more fields leaves no column) is the invalid argument the layout steps
// over, leaving the piece empty.
std::string Piece(const std::string& text, std::int32_t pass, std::int32_t width) {
    try {
        // Each pass moves on by the text part of the column: with width 20, pass 1 takes
        // characters 1 to 19 and pass 2 takes 20 to 38. Past the end of the text the piece is
        // empty.
        return vb::Mid(text, 1 + (pass - 1) * (width - 1), width - 1);
    } catch (const vb::VbError& e) {
        if (e.Number() != 5) throw;
        return {};
    }
}

vb::Collection& OutputOf(const vb::ObjectRef& colPrint) {
    auto* lines = dynamic_cast<vb::Collection*>(colPrint.Get());
    if (!lines) vb::Raise(91);
    return *lines;
}

} // namespace

void clsOPOSPrint::Append(const std::string& line) { OutputOf(colPrint).Add(Variant(line)); }

void clsOPOSPrint::AddToHeaderCollection(clsOPOSFields& objField) {
    // The key is taken from the position at this moment, so the client must set FieldTop and
    // FieldLeft before adding the field. The stored reference is to the client's own object, so a
    // later change of its text or tag still reaches the layout.
    const std::string key = PositionKey(objField);
    if (keys_->ExistsInCollection(key, 0) > 0) return;
    keys_->Add(key, "");
    fields_->Add(Variant(vb::ObjectRef(&objField)), Variant(key));
}

bool clsOPOSPrint::FindNodeHeader(const std::string& FindKey) const { return keys_->ExistsInCollection(FindKey, 0) > 0; }

void clsOPOSPrint::CreateHeaderString() {
    const std::int32_t keyCount = keys_->Count();
    // The first key of a row collects all the fields with that top. The row's other keys then find
    // those fields used, gather nothing and are skipped, so a row of three fields is laid out
    // once.
    for (std::int32_t i = 1; i <= keyCount; ++i) {
        // Rows are told apart by the key's first six characters, so a field
        // whose top does not format to six digits (below 0, above 999999)
        // joins no row and never prints, as in the original layout.
        const std::string top = vb::Left(keys_->Item(i, ""), 6);
        const vb::Ref<clsSort> row = vb::MakeObject<clsSort>();
        for (std::int32_t f = 1; f <= fields_->Count(); ++f) {
            auto& field = static_cast<clsOPOSFields&>(*fields_->Item(Variant(f)).GetObject());
            // A field whose FlagUsed the client has already set is left out of this call, and the
            // loop at the end clears the flag for the next one.
            if (top == vb::Format(Variant(field.FieldTop), "000000") && !field.FlagUsed) {
                field.FlagUsed = true;
                row->Add(PositionKey(field), "");
            }
        }
        if (row->Count() > 0) LayoutRow(*row);
    }
    // Without this reset a second call would find every placed field used and print nothing. It is
    // reached after a failed row too, because LayoutRow handles its own run-time errors.
    for (std::int32_t f = 1; f <= fields_->Count(); ++f) {
        static_cast<clsOPOSFields&>(*fields_->Item(Variant(f)).GetObject()).FlagUsed = false;
    }
}

void clsOPOSPrint::LayoutRow(const clsSort& row) {
    try {
        const std::int32_t fieldCount = row.Count();
        // CInt rounds halves to the even number: one field gives 39.5 and so 40, two give 19.5 and
        // so 20, three give 12.83 and so 13, but eight give 4.5 and so 4, which fills only 32
        // columns. The caller passes no empty row, so the division has a divisor of at least 1.
        const std::int32_t width = vb::CInt(Variant(static_cast<double>(kReceiptWidth) / fieldCount - 0.5));

        // The row's fields in left order. A key the fields are not stored
        // under (the field moved after it was added) is the invalid argument
        // the layout steps over: that column stays blank.
        std::vector<vb::Ref<clsOPOSFields>> fields;
        for (std::int32_t i = 1; i <= fieldCount; ++i) {
            try {
                fields.push_back(vb::Ref<clsOPOSFields>::From(fields_->Item(Variant(row.Item(i, ""))).GetObject()));
            } catch (const vb::VbError& e) {
                if (e.Number() != 5) throw;
                // The empty slot holds the column's place; dropping it would shift the fields to
                // its right.
                fields.emplace_back();
            }
        }

        const vb::Ref<vb::Collection> barcodes = vb::MakeObject<vb::Collection>();
        const vb::Ref<vb::Collection> pictures = vb::MakeObject<vb::Collection>();
        bool paperCut = false;
        std::string cutPercentage;
        bool blankSpace = false;

        // Each pass builds one printed line from the next piece of every field. A single field of
        // 50 characters prints 39, then 11, and the third pass is blank and ends the row.
        for (std::int32_t pass = 1;; ++pass) {
            std::string line;
            for (const auto& field : fields) {
                std::string text = field ? field->FieldValue : std::string();
                const std::string tag = field ? TagText(field->Tag) : std::string();
                const std::string first = vb::Left(tag, 1);
                if (first == "1") {
                    // The entry is the tag without its first character, then the data: tag "13"
                    // with text "12345" becomes "312345". The key is the data alone, so equal
                    // bar-code texts in one row give one marker.
                    if (!HasKey(*barcodes, text)) barcodes->Add(Variant(vb::Mid(tag, 2) + text), Variant(text));
                    // Clearing the local copy keeps the data out of the printed line while the
                    // field still takes up its column.
                    text.clear();
                } else if (first == "2") {
                    if (!HasKey(*pictures, text)) pictures->Add(Variant(text), Variant(text));
                    text.clear();
                } else if (first == "3") {
                    paperCut = true;
                    cutPercentage = CutPercentage(tag);
                    text.clear();
                } else if (first == "B") {
                    blankSpace = true;
                    text.clear();
                }
                // The piece is one character shorter than the column, so padding leaves at least
                // one blank between neighbouring fields.
                line += vb::LSet(Piece(text, pass, width), width);
            }

            // Markers are written only here, after the row's text lines, so a row of tagged fields
            // alone gives markers and no printed line.
            if (vb::Trim(line).empty()) {
                for (const Variant& entry : barcodes->NewEnum()) Append("VxBaRcOdE" + vb::CStr(entry));
                for (const Variant& entry : pictures->NewEnum()) Append("VxPiCtUrE" + vb::CStr(entry));
                if (paperCut) Append("VxPaPeRcUt" + cutPercentage);
                if (blankSpace) Append("VxBlAnKSp");
                return;
            }
            if (fieldCount == 1) {
                // The slot cannot be empty here, since an empty one makes a blank line and returns
                // above. Trimming lets the printer's alignment act on the text itself.
                Append(AlignmentPrefix(fields[0]->FieldAlign) + vb::Trim(line) + "\n");
            } else {
                // The line stays untrimmed because its blanks hold the columns in place; the
                // fields' own FieldAlign values are not used in a shared row.
                Append(kEsc + std::string(kCentre) + line + "\n");
            }
        }
    } catch (const vb::VbError& e) {
        // Lines appended before the error stay in colPrint, but markers not yet written for this
        // row are lost.
        msgError(e, "", 0);
    }
}

void clsOPOSPrint::AddBreak() { Append(std::string(kReceiptWidth, '-') + "\r\n"); }

void clsOPOSPrint::ClearCollection() {
    // Both stores are replaced together; a key left without its field, or the reverse, would break
    // the lookup by position.
    keys_ = vb::MakeObject<clsSort>();
    fields_ = vb::MakeObject<vb::Collection>();
}

std::int32_t clsOPOSPrint::SelectBarCodeType(const std::string& strtype) {
    // CLng rounds a fractional text before the choice is made, and a number without its own case,
    // such as 2, gives 108.
    switch (vb::CLng(Variant(strtype))) {
    case 0: return 104;
    case 1: return 103;
    case 3: return 119;
    case 4: return 101;
    case 5: return 102;
    case 9: return 110;
    case 10: return 120;
    case 11: return 105;
    case 12: return 106;
    case 16: return 107;
    case 20: return 111;
    case 22: return 118;
    case 24: return 112;
    case 36: return 109;
    default: return 108;
    }
}

const com::MemberTable& clsOPOSPrint::Members() {
    using Args = std::span<Variant>;
    static const com::MemberTable table =
        com::MemberTableBuilder<clsOPOSPrint>("clsOPOSPrint")
            .ReadOnly("colPrint", &clsOPOSPrint::colPrint)
            .Set("colPrint", {ByVal(ArgType::Object)},
                 [](clsOPOSPrint& self, Args a) {
                     // Declared as a Collection: another kind of object does
                     // not fit it.
                     const vb::ObjectRef& lines = a[0].GetObject();
                     // Nothing is accepted here, but the next Append then raises 91. A collection
                     // set by the client receives the lines directly.
                     if (lines && !dynamic_cast<vb::Collection*>(lines.Get())) vb::Raise(13);
                     self.colPrint = lines;
                 })
            .Property("BitMapPath", &clsOPOSPrint::BitMapPath)
            .Property("BitMapPosition", &clsOPOSPrint::BitMapPosition)
            .Property("PrintBitMap", &clsOPOSPrint::PrintBitMap)
            .Method("AddToHeaderCollection", {ByRef(ArgType::Object, "objField")},
                    [](clsOPOSPrint& self, Args a) {
                        const vb::ObjectRef& object = a[0].GetObject();
                        // The two failures stay distinct for the caller: 91 for Nothing, 13 for an
                        // object that is not a receipt field. CreateHeaderString's static casts
                        // rely on this second check.
                        if (!object) vb::Raise(91);
                        auto* field = dynamic_cast<clsOPOSFields*>(object.Get());
                        if (!field) vb::Raise(13);
                        self.AddToHeaderCollection(*field);
                        return Variant();
                    })
            .Method("FindNodeHeader", {ByRef(ArgType::String, "FindKey")},
                    [](clsOPOSPrint& self, Args a) { return Variant(self.FindNodeHeader(a[0].GetString())); })
            .Returns(ArgType::Boolean)
            .Method("CreateHeaderString", {},
                    [](clsOPOSPrint& self, Args) {
                        self.CreateHeaderString();
                        return Variant();
                    })
            .Method("AddBreak", {},
                    [](clsOPOSPrint& self, Args) {
                        self.AddBreak();
                        return Variant();
                    })
            .Method("ClearCollection", {},
                    [](clsOPOSPrint& self, Args) {
                        self.ClearCollection();
                        return Variant();
                    })
            .Method("SelectBarCodeType", {ByRef(ArgType::String, "strtype")},
                    [](clsOPOSPrint&, Args a) { return Variant(SelectBarCodeType(a[0].GetString())); })
            .Returns(ArgType::Long)
            // What a section's template text should become is not settled, so
            // the call takes its arguments and leaves them as they were.
            .Method("Parsestring", {ByRef(ArgType::String, "strData"), ByRef(ArgType::Long, "intSection")},
                    [](clsOPOSPrint&, Args) { return Variant(); })
            .Build();
    return table;
}

namespace {

com::ClassInfo Describe() {
    return com::DescribeClass<clsOPOSPrint>(
        EftRegistration("EFT.clsOPOSPrint", "{D2E5A6BA-73D4-4464-8CCD-7739C4767F34}"));
}

VX_EFT_CLASS(Describe);

} // namespace

} // namespace vx::eft
