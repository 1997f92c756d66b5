// HostReceipt.cpp - the host's receipt text.
#include "host/HostReceipt.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "host/HostRegistry.h"
#include "host/Transaction.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/xml/DOMDocument.h"

namespace vx::host {

namespace {

// One line of the receipt onto `out`: `left`, and `right` against the
// right edge (after one space when the two do not fit).
void AppendLine(std::string& out, std::string_view left, std::string_view right, std::size_t width = 40) {
    out.append(left);
    if (left.size() + right.size() + 1 > width) {
        out += ' ';
    } else {
        out.append(width - left.size() - right.size(), ' ');
    }
    out.append(right);
    out += "\r\n";
}

// As a stream writes it by default (six significant digits), without a
// stream for each line of each receipt.
std::string Quantity(double q) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, q, std::chars_format::general, 6);
    return std::string(text, written.ptr);
}

std::string TextOf(const vb::Variant& v) {
    if (vb::IsEmpty(v) || vb::IsNull(v) || vb::IsObject(v)) return {};
    return vb::CStr(v);
}

constexpr const char* kAnzFormat = "ANZ_40Col_Receipt_Type-B_V1.04.xml";
constexpr const char* kNzFormat = "NZ_40Col_Receipt_Type-B_V1.05.xml";
constexpr const char* kSaFormat = "SA_40Col_Receipt_Type-B_V1.05.xml";
constexpr const char* kICVerifyFormat = "ICVerify 40 col Receipt.xml";

std::string InFolder(std::string folder, const std::string& name) {
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + name;
}

ReceiptFormat Refused(const std::string& name, const std::string& why) {
    ReceiptFormat refused;
    refused.refusal = "receipt format \"" + name + "\" refused: " + why;
    return refused;
}

// A parse error's reason without the DOM's line end.
std::string Reason(std::string reason) {
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) reason.pop_back();
    return reason;
}

} // namespace

std::string SaleReceiptText(const std::string& storeName, const Transaction& sale) {
    std::string out;
    // Room for a receipt of a few lines, so that it is not grown line by line.
    out.reserve(1024);
    out.append(storeName).append("\r\n");
    out.append("Transaction: ").append(std::to_string(sale.Number())).append("\r\n");
    // The date as the add-in's receipt of the same sale prints it.
    const vb::Variant time(sale.Time());
    out.append(vb::Format(time, "Short Date")).append(" ").append(vb::Format(time, "hh:nn:ss")).append("\r\n");
    auto& self = const_cast<Transaction&>(sale);
    for (const auto& e : self.GetEntries().Lines()) {
        const ItemInfo& item = e->GetItem()->Info();
        AppendLine(out, Quantity(e->Quantity()) + " " + item.description, MoneyText(e->ExtendedPrice()));
    }
    AppendLine(out, "Subtotal", MoneyText(sale.Subtotal()));
    for (std::size_t k = 0; k < 10; ++k) {
        const TaxSlot* info = nullptr;
        const vb::Currency tax = sale.SlotTax(k, &info);
        if (info && info->showOnReceipt) AppendLine(out, info->description, MoneyText(tax));
    }
    AppendLine(out, "Total", MoneyText(sale.Total()));
    if (sale.Deposit() != vb::Currency()) AppendLine(out, "Deposit", MoneyText(sale.Deposit()));
    for (const auto& t : self.GetTenders().Lines()) {
        if (t->AmountIn() == vb::Currency()) continue;
        std::string name = t->GetDescriptor()->Kind().description;
        if (!t->accountNumber.empty()) name += " " + Tender::Mask(t->accountNumber);
        AppendLine(out, name, MoneyText(t->AmountInLocal()));
    }
    AppendLine(out, "Change", MoneyText(sale.TotalChange()));
    return out;
}

