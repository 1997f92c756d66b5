// frmUKPopupOk.cpp - the UK popup's OK action, cmdok_Click: one step of the
// card transaction for the state the popup shows (m_State).
//
// Model. The operator presses OK; the entries, the wait loop and the
// comms-library answers also run it to carry a transaction on by
// themselves, so it may run nested inside a timer tick or an event. It keeps
// no state of its own between runs: everything it reads and moves lives in
// the popup's members and the add-in's module-wide values. Each state's step
// ends with the redraw of the state it reached (Form_Resize), except where a
// check fails ("stop": its message shown, nothing else changed) or the popup
// was unloaded. A run-time error is reported with the statement reached and
// ends the action.
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/clsPellamExch.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kProcedure = "cmdok_Click in UKPopUp";

// A month of an MMYY text is out of range (after padding to four
// characters).
bool BadMonth(const std::string& mmyy) {
    // Val reads the leading digits, and a text without any counts as 0. So "1226" gives 12 and
    // passes, "1326" gives 13 and is refused, and "0000" gives 0 and is refused.
    const double month = vb::Val(vb::Left(mmyy, 2));
    return month < 1 || month > 12;
}

// Puts "0" in front of `box`'s text until it holds four characters.
void PadToFour(forms::TextBox& box) {
    while (vb::Len(box.Text()) < 4) box.Text("0" + box.Text());
}

} // namespace

