// frmCardChoice.h - the "Please Select Transaction Type" window: two buttons
// that record whether the card is a credit or a debit card.
//
// Exports: frmCardChoice, gintCardChoice, kCardChoiceCredit,
// kCardChoiceDebit, ResetCardChoiceState.
//
// Each button stores its kind in gintCardChoice and closes the window.
// Nothing in the add-in opens the window or reads the value; both are kept
// because the original carried them.
#pragma once

#include <cstdint>

#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"

namespace vx::eft {

inline constexpr std::int16_t kCardChoiceCredit = 0;
inline constexpr std::int16_t kCardChoiceDebit = 1;

// The kind the operator chose last (0 credit, 1 debit); 0 at load.
extern std::int16_t gintCardChoice;

class frmCardChoice : public forms::Form {
public:
    frmCardChoice();

    forms::CommandButton cmdCredit{this, "cmdCredit"};
    forms::CommandButton cmdDebit{this, "cmdDebit"};

protected:
    void Design() override;
    // Translates the captions (91 without the translation object).
    void Form_Load() override;

private:
    void Choose(std::int16_t intKind);
};

// Sets gintCardChoice back to 0 (tests).
void ResetCardChoiceState();

} // namespace vx::eft
