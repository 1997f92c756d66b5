// frmUKPopup.h - the UK card tender popup: one window that reads the card,
// exchanges the transaction with the UK provider in the till's UK mode,
// leads the operator through signature, referral and completion and hands
// the result to the caller's OutRecord.
//
// Exports: frmUKPopup, kUKPopupProgId, the UK module-wide values
// gstrMSRInitToken and gbytMSRInit, and ResetUKPopupState.
//
// Model. The window is a form (its controls are members, its handlers
// methods) and an automation object of the add-in ("EFT.frmUKPopup"): the
// card-authorisation class creates a new one per transaction and calls its
// entries Automatic and PreRecorded by name, all three arguments by
// reference; every other name (Show, Hide, the controls) reaches the form's
// own dispatch face. The window's operations share the members below and the
// module-wide values of PopupShared.h without locks, on the host's GUI
// thread; an operation that changes m_State calls Form_Resize, which draws
// the layout of the new state. An entry waits by processing window events
// until m_finished is set; the OK, Cancel, timer and socket operations set
// it. The operations are spread over several source files: the window, its
// lifecycle and devices (frmUKPopup.cpp), the layouts (frmUKPopupLayouts.cpp),
// the field filters (frmUKPopupFields.cpp), the entries and the hand-over
// (frmUKPopupEntry.cpp), the printer set-up (frmUKPopupPrinter.cpp), the
// wait timer and the close of the exchange (frmUKPopupWait.cpp), the swipe
// capture and the card-number lookup (frmUKPopupCapture.cpp), the TCP
// client's connects and events (frmUKPopupSocket.cpp); the exchange
// operations live with the UK link code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "eft/shared/OutRecord.h"
#include "eft/uk_link/UKLinkWindow.h"
#include "eft/session/PopupShared.h"
#include "platform/com/MemberTable.h"
#include "platform/com/WithEvents.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/FormDispatchable.h"
#include "platform/net/Inet.h"
#include "platform/net/Winsock.h"
#include "platform/opos/OPOSMSR.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Printer.h"
#include "platform/serial/MSCommControl.h"
#include "platform/vb/Currency.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kUKPopupProgId = "EFT.frmUKPopup";

// --- Module-wide values only the UK popup uses --------------------------------

// gstrTrackData and gblnReferralRequested are the exchange's
// (UKLinkWindow.h).
// The current token while the card-reader init string is parsed.
extern std::string gstrMSRInitToken;
// The card-reader init bytes, indexes 0 to gintMSRInitCount.
extern std::vector<std::uint8_t> gbytMSRInit;

// Every value above, and the exchange's gstrTrackData and
// gblnReferralRequested, as in a freshly loaded add-in (tests).
void ResetUKPopupState();

// The exchange procedures (the request, result, confirmation and reversal
// records, the exchange files and the card prompt) come from UKLinkWindow;
// the window supplies its controls and the add-in's values to them.
class frmUKPopup : public forms::Form, public forms::FormDispatchable<frmUKPopup>, public UKLinkWindow {
public:
    frmUKPopup();
    ~frmUKPopup() override;

    // The automation interface: Automatic and PreRecorded; other names go to
    // the form's own face.
    static const com::MemberTable& Members();

