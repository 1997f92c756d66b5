// frmUKPopupEntry.cpp - the UK popup's two entries, Automatic and
// PreRecorded, and the hand-over of the working result record.
//
// An entry resets the transaction's state, refuses what the till cannot do,
// opens the exchange path of the till's UK mode as far as it must be open
// before the card is read, chooses and draws the first state, shows the
// window, waits by processing window events until eft::m_finished is set and
// copies gobjOutRecord into the caller's record. Every refusal answers False
// and hands nothing over. A run-time error shows the error box with the
// entry's report name and the statement reached, and the entry answers what
// it held at that moment.
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionTokens.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionStoredCards.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Clock.h"
#include "platform/forms/DeadlineWait.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

// States of the TCPClient socket that matter here. The closed state is the one from which the
// entries open a connection; the connected one is the one in which they ask for a card. The values
// in between mean a connection still under way, so they neither start a second connect nor count
// as success.
constexpr std::int32_t kSocketClosed = 0;
constexpr std::int32_t kSocketConnected = 7;

// The title line of each UK mode in the trace log.
const char* TitleLine(std::int32_t mode) {
    // The answers are string literals, so the caller may keep the pointer and has nothing to free.
    // An unknown mode gives an empty title, not a null pointer, because Trace is handed the result
    // directly.
    switch (mode) {
        case cActivateSelvaneFile:
            return "--------------####  Selvane File Mode log   ####       ---------------";
        case cActivateSelvaneSocket:
            return "------------####   Selvane Socket Mode log ####     ------------------";
        case cActivateSelvaneKittock:
            return "-----------------####   Selvane Kittock Mode log   ####  -----------------";
        case cActivateSelvanePortwayfile:
            return "--------------####    Selvane Portway File Mode log   ####  -----------";
        case cActivateSelvanePortwaysocket:
            return "------------####    Selvane Portway Socket Mode log   ####-------------";
        case cActivateSelvanePellam:
            return "------------####    Selvane Pellam Mode log   ####-------------";
        default:
            return "";
    }
}

// The modes in which a present card starts in the authorising state and not in Swipe or Manual.
// Entry and ChooseFirstState both branch on this test, so a new mode added here changes the
// captions and the first state together.
bool IsLinkOrTerminalMode(std::int32_t mode) {
    return mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket ||
           mode == cActivateSelvanePellam;
}

// Where a mode path ends.
enum class PathEnd { SwipeStart, ReaderStart, Refused };

// The working record cleared to its start values, in the record's own order.
void ClearWorkingRecord() {
    // Works on the shared record in place. The counters, flags and amounts are text like the rest
    // but restart at "0", not empty, so a caller that converts them to numbers gets zero when the
    // transaction never fills them.
    OutRecord& r = WorkingOutRecord();
    r.AuthorisationCode.clear();
    r.DateTime.clear();
    r.EFTSequence.clear();
    r.Expiry.clear();
    r.FloorLimit = "0";
    r.InvoiceErrorField = "0";
    r.InvoiceErrorLine = "0";
    r.Issue.clear();
    r.Merchant.clear();
    r.Message.clear();
    r.Pan.clear();
    r.Referral.clear();
    r.Result.clear();
    r.Scheme.clear();
    r.Start.clear();
    r.TerminalID.clear();
    r.TerminateLoop = "0";
    r.cAmount("0");
    r.cCash("0");
}

// Reads m_State at the moment of the call, so a trace line must be built after the state has been
// set. The log shows the state's number, not its name.
std::string StateText() { return std::to_string(static_cast<int>(m_State)); }

} // namespace

// The live sale: Entry also saves the tender history, keeps or clears the tender details by
// outcome, and hands back the amounts of the working record.
bool frmUKPopup::Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    return Entry(false, cAmount, OutRecord, cCash);
}

// Runs the same steps as Automatic but leaves the tender history and details alone, and hands the
// caller's own amounts back whatever the working record holds.
bool frmUKPopup::PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    return Entry(true, cAmount, OutRecord, cCash);
}

