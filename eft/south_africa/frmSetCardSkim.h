// frmSetCardSkim.h - the window that asks the operator for the last four
// digits embossed on a credit card, which the agent checks against the card
// it read (skim validation).
//
// Exports: frmSetCardSkim.
//
// Model. One window for the process (its default instance), shown modally
// for each attempt and closed by OK once the box's last four characters
// (blanks around the text removed) are exactly four; those digits stay in
// strLastFour for the life of the process, also when a later attempt closes
// the window some other way. The box takes digits and Backspace only, at
// most 16 characters; Enter moves on to OK as Tab does, and OK sends the
// focus back to an empty box.
#pragma once

#include <string>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

class frmSetCardSkim : public forms::Form {
public:
    frmSetCardSkim();

    // The last confirmed four digits (empty before the first).
    static std::string& strLastFour();

    forms::Frame Frame1{this, "Frame1"};
    forms::Label lblNumber{this, "lblNumber"};
    forms::TextBox txtNumber{this, "txtNumber"};
    forms::CommandButton cmdok{this, "cmdok"};

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Activate() override;

private:
    void cmdok_Click();
};

} // namespace vx::eft
