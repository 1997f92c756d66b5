// frmDateRange.h - the journal's date dialog: the range of days whose sales
// the receipt list shows, and the record that carries it there.
//
// Exports: udtDateRange, gudtDateRange, ResetDateRange, frmDateRange,
// kDateRangeFormat.
//
// Model. The caller sets FromDate and ToDate, shows the dialog modally and
// reads Cancel. OK writes both pickers into gudtDateRange as texts in the
// form "yyyy-mm-dd Hh:Mm:Ss AMPM"; Cancel puts the pickers back to the
// values last given and leaves gudtDateRange alone. Both only hide the
// dialog, so its pickers and texts last to the next display.
#pragma once

#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

// The pattern of gudtDateRange's texts.
inline constexpr const char* kDateRangeFormat = "yyyy-mm-dd Hh:Mm:Ss AMPM";

// A range of dates as texts in kDateRangeFormat.
struct udtDateRange {
    std::string strFrom;
    std::string strTo;
};

// The range last chosen in frmDateRange, read by frmSelectReceipt.
extern udtDateRange gudtDateRange;

// Empties gudtDateRange (tests).
void ResetDateRange();

class frmDateRange : public forms::Form {
public:
    frmDateRange();

    forms::Frame Frame1{this, "Frame1"};
    forms::Label Label1{this, "Label1"};
    forms::DTPicker dtpStartDate{this, "dtpStartDate"};
    forms::Label Label2{this, "Label2"};
    forms::DTPicker dtpEndDate{this, "dtpEndDate"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};

    // Let: keeps the value as text and sets the picker to it (13 when it is
    // no date). Get: the picker's value as a date.
    vb::Variant FromDate();
    void FromDate(const vb::Variant& value);
    vb::Variant ToDate();
    void ToDate(const vb::Variant& value);
    // True when the last display ended with Cancel.
    bool Cancel() const { return mblnCancelled_; }

protected:
    void Design() override;
    // Translates the captions (91 without the translation object) and sets
    // the caption "List Receipts".
    void Form_Load() override;

private:
    void cmdOK_Click();
    void cmdCancel_Click();

    std::string mstrStart_;
    std::string mstrEnd_;
    bool mblnCancelled_ = false;
};

} // namespace vx::eft