// Runs as numbered steps whose order matters: state is reset before a connection is opened, and
// the connection path is settled before the first state is chosen. Refusals return False from the
// middle. When gCardAuth.Synchronous is off, the wait and the hand-over are skipped and the answer
// is False, with the caller's record not filled here.
bool frmUKPopup::Entry(bool preRecorded, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash) {
    const std::string who = preRecorded ? "PreRecorded" : "Automatic";
    const std::string in = "In " + who;
    const std::int32_t mode = Mode();
    // Automatic keeps its own reference to the caller's record.
    vb::ObjectRef ownRecord = OutRecord;
    // Stays False until the wait in step 20 has ended. From then on it holds the transaction's
    // outcome, so an error raised while saving or handing over still answers that outcome after
    // the error box.
    bool result = false;
    // Declared outside the try block so that the handler can report it. Each number must be set
    // before the statements it stands for, or the error box names the wrong step.
    std::int32_t step = 1;
    try {
        gblnReadTenderEntry = true;

        step = 2;
        // Must be cleared before step 15: upOrFailed takes this flag as the end of a connection
        // attempt, so a value left by the last transaction would end the new wait at once and
        // refuse the sale.
        mblnSocketError = false;
        mblnTrackTyped = false;
        mblnMerchantSlipPrinted = false;
        mblnSignatureSlipPrinted = false;
        mblnReversalSlipPrinted = false;
        mblnRecordSlipPrinted = false;
        mblnCancelBillSent = false;
        // Starts from the register's value again, whatever the last transaction left in
        // gstrMotsValue. It has to precede the checks and the mode paths that follow.
        gstrMotsValue = gstrRegisterMotsValue;

        step = 3;
        // Asked before the printer, the files or a connection is touched, so this refusal has
        // nothing to close. The link and terminal paths ask it again once the operator has chosen
        // the kind of customer.
        if (ChkCashBackForCNP(cCash)) return false;

        step = 4;
        // The printer is reset before its properties are set and again if that fails, so a refusal
        // does not leave it half set up. The Pellam mode is left out here and in the closing reset
        // of step 22.
        if (mode != cActivateSelvanePellam && ReadsTrue(gstrPCRValue) && gintActivePrinterType == OPOSPrinter) {
            ResetPrinter();
            if (!SetOPOSProperties()) {
                msgResponse("Error Initialising Printer", 0);
                ResetPrinter();
                return false;
            }
        }

        step = 5;
        Caption(Tr("Vx EFT"));
        if (gobjTranslate) gobjTranslate->Translate(*this);

        step = 6;
        // Kept for ChooseFirstState, which shows the stored card and starts in Manual instead of
        // Swipe. The details are displayed only there, in step 18, because step 11 empties the
        // text boxes in between.
        mblnSavedCard = LoadVxCreditCard();
        if (preRecorded) {
            Trace(std::string("In PreRecorded of UK PopUp : After calling LoadVxCreditCard = ") +
                  (mblnSavedCard ? "True" : "False"));
        }

        step = 7;
        // The history is saved before the resets of the following steps.
        if (!preRecorded) {
            gflagUKPopupUsed = true;
            SaveTenderHistory();
        }

        step = 8;
        mstrGratuity = "0.00";
        mblnPINVerified = false;
        mblnChipRead = false;

        step = 9;
        // The names must be set before the files are deleted. The deletion comes before any
        // request goes out, since the file modes end on a file found by polling and one left by an
        // earlier transaction could be taken for this one's answer.
        if (mode == cActivateSelvaneFile || mode == cActivateSelvanePortwayfile) {
            InitialiseFileNames();
            KillAllFiles();
        }

        step = 10;
        // A provisional state: the mode paths of step 15 and then ChooseFirstState replace it.
        m_State = Ready;
        mblnDRecord = false;
        mintLinkConnected = 0;
        mblnCancelPressed = false;
        mblnCancelRequested = false;
        eft::m_finished = false;
        gCardReadState = NotStarted;
        gblnCardSwiped = false;
        eft::mstroutRecordData.clear();
        // A referral belongs to its own transaction: the next one starts
        // without the referral modifier.
        eft::gblnReferralRequested = false;
        // Each transaction counts its own wait from 0 (a sale that ended on
        // an error result left its count where it stopped), and has sent
        // neither a confirmation nor a reversal.
        gintWaitTicks = 0;
        mblnConfirmationSent = false;
        mblnReversalSent = false;
        mstrAnswerKept.clear();

        step = 11;
        // Includes the security code and the address boxes, so nothing keyed for one card is still
        // in the window when the next sale's request is filled from it.
        for (forms::TextBox* box :
             {&txtRaw, &txtPAN, &txtExpiry, &txtStart, &txtIssue, &txtHouseNo, &txtCityPin, &txtVerify}) {
            box->Text("");
        }
        // HandOver clears the track only when it has a card number to pass on. This covers the
        // transactions that ended without one or never reached the hand-over.
        eft::gstrTrackData.clear();
        mblnCardTxnSent = false;
        mblnConfTxnSent = false;

        step = 12;
        // HandOver copies this record into the caller's, so a field left from the last sale would
        // be reported as part of the new one.
        ClearWorkingRecord();

        step = 13;
        // There are two pairs with the same names: the module's, written with eft::, and the
        // window's own, which the plain names mean inside this class. Both start from the caller's
        // values; code that changes the module's pair must copy it to the window's, as
        // Kittock_Request does.
        eft::gcurrAmount = cAmount;
        eft::gcurrCash = cCash;
        gcurrAmount = cAmount;
        gcurrCash = cCash;

        step = 14;
        Trace(std::string(82, ' '));
        GetTenderType_Amt();

        step = 15;
        // The session steps of the comms library (modes 3 and 4).
        auto sessionSteps = [this] {
            // The order is fixed by what each step leaves behind: the user is validated against
            // the open database, the list is asked of that user, and the details are those of the
            // first account listed. The chain stops at the first failure, which has shown its own
            // message, so the callers return False without another. A user without an account
            // raises an error instead, which ends in the handler below.
            return Configure_DataBase() && Validate_User() && GetAccountList() && GetAccountDetails();
        };
        auto socketConnected = [this] { return TCPClient->State() == kSocketConnected; };
        // A connection under way ends in the socket's connect or error event.
        auto upOrFailed = [&] { return socketConnected() || mblnSocketError; };
        // Waits for that end, then serves what came with it (the connect
        // event's handler), as a turn of the user interface would.
        auto awaitConnection = [&](const char* what) {
            forms::ThreadQueue::Current().PumpUntil(upOrFailed, what);
            forms::DoEvents();
        };
        PathEnd end = PathEnd::Refused;
        // With no card present, the paths open what the mode needs, ask for no swipe and end in
        // SwipeStart. With a card present they may request a swipe, and they end in ReaderStart.
        if (NotPresent()) {
            switch (mode) {
                case cActivateSelvaneSocket:
                    Trace("-------------" + in + " and selected Selvanesocket-------------");
                    Trace("---------------- " + in + " for gstrMotsvalue=TRUE ------------");
                    if (!sessionSteps()) return false;
                    // The state is tested first, so a socket that is already open or connecting is
                    // kept and Connect_ICCClient is not called on it.
                    if (TCPClient->State() == kSocketClosed && !Connect_ICCClient()) {
                        msgResponse("Error Connecting ICC Client/Tessel... Please Check Configuration", 0);
                        return false;
                    }
                    // With another reader type the entry goes on while the connection is still
                    // under way. The error test below then sees just a failure that has already
                    // been reported.
                    if (gintMSRType == Serial) {
                        awaitConnection("the ICC client's connection");
                    }
                    if (mblnSocketError) return false;
                    end = PathEnd::SwipeStart;
                    break;
                case cActivateSelvaneKittock:
                    Trace("-------------" + in + " and selected SelvaneKittock---------------");
                    Trace("---------------- " + in + " for gstrMotsvalue=TRUE ------------");
                    // Cleared before the session steps so that an acceptance from an earlier
                    // channel does not count for this one; the channel's GUID event sets it again.
                    mblnGUIDChecked = false;
                    if (!sessionSteps()) return false;
                    end = PathEnd::SwipeStart;
                    break;
                case cActivateSelvanePortwayfile:
                    Trace(TitleLine(mode));
                    Trace("---------------- " + in + " for gstrMotsvalue=True -----------------");
                    end = PathEnd::SwipeStart;
                    break;
                case cActivateSelvanePortwaysocket:
                    Trace(TitleLine(mode));
                    Trace("---------------- " + in + " for gstrMotsvalue=True ------------------");
                    end = PathEnd::SwipeStart;
                    break;
                case cActivateSelvanePellam:
                    // Trimmed first, so a setting of blanks counts as missing. Both settings are
                    // checked before the last web result is cleared, and a refusal names the one
                    // to fill in.
                    if (vb::Trim(gLocalSettings.gstrPellamSettings).empty()) {
                        msgResponse("Please Specify Whether Test or Live Environment in Configuration Settings", 0);
                        return false;
                    }
                    if (vb::Trim(gLocalSettings.gstrXMLVersion).empty()) {
                        msgResponse("Please Specify Selvane's XML Version in Configuration Settings.", 0);
                        return false;
                    }
                    mstrWebResultText.clear();
                    mstrWebApprovalReference.clear();
                    Trace(TitleLine(mode));
                    Trace("---------------- " + in + " for gstrMotsvalue=True ------------------");
                    end = PathEnd::SwipeStart;
                    break;
                default:
                    end = PathEnd::SwipeStart;
                    break;
            }
        } else {
            Trace(TitleLine(mode));
            Trace("---------------- " + in + " for gstrMotsvalue=FALSE -----------------");
            switch (mode) {
                case cActivateSelvaneFile:
                    if (gintMSRType == Serial) RequestCardSwipe();
                    end = PathEnd::ReaderStart;
                    break;
                case cActivateSelvaneSocket: {
                    if (!sessionSteps()) return false;
                    if (TCPClient->State() == kSocketClosed && !Connect_ICCClient()) {
                        msgResponse("Error Connecting ICC Client/Tessel... Please Check Configuration", 0);
                        return false;
                    }
                    if (gintMSRType == Serial) {
                        forms::ThreadQueue& queue = forms::ThreadQueue::Current();
                        // Stays False when the socket was already up on entry, as the first wait
                        // is then skipped. The loop below sends the first request in that case.
                        bool answered = false;
                        if (!upOrFailed()) {
                            awaitConnection("the ICC client's connection");
                            if (socketConnected()) answered = RequestCardSwipe();
                        }
                        // The card request is repeated while the socket stays
                        // up, for at most the reader's time-out.
                        const std::int64_t deadline = forms::clock::NowMs() + std::int64_t{gintTimeOut} * 1000;
                        while (!answered) {
                            if (mblnSocketError) break;
                            // The clock is tested before the wait. While the socket is up the
                            // wait's condition already holds, so without this test a peer that
                            // never accepts the request would keep the loop running past the
                            // deadline.
                            const bool up = forms::clock::NowMs() < deadline &&
                                            forms::PumpUntilDeadline(queue, upOrFailed, deadline,
                                                                     "the ICC client's connection for the card request");
                            // Lets waiting events run between two requests, among them a socket
                            // error, which the top of the loop then finds.
                            if (up) forms::DoEvents();
                            if (!up) {
                                Trace("---------------- " + in + " card request not answered within " +
                                      std::to_string(gintTimeOut) + " seconds ------------");
                                return false;
                            }
                            if (socketConnected()) answered = RequestCardSwipe();
                        }
                    }
                    if (mblnSocketError) return false;
                    end = PathEnd::ReaderStart;
                    break;
                }
                case cActivateSelvaneKittock:
                    mblnGUIDChecked = false;
                    if (!sessionSteps()) return false;
                    if (gintMSRType == Serial) RequestCardSwipe();
                    end = PathEnd::ReaderStart;
                    break;
                case cActivateSelvanePortwayfile:
                case cActivateSelvanePortwaysocket:
                case cActivateSelvanePellam: {
                    // Refuses a sale that carries both an amount and cash when no PED is
                    // connected: 20.00 with 5.00 cash is refused, 20.00 with no cash goes on. It
                    // is asked before the window opens.
                    if (mode == cActivateSelvanePellam && !gflagPEDConnected && cAmount != vb::Currency() &&
                        cCash != vb::Currency()) {
                        forms::MsgBox("No such transaction is allowed unless PED connected");
                        return false;
                    }
                    // The window first asks whether the customer is present, with the first option
                    // preselected. A modal Show returns when the operator has answered; without
                    // PopupModal nothing is asked and the preselected option stands.
                    m_State = CPCNP;
                    optCustomer[0].Value(true);
                    if (gCardAuth.PopupModal) Show(forms::vbModal);
                    if (mblnCancelRequested) return false;
                    // Repeated because the operator's choice may differ from what step 3 assumed.
                    // Unlike that earlier refusal, the window may be on screen by now, so it is
                    // unloaded first.
                    if (ChkCashBackForCNP(cCash)) {
                        forms::Unload(*this);
                        return false;
                    }
                    if (!optCustomer[0].Value()) {
                        // The operator chose the other option: the card is to be keyed, so the
                        // boxes are opened, swipe data is dropped and no link is opened here. The
                        // state set here lasts until steps 16 and 18 settle it again from
                        // NotPresent().
                        Enable_All_TextBoxes();
                        mblnSwiped = false;
                        gblnCardSwiped = false;
                        m_State = Manual;
                        gCardReadState = NotStarted;
                        txtRaw.Text("");
                        if (mode == cActivateSelvanePellam) {
                            // The same two settings that the not-present path requires; this sale
                            // became a keyed one only after that branch had been passed.
                            if (vb::Trim(gLocalSettings.gstrPellamSettings).empty()) {
                                msgResponse(
                                    "Please Specify Whether Test or Live Environment in Configuration Settings", 0);
                                return false;
                            }
                            if (vb::Trim(gLocalSettings.gstrXMLVersion).empty()) {
                                msgResponse("Please Specify Selvane's XML Version in Configuration Settings.", 0);
                                return false;
                            }
                        }
                    } else if (mode == cActivateSelvanePortwayfile) {
                        RequestCardSwipe();
                    } else {
                        if (mode == cActivateSelvanePellam) {
                            // Removed before the link is opened, so receipt text of an earlier
                            // sale cannot be mistaken for this one's.
                            DeleteRctFile("Receipt1.txt");
                            DeleteRctFile("Receipt2.txt");
                        }
                        if (TCPClient->State() == kSocketClosed && !Connect_Portway()) {
                            msgResponse("Error Connecting Portway... Please Check Configuration", 0);
                            if (mode == cActivateSelvanePellam && !preRecorded) {
                                Trace("------------ Connect_Portway = False     -------------");
                            }
                            return false;
                        }
                        if (gintMSRType == Serial) {
                            // Affects the log only, not the order of the wait and the request.
                            const bool traced = mode == cActivateSelvanePellam || preRecorded;
                            if (!upOrFailed()) {
                                awaitConnection("the link's connection");
                                if (socketConnected()) {
                                    if (traced) {
                                        Trace("----------- " + in +
                                              " before RequestCardSwipe          ---------");
                                    }
                                    RequestCardSwipe();
                                    if (traced) {
                                        Trace("----------- " + in + " after RequestCardSwipe          ---------");
                                    }
                                }
                            }
                        }
                        // Reached for every reader type, so an error already reported ends the
                        // entry even where no wait took place.
                        if (mblnSocketError) return false;
                    }
                    end = PathEnd::ReaderStart;
                    break;
                }
                default:
                    end = PathEnd::ReaderStart;
                    break;
            }
        }
        if (end == PathEnd::SwipeStart) {
            // The state is set and the raw track emptied before cmdok_Click, which is called here
            // as if the operator had pressed the button. The GUID event follows the same order:
            // first the state, then the click.
            m_State = Swipe;
            gCardReadState = NotStarted;
            mblnSwiped = false;
            txtRaw.Text("");
            cmdok_Click();
        } else {
            gCardReadState = NotStarted;
            txtRaw.Text("");
        }

        step = 16;
        Clear_Text_Label();
        if (IsLinkOrTerminalMode(mode)) {
            Trace("-------------" + in + " m_State acquired by SelvanePortwaysocket : " + StateText());
            // A present card in these modes goes straight to the progress display. The layout is
            // redrawn after the state changes, and the caption is set after Clear_Text_Label so
            // that the clearing cannot remove it.
            if (!NotPresent()) {
                m_State = authorising;
                Form_Resize();
                lblinfo[7].Caption(Tr(mode == cActivateSelvanePortwayfile ? "Request Send Successfully"
                                                                          : "Sending request to Portway"));
            }
        }
        // Set again because step 15 may have run a click, a modal window and event handlers. The
        // wait of step 20 therefore sees only an end that comes after this point.
        eft::gblnReversed = false;
        eft::gblnSuccess = false;
        eft::m_finished = false;

        step = 17;
        // In this one case the two amounts change places on the window. With an amount of 0.00 and
        // cash of 20.00, label 6 shows 20.00 and label 14 shows 0.00; otherwise label 6 shows the
        // amount. The values are the module's pair, and only the display is exchanged.
        const bool exchanged = !preRecorded && mode == cActivateSelvanePellam && gintTransactionKind == 4;
        lblinfo[6].Caption(vb::Format(vb::Variant(exchanged ? eft::gcurrCash : eft::gcurrAmount), "0.00"));
        lblinfo[14].Caption(vb::Format(vb::Variant(exchanged ? eft::gcurrAmount : eft::gcurrCash), "0.00"));

        step = 18;
        // The last word on the state before the window is drawn, which is why Form_Resize follows
        // it. It may replace the authorising state set in step 16, though both use the same tests.
        ChooseFirstState(in.c_str());
        if (IsLinkOrTerminalMode(mode)) Enable_Info_Labels();
        if (preRecorded) Trace("---------------- In PreRecorded before Form show m_state  =" + StateText());

        step = 19;
        Form_Resize();
        if (gCardAuth.PopupModal) Show(forms::vbModal);

        step = 20;
        if (gCardAuth.Synchronous) {
            // Sleeps between events until the transaction ends: in the file
            // modes the end comes from a file that the wait timer polls, in
            // the socket and terminal modes from the link's own events.
            forms::ThreadQueue::Current().PumpUntil([] { return eft::m_finished; },
                                                    "the UK card window's transaction");
            // Read once, after m_finished. Code that ends a transaction must have set gblnSuccess
            // by then, or the entry answers False.
            result = eft::gblnSuccess;
            if (!preRecorded) {
                if (result) {
                    Save_Result();
                } else {
                    // The object is created if missing so that, after a failed sale, later readers
                    // find an empty collection and neither a null object nor the details of an
                    // earlier sale.
                    if (!gobjTenderDetails) gobjTenderDetails = vb::MakeObject<clsTenderDetails>();
                    gobjTenderDetails->ClearCollection();
                }
            }
            step = 21;
            // Events run during the wait and could change the caller's variable. Automatic
            // therefore fills the record it was given at the start, through its own reference.
            HandOver(preRecorded, preRecorded ? OutRecord : ownRecord, cAmount, cCash);
        }

        step = 22;
        if (gintActivePrinterType == OPOSPrinter && mode != cActivateSelvanePellam) ResetPrinter();
        if (mode == cActivateSelvaneFile || mode == cActivateSelvanePortwayfile) KillAllFiles();
        return result;
    } catch (const vb::VbError& e) {
        // Only run-time errors of the VB kind end here; other C++ exceptions pass on to the
        // caller.
        msgError(e, who + " in UKPopUp", step);
        // A request or a card read of the failed transaction holds the card.
        if (mode == cActivateSelvaneFile || mode == cActivateSelvanePortwayfile) KillAllFiles();
        return result;
    }
}