std::vector<std::string> ProviderReceiptFormats(const std::string& programActivate) {
    int type = 2;
    if (!programActivate.empty()) {
        if (programActivate.size() > 4 || programActivate.find_first_not_of("0123456789") != std::string::npos) {
            return {};
        }
        type = std::stoi(programActivate);
    }
    if (type < 1 || type > 13) return {};
    // The program types with a format of their own; every other type has
    // the ANZ one.
    struct Row {
        int type;
        std::vector<std::string> names;
    };
    static const Row rows[] = {
        {9, {kICVerifyFormat, kAnzFormat}},
        {10, {kNzFormat}},
        {11, {kSaFormat}},
    };
    for (const Row& row : rows) {
        if (row.type == type) return row.names;
    }
    return {kAnzFormat};
}

std::optional<std::string> TillProgramActivate() { return ReadHostValue(kAddInKey, "ProgramActivate"); }

namespace {

// What identifies one content of a file: an edit changes its size, its
// modification time or at least its change time (which no one can set back).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The file system stamps a change with its coarse clock: a file whose last
// change is stamped before the coarse time at which its reading started
// cannot change again without its stamp moving on. One changed later in the
// same tick could, so it is read again next time.
timespec CoarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool SettledBefore(const FileIdentity& id, const timespec& start) {
    return Before(id.modified, start) && Before(id.changed, start);
}

// The formats read, by root and Windows path: the path each resolved to,
// the identity of the file read and what it gave. A sale looks at the file
// with one stat; another file or another content there is read again.
struct ReadFormat {
    std::filesystem::path host;
    FileIdentity identity;
    ReceiptFormat format;
};
std::mutex gFormatsMutex;
std::map<std::string, ReadFormat> gFormats;

ReceiptFormat ParseReceiptFormat(const std::string& path, const std::string& name);

} // namespace

ReceiptFormat LoadReceiptFormat(const std::string& receiptsFolder, const std::string& name) {
    const std::string path = InFolder(receiptsFolder, name);
    const std::string key = files::SystemRoot::Path().string() + '\n' + path;
    {
        std::lock_guard lock(gFormatsMutex);
        if (auto it = gFormats.find(key); it != gFormats.end()) {
            const std::optional<FileIdentity> now = IdentityOf(it->second.host);
            if (now && *now == it->second.identity) return it->second.format;
            gFormats.erase(it);
        }
    }
    const timespec start = CoarseNow();
    files::MappedPath mapped;
    if (files::ResolveWindowsPath(path, mapped) != files::PathStatus::Ok) return Refused(name, "the path is refused");
    const std::optional<FileIdentity> before = IdentityOf(mapped.host);
    if (!before) return {};
    ReceiptFormat format = ParseReceiptFormat(path, name);
    // Kept only when the file stayed the same through the reading and its
    // last change was stamped before the reading started.
    if (const std::optional<FileIdentity> after = IdentityOf(mapped.host);
        after && *after == *before && SettledBefore(*before, start)) {
        std::lock_guard lock(gFormatsMutex);
        gFormats.insert_or_assign(key, ReadFormat{mapped.host, *before, format});
    }
    return format;
}

namespace {

// The digits after `prefix` at the start of `word` as a number of 1 to
// `highest`, or 0 when `word` is not that.
int NumberAfter(const std::string& word, const std::string& prefix, int highest) {
    if (word.size() <= prefix.size() || word.compare(0, prefix.size(), prefix) != 0) return 0;
    const std::string digits = word.substr(prefix.size());
    if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    const int n = std::stoi(digits);
    return n >= 1 && n <= highest ? n : 0;
}

// The variables a condition's blank-separated `list` names into `into`:
// "Session.Variable<n>" (1 to 10) is n, an installer's placeholder
// "SessionVariable<k>" (1 to 7) left for a slot with no host variable is 0.
// False, with `why`, for any other word.
bool ReadCondition(const std::string& list, std::vector<int>& into, std::string& why) {
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t start = list.find_first_not_of(" \t\r\n", at);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(list.find_first_of(" \t\r\n", start), list.size());
        const std::string word = list.substr(start, end - start);
        at = end;
        if (const int n = NumberAfter(word, "Session.Variable", 10)) {
            into.push_back(n);
        } else if (NumberAfter(word, "SessionVariable", 7)) {
            into.push_back(0);
        } else {
            why = "names \"" + word + "\", not a session variable (Session.Variable1 to Session.Variable10)";
            return false;
        }
    }
    if (into.empty()) {
        why = "names no session variable";
        return false;
    }
    return true;
}

