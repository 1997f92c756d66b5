// CABridge.h - the XML card-authorisation bridge ("EFT.CABridge"), through
// which a VUR 2009 host takes card payments by XML documents.
//
// Exports: CABridge, kCABridgeProgId.
//
// Model. The host calls Authorize, Void or Settle with a request document
// (clsTransInfo.h gives the documents) and gets the response document back,
// also written into its request variable; it calls PrintReceiptHook when it
// prints the sale's receipt. Each XML call makes a new record in
// gobjTransInfo (clsTransInfo.h) and reads the request into it before the
// add-in's start-up runs, so that the request's "RegisterID" selects the
// register's settings on the first call of the process; then it starts the
// add-in in VUR 2009 mode (InitializationTasks), creates the popup of the
// till's "ProgramActivate" value (CreateScanningForm), runs the popup's
// Automatic by name with the request's amounts and answers with the outcome.
// The popup lives for one call. The object keeps no state beyond its two
// fields; the card properties read and write the card-authorisation settings
// that CardAuth shows (gCardAuth and gintMSRType), with the same rules.
//
// Authorize, Void, Settle, PrintReceiptHook and CreateScanningForm catch
// their run-time errors: each logs "Error : In <name>..." with the number of
// the failing statement, shows the description with msgResponse and gives
// its default answer ("" with the request variable unchanged, or False).
// Errors of InitializationTasks, PrinterSettingsPos2009 and the PIN entry
// device check end the XML call that ran them the same way. A failed
// start-up or a refused program type gives "" with only the boxes of the
// start-up or CreateScanningForm.
//
// Every call runs on the host's GUI thread; the popup and the device check
// pump messages while they wait, and nothing guards against a second bridge
// call made from within those messages (it would replace gobjTransInfo and
// gobjPopup of the running call), as in the original.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"

namespace vx::eft {

inline constexpr const char* kCABridgeProgId = "EFT.CABridge";

class CABridge : public com::Dispatchable<CABridge> {
public:
    // The dispatch interface: TransactionNumber, TransactionTime, the
    // thirteen card properties (CardHolderPresent, TimeOut,
    // PromptForGratuity, MSRType, Synchronous, Popup, PopupModal and the
    // six sentinels), then PrinterSettingsPos2009, Authorize, Void, Settle
    // and PrintReceiptHook.
    static const com::MemberTable& Members();

    // The host's number and time of the transaction being printed, read by
    // PrintReceiptHook.
    std::string TransactionNumber;
    std::string TransactionTime;

    // Copies the till's receipt printer settings of the start-up into the
    // printer values the popups print with. An empty or non-numeric printer
    // type raises 13 to the caller.
    void PrinterSettingsPos2009();

    // Authorises the request's Amount and CashBack through the popup of the
    // till's program type. Returns the authorisation response (Status 1 and
    // "Payment Data Generated" when approved, Status 0 and "Authorization
    // Failure" with the sale's tender details emptied when not), also left
    // in `strXMLRequest`; "" with `strXMLRequest` unchanged when the start-up
    // fails, the program type has no popup, or a run-time error occurs.
    std::string Authorize(std::string& strXMLRequest);
    // Voids through the popup the transaction the void request names: as
    // Authorize, with 0 as the cash and the void response (Status only).
    std::string Void(std::string& strXMLRequest);
    // Runs the provider's settlement (Australian and MPSB tills; the others
    // have none and report success) and returns the settlement response; ""
    // as for Authorize. Creates no popup.
    std::string Settle(std::string& strXMLRequest);
    // The receipt-time work of the last XML call: gives the record the
    // host's transaction number (its last seven characters) and time and
    // answers what clsModifyReceipt.ProcessWihoutSession answers. False
    // (logged, description shown) before any XML call or for a transaction
    // number that is no whole number.
    bool PrintReceiptHook();

private:
    // Starts the add-in in VUR 2009 mode, switches the log from
    // "PrepareLog", writes the banner and, in the card-terminal mode (12),
    // checks the PIN entry device. False when the start-up fails; run-time
    // errors are raised to the XML call.
    bool InitializationTasks();
    // Reads "ProgramActivate" again, creates the popup of that value into
    // gobjPopup and sets the card settings. False, after "Please select the
    // EFT Program Type from VeRovuda", for a value without a bridge popup
    // (0, 7, 8, 9, 11 and every value outside 1 to 14); False after its own
    // error report for a run-time error.
    bool CreateScanningForm();
    // What Authorize and Void share; `isVoid` picks the void's request,
    // cash, log line, result fields and response.
    std::string Transact(std::string& strXMLRequest, bool isVoid);
};

} // namespace vx::eft
