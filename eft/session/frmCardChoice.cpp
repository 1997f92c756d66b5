// frmCardChoice.cpp - the "Please Select Transaction Type" window.
#include "eft/session/frmCardChoice.h"

#include "eft/EftModule.h"
#include "eft/shared/SessionObjects.h"

namespace vx::eft {

// Lives outside the window, so the choice can still be read after the form has unloaded.
std::int16_t gintCardChoice = kCardChoiceCredit;

frmCardChoice::frmCardChoice() : forms::Form("frmCardChoice") {}

void frmCardChoice::Design() {
    Caption("Please Select Transaction Type");
    Width(4500);
    Height(1800);
    cmdCredit.Caption("Credit Card");
    cmdCredit.Move(240, 360, 1815, 615);
    cmdDebit.Caption("Debit Card");
    cmdDebit.Move(2280, 360, 1815, 615);
    cmdCredit.Click = [this] { Choose(kCardChoiceCredit); };
    cmdDebit.Click = [this] { Choose(kCardChoiceDebit); };
}

void frmCardChoice::Form_Load() {
    // Unlike a window that falls back to its untranslated captions, this one fails to load without
    // the translation object.
    if (!gobjTranslate) vb::Raise(91);
    gobjTranslate->Translate(*this);
}

// The kind is stored before the unload. Closing the window without a button leaves the previous
// choice standing.
void frmCardChoice::Choose(std::int16_t intKind) {
    gintCardChoice = intKind;
    forms::Unload(*this);
}

void ResetCardChoiceState() { gintCardChoice = kCardChoiceCredit; }

VX_EFT_STATE(ResetCardChoiceState);

} // namespace vx::eft
