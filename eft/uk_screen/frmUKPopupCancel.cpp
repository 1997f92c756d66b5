// frmUKPopupCancel.cpp - the UK popup's Cancel action, cmdCancel_Click.
//
// Model. Cancel stops the card transaction wherever it stands. After an
// approval that still waits for the operator (Signature, Referral,
// ReferralAuthorising) the sale is reversed; everywhere else it is
// abandoned: the working record says "-31"/"Cancelled", the exchange of the
// till's mode is torn down and the popup unloads. The link service (modes 5
// and 6) and the card terminal (mode 12, customer present) are also told to
// drop the bill with "CANCELBILL" once the state has moved to authorising,
// Finalising or Complete: by the request file in mode 5, on the TCP client
// in modes 6 and 12, at most once per transaction (mblnCancelBillSent, which
// only the Automatic entry clears). In modes 2 to 6 a Cancel in authorising,
// Finalising or Complete abandons the sale without any message to the peer,
// unless an approval stands: an approval read at any point is either posted
// or reversed once. So in the server modes (2, 3) Cancel first takes an
// answer that came after the wait ended (a late ".out" after "EFT Not
// Responding"), as a tick would; and an approving final record read, or a
// confirmation sent, that no reversal followed takes the reversal path of
// Signature instead of the abandon (the half reversal slip for a customer
// who is present, state Finalising, the reversal, the popup stays for the
// server's answer).
//
// The TCP client is connected for "CANCELBILL" by a loop that processes
// window events until the client connects or fails. A failure is the client's
// error: its error event (mblnSocketError), or the client found in its error
// state or closed under the loop. The client's own connect time-out arrives
// as such an error, so the loop needs no clock of its own. A failed connect
// ends the transaction as the error event does (gblnSuccess False,
// m_finished True, popup unloaded) and ends the action.
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/clsPellamExch.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "eft/shared/ExchangeFiles.h"
#include "platform/com/LateBinding.h"
#include "platform/files/VbFileStatements.h"
#include "platform/forms/MessageQueue.h"
#include "platform/net/Winsock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kProcedure = "cmdCancel_Click in UKPopUp";
constexpr const char* kCancelBill = "CANCELBILL";

std::string StateText() { return std::to_string(static_cast<int>(m_State)); }

} // namespace