// Picks the state from three facts: reader type, mode and whether the card is present. With a
// serial reader in the Selvane file mode, a present card starts in Swipe, or in Manual when a
// stored card exists; in a Portway mode it starts in authorising. A card not present gives Manual
// in every mode.
void frmUKPopup::ChooseFirstState(const char* entryName) {
    const std::string in = entryName;
    const std::int32_t mode = Mode();
    const bool notPresent = NotPresent();
    const bool linkOrTerminal = IsLinkOrTerminalMode(mode);
    auto showSavedCard = [this] {
        if (mblnSavedCard) DisplayVxCDetails();
    };
    auto initialiseReader = [this] {
        // Old read state and text go before the reader is started, so that they cannot be taken
        // for a new swipe. Only a serial reader with a configured string is sent anything.
        gCardReadState = NotStarted;
        txtRaw.Text("");
        if (!gCardAuth.MSRInitString.empty() && gintMSRType == Serial) SendMSRInit();
    };
    if (gintMSRType == NoMSR) {
        // Without a reader there is nothing to swipe, so Swipe is never chosen, and a stored card
        // is not displayed on this path.
        m_State = (!linkOrTerminal || notPresent) ? Manual : authorising;
        Trace("-------------" + in + " if m_MSTType=NO MSR then m_State acquired by SelvanePortwaysocket : " +
              StateText());
    } else if (linkOrTerminal) {
        if (notPresent) {
            m_State = Manual;
            showSavedCard();
        } else {
            m_State = authorising;
        }
        Trace("-------------" + in +
              " if m_MSTType=NO MSR's Else Part  then m_State acquired by SelvanePortwaysocket : " + StateText());
    } else {
        if (notPresent) {
            m_State = Manual;
            showSavedCard();
        } else if (mblnSavedCard) {
            m_State = Manual;
            showSavedCard();
            // The stored card is shown, yet the reader is made ready as well, so a swipe remains
            // possible.
            initialiseReader();
        } else {
            m_State = Swipe;
            initialiseReader();
        }
        Trace("--- " + in + " for gintMSRType=MSR m_state =" + StateText() + "gstrMotsValue=" + gstrMotsValue);
    }
}

