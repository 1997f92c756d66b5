// USProcessorTables.cpp - the processor rows and the result texts (see
// USProcessorTables.h).
#include "eft/us/USProcessorTables.h"

#include <utility>

#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using TextRow = std::pair<const char*, const char*>;

// Holds the fixed processor lists and result texts and turns them into combo box items and
// descriptions. Both processor lists are built on first use by one helper, which numbers the rows
// from 0 in the order written and brings the codes to a fixed width; callers then share the same
// vector by reference. The result texts are found by scanning a table from the top for an exact
// key, and any case folding is done before that scan. As a row's index is nothing but its
// position, inserting or reordering rows changes which processor a stored index means.
std::vector<ProcessorRow> Rows(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<ProcessorRow> rows;
    std::int16_t index = 0;
    for (const auto& [code, name] : list) {
        std::string padded(code);
        // Works both ways: "NB" grows to "NB" plus two blanks, but a code of five or more
        // characters would silently lose its tail.
        padded.resize(4, ' ');
        // The post-increment gives the first row 0, so rows[i].Index equals i; FillProcessorCombo
        // depends on that.
        rows.push_back({index++, padded, name});
    }
    return rows;
}

// N is deduced from the array, so a table can grow without a count to keep in step.
template <std::size_t N>
std::string Lookup(const TextRow (&table)[N], const std::string& key) {
    for (const auto& [c, text] : table) {
        // Compares the whole text, so "YY" or "Y " does not find "Y". If a key stood twice, the
        // first row would win.
        if (key == c) return text;
    }
    // An empty key ends here too, since no table has an empty code.
    return {};
}

// Keys must be upper case: PCChargeAVSText folds the code before the search, so a lower-case key
// here could not be found.
constexpr TextRow kPCChargeAVS[] = {
    {"A", "Address matches, ZIP code does not"},
    {"B", "Address matches, postal code does not"},
    {"C", "No match on address or postal code"},
    {"D", "Street address and postal code matches"},
    {"E", "AVS error"},
    {"G", "Service not supported by non-US issuer"},
    {"I", "Address not verified for international transaction"},
    {"M", "Street address and postal code matches"},
    {"N", "No match on address or ZIP code"},
    {"P", "Postal code matches, address does not"},
    {"R", "Retry, system is unavailable or timed out"},
    {"S", "Service not supported by issuer (card type does not support AVS)"},
    {"U", "Address information is unavailable"},
    {"W", "9-digit ZIP code matches, address does not"},
    {"X", "Exact match"},
    {"Y", "Address and 5-digit ZIP code match"},
    {"Z", "5-digit ZIP code matches, address does not"},
};

// Kept apart from the AVS table because the letters overlap with other meanings: "P" is "Not
// processed" here but a postal code match there. Keys must be upper case here as well.
constexpr TextRow kPCChargeCVV2[] = {
    {"M", "CVV2/CVC2 match"},
    {"N", "CVV2/CVC2 mismatch"},
    {"P", "Not processed. Card may not have a CVV2/CVC2 value"},
    {"S", "Issuer indicates that the CVV2/CVC2 data should be present on the card, but merchant has indicated "
          "that the CVV2/CVC2 data is not present on the card"},
    {"U", "Issuer has not certified for CVV2/CVC2 or issuer has not provided Visa/MasterCard with the CVV/CVC2 "
          "encryption keys"},
};