// One switch on m_State picks the step, and that step sets the next state itself, usually before
// it calls out. `step` rises with the statements, so the number reported on an error tells which
// group was reached; a new statement group needs its own number in sequence. Every early return
// skips the redraw at the end of its case. State, flags and boxes changed before a return or an
// error are not put back.
void frmUKPopup::cmdok_Click() {
    std::int32_t step = 1;
    try {
        // Done before the state is looked at, so even a run that stops at a failed check starts
        // the tick count again from zero.
        gintWaitTicks = 0;
        // Read once, so the whole run follows one mode even if a nested call changes the setting.
        const std::int32_t mode = Mode();
        switch (m_State) {
            case Swipe:
                step = 10;
                // Both swipe flags have to go down together. The Manual step reads gblnCardSwiped
                // to decide whether the typed number becomes the track data, and mblnSwiped to
                // decide whether the typed card number and dates are checked.
                mblnSwiped = false;
                gblnCardSwiped = false;
                m_State = Manual;
                optCustomer[1].Value(true);
                if (mode == cActivateSelvaneSocket || mode == cActivateSelvaneKittock) gCardReadState = NotStarted;
                Form_Resize();
                break;

            case Manual: {
                step = 20;
                if (mode == cActivateSelvaneKittock) cmdok.Enabled(false);
                step = 21;
                // Without a swipe the typed number stands in for the track data. gstrMotsValue is
                // worked out here only while it does not yet read true: option 0 chosen gives
                // "False", otherwise "True". A value that already reads true is kept whatever the
                // options show.
                if (!gblnCardSwiped) {
                    gstrTrackData = txtPAN.Text();
                    if (!ReadsTrue(gstrMotsValue)) gstrMotsValue = optCustomer[0].Value() ? "False" : "True";
                }
                step = 22;
                // The window is gone after this, so the action must leave without Form_Resize,
                // which would load it again.
                if (ChkCashBackForCNP(gcurrCash)) {
                    UnloadWindow();
                    return;
                }
                step = 23;
                // From here gstrMotsValue decides which entries are required. The security code
                // and address are asked for only when their own options read true as well, and the
                // Pellam mode skips both and has its length check below instead.
                if (mode != cActivateSelvanePellam && ReadsTrue(gstrMotsValue)) {
                    if (ReadsTrue(gstrCV2Value) && txtVerify.Text().empty()) {
                        msgResponse("Customer is not present, Please enter the Card  Security Code", 0);
                        FocusWhenUsable(txtVerify);
                        return;
                    }
                    // One message per OK: the house number first, then the
                    // post code; with both filled the action goes on.
                    if (ReadsTrue(gstrAVSValue)) {
                        if (txtHouseNo.Text().empty()) {
                            msgResponse("Customer is not present, Please enter the House No/Name", 0);
                            FocusWhenUsable(txtHouseNo);
                            return;
                        }
                        if (txtCityPin.Text().empty()) {
                            msgResponse("Customer is not present, Please enter the POST Code", 0);
                            FocusWhenUsable(txtCityPin);
                            return;
                        }
                    }
                }
                // Outer spaces are not counted. A 12-character number is refused and a
                // 13-character one passes; an empty box has length 0 and is stopped here too.
                if (mode == cActivateSelvanePellam && ReadsTrue(gstrMotsValue) &&
                    vb::Len(vb::Trim(txtPAN.Text())) <= 12) {
                    msgResponse("Invalid Card Number Length", 0);
                    FocusWhenUsable(txtPAN);
                    return;
                }

                step = 24;
                // Set-up for this mode, skipped once mblnGUIDChecked is true. The order is
                // connect, check the GUID, then create the transaction; the first one to answer
                // false ends the action with the state still Manual.
                if (mode == cActivateSelvaneKittock && !mblnGUIDChecked) {
                    if (!gblnCardSwiped) {
                        // Inside a member function the plain name finds the popup's own member
                        // first. The eft:: prefix is what makes this a copy into the module-wide
                        // amount, and the same goes for the cash value below.
                        eft::gcurrAmount = gcurrAmount;
                        eft::gcurrCash = gcurrCash;
                        if (!NotPresent()) gCardReadState = NotStarted;
                    }
                    step = 25;
                    if (!Connect_Kittock()) return;
                    step = 26;
                    if (!Check_GUID()) return;
                    step = 27;
                    if (!Create_Configure_Transaction_SSL()) return;
                    // A later run through Manual then keeps the track data and amounts taken
                    // above. The checks of the typed fields still run, because they look at
                    // mblnSwiped and not at this flag.
                    gblnCardSwiped = true;
                }

                step = 28;
                if (!mblnSwiped) {
                    if (vb::Trim(txtPAN.Text()).empty()) {
                        msgResponse("Please Enter The Card Number.", 0);
                        FocusWhenUsable(txtPAN);
                        return;
                    }
                    // A leading zero lost in typing is put back: "526" becomes "0526", month 5. An
                    // empty expiry becomes "0000" and is refused as month 0, so the expiry is
                    // required for a typed card.
                    PadToFour(txtExpiry);
                    if (BadMonth(txtExpiry.Text())) {
                        msgResponse("Invalid Expiry Date. Month Must Be Between 01 And 12.", 0);
                        FocusWhenUsable(txtExpiry);
                        return;
                    }
                    // The start date is optional. Without this test an empty box would be padded
                    // to "0000" and refused.
                    if (!txtStart.Text().empty()) {
                        PadToFour(txtStart);
                        if (BadMonth(txtStart.Text())) {
                            msgResponse("Invalid Start Date. Month Must Be Between 01 And 12.", 0);
                            FocusWhenUsable(txtStart);
                            return;
                        }
                    }
                }

                step = 29;
                // The boxes are used again later: the referral step reads the authorisation code
                // from txtStart and then refills the verification, house number and post code
                // boxes from these copies.
                mstrVerificationNumber = txtVerify.Text();
                mstrHouseNumber = txtHouseNo.Text();
                mstrCityPin = txtCityPin.Text();
                mstrExpiryDate = txtExpiry.Text();
                mstrStartDate = txtStart.Text();
                mstrIssueNumber = txtIssue.Text();

                step = 30;
                // Set before the request goes out, so a nested run started during the sending
                // takes the authorising branch and does not send from Manual a second time.
                m_State = authorising;
                if (mode == cActivateSelvaneKittock) {
                    if (mblnGUIDChecked) Kittock_Request();
                    // A refusal of the library has closed the window: nothing
                    // more is drawn on it (that would load it again).
                    if (!IsLoaded()) return;
                } else if (mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket) {
                    Trace("---------------- In cmdOK  m_state " + std::to_string(static_cast<int>(m_State)) +
                          " -----------------");
                    Tessel_Request();
                } else if (mode == cActivateSelvanePellam && ReadsTrue(gstrMotsValue)) {
                    // Only a Pellam transaction with gstrMotsValue true comes here; with it false,
                    // the last branch sends it through Tessel_Request. The exchange object must
                    // exist before the values are passed and its request created. It stays in
                    // gobjPellamExch because the referral step gives it the authorisation code and
                    // creates the confirmation on it, as number 2 after this number 1.
                    step = 31;
                    gobjPellamExch = com::CreateObject("EFT.clsPellamExch");
                    step = 32;
                    PassPellamCNPValues();
                    step = 33;
                    com::Let(gobjPellamExch, "intTxnNo", vb::Variant(std::int16_t{1}));
                    com::Call(gobjPellamExch, "CreateRequest", vb::Variant(std::int32_t{CardTxn}));
                    step = 34;
                    // The flag keeps the card request from being sent twice. While Inet1 is still
                    // busy nothing is sent here and the flag stays false, but the action still
                    // goes on to the redraw.
                    if (!mblnCardTxnSent && !Inet1->StillExecuting()) {
                        SendPellamxml(CardTxn);
                        mblnCardTxnSent = true;
                    }
                } else {
                    Tessel_Request();
                }

                step = 35;
                lblinfo[7].Caption(Tr("Request Sent"));
                step = 36;
                Disable_Customer_Options();
                Form_Resize();
                break;
            }

            case authorising:
                step = 40;
                m_State = Ready;
                Form_Resize();
                break;

            case Signature:
                step = 50;
                // The slip comes before the confirmation. A run-time error that gets out of
                // PrintRecordSlip ends the action with the state still Signature and nothing
                // confirmed.
                PrintRecordSlip();
                step = 51;
                m_State = Finalising;
                Tessel_Confirm();
                Trace("------ In cmdOK for Signature after Tessel Confirm ---------");
                step = 52;
                Form_Resize();
                break;

            case Referral:
                step = 60;
                m_State = ReferralAuthorising;
                Trace("------ In cmdOK for Referral ---------");
                Form_Resize();
                break;

            case ReferralAuthorising: {
                step = 70;
                // In this state txtStart holds the operator's authorisation code, not a start
                // date. A blank or all-space entry is refused.
                if (vb::Trim(txtStart.Text()).empty()) {
                    msgResponse("Please Enter the Authorisation Code provided by the acquirer.", 0);
                    FocusWhenUsable(txtStart);
                    return;
                }
                step = 71;
                // Held by reference, so the code written next lands in the working record itself
                // and not in a copy.
                OutRecord& record = WorkingOutRecord();
                record.AuthorisationCode = txtStart.Text();
                if (mode == cActivateSelvanePellam) {
                    com::Let(gobjPellamExch, "strAuthCode", vb::Variant(txtStart.Text()));
                }
                // The library confirms with the transaction's own code, which
                // holds the host's empty one until the operator's is put there.
                if (mode == cActivateSelvaneKittock && mobjTransactionSSL) {
                    com::Let(mobjTransactionSSL, "AuthCode", vb::Variant(txtStart.Text()));
                }
                step = 72;
                // Puts the card details back on show. This must follow the lines above that store
                // the code, because txtStart is overwritten here with the card's start date.
                txtPAN.Text(record.Pan);
                txtRaw.Text(gstrTrackData);
                txtExpiry.Text(record.Expiry);
                txtIssue.Text(record.Issue);
                txtStart.Text(record.Start);
                txtVerify.Text(mstrVerificationNumber);
                txtHouseNo.Text(mstrHouseNumber);
                txtCityPin.Text(mstrCityPin);
                step = 73;
                // Three ways on. Without a verified PIN the half slip is printed and the state
                // waits at Signature, where the next OK prints the record slip and confirms. With
                // a verified PIN, both slips and the confirmation are done in this run. With
                // gstrMotsValue "True" no half slip is printed and the state goes straight to
                // Finalising.
                if (gstrMotsValue != "True") {
                    if (!mblnPINVerified) {
                        m_State = Signature;
                        PrintHalfSignatureSlip();
                    } else {
                        PrintHalfSignatureSlip();
                        m_State = Finalising;
                        Tessel_Confirm();
                        PrintRecordSlip();
                    }
                } else {
                    step = 74;
                    m_State = Finalising;
                    if (mode != cActivateSelvanePellam) {
                        PrintRecordSlip();
                        Tessel_Confirm();
                    } else {
                        step = 75;
                        com::Let(gobjPellamExch, "intTxnNo", vb::Variant(std::int16_t{2}));
                        com::Call(gobjPellamExch, "CreateRequest", vb::Variant(std::int32_t{ConfTxn}));
                        // Same guard as for the card request, with its own flag. The timer below
                        // is started whether or not the confirmation went out in this run.
                        if (!mblnConfTxnSent && !Inet1->StillExecuting()) {
                            SendPellamxml(ConfTxn);
                            mblnConfTxnSent = true;
                        }
                        tmrPellam.Enabled(true);
                    }
                }
                step = 76;
                Form_Resize();
                break;
            }

            case Complete:
                step = 90;
                Trace("-------------------- In cmdOK for Complete 1---------");
                if (mode == cActivateSelvaneKittock) cmdok.Enabled(false);
                step = 91;
                // The finished flag, state and swipe flags are set before any connection is
                // closed. An error while closing ends the action, but the popup is then already at
                // Ready with m_finished true.
                eft::m_finished = true;
                m_State = Ready;
                gCardReadState = NotStarted;
                gblnCardSwiped = false;
                Trace("-------------------- In cmdOK for Complete 2 m_state=" + std::to_string(static_cast<int>(m_State)));
                step = 92;
                // Empties the entry boxes so that the next transaction does not start with this
                // card's details.
                for (forms::TextBox* box :
                     {&txtRaw, &txtPAN, &txtExpiry, &txtStart, &txtIssue, &txtHouseNo, &txtCityPin, &txtVerify}) {
                    box->Text("");
                }
                step = 93;
                switch (mode) {
                    case cActivateSelvaneFile:
                    case cActivateSelvanePortwayfile: KillAllFiles(); break;
                    case cActivateSelvaneSocket:
                        // The object may not exist, for example after an earlier Complete released
                        // it, hence the test. Disconnect has to come before the reference is
                        // dropped.
                        if (mobjDataBaseComms) com::Call(mobjDataBaseComms, "Disconnect");
                        mobjDataBaseComms = nullptr;
                        mobjAccount = nullptr;
                        mobjUser = nullptr;
                        TCPClient->Close();
                        break;
                    case cActivateSelvaneKittock:
                        // The answers of the two disconnects are not looked at.
                        if (mobjDataBaseComms) com::Call(mobjDataBaseComms, "Disconnect");
                        if (mobjSSL) com::Call(mobjSSL, "Disconnect");
                        mobjDataBaseComms = nullptr;
                        mobjAccount = nullptr;
                        mobjUser = nullptr;
                        ReleaseChannel();
                        break;
                    case cActivateSelvanePortwaysocket:
                    case cActivateSelvanePellam:
                        TCPClient->Close();
                        Trace("---------------- In cmdOK after closing TCPClient---------");
                        break;
                    default: break;
                }
                step = 94;
                Set_Session_Flags();
                step = 95;
                // Only a modal popup is hidden here; otherwise it stays on screen and is redrawn
                // in the Ready state.
                if (gCardAuth.PopupModal) Hide();
                Form_Resize();
                break;

            case CPCNP:
                step = 100;
                if (mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket ||
                    mode == cActivateSelvanePellam) {
                    // Option 0 sets only gstrMotsValue and leaves the security code and address
                    // values as they were, since Manual reads those two only when gstrMotsValue is
                    // true.
                    if (optCustomer[0].Value()) {
                        gstrMotsValue = "False";
                    } else {
                        gstrMotsValue = "True";
                        // A refund by the web service asks for neither.
                        const bool webRefund = mode == cActivateSelvanePellam && eft::gcurrAmount < vb::Currency();
                        gstrCV2Value = webRefund ? "False" : "True";
                        gstrAVSValue = webRefund ? "False" : "True";
                    }
                    step = 101;
                    txtPAN.Enabled(true);
                    FocusWhenUsable(txtPAN);
                    // The layout moves the focus, which a hidden window
                    // refuses, so it is drawn before the popup hides.
                    step = 102;
                    Form_Resize();
                    step = 103;
                    Hide();
                    break;
                }
                step = 104;
                Form_Resize();
                break;

            // States without a step of their own, such as Ready and Finalising, are only redrawn,
            // so an extra OK there moves nothing on.
            default:
                step = 110;
                Form_Resize();
                break;
        }
    } catch (const vb::VbError& e) {
        // Only VbError is caught, so an exception of another type leaves the method. The state
        // reached before the error is kept and no redraw follows.
        msgError(e, kProcedure, step);
    }
}

} // namespace vx::eft