// The format file at the Windows path `path`, named `name`, as it parses.
ReceiptFormat ParseReceiptFormat(const std::string& path, const std::string& name) {
    auto doc = xml::DOMDocument::Create();
    doc->async(false);
    // A line's blanks are part of its layout.
    doc->preserveWhiteSpace(true);
    if (!doc->load(path)) {
        const auto error = doc->parseError();
        std::string why = "it does not parse: " + Reason(error->reason);
        if (error->line > 0) {
            why += " (line " + std::to_string(error->line) + ", position " + std::to_string(error->linepos) + ")";
        }
        return Refused(name, why);
    }
    const xml::NodePtr root = doc->documentElement();
    if (!root || root->nodeName() != "Receipt") {
        return Refused(name, root ? "its document element is <" + root->nodeName() + ">, not <Receipt>"
                                  : std::string("it holds no element"));
    }
    ReceiptFormat format;
    format.name = name;
    const xml::NodeListPtr lines = root->selectNodes("Line");
    for (long i = 0; i < lines->length(); ++i) {
        const xml::NodePtr element = lines->item(i);
        FormatLine line{element->text(), {}, {}};
        for (const auto& [attribute, into] : {std::pair{"when", &line.when}, std::pair{"unless", &line.unless}}) {
            const std::optional<std::string> list = element->getAttribute(attribute);
            if (!list) continue;
            std::string why;
            if (!ReadCondition(*list, *into, why)) {
                return Refused(name, "line " + std::to_string(i + 1) + ": its " + attribute + " " + why);
            }
        }
        format.lines.push_back(std::move(line));
    }
    return format;
}

} // namespace

ReceiptFormat TillReceiptFormat(const std::string& receiptsFolder, const std::optional<std::string>& programActivate) {
    if (!programActivate || receiptsFolder.empty()) return {};
    for (const auto& name : ProviderReceiptFormats(*programActivate)) {
        ReceiptFormat format = LoadReceiptFormat(receiptsFolder, name);
        if (!format.name.empty() || !format.refusal.empty()) return format;
    }
    return {};
}

std::string ApplyTemplate(std::string text, const std::array<vb::Variant, 11>& variables) {
    for (int n = 10; n >= 1; --n) {
        const std::string marker = "Session.Variable" + std::to_string(n);
        const std::string value = TextOf(variables[static_cast<std::size_t>(n)]);
        text = vb::Replace(text, marker, value);
    }
    return text;
}

bool IsSet(const vb::Variant& value) {
    const std::string text = vb::Trim(TextOf(value));
    if (text.empty() || vb::LCase(text) == "false") return false;
    if (vb::IsNumeric(vb::Variant(text))) return vb::CDbl(vb::Variant(text)) != 0;
    return true;
}

std::string FormatText(const ReceiptFormat& format, const std::array<vb::Variant, 11>& variables) {
    const auto set = [&](int n) { return n >= 1 && n <= 10 && IsSet(variables[static_cast<std::size_t>(n)]); };
    std::string out;
    for (const FormatLine& line : format.lines) {
        if (!std::all_of(line.when.begin(), line.when.end(), set)) continue;
        if (std::any_of(line.unless.begin(), line.unless.end(), set)) continue;
        // Put in after parsing, so a value holding markup prints as text.
        out += ApplyTemplate(line.text, variables) + "\r\n";
    }
    return out;
}

std::string VariablesText(const std::array<vb::Variant, 11>& variables) {
    std::string out;
    for (std::size_t n = 1; n <= 10; ++n) {
        const std::string value = TextOf(variables[n]);
        if (!value.empty()) out += value + "\r\n";
    }
    return out;
}

std::string HostReceiptText(const std::string& storeName, const Transaction& sale,
                            const std::array<vb::Variant, 11>& variables, const ReceiptFormat& format) {
    std::string out = SaleReceiptText(storeName, sale);
    out += format.name.empty() ? VariablesText(variables) : FormatText(format, variables);
    return out;
}

} // namespace vx::host
