// clsOPOS.h - the add-in's receipt-station printing over an OPOS POS printer
// control hosted by a window: single lines formatted with OPOS escape
// sequences, the column helpers the receipt renderer lays lines out with,
// and the printing of the receipt copies the renderer has laid out.
//
// Exports: clsOPOS, udtOPOSReceipt, gobjOPOS, gstrOPOSDeviceName,
// garrOPOSReceipt, ResetOPOSState.
//
// Model. The control is reached only by dispatch identifier (Open 37,
// ClaimDevice 32, DeviceEnabled 17, RecLetterQuality 119, RecLineChars 120,
// TransactionPrint 173, PrintNormal 168, RecLineWidth 125, PrintBarCode 165,
// ReleaseDevice 38, Close 35), always on the receipt station 2. OPOS result
// codes are never examined. garrOPOSReceipt holds one record per copy, the
// last one an empty spare, so PrintOPOSReceipt prints up to the upper bound
// minus one.
#pragma once

#include "platform/vb/Object.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::eft {

// One laid-out receipt copy: its text, its Code 39 bar code data ("" for
// none) and the footer printed after the bar code.
struct udtOPOSReceipt {
    std::string strText;
    std::string strBarCode;
    std::string strFooter;
};

class clsOPOS {
public:
    clsOPOS();

    // Keeps `objPrinter` as the control to print on; opens nothing. Ends
    // quietly on a run-time error.
    void SetPrinter(const vb::ObjectRef& objPrinter);
    // PrintNormal(2, element) for elements 0 to `arrText`'s upper bound - 1
    // (the vector's last index is the upper bound). Always False; the first
    // run-time error ends it quietly.
    bool PrintArray(const std::vector<std::string>& arrText);
    // Rewrites `strText` as alignment prefix ("R" right, "C" centre, any
    // other text normal), bold, underline and character-size sequences, the
    // text, then LF (`blnLFOnly`) or CR LF. Returns the rewritten text.
    std::string FormatOPOSString(std::string& strText, bool blnBold, bool blnUnderline, std::int16_t intSize,
                                 const std::string& strAlign, bool blnLFOnly);
    // The text followed (After) or preceded (Before) by `intCount` spaces.
    std::string AppendSpaceAfter(const std::string& strText, std::int16_t intCount);
    std::string AppendSpaceBefore(const std::string& strText, std::int16_t intCount);
    // The length of the text in characters.
    std::int16_t GetLength(const std::string& strText);
    // `intCount` spaces (none for a negative count).
    std::string GetSpaceString(std::int16_t intCount);
    // Right-aligned to `intWidth` with `strRest` = ""; a longer text gives its
    // first `intWidth` characters and the rest in `strRest`.
    std::string TruncateNumber(const std::string& strText, std::int16_t intWidth, std::string& strRest);
    // Left-aligned to `intWidth`, `strRest` untouched; a longer text gives its
    // first `intWidth` characters and the rest in `strRest`.
    std::string TruncateString(const std::string& strText, std::int16_t intWidth, std::string& strRest);
    // PrintNormal(2, ESC "|fP"); ends quietly on a run-time error.
    void CutPaper();
    // The text padded with spaces to `intWidth` on the right (FitStringRight)
    // or on the left (FitStringLeft); a longer text is cut to its first
    // `intWidth` characters. The alignment letter picks a column prefix that
    // is always empty, so it never changes the result.
    vb::Variant FitStringRight(const std::string& strText, std::int16_t intWidth, const std::string& strAlign);
    std::string FitStringLeft(const std::string& strText, std::int16_t intWidth, const std::string& strAlign);
    // Opens gstrOPOSDeviceName on the control, prints garrOPOSReceipt in one
    // print transaction, then releases and closes the device. A run-time
    // error shows the error box and skips the remaining steps.
    void PrintOPOSReceipt();

    // The public prefix texts that lines laid out for this class begin with:
    // the column prefix of an alignment letter (as FitStringRight uses it)
    // and the title prefix. Nothing gives them a value, so they are empty.
    const std::string& Prefix(const std::string& strAlign) const { return ColumnPrefix(strAlign); }
    const std::string& TitlePrefix() const { return prefixTitle_; }

    const std::string& Bold() const { return bold_; }
    const std::string& Underline() const { return underline_; }
    const std::string& PaperCut() const { return paperCut_; }
    const std::string& RightAlign() const { return rightAlign_; }
    const std::string& CentreAlign() const { return centreAlign_; }
    const std::string& Normal() const { return normal_; }

private:
    void OpenPrinter(const vb::ObjectRef& printer);
    void ClosePrinter(const vb::ObjectRef& printer);
    const std::string& ColumnPrefix(const std::string& strAlign) const;

    vb::ObjectRef printer_;
    std::string esc_;
    std::string bold_, underline_, paperCut_, rightAlign_, centreAlign_, normal_;
    std::string prefixC_, prefixL_, prefixR_, prefixTitle_;
};

// The shared instance of the receipt renderer and the journal viewer.
extern std::shared_ptr<clsOPOS> gobjOPOS;
// The OPOS logical device name PrintOPOSReceipt opens.
extern std::string gstrOPOSDeviceName;
// The laid-out receipt copies, indexed from 0; the last is an empty spare.
extern std::vector<udtOPOSReceipt> garrOPOSReceipt;

// Releases gobjOPOS and empties the two others (for tests).
void ResetOPOSState();

} // namespace vx::eft