    // --- Entries --------------------------------------------------------------
    // Runs one UK card transaction for `cAmount` (negative for a refund) and
    // cash-back `cCash`, and copies the working result into `OutRecord`.
    // True only when the entry waited for the end and the transaction was
    // approved. Every refusal answers False and leaves `OutRecord` as it was;
    // a run-time error shows the error box "Automatic in UKPopUp" (or
    // "PreRecorded in UKPopUp") and answers the result held at that moment.
    bool Automatic(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    bool PreRecorded(vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);

    // --- Controls ----------------------------------------------------------------
    forms::Frame fraCover{this, "fraCover"};
    forms::Image imgLogo{this, "imgLogo"};
    forms::Label lblCNP{this, "lblCNP"};
    forms::TextBox txtPAN{this, "txtPAN"};
    forms::TextBox txtExpiry{this, "txtExpiry"};
    forms::TextBox txtIssue{this, "txtIssue"};
    forms::TextBox txtStart{this, "txtStart"};
    forms::TextBox txtVerify{this, "txtVerify"};
    forms::TextBox txtHouseNo{this, "txtHouseNo"};
    forms::TextBox txtCityPin{this, "txtCityPin"};
    forms::CommandButton cmdok{this, "cmdok"};
    forms::CommandButton cmdCancel{this, "cmdCancel"};
    forms::CommandButton cmdHelp{this, "cmdHelp"};
    forms::ControlArray<forms::OptionButton> optCustomer{this, "optCustomer", {0, 1}};
    forms::ControlArray<forms::Label> lblinfo{this, "lblinfo", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
    forms::ProgressBar prbProgress{this, "prbProgress"};
    forms::TextBox txtRaw{this, "txtRaw"};
    forms::TextBox txtDebug{this, "txtDebug"};
    forms::Timer tmrWait{this, "tmrWait"};
    forms::Timer tmrRct{this, "tmrRct"};
    forms::Timer tmrPellam{this, "tmrPellam"};
    serial::MSCommControl comMSR{this, "comMSR"};
    serial::MSCommControl comPrinter{this, "comPrinter"};
    // The device and network controls that have no window of their own.
    opos::OPOSMSR OPOSMSR1{"OPOSMSR1"};
    opos::OPOSPOSPrinter OPOSPOSPrinter1;
    vb::Ref<net::Winsock> TCPClient;
    vb::Ref<net::Inet> Inet1;

    // --- Public members ----------------------------------------------------------
    vb::ObjectRef mobjTransactionSSL;
    std::int16_t m_IsAVSCV2value = 0;
    vb::ObjectRef mobjUser;
    vb::ObjectRef mobjAccount;
    vb::ObjectRef mobjDataBaseComms;
    vb::ObjectRef mobjError;
    // The window's own amount pair, apart from the module-wide one.
    vb::Currency gcurrAmount;
    vb::Currency gcurrCash;
    std::string mstrVerificationNumber;
    std::string mstrHouseNumber;
    std::string mstrCityPin;
    vb::ObjectRef mobjSSL;
    // The channel's events on this window (frmUKPopupComms.cpp).
    com::WithEvents mobjSSLEvents;
    bool mblnChannelEventsBound = false;
    int mintChannelEventDepth = 0;  // handlers of the channel running

    // --- Private members (public here so the window's operations in other
    // source files and the tests reach them) ---------------------------------
    bool mblnGUIDChecked = false;
    bool mblnSwiped = false;
    bool mblnSocketError = false;
    std::vector<std::vector<std::string>> mstrAccountList;
    bool mblnTrackTyped = false;
    bool mblnMerchantSlipPrinted = false;
    bool mblnSignatureSlipPrinted = false;
    bool mblnReversalSlipPrinted = false;
    bool mblnRecordSlipPrinted = false;
    std::string mstrCardNumber;
    std::string mstrExpiry;
    bool mblnLinkDataReceived = false;
    std::int16_t mintLinkConnected = 0;
    bool mblnCancelPressed = false;
    bool mblnCancelRequested = false;
    bool mblnSavedCard = false;
    std::string mstrWebResultText;
    // The identifiers of the web service's card answer, as the approval is
    // kept (WebApprovalReference): its confirmation's answer does not carry
    // them.
    std::string mstrWebApprovalReference;
    bool mblnCardTxnSent = false;
    bool mblnConfTxnSent = false;
    bool mblnCancelBillSent = false;
    // The terminal receipt printers 1 and 2.
    vb::ObjectRef mobjReceiptPrinter1;
    vb::ObjectRef mobjReceiptPrinter2;

    // --- Window events (frmUKPopup.cpp) -------------------------------------
    // Window size, state Ready, the button row, both options enabled.
    void Form_Initialize() override;
    // Initialisation, translation, receipt printer claimed; a failure shows
    // the error box (no procedure name, statement 0).
    void Form_Load() override;
    // The incomplete-transaction slip, the arrays emptied, the mode's
    // teardown; ends a transaction still waiting (m_finished).
    void Form_Unload(int& Cancel) override;
    // Draws the layout of m_State (frmUKPopupLayouts.cpp).
    void Form_Resize() override;
    void OPOSMSR1_DataEvent(std::int32_t Status);
    void optCustomer_Click(int Index);
    void optCustomer_GotFocus(int Index);
    void tmrRct_Timer();

    // --- Layouts (frmUKPopupLayouts.cpp) --------------------------------------
    void Draw_Ready();
    void Draw_Swipe();
    void Draw_Manual();
    void Draw_CPCNP();
    void Draw_Authorising();
    void Draw_Signature();
    void Draw_Referral();
    void Draw_ReferralAuthorising();
    void Draw_Finalising();
    void Draw_Complete();
    // The result view and the card-entry view every layout starts from.
    void Display_Normal();
    void Display_Manual();
    // Empties txtPAN, txtExpiry, txtIssue, txtStart, txtRaw and the captions
    // of lblinfo(5) to lblinfo(9).
    void Clear_Text_Label();
    // Every text box enabled with the window colour / disabled with the
    // button-face colour.
    void Enable_All_TextBoxes();
    void Disable_All_TextBoxes();
    void Show_Customer_Options();
    void Hide_Customer_Options();
    void Disable_Customer_Options();
    // Enables the caption labels 0 to 4 and 11 to 13.
    void Enable_Info_Labels();

    // --- Field filters (frmUKPopupFields.cpp) ------------------------------------
    void txtPAN_KeyPress(int& KeyAscii);
    void txtPAN_LostFocus();
    void txtExpiry_KeyPress(int& KeyAscii);
    void txtIssue_KeyPress(int& KeyAscii);
    void txtStart_KeyPress(int& KeyAscii);
    void txtStart_Change();
    void txtHouseNo_KeyPress(int& KeyAscii);
    void txtCityPin_KeyPress(int& KeyAscii);
    void txtCityPin_Validate(int& Cancel);

    // --- Printer set-up and the cash-back check (frmUKPopupPrinter.cpp) ----------
    // Outside mode 12: opens OPOSPOSPrinter1 with the register's device name,
    // claims it (1000 ms; True when the claim answers 0), sets map mode 4,
    // letter quality and 45 characters a line and enables it. Mode 12: False.
    bool SetOPOSProperties();
    // Disables, releases and closes OPOSPOSPrinter1; a failure shows the
    // error box "ResetPrinter in UKPopUp".
    void ResetPrinter();
    // True (after the box "CashBack is not supported when customer is not
    // present", ending the transaction unsuccessfully) when the customer is
    // not present and `cCash` is not 0.
    bool ChkCashBackForCNP(vb::Currency cCash);

    // --- Operations of the UK link, the OK and Cancel actions, the slips and
    // the result saving, called here (filled by the UK link, action, printing
    // and result code) --------------------------------------------------------
    // Open the TCP client towards the link service (the terminal in mode 12,
    // on the customer-present port) or the transaction-interface server,
    // with the status "Connecting Portway/ICCClient, Please Wait...". A
    // client closing or in error is closed first; one connecting or
    // connected is left as it is (True, no status). A failure shows the
    // error box of the operation and answers False (frmUKPopupSocket.cpp).
    bool Connect_ICCClient() override;
    bool Connect_Portway() override;
    // The TCP client's events (frmUKPopupSocket.cpp).
    void TCPClient_Connect();
    void TCPClient_DataArrival(std::int32_t bytesTotal);
    void TCPClient_SendComplete();
    void TCPClient_Close();
    void TCPClient_Error(std::int32_t Number, const std::string& Description);
    bool Configure_DataBase();
    bool Validate_User();
    bool GetAccountList();
    bool GetAccountDetails();
    void Disconnect_All() override;
    void tmrWait_Timer();
    void cmdok_Click();
    void cmdCancel_Click();
    void txtPAN_Change();
    void Print_Error();
    void Print_Pellam_Rct(const std::string& strRct);
    void Print_Pellam_RctPOS2009(const std::string& strRct);
    void DeleteRctFile(const std::string& strName);
    void DisplayVxCDetails();
    // Records the approved result: Result takes the authorisation code and
    // one account-history row is added with a new gobjAccountHistory marker
    // (SaveToDB True). True when the row was added; a failure shows the
    // error box "Save_Result in UKPopUp" and answers False.
    bool Save_Result();
    void PrintMerchantCopy(const std::string& strPAN, const std::string& strExpiry) override;
    void PrintHalfSignatureSlip() override;
    void PrintHalfReversalSlip() override;
    void PrintRecordSlip() override;
    // Shows the transaction's error list (the confirmation's failures).
    void Display_Error_Sendrix() override;
    // Shows each entry of the library error list `errors` in its own box
    // (OK, default title), empties the list, closes the session and the
    // window.
    void Display_Error_Sendrix(const vb::ObjectRef& errors);
    // The comms-library session (frmUKPopupComms.cpp): the database's
    // connection string from the till's settings; the failure path of a
    // session step (errors shown, the session closed, the window unloaded,
    // False); the channel's event handlers and its release.
    std::string CommsConnectionString();
    bool CommsFailed(const vb::ObjectRef& owner, bool disconnectFirst);
    void BindChannelEvents();
    void ReleaseChannel();
    void mobjSSL_GUIDCheckRecived(const std::string& Data);
    void mobjSSL_SSLError(const std::string& Data);
    void mobjSSL_TransactionRecived(const std::string& Data);
    void mobjSSL_TransactionStatusUpdate(const std::string& Data);

    // --- Wait loop, swipe capture and the close of the exchange ---------------
    // (frmUKPopupWait.cpp, frmUKPopupCapture.cpp)
    // tmrWait_Timer (declared above) runs one tick of the countdown: the card
    // step while m_State is Swipe, else the answer step, then the time-out.
    // A failing step shows the error box "tmrWait_Timer in UKPopUp" with its
    // statement number and ends the tick. Disconnect_All (above) disconnects
    // and releases the comms-library objects that are set, closes the TCP
    // client in modes 6 and 12 and the TLS channel in mode 4; every step runs
    // even when one before it failed.
    //
    // The keyboard reader's keys on the OK and Cancel buttons while in Swipe:
    // one track from the start to the end sentinel is collected in txtRaw and
    // marked DataRead; OK's handler also takes it as the card of the sale.
    // `KeyAscii` is read, never changed.
    void cmdok_KeyPress(int& KeyAscii);
    void cmdCancel_KeyPress(int& KeyAscii);
    // What one read of the card-range file "IINTable.txt" found.
    struct CardRangeMatch {
        bool opened = false;    // the file could be opened
        bool matched = false;   // a line's bounds hold the key
        std::string scheme;     // of the matched line: the text after its last ";"
    };
    // Reads the card-range file of the data folder (its path kept in
    // mstrIINFile) from its first line until a line holds `strKey`: not less
    // than the line's first field and not greater than its second, compared
    // as text byte by byte (a text sorts after its own beginning). A file
    // that cannot be opened answers `opened` False; reading errors raise.
    CardRangeMatch ReadCardRange(const std::string& strKey);
    // The sentinel check of the wait loop on the whole text of txtRaw.
    void CheckSentinels();
    // After a parser answered False: tmrWait stopped, Cancel enabled (a window
    // still loaded only).
    void StopWaitingAfterFailedAnswer();
    // The end of a wait of the link or terminal modes (5, 6, 12) that ran out:
    // a confirmed approval that no answer settled is reversed once, the
    // exchange files go (mode 5), the cashier is told, and the sale ends
    // unpaid with the window unloaded. Failures of the reversal are logged.
    void EndUnansweredLinkWait();
    // A confirmation sent to the link or terminal that no reversal settled
    // yet: its reversal (Tessel_Reversal) goes once; a failure to send it is
    // logged naming `after`, what ended the sale. Leaves m_State Complete.
    void ReverseUnsettledConfirmation(const std::string& after);
    // The link (mode 6) or the terminal (mode 12) closed its connection
    // before any result on it: a confirmed approval that no reversal settled
    // is reversed once (on a connection of its own), the exchange is closed,
    // the sale ends unpaid ("-31", "Cancelled") with the window unloaded,
    // and the cashier is told. No CANCELBILL goes and nothing is waited for.
    void EndOnClosedLink();
    // The card number and expiry of the track in txtRaw into txtPAN and
    // txtExpiry, as the request reads a card track (modes 3 and 4).
    void TakeTrackFields();
    // The answer step of a tick: a text the TCP client received, else the
    // ".out" file, handed to the parser of the till's mode. StopWaiting when
    // the parser ended the transaction; GoOn at once in the comms-library
    // mode (its replies come through its events), so its wait times out. An answer whose file cannot be
    // deleted is parsed once (kept in mstrAnswerKept) and its failure raised
    // after the parse; the same answer found again is passed over. `step`
    // follows the statement reached; failures raise.
    enum class AnswerStep { GoOn, StopWaiting };
    AnswerStep CollectAnswer(std::int32_t& step);
    std::string mstrAnswerKept;
    // Cancel's look for an answer that came after the wait ended (the
    // server modes 2 and 3): an approving final record (result 0, 1 or 6)
    // waiting on the TCP client or in ".out" is handed to the parser as a
    // tick would, the wait timer stopped first so that no tick runs inside
    // a box of the parser. True when such an approval was taken; other
    // answers are left to the teardown. A failure is logged.
    bool CollectLateAnswer();
    // A confirmation of this transaction went out and no reversal followed:
    // the sale may stand at the server. Not in the comms-library and
    // terminal modes, whose Cancel has its own ways.
    bool ApprovalOutstanding();

    // --- The OK and Cancel actions (frmUKPopupOk.cpp, frmUKPopupCancel.cpp) ------
    // cmdok_Click moves the transaction on from m_State: Swipe to Manual; the
    // keyed-card checks and the request of the till's mode; authorising to
    // Ready; the signature accepted (record slip, confirmation); Referral to
    // ReferralAuthorising; the authorisation code taken; Complete closed
    // (m_finished, exchange closed, session flags, hidden when modal); the
    // customer-present answer of CPCNP. A failed check shows its message and
    // leaves everything as it was; a run-time error shows the error box
    // "cmdok_Click in UKPopUp" with the statement reached and ends the action.
    // cmdCancel_Click reverses an approval that waits for the operator
    // (Signature, Referral, ReferralAuthorising), sends "CANCELBILL" to the
    // link service or terminal where the mode asks for it (at most once per
    // transaction on the TCP client), and otherwise abandons the transaction
    // (Result "-31", Message "Cancelled", exchange torn down, popup
    // unloaded). A run-time error shows "cmdCancel_Click in UKPopUp".
    // Operations of the comms-library and web-service modes that the actions
    // call. The comms library's are in frmUKPopupComms.cpp.
    bool Connect_Kittock();
    bool Check_GUID();
    // The comms library's transaction (frmUKPopupComms.cpp): created on the
    // session's user and account; filled from the window, validated, its
    // merchant copy printed and sent by state; a refusal shows the library's
    // entries, closes the session and the window and answers False.
    bool Create_Configure_Transaction_SSL();
    void Kittock_Request();
    bool Validate_Transaction_SSL();
    bool Execute_Transaction_SSL();
    // The web service of the terminal mode with the customer not present
    // (frmUKPopupWeb.cpp): the keyed card into gobjPellamExch; the request
    // of kind `intTxn` (enReqRes CardTxn or ConfTxn) posted to an https
    // address of the settings and tmrPellam started; the answer of Inet1
    // stored by the exchange's intTxnNo; the countdown and poll tick; the
    // screens of the card answer and the confirmation's. Each failure shows
    // the error box with the operation's name and statement.
    void PassPellamCNPValues();
    void SendPellamxml(std::int32_t intTxn);
    void Inet1_StateChanged(std::int16_t State);
    void tmrPellam_Timer();
    void DisplayCCTxnResult();
    void DisplayConfTxnResult();

    // --- Views, field tools, result and terminal receipts (frmUKPopupText.cpp,
    // frmUKPopupResult.cpp, frmUKPopupReceipts.cpp) ---------------------------
    // Splits txtRaw into mstrCardEntry, marrTrackParts, the card number and
    // the expiry (txtPAN, txtExpiry); see the file comment.
    void ParseSwipeFields();
    // Appends `text` to `box` as a terminal screen would (backspaces, line
    // ends); `text` comes back filtered. A failure shows its text in a box.
    void AppendTerminalText(forms::TextBox& box, std::string& text);
    // Unloads every other loaded form, then the popup; a failure shows the
    // error box "Unload_All_Forms in UKPopUp".
    void Unload_All_Forms();
    // Writes PCR, MOTS and CCSCNP as 1/0 into the host variables of the
    // session-variable slots 1 to 3 (UK modes with a session only).
    void Set_Session_Flags();
    // The receipt text of terminal file `strFileName` of the data directory
    // (CR LF lines of two blanks and an item); the file is deleted. Empty
    // when it is missing or cannot be read, or with PCR off (file deleted).
    std::string Prn_Pellam_CPRct(const std::string& strFileName);
    // Print `strRct` on the kept host printer object 1 or 2.
    void PrnPellam_OPOSRct1(const std::string& strRct);
    void PrnPellam_OPOSRct2(const std::string& strRct);
    // Print `strRct` on the add-in's own OPOS receipt printer 1 or 2.
    void PrnPellam_OPOSRct1POS2009(const std::string& strRct);
    void PrnPellam_OPOSRct2POS2009(const std::string& strRct);
    // The customer-not-present receipt of copy "M" or "C"; store lines from
    // the store configuration (classic) or gobjTransInfo (VUR 2009). Empty
    // with PCR off or after a failure (error box, procedure name).
    std::string Prn_Pellam_CNPRct(const std::string& strCopy);
    std::string Prn_CNPRct_PellamPOS2009(const std::string& strCopy);

    // --- What the exchange procedures reach of the window (frmUKPopup.cpp) ----
    forms::TextBox& LinkBox(UKBox box) override;
    forms::Label& LinkInfoLabel(int index) override;
    bool CustomerPresentSelected() override;
    void StopWaitTimer() override;
    void UnloadWindow() override;
    void StartReceiptTimer(std::int32_t intervalMs) override;
    void SetWindowAmounts(vb::Currency amount, vb::Currency cash) override;
    int TCPClientState() override;
    void TCPClientSendData(const std::string& text) override;
    void ProcessEvents() override;
    std::int64_t MonotonicMs() override;
    vb::ObjectRef CommsTransaction() override;
    vb::ObjectRef CommsChannel() override;
    void txtVerify_KeyPress(int& KeyAscii);
    void txtStart_LostFocus();

    // --- Line printer, card slips and chip data block ----------------------------
    // (frmUKPopupLinePrinter.cpp, frmUKPopupSlips.cpp, frmUKPopupICCData.cpp)
    // The line procedures print on the printer kind gCardAuth.PrinterType
    // names and do nothing while PCR is off; a failing step is skipped and
    // nothing reaches the caller.
    // One line: serial and OPOS the text and CR LF; Windows a blank and the text.
    void PrintLine(const std::string& strText);
    // `strLeft` at the start and `strRight` ending at the right edge; on two
    // lines when both with a blank between do not fit.
    void PrintLeftRight(const std::string& strLeft, const std::string& strRight);
    // The text centred (serial and OPOS: half the free width, a half rounded
    // to even; Windows: one sixth of the free width).
    void PrintCentre(const std::string& strText);
    // The text followed by full stops up to the line width; "" while PCR is
    // off, the text unchanged for no printer.
    std::string FillDots(const std::string& strText);
    // Ends a slip: PrinterAdvanceLines blank lines, then the serial cut bytes
    // and port close, the Windows end of document, or the OPOS feed and cut.
    void FinishPrint();
    // Writes to comPrinter, opening it first when closed: the text as it
    // stands, or (`blnAsBytes`) the decimal byte list it holds ("27,105").
    // Raises the port's errors, and 6 for a byte item outside 0..255 (then
    // nothing of the list is written).
    void SerialPrint(const std::string& strText, bool blnAsBytes);
    // As SetOPOSProperties (in every mode) with the device `strDeviceName`,
    // with its log line; a failure shows the error box
    // "SetOPOSPropertiesPOS2009 in UKPopUp" and answers False.
    bool SetOPOSPropertiesPOS2009(const std::string& strDeviceName);
    // The card number under the settings' Mask: positions where the mask has
    // "0" stay, all others become "*". An empty Mask is replaced in memory
    // by "000", (length - 6) "*" and "000" for the rest of the process.
    std::string getMaskedString(const std::string& strText);
    // The slip of a sale voided at the signature check; prints every time.
    void PrintVoidSlip();
    // The chip data block of mstrICCData (headings, labelled fields and, with
    // PrintICCDebugInfo set, the further fields); failures reach the caller.
    void PrintICCData();
    // The card name of the range that holds `strKey` in "IINTable.txt" of the
    // data folder; "" when none does or the file cannot be opened.
    std::string CardNameByRange(const std::string& strKey);
    // VB's Printer: the Windows default printer, made on first use.
    std::unique_ptr<opos::Printer> mobjPrinter;
    opos::Printer& WindowsPrinter();

protected:
    void Design() override;

private:
    // The entry behind Automatic and PreRecorded.
    bool Entry(bool preRecorded, vb::Currency& cAmount, vb::ObjectRef& OutRecord, vb::Currency& cCash);
    // Reads gCardAuth.MSRInitString into gbytMSRInit and sends it to comMSR.
    void SendMSRInit();
    // The first state of the tail, with its trace line.
    void ChooseFirstState(const char* entryName);
    // Copies the working record into `target` (the hand-over).
    void HandOver(bool preRecorded, vb::ObjectRef& target, vb::Currency cAmount, vb::Currency cCash);
    // Opens comMSR with its settings when it is first needed; a port that
    // cannot be opened is logged once.
    void OpenReaderPort();
    // Focus `control` when it is enabled and visible, ignoring failures.
    static void FocusWhenUsable(forms::Control& control);

public:
    // The till's UK mode (the "ProgramActivate" setting).
    static std::int32_t Mode();
    // A "True"/"False" register text read as a Boolean: "True" in any case
    // or a number other than 0; any other text reads False.
    static bool ReadsTrue(const std::string& text);
    // The customer is not present for this transaction (gstrMotsValue).
    static bool NotPresent();
    // A caption through the translation table (unchanged before it exists).
    static std::string Tr(const std::string& text);
    // One line to the trace log (nothing before the log exists).
    static void Trace(const std::string& line);

private:
    // The relay of the OPOS reader's data event.
    struct MsrRelay : opos::MsrEvents {
        explicit MsrRelay(frmUKPopup* owner) : owner(owner) {}
        void DataEvent(std::int32_t status) override { owner->OPOSMSR1_DataEvent(status); }
        frmUKPopup* owner;
    };
    MsrRelay msrRelay_{this};
    // The relay of Inet1's state-change event.
    struct InetRelay : net::InetEvents {
        explicit InetRelay(frmUKPopup* owner) : owner(owner) {}
        void StateChanged(std::int16_t state) override { owner->Inet1_StateChanged(state); }
        frmUKPopup* owner;
    };
    InetRelay inetRelay_{this};
    // The relay of the TCP client's events.
    struct TcpRelay : net::WinsockEvents {
        explicit TcpRelay(frmUKPopup* owner) : owner(owner) {}
        void Connect() override { owner->TCPClient_Connect(); }
        void DataArrival(std::int32_t bytesTotal) override { owner->TCPClient_DataArrival(bytesTotal); }
        void SendComplete() override { owner->TCPClient_SendComplete(); }
        void Close() override { owner->TCPClient_Close(); }
        void Error(std::int32_t number, const std::string& description) override {
            owner->TCPClient_Error(number, description);
        }
        frmUKPopup* owner;
    };
    TcpRelay tcpRelay_{this};
    // The connect of both operations, reported as `procedure`; `port`
    // null keeps the client's port.
    bool OpenTCPClient(const char* procedure, const std::string& host, const std::string* port, const char* status);
    bool readerPortTried_ = false;
};

} // namespace vx::eft