void frmUKPopup::cmdCancel_Click() {
    std::int32_t step = 1;
    try {
        const std::int32_t mode = Mode();
        const bool web = ReadsTrue(gstrMotsValue) && mode == cActivateSelvanePellam;
        bool hide = false;
        bool lateApproval = false;
        Trace("------------ cmdCancel_Click     -------------");

        step = 2;
        mblnCancelPressed = true;
        Trace("-------------In cmdCancel starting  before Form_Resize m_State=  " + StateText());
        mblnCancelRequested = true;
        gintWaitTicks = 0;

        step = 3;
        if (!web && (m_State == authorising || m_State == Finalising || m_State == Complete)) {
            // An answer that came after the wait ended is taken before the
            // sale is let go: an approval in it is reversed below instead of
            // being deleted with the exchange files.
            lateApproval = CollectLateAnswer();
            if (!IsLoaded()) {
                Trace("-------------In cmdCancel starting  after Form_Resize m_State=  " + StateText());
                return;
            }
        }
        const bool approvalStands = lateApproval || ApprovalOutstanding();
        if (approvalStands) {
            Trace("-------------In cmdCancel an approval stands at the server: reversed");
            // The reversal makes the sale unpaid, whatever its answer says.
            eft::gblnSuccess = false;
        }
        if (m_State == Signature || m_State == Referral || m_State == ReferralAuthorising || approvalStands) {
            if (web) {
                if (m_State == Referral) {
                    m_State = ReferralAuthorising;
                    Form_Resize();
                }
                step = 4;
                m_State = Finalising;
                com::Let(gobjPellamExch, "strCommandValue", vb::Variant(std::string("2")));
                com::Call(gobjPellamExch, "CreateRequest", vb::Variant(std::int32_t{ConfTxn}));
                step = 5;
                if (!Inet1->StillExecuting()) SendPellamxml(ConfTxn);
                mstrWebResultText = "Transaction canelled by user";
                tmrPellam.Enabled(true);
            } else {
                step = 6;
                if (m_State == Signature) {
                    PrintVoidSlip();
                } else if (gstrMotsValue == "False") {
                    PrintHalfReversalSlip();
                }
                step = 7;
                m_State = Finalising;
                Tessel_Reversal();
            }
        } else {
            step = 8;
            OutRecord& record = WorkingOutRecord();
            record.Result = std::to_string(-31);
            record.Message = "Cancelled";
            if (mode != cActivateSelvanePellam) m_State = Ready;
            hide = gCardAuth.PopupModal;
        }

        step = 9;
        for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtIssue, &txtStart, &txtRaw}) box->Text("");

        step = 10;
        if (web) {
            eft::gblnSuccess = false;
            eft::m_finished = true;
            UnloadWindow();
        } else {
            Form_Resize();
            // The hide of the abandon path comes after the redraw, whose
            // focus moves a hidden window would refuse.
            if (hide) Hide();
        }

        step = 11;
        if (m_State == Ready || m_State == Swipe || m_State == Manual) {
            // From the teardown on, failures are passed over (a socket close
            // or a comms-library abort that fails): the transaction is
            // abandoned all the same.
            try {
                switch (mode) {
                    case cActivateSelvaneFile:
                    case cActivateSelvanePortwayfile: KillAllFiles(); break;
                    case cActivateSelvaneSocket: TCPClient->Close(); break;
                    case cActivateSelvaneKittock:
                        if (mobjTransactionSSL) com::Call(mobjTransactionSSL, "Abort", vb::Variant(mobjSSL));
                        ReleaseChannel();
                        break;
                    default: break;
                }
            } catch (const vb::VbError&) {
                if (mode == cActivateSelvaneKittock) ReleaseChannel();
            }
            eft::gblnSuccess = false;
            eft::m_finished = true;
            try {
                // In web mode the popup is already gone (step 10).
                if (IsLoaded()) UnloadWindow();
            } catch (const vb::VbError&) {
            }
            Trace("-------------In cmdCancel starting  after Form_Resize m_State=  " + StateText());
            return;
        }

        step = 12;
        if (m_State == authorising || m_State == Finalising || m_State == Complete) {
            if (mode == cActivateSelvanePortwayfile) {
                KillAllFiles(true);
                step = 13;
                gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
                WriteExchangeFile(mstrTinFile, mstrInFile, kCancelBill, mstrShareGroup);
            } else if (mode == cActivateSelvanePortwaysocket || (mode == cActivateSelvanePellam && !web)) {
                step = 14;
                const bool pellam = mode == cActivateSelvanePellam;
                Trace(pellam ? "-------------In cmdCancel for cActivateSelvanePellam"
                             : "-------------In cmdCancel for cActivateSelvaneportwaysocket");
                if (!mblnCancelBillSent) {
                    const std::string suffix = pellam ? "1" : "";
                    if (TCPClient->State() == net::sckConnected) {
                        step = 15;
                        TCPClient->SendData(kCancelBill);
                        mblnCancelBillSent = true;
                        Trace("-------------In cmdCancel CANCELBILL sent 1" + suffix);
                    } else {
                        step = 16;
                        const std::int32_t before = TCPClient->State();
                        if (before != net::sckConnecting && before != net::sckResolvingHost) {
                            // A client the peer closed, or one left in its
                            // error state, cannot connect again until it is
                            // closed; a connect under way is waited for.
                            if (before != net::sckClosed) TCPClient->Close();
                            if (pellam) {
                                TCPClient->SetRemoteHost(gLocalSettings.gstrPellamForPCIPAddress);
                                TCPClient->SetRemotePort(vb::CLng(vb::Variant(gLocalSettings.gstrPellamForPCPortNo)));
                            } else {
                                TCPClient->SetRemoteHost(gLocalSettings.gstrPortwayIPAddress);
                                TCPClient->SetRemotePort(vb::CLng(vb::Variant(gLocalSettings.gstrPortwayPortNo)));
                            }
                            TCPClient->Connect();
                        }
                        step = 17;
                        // The connect ends in the socket's connect or error
                        // event; a client found closed or closing has failed.
                        const auto failedState = [this] {
                            const std::int32_t state = TCPClient->State();
                            return state == net::sckError || state == net::sckClosed || state == net::sckClosing;
                        };
                        bool failed = false;
                        if (TCPClient->State() != net::sckConnected && !mblnSocketError) {
                            forms::ThreadQueue::Current().PumpUntil(
                                [&] {
                                    return TCPClient->State() == net::sckConnected || mblnSocketError ||
                                           failedState();
                                },
                                "the link's connection for the cancel");
                            // What came with the connection's end (its event) is served too.
                            forms::DoEvents();
                            failed = TCPClient->State() != net::sckConnected && failedState();
                        }
                        if (failed || mblnSocketError) {
                            Trace("-------------In cmdCancel CANCELBILL not sent, the connection failed, State=" +
                                  std::to_string(TCPClient->State()));
                            mblnSocketError = true;
                            eft::gblnSuccess = false;
                            eft::m_finished = true;
                            if (IsLoaded()) UnloadWindow();
                            Trace("-------------In cmdCancel starting  after Form_Resize m_State=  " + StateText());
                            return;
                        }
                        step = 18;
                        // The loop ran other handlers; a Cancel among them may
                        // have sent the message already.
                        if (!mblnCancelBillSent) {
                            TCPClient->SendData(kCancelBill);
                            mblnCancelBillSent = true;
                            Trace("-------------In cmdCancel CANCELBILL sent 2" + std::string(pellam ? "2" : ""));
                        }
                    }
                    step = 19;
                    if (!tmrWait.Enabled()) {
                        tmrWait.Enabled(true);
                        Trace("-------------In cmdCancel CANCELBILL sent 3" + std::string(pellam ? "3" : ""));
                    }
                    step = 20;
                    cmdCancel.Enabled(false);
                    Trace("-------------In cmdCancel CANCELBILL sent 4" + std::string(pellam ? "4" : ""));
                }
                if (pellam) Trace("-------------In cmdCancel Trans Cancelled for Pellam ");
            }
        }

        step = 21;
        Trace("-------------In cmdCancel starting  after Form_Resize m_State=  " + StateText());
    } catch (const vb::VbError& e) {
        msgError(e, kProcedure, step);
    }
}

