// clsModifyReceipt.h - the add-in's print-receipt hook ("EFT.clsModifyReceipt",
// host hook type 1): it finishes the add-in's side of a sale when the host
// prints the sale's receipt.
//
// Exports: clsModifyReceipt, kModifyReceiptProgId.
//
// Model. The host creates a new object for each receipt and calls
// Process(session) on its GUI thread, after it has stored the sale's rows.
// Process reads the till's "ProgramActivate" value from the add-in key
// "SOFTWARE\Zarezuzedu\Vx Tender" through its own clsRegistry and then, in
// this order: after a card authorisation in the sale (gflagAuthorisedInSale)
// rewrites the host's stored tender rows that differ from the tenders the
// add-in recorded (gobjTenderDetails), correcting TenderTotals and the open
// Batch by the differences, and in the UK card-terminal mode (12) writes the
// tender summary into the host session variable of slot 4; hands the
// Australian / New Zealand slip text ("AUSEFTReceipt") to the session
// variable "Session Variable" names; confirms South-African gift cards;
// stores the Spanish currency-conversion row (VxEFT_DCCTable); copies card
// details into the card tender rows and stores the account-history rows;
// then clears the sale's state and releases gobjSession. Every database
// write goes through the prepared commands of eft/data/PreparedCommands.h; the
// steps that need the sale's host objects use gobjSession, which the tender
// hook kept (they do nothing once the posting screen released it).
//
// ProcessWihoutSession is the print-receipt entry of the XML card path (no
// host session): it stores the account-history rows under the bridge's
// gobjTransInfo number and time.
//
// The hook never runs the add-in's start-up; it relies on an earlier entry
// having made the log, the cipher, the connection and the commands. The
// shared values it reads belong to their owners: gflagTerminalOffline and
// gintSessionVariables (modSessionChecks.h), gflagAuthorisedInSale and
// gintTotalsCounter (CardAuth.h), gflagAPR, gflagVxCCConfigLoaded (the
// tender-description log switch), gobjSession, gstrRegisterNumber,
// gobjDrovanExch and gobjMPSBExch (modSessionStartup.h), gstrRegisterID
// (eft/shared/SessionObjects.h), the gift-card state (modSessionHooks.h),
// gCardReadState (eft/session/PopupShared.h), gobjDCCRecord
// (eft/session/clsDCCRecord.h).
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/clsRegistry.h"
#include "eft/data/clsAccountHistory.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"
#include "platform/vb/Object.h"

namespace vx::eft {

inline constexpr const char* kModifyReceiptProgId = "EFT.clsModifyReceipt";

class clsModifyReceipt : public com::Dispatchable<clsModifyReceipt> {
public:
    // Class_Initialize: makes the hook's own registry access.
    clsModifyReceipt();

    // The dispatch interface: Process, ProcessWihoutSession,
    // UpdateTenderEntryCCDtls.
    static const com::MemberTable& Members();

    // The print-receipt hook (see the file comment). True on every path but
    // the error path: a run-time error (a "Session Variable" that is no whole
    // number, a host member that cannot be read or written, a failing insert
    // of the conversion row) shows the error box "In Print receipt Hook" with
    // the step number, logs the error-handling line and answers False, the
    // steps already done left done. A register flagged offline answers True
    // and touches nothing. Returns early with True, leaving the sale's state
    // in place, for a Spanish till without a conversion record, for a sale of
    // transaction type 14 and when the card-detail copy or the account-history
    // save fails.
    bool Process(const vb::ObjectRef& objSession);

    // The XML card path's print-receipt entry: for the account-history
    // providers stores one VxEFT_AccountHistory row per record of
    // gobjAccountHistories when `gobjAccountHistory` (by reference) is marked
    // SaveToDB, then empties the collection and sets the reference to
    // Nothing. After a failed insert (reported in the error box, no procedure
    // name) the records not yet stored stay for a later call. Always True.
    bool ProcessWihoutSession(vb::ObjectRef& gobjAccountHistory);
    bool ProcessWihoutSession(vb::Ref<clsAccountHistory>& gobjAccountHistory);

    // Copies the masked card number, the expiry and the first 20 characters
    // of the result code of every record of gobjAccountHistories into the
    // first host TenderEntry row of the sale (gobjSession) with the record's
    // tender and amount that has no card number yet. `objAcctHistory` (by
    // reference) walks the collection: on return it designates the last
    // record (or the one passed when the collection is empty), marked
    // SaveToDB. False for Nothing and after a run-time error (error box
    // "UpdateTenderEntryCCDtls"); True without touching anything for a record
    // not marked SaveToDB. A failing row update shows its error in a plain box
    // and the next record is taken.
    bool UpdateTenderEntryCCDtls(vb::ObjectRef& objAcctHistory);
    bool UpdateTenderEntryCCDtls(vb::Ref<clsAccountHistory>& objAcctHistory);

private:
    // The till's provider value from "ProgramActivate": the number its text
    // begins with (leading blanks skipped), 0 when it begins with none.
    std::int32_t ReadProgramActivate();
    // The slip text (`defaultText` when "AUSEFTReceipt" cannot be read) and
    // the normalised "Session Variable" number; raises 13 when that is no
    // number.
    std::string ReadSlipText(const std::string& defaultText);
    std::int16_t ReadSessionVariable();

    // Reconciles the host tenders of gobjSession with gobjTenderDetails.
    // Catches every error (error box "UpdateTenderEntry").
    void UpdateTenderEntry();
    // The UK tender summary into the session variable of slot 4.
    void BuildTenderSummary();
    void SaveAccountHistoryPOS2009(vb::Ref<clsAccountHistory>& objAcctHistory, bool& result);

    // The command procedures of the amendment; they raise what the command
    // raises, SaveTenderEntryCardDetails excepted.
    void SaveTenderEntryAmounts(vb::Currency curAmount, vb::Currency curAmountForeign, vb::Currency curRounding,
                                std::int32_t lngTransactionNumber, std::int32_t lngTenderID,
                                const std::string& strApprovalCode);
    void SaveTenderTotals(vb::Currency curShift, vb::Currency curShiftForeign, vb::Currency curRounding,
                          std::int16_t intCount, std::int32_t lngBatchNumber, std::int32_t lngTenderID);
    void SaveTenderEntryDescription(const std::string& strDescription, std::int32_t lngTransactionNumber,
                                    std::int32_t lngTenderID);
    void SaveTenderEntryCardDetails(const std::string& strCardNumber, const std::string& strExpiration,
                                    const std::string& strApprovalCode, std::int32_t lngTransactionNumber,
                                    std::int32_t lngID);

    vb::Ref<clsRegistry> mobjRegistry;
    std::string mstrSessionVariable;
};

} // namespace vx::eft
