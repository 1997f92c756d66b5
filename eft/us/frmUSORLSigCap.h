// frmUSORLSigCap.h - the signature pad transaction window ("Capture MSR and
// signature data"): one card transaction run on the signature pad through
// one pad driver (clsORLSigCap), into the caller's card record.
//
// Exports: frmUSORLSigCap.
//
// Model. One shared instance (forms::DefaultInstance). A US popup sets
// Amount and CashBack, calls GetTrackInfo with its card record, unloads the
// window and reads the record's CardReadState: 3 cancelled, otherwise the
// card the pad delivered. The screen follows m_State: 0 the operator
// chooses credit or debit (and types the debit cash-back), 2 the pad
// transaction runs and tmrWait polls the driver once a second, 5 a credit
// card is swiped or its signature accepted, 15 a debit card's PIN is in;
// 5 after an accepted signature and 15 complete the capture: the driver's
// values go into the record (its LoadSignatureDeviceData), a credit card's
// signature bitmap path into the host session variable numbered by the
// till's "Session Variable", and the window unloads. Cancel, the close box
// and a pad reset or loss cancel: entry status 3, the pad to its start
// screen, the link closed and the driver released. Everything runs on the
// host's GUI thread; the driver's poll pumps messages, so a click can run
// inside a poll.
#pragma once

#include <cstdint>
#include <string>

#include "eft/session/clsTrackData.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

class frmUSORLSigCap : public forms::Form {
public:
    frmUSORLSigCap();

    void Amount(vb::Currency value) { mcurAmount = value; }
    void CashBack(vb::Currency value) { mcurCashBack = value; }
    // Runs the transaction into `cardRecord`; modal only while popups are
    // modal (otherwise the window is left loaded and not shown).
    void GetTrackInfo(clsTrackData& cardRecord);
    // The driver of the transaction (Nothing after a cancel).
    const vb::ObjectRef& SigCap() const { return m_objSigCap; }

    // --- Controls ------------------------------------------------------------------
    forms::Frame fraCashBack{this, "fraCashBack"};
    forms::Frame fraCardType{this, "fraCardType"};
    forms::ControlArray<forms::OptionButton> optCardType{this, "optCardType", {0, 1}};
    forms::Label lblCashBackCaption{this, "lblCashBackCaption"};
    forms::TextBox txtCashBack{this, "txtCashBack"};
    forms::ControlArray<forms::Label> lblScreenCaption{this, "lblScreenCaption", {0, 1}};
    forms::ControlArray<forms::Label> lblCurrentScreen{this, "lblCurrentScreen", {0, 1}};
    forms::Frame fraSignature{this, "fraSignature"};
    forms::Frame fraSigDisplay{this, "fraSigDisplay"};
    forms::Label lblVerify{this, "lblVerify"};
    forms::ControlArray<forms::OptionButton> optVerify{this, "optVerify", {0, 1}};
    forms::Image Image1{this, "Image1"};
    forms::Label lblCashBackAmountCaption{this, "lblCashBackAmountCaption"};
    forms::Label lblCashBackAmount{this, "lblCashBackAmount"};
    forms::Label lblPurchaseAmountCaption{this, "lblPurchaseAmountCaption"};
    forms::Label lblPurchaseAmount{this, "lblPurchaseAmount"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::Timer tmrWait{this, "tmrWait"};

    // --- Steps -----------------------------------------------------------------------
    void LayOut();
    void StartCapture();
    bool ValidateCashBack();
    void CompleteCapture();
    void CancelCapture();
    void cmdOK_Click();
    void tmrWait_Timer();
    void optVerify_Click(int index);
    void optCardType_Click(int index);

protected:
    void Design() override;
    void Form_Load() override;
    void Form_Resize() override;
    void Form_QueryUnload(int& Cancel, int UnloadMode) override;
    void Form_Unload(int& Cancel) override;

private:
    // The driver's events.
    void SigCap_CardSwiped();
    void SigCap_SignatureCaptured();
    void SigCap_Finished();
    // Entry status 3, the pad to its start screen, the link closed and the
    // driver released.
    void EndTransaction();
    std::int32_t DriverCardType();

    vb::Currency mcurAmount;
    vb::Currency mcurCashBack;
    clsTrackData* m_objTrackData = nullptr;
    vb::ObjectRef m_objSigCap;
    com::WithEvents sigCapEvents_;
};

} // namespace vx::eft
