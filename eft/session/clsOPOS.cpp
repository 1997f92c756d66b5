// clsOPOS.cpp - line formatting, column helpers and receipt-copy printing on
// an OPOS POS printer control called by dispatch identifier.
#include "eft/session/clsOPOS.h"
#include "eft/EftModule.h"

#include "eft/shared/MessageBoxes.h"

#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vx::eft {

// Formats receipt lines and prints receipt copies on an OPOS printer control called by dispatch
// identifier. SetPrinter must supply the control before anything is printed. The formatting and
// column helpers only build text, whereas PrintArray and CutPaper send output to a control they
// neither open nor claim. PrintOPOSReceipt runs the full cycle itself: it opens the device named
// in gstrOPOSDeviceName, prints the copies in garrOPOSReceipt inside one transaction and closes
// the device.
std::shared_ptr<clsOPOS> gobjOPOS;
std::string gstrOPOSDeviceName;
std::vector<udtOPOSReceipt> garrOPOSReceipt;

void ResetOPOSState() {
    gobjOPOS.reset();
    gstrOPOSDeviceName.clear();
    garrOPOSReceipt.clear();
}

namespace {

// The names down to kClose are dispatch identifiers and must match the control's own numbering;
// those from kReceipt on are argument values passed to its methods.
constexpr std::int32_t kOpen = 37;
constexpr std::int32_t kClaimDevice = 32;
constexpr std::int32_t kDeviceEnabled = 17;
constexpr std::int32_t kRecLetterQuality = 119;
constexpr std::int32_t kRecLineChars = 120;
constexpr std::int32_t kTransactionPrint = 173;
constexpr std::int32_t kPrintNormal = 168;
constexpr std::int32_t kRecLineWidth = 125;
constexpr std::int32_t kPrintBarCode = 165;
constexpr std::int32_t kReleaseDevice = 38;
constexpr std::int32_t kClose = 35;

constexpr std::int32_t kReceipt = 2;
constexpr std::int32_t kTransaction = 11;
// The transaction is ended by printing its buffer: discarding it with
// ClearOutput would lose the copies the journal viewer expects on paper.
constexpr std::int32_t kTransactionNormal = 12;
constexpr std::int32_t kCode39 = 108;
constexpr std::int32_t kBarCodeCentre = -2;
constexpr std::int32_t kTextBelow = -13;

template <typename... A>
vb::Variant Method(const vb::ObjectRef& printer, std::int32_t dispid, A&&... args) {
    // A call without arguments, such as the release in ClosePrinter, builds an empty list.
    std::array<vb::Variant, sizeof...(A)> list{vb::Variant(std::forward<A>(args))...};
    return com::InvokeById(printer, dispid, vb::InvokeKind::Method, list);
}

void Put(const vb::ObjectRef& printer, std::int32_t dispid, vb::Variant value) {
    std::array<vb::Variant, 1> list{std::move(value)};
    com::InvokeById(printer, dispid, vb::InvokeKind::PropertyPut, list);
}

void PrintNormal(const vb::ObjectRef& printer, const std::string& text) {
    Method(printer, kPrintNormal, kReceipt, text);
}

// A negative count gives an empty string; cast directly to size_t it would become a huge length.
std::string Spaces(std::int16_t count) { return std::string(count > 0 ? static_cast<std::size_t>(count) : 0, ' '); }

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative char values,
    // which bytes above 127 can be.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// The sequences are OPOS print escapes, each the escape character followed by "|" and a code. esc_
// is set in the initialiser list because every line of the body builds on it.
clsOPOS::clsOPOS() : esc_(1, '\x1b') {
    bold_ = esc_ + "|bC";
    underline_ = esc_ + "|uC";
    paperCut_ = esc_ + "|fP";
    rightAlign_ = esc_ + "|rA";
    centreAlign_ = esc_ + "|cA";
    normal_ = esc_ + "|N";
}

void clsOPOS::SetPrinter(const vb::ObjectRef& objPrinter) { printer_ = objPrinter; }

bool clsOPOS::PrintArray(const std::vector<std::string>& arrText) {
    try {
        if (arrText.empty()) return false;
        const std::size_t upper = arrText.size() - 1;
        for (std::size_t i = 0; i < upper; ++i) PrintNormal(printer_, arrText[i]);
    } catch (const vb::VbError&) {
        // Ends quietly, as every printing helper of the class does.
    }
    return false;
}

// Changes the caller's strText as well as returning it, so formatting the same variable twice
// stacks the prefixes and line ends. The alignment letter is case-sensitive here: "c" gets the
// normal prefix, unlike in ColumnPrefix.
std::string clsOPOS::FormatOPOSString(std::string& strText, bool blnBold, bool blnUnderline, std::int16_t intSize,
                                      const std::string& strAlign, bool blnLFOnly) {
    std::string prefix;
    if (strAlign == "R") {
        prefix = rightAlign_;
    } else if (strAlign == "C") {
        prefix = centreAlign_;
    } else {
        prefix = normal_;
    }
    if (blnBold) prefix += bold_;
    if (blnUnderline) prefix += underline_;
    // A size of 0 or less adds no size code. "Total" with "C", bold and size 2 becomes ESC|cA
    // ESC|bC ESC|2C Total, without the gaps, then the line end.
    if (intSize > 0) prefix += esc_ + "|" + std::to_string(intSize) + "C";
    strText = prefix + strText + (blnLFOnly ? "\n" : "\r\n");
    return strText;
}

std::string clsOPOS::AppendSpaceAfter(const std::string& strText, std::int16_t intCount) {
    return strText + Spaces(intCount);
}

std::string clsOPOS::AppendSpaceBefore(const std::string& strText, std::int16_t intCount) {
    return Spaces(intCount) + strText;
}

// Counts bytes. A length of 32767 is still returned; 32768 raises error 6.
std::int16_t clsOPOS::GetLength(const std::string& strText) {
    if (strText.size() > 32767) vb::Raise(6); // overflow of the 16-bit answer
    return static_cast<std::int16_t>(strText.size());
}

std::string clsOPOS::GetSpaceString(std::int16_t intCount) { return Spaces(intCount); }

// Right-aligns a text that fits: "12.50" in width 6 becomes " 12.50" and strRest is emptied. A
// longer one is split: "1234567" in width 5 returns "12345" and leaves "67" in strRest. A negative
// width counts as 0, so the whole text goes to strRest.
std::string clsOPOS::TruncateNumber(const std::string& strText, std::int16_t intWidth, std::string& strRest) {
    const std::size_t width = intWidth > 0 ? static_cast<std::size_t>(intWidth) : 0;
    if (strText.size() <= width) {
        strRest.clear();
        return std::string(width - strText.size(), ' ') + strText;
    }
    // strRest must not be the same variable as strText, since it is assigned before the head is
    // taken.
    strRest = strText.substr(width);
    return strText.substr(0, width);
}

std::string clsOPOS::TruncateString(const std::string& strText, std::int16_t intWidth, std::string& strRest) {
    const std::size_t width = intWidth > 0 ? static_cast<std::size_t>(intWidth) : 0;
    // Pads on the right, and leaves strRest untouched when the text fits, whereas TruncateNumber
    // clears it.
    if (strText.size() <= width) return strText + std::string(width - strText.size(), ' ');
    strRest = strText.substr(width);
    return strText.substr(0, width);
}

void clsOPOS::CutPaper() {
    try {
        PrintNormal(printer_, paperCut_);
    } catch (const vb::VbError&) {
        // Ends quietly.
    }
}

// Accepts either case; any letter other than C or L selects prefixR_.
const std::string& clsOPOS::ColumnPrefix(const std::string& strAlign) const {
    const std::string align = Upper(strAlign);
    if (align == "C") return prefixC_;
    if (align == "L") return prefixL_;
    return prefixR_;
}

// The spaces go to the right of the text: "AB" in width 5 gives the prefix, "AB" and three spaces.
// The prefix is not counted in the width, and a longer text keeps its first intWidth bytes.
vb::Variant clsOPOS::FitStringRight(const std::string& strText, std::int16_t intWidth, const std::string& strAlign) {
    const std::size_t width = intWidth > 0 ? static_cast<std::size_t>(intWidth) : 0;
    const std::string& prefix = ColumnPrefix(strAlign);
    if (strText.size() <= width) return vb::Variant(prefix + strText + std::string(width - strText.size(), ' '));
    return vb::Variant(prefix + strText.substr(0, width));
}

// Mirrors FitStringRight with the spaces before the text. An overlong text still loses its end,
// not its start.
std::string clsOPOS::FitStringLeft(const std::string& strText, std::int16_t intWidth, const std::string& strAlign) {
    const std::size_t width = intWidth > 0 ? static_cast<std::size_t>(intWidth) : 0;
    const std::string& prefix = ColumnPrefix(strAlign);
    if (strText.size() <= width) return prefix + std::string(width - strText.size(), ' ') + strText;
    return prefix + strText.substr(0, width);
}

// The order follows OPOS: a control must be open before it can be claimed, and a printer must be
// claimed before it is enabled. The claim waits up to 1000 milliseconds.
void clsOPOS::OpenPrinter(const vb::ObjectRef& printer) {
    Method(printer, kOpen, gstrOPOSDeviceName);
    Method(printer, kClaimDevice, 1000);
    Put(printer, kDeviceEnabled, true);
    Put(printer, kRecLetterQuality, true);
    Put(printer, kRecLineChars, std::int32_t{56});
}

// Undoes OpenPrinter in reverse order: disable, release, close.
void clsOPOS::ClosePrinter(const vb::ObjectRef& printer) {
    Put(printer, kDeviceEnabled, false);
    Method(printer, kReleaseDevice);
    Method(printer, kClose);
}

// The list is not cleared here, so another call prints the same copies again.
void clsOPOS::PrintOPOSReceipt() {
    try {
        const std::size_t upper = garrOPOSReceipt.empty() ? 0 : garrOPOSReceipt.size() - 1;
        // Four entries give upper 3 and last 2, so indexes 0 to 2 are visited. One entry gives
        // last 0 and is visited; with none, the size test in the loop stops before index 0 is
        // read.
        const std::size_t last = upper == 0 ? 0 : upper - 1;
        vb::ObjectRef printer = printer_;
        // The original shows its error box, without a procedure name, for
        // every failure and skips the rest, the close sequence included.
        OpenPrinter(printer);
        // In transaction mode the control buffers the receipt output until the matching end call
        // after the loop.
        Method(printer, kTransactionPrint, kReceipt, kTransaction);
        for (std::size_t i = 0; i <= last && i < garrOPOSReceipt.size(); ++i) {
            const udtOPOSReceipt& copy = garrOPOSReceipt[i];
            // The first copy without text ends the run, even if later entries have some.
            if (copy.strText.empty()) break;
            PrintNormal(printer, copy.strText);
            if (!copy.strBarCode.empty()) {
                std::array<vb::Variant, 0> none{};
                const std::int32_t lineWidth =
                    com::InvokeById(printer, kRecLineWidth, vb::InvokeKind::PropertyGet, none).GetLong();
                // Whole-number division by 3 never ends on a half, so
                // rounding to the nearest is exact here.
                const std::int32_t width = (lineWidth + (lineWidth >= 0 ? 1 : -1)) / 3;
                // The text is put in upper case because the basic Code 39 set has no lower-case
                // letters.
                Method(printer, kPrintBarCode, kReceipt, Upper(copy.strBarCode), kCode39, 40, width, kBarCodeCentre,
                       kTextBelow);
            }
            PrintNormal(printer, copy.strFooter);
            PrintNormal(printer, paperCut_);
        }
        Method(printer, kTransactionPrint, kReceipt, kTransactionNormal);
        ClosePrinter(printer);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

VX_EFT_STATE(ResetOPOSState);

} // namespace vx::eft