void frmUKPopup::SendMSRInit() {
    // Turns a comma-separated list of decimal numbers into bytes and sends them to the reader. A
    // list of "1,2,3" ends with a count of 3 and a buffer of four bytes, 1, 2, 3 and 0.
    gintMSRInitCount = 0;
    gbytMSRInit.clear();
    gstrMSRInitToken = GetNextToken(vb::Variant(gCardAuth.MSRInitString), ",");
    while (!gstrMSRInitToken.empty()) {
        // The buffer is kept one byte longer than the tokens read so far, so what is sent ends
        // with a zero byte.
        gbytMSRInit.resize(static_cast<std::size_t>(gintMSRInitCount) + 2, 0);
        // CByte raises an error for text that is no number or a value outside 0 to 255. The error
        // leaves this method and ends the entry in step 18.
        gbytMSRInit[static_cast<std::size_t>(gintMSRInitCount)] = vb::CByte(vb::Variant(gstrMSRInitToken));
        ++gintMSRInitCount;
        // Null asks for the next token of the string given in the first call. The position is kept
        // between calls, so no other text may be tokenised inside this loop.
        gstrMSRInitToken = GetNextToken(vb::Variant::Null(), ",");
    }
    if (gintMSRInitCount == 0) return;
    OpenReaderPort();
    // Tested again because OpenReaderPort reports no failure to its caller; with the port closed
    // the bytes are simply not sent.
    if (comMSR.Comm().PortOpen()) comMSR.Comm().Output(gbytMSRInit);
}