bool frmUKPopup::ApprovalOutstanding() {
    const std::int32_t mode = Mode();
    if (mode == cActivateSelvaneKittock || mode == cActivateSelvanePellam) return false;
    return mblnConfirmationSent && !mblnReversalSent;
}

namespace {

// The record is a final one whose result approves the sale (0 or 1) or asks
// for the signature or the confirmation of an approval (6): its first two
// fields read "<code...>,1".
bool IsApprovingFinal(const std::string& record) {
    const std::size_t comma = record.find(',');
    if (comma == std::string::npos || comma == 0) return false;
    const std::string terminate = record.substr(comma + 1, record.find(',', comma + 1) - comma - 1);
    const char code = record[0];
    return terminate == "1" && (code == '0' || code == '1' || code == '6');
}

} // namespace

bool frmUKPopup::CollectLateAnswer() {
    const std::int32_t mode = Mode();
    if (mode != cActivateSelvaneFile && mode != cActivateSelvaneSocket) return false;
    // Only an approval matters to a Cancel; anything else goes with the
    // exchange files.
    std::string pending = m_strFileData;
    if (pending.empty()) {
        std::string line;
        try {
            gintFileNumber = static_cast<std::int16_t>(files::FreeFile());
            if (!ReadExchangeLine(mstrOutFile, line)) return false;
        } catch (const vb::VbError&) {
            return false;
        }
        pending = line;
    }
    if (!IsApprovingFinal(pending)) return false;
    Trace("-------------In cmdCancel an answer came after the wait: " + MaskCardFields(pending, 4, 5, 16));
    tmrWait.Enabled(false);
    std::int32_t step = 12;
    try {
        return CollectAnswer(step) == AnswerStep::GoOn;
    } catch (const vb::VbError& e) {
        Trace("-------------In cmdCancel the late answer was not taken, step " + std::to_string(step) + ": " +
              e.Description());
        return IsLoaded();
    }
}

} // namespace vx::eft