// Has the same 17 letters as the PC Charge table. Nothing folds the case for this one, so "y"
// finds no text. Long texts are adjacent literals joined as they stand, so the blank at a break
// must be kept.
constexpr TextRow kICVerifyAVS[] = {
    {"A", "Address Street address match for international transaction. Postal Code not verified due to "
          "incompatible formats."},
    {"B", "Street Match Street addresses match for international transaction, but postal code doesn't match."},
    {"C", "Street address and Postal Code not verified for international transaction due to incompatible "
          "formats."},
    {"D", "Street addresses and Postal Codes match for international transaction."},
    {"E", "Edit Error Transaction unintelligible for AVS or edit error found in the message that prevents AVS "
          "from being performed."},
    {"G", "Global AVS information is not available; card appears to be issued by a non-U.S. financial "
          "institution."},
    {"I", "Address Information not verified for International transaction."},
    {"M", "Street addresses and postal codes match for international transaction."},
    {"N", "Neither address nor ZIP code matches."},
    {"P", "Postal codes match for international transaction, but street address doesn't match."},
    {"R", "System unavailable or timed out."},
    {"S", "Issuer doesn't support AVS service."},
    {"U", "Address information is unavailable; a U.S. financial institution issued this card."},
    {"W", "Nine-digit ZIP code matches; address doesn't match."},
    {"X", "Exact Address and nine-digit ZIP code both match."},
    {"Y", "Address and five-digit ZIP code both match."},
    {"Z", "Five-digit ZIP code matches; address doesn't match."},
};

} // namespace

// The order is the numbering: CES is 0, VISA 8, BMON 22. Add new processors at the end so that the
// existing numbers stay valid.
const std::vector<ProcessorRow>& CreditProcessorRows() {
    static const std::vector<ProcessorRow> rows = Rows({
        {"CES", "Card Establishment Services"},
        {"FDC", "First Data Corp."},
        {"MAPP", "Mastercard International"},
        {"NB", "NaBanco"},
        {"NDC", "National Data Corporation"},
        {"GSAR", "GenSar Technologies"},
        {"NPC", "National City Processing Company"},
        {"NVUS", "NOVUS"},
        {"VISA", "VisaNet"},
        {"FDCN", "First Data Corporation Nashville"},
        {"RBOC", "Royal Bank of Canada"},
        {"TELM", "TeleMoney"},
        {"MDI", "Modular Data Inc."},
        {"ECHO", "Electronic Clearing House"},
        {"TMH", "Telemoney Host Based"},
        {"NOVA", "NOVA"},
        {"FTMS", "First Tennessee Merchant SVCS"},
        {"LYNK", "LYNK"},
        {"ASI", "Access Services, Inc."},
        {"MVRK", "Maverick"},
        {"BPS", "BancTech Payment Sytems"},
        {"CCRD", "Concord"},
        {"BMON", "Bank of Montreal"},
    });
    return rows;
}

// Numbered separately from the credit list: VISA is 4 here and 8 there, so an index means
// something only together with its own list.
const std::vector<ProcessorRow>& DebitProcessorRows() {
    static const std::vector<ProcessorRow> rows = Rows({
        {"CASH", "Cash Lane"},
        {"GSAR", "Gensar"},
        {"CES", "Card Establishment Services"},
        {"CCRD", "Concord"},
        {"VISA", "Visanet"},
        {"NOVA", "NOVA"},
        {"LYNK", "Lynk"},
    });
    return rows;
}

// The padding shows in the item: NaBanco's row reads "NaBanco(NB  )".
std::string ProcessorItemText(const ProcessorRow& row) {
    return row.Name + "(" + row.Code + ")";
}

void FillProcessorCombo(const vb::ObjectRef& combo, const std::vector<ProcessorRow>& rows, std::int16_t selected) {
    com::Call(combo, "Clear");
    for (const ProcessorRow& row : rows) {
        // The position is valid because the list was just cleared and the rows come in index
        // order, so each item lands at the current end.
        com::Call(combo, "AddItem", ProcessorItemText(row), static_cast<std::int32_t>(row.Index));
        // Selected only after the item is in the list, because ListIndex can point only at an
        // existing item.
        if (row.Index == selected) com::Let(combo, "ListIndex", static_cast<std::int32_t>(row.Index));
    }
}

std::string PCChargeAVSText(const std::string& code) { return Lookup(kPCChargeAVS, vb::UCase(code)); }
std::string PCChargeCVV2Text(const std::string& code) { return Lookup(kPCChargeCVV2, vb::UCase(code)); }
// ICVerify's answer letters are compared as they stand.
std::string ICVerifyAVSText(const std::string& code) { return Lookup(kICVerifyAVS, code); }

} // namespace vx::eft