void frmUKPopup::OpenReaderPort() {
    serial::MSComm& port = comMSR.Comm();
    if (port.PortOpen() || readerPortTried_) return;
    // Set before the attempt, so a port that failed to open is not tried again by each later call
    // while the flag stands.
    readerPortTried_ = true;
    try {
        port.SetPortOpen(true);
    } catch (const vb::VbError& e) {
        // The card then comes from the server's answer or is keyed by hand.
        Trace("------------ Card reader port COM" + std::to_string(port.CommPort()) +
              " could not be opened: " + e.Description() + " -------------");
    }
}

void frmUKPopup::HandOver(bool preRecorded, vb::ObjectRef& target, vb::Currency cAmount, vb::Currency cCash) {
    OutRecord& w = WorkingOutRecord();
    // Sets the properties by name through late binding, so the names must match those of the
    // caller's object exactly. An error on one leaves the earlier ones already written.
    auto put = [&target](const char* name, const std::string& value) { com::Let(target, name, vb::Variant(value)); };
    put("Result", w.Result);
    put("TerminateLoop", w.TerminateLoop);
    put("InvoiceErrorLine", w.InvoiceErrorLine);
    put("InvoiceErrorField", w.InvoiceErrorField);
    // An empty number leaves the caller's Pan as it was. Once a number has been handed over, the
    // track it may have come from is no longer kept.
    if (!w.Pan.empty()) {
        put("Pan", w.Pan);
        eft::gstrTrackData.clear();
    }
    put("Expiry", w.Expiry);
    put("Issue", w.Issue);
    put("Start", w.Start);
    put("DateTime", w.DateTime);
    put("Merchant", w.Merchant);
    put("TerminalID", w.TerminalID);
    put("Scheme", w.Scheme);
    put("FloorLimit", w.FloorLimit);
    put("EFTSequence", w.EFTSequence);
    put("AuthorisationCode", w.AuthorisationCode);
    put("Referral", w.Referral);
    put("Message", w.Message);
    // PreRecorded returns the amounts it was called with. Automatic returns the record's own,
    // which are "0" when the transaction did not fill them.
    put("cAmount", preRecorded ? vb::CStr(vb::Variant(cAmount)) : w.cAmount());
    put("cCash", preRecorded ? vb::CStr(vb::Variant(cCash)) : w.cCash());
}

} // namespace vx::eft
