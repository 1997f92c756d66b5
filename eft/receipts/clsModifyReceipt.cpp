// clsModifyReceipt.cpp - the print-receipt hook, the host tender row
// amendment, the account history of the XML card path and the UK tender
// summary (see clsModifyReceipt.h).
#include "eft/receipts/clsModifyReceipt.h"

#include <cctype>
#include <vector>

#include "eft/EftModule.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionRows.h"
#include "eft/session/CardAuth.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionChecks.h"
#include "eft/session/modSessionHooks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/session/PopupShared.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Parameters.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using vb::Currency;
using vb::Variant;

// Runs when a receipt prints: brings the host's tender rows, totals and batch in line with the
// amounts the add-in recorded, hands texts to the host session and stores card data. Process
// drives this, choosing its steps by the provider number in the registry, and then resets the
// per-sale globals. ProcessWihoutSession is the shorter path for callers with no host session.
// Database writes fill the parameters of shared prepared commands and then run them. The tender
// details must be read before they are cleared, and the account histories are cleared only after
// the storing steps.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr std::int32_t kHKeyLocalMachine = 2;

com::ClassInfo Describe() {
    return com::DescribeClass<clsModifyReceipt>(
        EftRegistration(kModifyReceiptProgId, "{8DD796D0-84F2-4146-AFA0-AA65864FF5E9}"));
}

// Does nothing while no log object exists, so trace calls need no guard of their own.
void Log(const std::string& text) {
    if (gobjLog) gobjLog->AppendNL(text);
}

// Raises 91 (object variable not set) when the command was not prepared. The commands are shared
// globals and a parameter keeps its value until it is set again, so callers fill in each one
// before every run.
void SetParameter(const vb::Ref<ado::Command>& command, const char* name, const Variant& value) {
    if (!command) vb::Raise(91);
    command->Parameters()->Item(Variant(name))->SetValue(value);
}

// Runs a prepared command once and closes what it answered.
void RunCommand(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(91);
    vb::Ref<ado::Recordset> rs = command->Execute(nullptr, Variant::Missing(), -1);
    // ADO answers a statement that yields no rows with a closed recordset, and closing that again
    // would raise, hence the test of the state.
    if (rs && rs->State() == ado::adStateOpen) rs->Close();
}

bool IsUKMode(std::int32_t provider) {
    return (provider >= 2 && provider <= 6) || provider == 12;
}

// Every provider but the Australian (1) and the Spanish (7) one.
bool IsAccountHistoryProvider(std::int32_t provider) {
    // The range also leaves out 0, which ReadProgramActivate gives for empty or non-numeric text,
    // and numbers above 13.
    return provider >= 2 && provider <= 13 && provider != 7;
}

// The transaction line of the hook's two trace banners.
std::string Banner(const char* head, const vb::ObjectRef& session) {
    return std::string(head) + vb::CStr(com::GetPath(session, "Transaction.TransactionNumber")) + "---------------";
}

std::int32_t TransactionType(const vb::ObjectRef& session) {
    return vb::CLng(com::GetPath(session, "Transaction.TransactionType"));
}

// The register ID the open batch row is kept under. The batch update was
// once given the register number, which matches no Batch.RegisterID where
// number and ID differ; the ID the start-up resolved is used, and resolved
// the same way from the number where it is still empty.
std::int16_t BatchRegisterID() {
    if (vb::Trim(gstrRegisterID).empty() && gcmdGetRegisterId) {
        SetParameter(gcmdGetRegisterId, "Number", Variant(vb::CInt(Variant(RegisterNumberValue(gstrRegisterNumber)))));
        vb::Ref<ado::Recordset> rs = gcmdGetRegisterId->Execute(nullptr, Variant::Missing(), -1);
        // The ID found is kept in the global, so the query runs once; while no row matches, the
        // global stays blank and the next call asks again.
        if (!rs->EOF()) gstrRegisterID = vb::CStr(rs->Field(Variant("Id")));
        rs->Close();
    }
    // A register missing from the Register table has no batch row either;
    // the number then stands in, as before.
    if (vb::Trim(gstrRegisterID).empty()) return vb::CInt(Variant(RegisterNumberValue(gstrRegisterNumber)));
    return vb::CInt(Variant(gstrRegisterID));
}

// The session's tender line values of the amendment.
struct HostTender {
    // Kept so that the amended amount can be written back to the host. The other fields are a
    // snapshot and do not follow that write, so differences worked out from them stay right.
    vb::ObjectRef object;
    std::int32_t key = 0;
    std::string description;
    std::string approvalCode;
    Currency amountIn, amountInLocal, amountInLocalRounding;
    Currency amountOut, amountOutLocal, amountOutLocalRounding;
};

HostTender ReadHostTender(const vb::ObjectRef& tender) {
    HostTender h;
    h.object = tender;
    h.key = vb::CLng(com::GetPath(tender, "Descriptor.Key"));
    h.description = vb::CStr(com::GetPath(tender, "Descriptor.Description"));
    // The tender entry update sets the approval code together with the amounts, so the host's own
    // code is carried along to be written with them.
    h.approvalCode = vb::CStr(com::Get(tender, "ApprovalCode"));
    h.amountIn = vb::CCur(com::Get(tender, "AmountIn"));
    h.amountInLocal = vb::CCur(com::Get(tender, "AmountInLocal"));
    h.amountInLocalRounding = vb::CCur(com::Get(tender, "AmountInLocalRounding"));
    h.amountOut = vb::CCur(com::Get(tender, "AmountOut"));
    h.amountOutLocal = vb::CCur(com::Get(tender, "AmountOutLocal"));
    h.amountOutLocalRounding = vb::CCur(com::Get(tender, "AmountOutLocalRounding"));
    return h;
}

std::string Text(Currency value) { return vb::CStr(Variant(value)); }

// The nine lines every amount case of the amendment writes first.
void LogAmounts(std::int32_t lngTransactionNumber, const clsTenderdetail& d, const HostTender& h) {
    Log("gobjSession.Transaction.TransactionNumber=" + std::to_string(lngTransactionNumber));
    Log("objTenderDetail.TenderKey=" + std::to_string(d.TenderKey));
    Log("objTender.Descriptor.Key=" + std::to_string(h.key));
    Log("AmountIn=" + Text(h.amountIn));
    Log("AmountInLocal=" + Text(h.amountInLocal));
    Log("AmountInLocalRounding=" + Text(h.amountInLocalRounding));
    Log("AmountOut=" + Text(h.amountOut));
    Log("AmountOutLocal=" + Text(h.amountOutLocal));
    Log("AmountOutLocalRounding=" + Text(h.amountOutLocalRounding));
}

// The record passed through a dispatch reference as the collection's record
// class; 13 for an object of another class.
vb::Ref<clsAccountHistory> AsAccountHistory(const vb::ObjectRef& object) {
    auto record = vb::Ref<clsAccountHistory>::From(object);
    // An empty reference passes through as empty; the conversion gives an empty result for both
    // cases, so the source object is tested too.
    if (object && !record) vb::Raise(13);
    return record;
}

} // namespace

VX_EFT_CLASS(Describe);

// The registry object is made here, which is why the Read methods use it without a null test.
clsModifyReceipt::clsModifyReceipt() : mobjRegistry(vb::MakeObject<clsRegistry>()) {}

const com::MemberTable& clsModifyReceipt::Members() {
    using com::ArgType;
    // Built on the first call and shared by all instances afterwards.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsModifyReceipt>("clsModifyReceipt")
            .Method("Process", {com::ByRef(ArgType::Object, "objSession")},
                    [](clsModifyReceipt& self, auto a) {
                        // An argument that is no object becomes an empty reference, so it reaches
                        // Process instead of being turned away here.
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return Variant(self.Process(session));
                    })
            .Returns(ArgType::Boolean)
            .Method("ProcessWihoutSession",
                    static_cast<bool (clsModifyReceipt::*)(vb::ObjectRef&)>(&clsModifyReceipt::ProcessWihoutSession))
            .Method("UpdateTenderEntryCCDtls",
                    static_cast<bool (clsModifyReceipt::*)(vb::ObjectRef&)>(&clsModifyReceipt::UpdateTenderEntryCCDtls))
            .Build();
    return table;
}

// Reads the leading number of the registry text by hand, so odd text never raises: " 12abc" gives
// 12, while "abc", "-1" and an empty text give 0.
std::int32_t clsModifyReceipt::ReadProgramActivate() {
    std::string text;
    mobjRegistry->GetData(kHKeyLocalMachine, kAddInKey, "ProgramActivate", text);
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::int32_t value = 0;
    // The limit is tested before each digit is added, so the value stays below 1000000 and cannot
    // overflow: "1234567" stops at 123456. The cast is needed because isdigit is undefined for
    // negative char values.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && value < 100000; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

std::string clsModifyReceipt::ReadSlipText(const std::string& defaultText) {
    // The string goes into the registry read already holding the default, so the default is the
    // result unless the read replaces it.
    std::string slip = defaultText;
    mobjRegistry->GetData(kHKeyLocalMachine, kAddInKey, "AUSEFTReceipt", slip);
    return slip;
}

// Gives the index of the host session variable that takes the slip text. Blank text and 0 both
// become 1, while "5" stays 5. The text is kept in the member, and text that is not a number
// raises from the conversion to the caller's handler.
std::int16_t clsModifyReceipt::ReadSessionVariable() {
    mobjRegistry->GetData(kHKeyLocalMachine, kAddInKey, "Session Variable", mstrSessionVariable);
    // Blank text has to become a number first, or the conversion on the next line would raise.
    if (vb::Trim(mstrSessionVariable).empty()) mstrSessionVariable = "0";
    if (vb::CInt(Variant(mstrSessionVariable)) == 0) mstrSessionVariable = "1";
    return vb::CInt(Variant(mstrSessionVariable));
}

// Returns false only from the error handler. Each earlier return of true skips the steps after it,
// including the reset of the globals from step 19 on, so a new step that must run for every sale
// belongs above those returns.
bool clsModifyReceipt::Process(const vb::ObjectRef& objSession) {
    vb::ObjectRef session = objSession;
    // Numbers the step under way, for the error message; it is not a source line number. A new
    // step needs a number of its own to be told apart.
    std::int32_t line = 0;
    try {
        line = 1;
        if (gflagTerminalOffline) return true;

        line = 2;
        const std::int32_t provider = ReadProgramActivate();

        line = 3;
        if (IsUKMode(provider)) {
            Log(Banner("---------------------- Inside ClsModify Receipt 1 , TransactionNumber =  ", session));
            GetTenderType_Amt();
            GetTenderDescFromDB();
        }

        line = 4;
        // The order matters: the amendment and the summary both read the tender details, so the
        // collection is emptied only after them.
        if (gflagAuthorisedInSale) {
            UpdateTenderEntry();
            line = 5;
            if (gLocalSettings.gintProgramActivateValue == 12) BuildTenderSummary();
            line = 6;
            TenderDetails().ClearCollection();
        }

        line = 7;
        switch (provider) {
        case 1:
        case 10: {
            // Only provider 10 restarts the totals counter; the rest of this case is shared with
            // provider 1.
            if (provider == 10) gintTotalsCounter = 0;
            const std::string slip = ReadSlipText(std::to_string(provider));
            line = 8;
            const std::int16_t variable = ReadSessionVariable();
            line = 9;
            // The slip text goes to the session variable with the configured index: with "3" in
            // the registry it lands in Variable(3).
            com::Let(session, "Variable", static_cast<std::int32_t>(variable), slip);
            line = 10;
            // Blanked only once the session has the text. If the assignment above raises, the slip
            // stays in the registry.
            if (gflagAPR) mobjRegistry->SetValueAndData(kHKeyLocalMachine, kAddInKey, "AUSEFTReceipt", "");
            break;
        }
        case 11: {
            line = 11;
            const std::int32_t type = TransactionType(session);
            if ((type == 1 || type == 14) && gobjDrovanExch) com::Call(gobjDrovanExch, "ConfirmLoadedGC");
            break;
        }
        case 7: {
            line = 12;
            if (!gobjDCCRecord) return true;
            clsDCCRecord& dcc = *gobjDCCRecord;
            // The record takes the host's transaction number only now, from the session being
            // printed, which ties its row to this sale.
            dcc.TransactionNo = vb::CStr(com::GetPath(session, "Transaction.TransactionNumber"));
            line = 13;
            const auto& cmd = gcmdInsertDCCRecord;
            // Card data reach the table only through the stored-data cipher.
            auto coded = [](const std::string& field) {
                // Values under three characters are stored as empty text and never reach the
                // cipher: "12" becomes empty, "123" is coded. As this comes first, a record
                // without card fields needs no cipher object.
                if (field.size() < 3) return std::string();
                if (!gobjEncrypt) vb::Raise(91);
                return gobjEncrypt->Code(field);
            };
            SetParameter(cmd, "TransactionNo", Variant(dcc.TransactionNo));
            SetParameter(cmd, "EPSReferenceNumber", Variant(dcc.EPSReferenceNumber));
            SetParameter(cmd, "PosID", Variant(dcc.POS_ID));
            SetParameter(cmd, "StoreID", Variant(dcc.Store_ID));
            SetParameter(cmd, "ApprovalCode", Variant(dcc.ApprovalCode));
            SetParameter(cmd, "Amount", Variant(dcc.Amount));
            SetParameter(cmd, "TxnDate", Variant(dcc.TxnDate));
            SetParameter(cmd, "Field1", Variant(coded(dcc.Field1)));
            SetParameter(cmd, "Field2", Variant(coded(dcc.Field2)));
            SetParameter(cmd, "ConvRate", Variant(dcc.ConversionRate));
            // Every read state is assigned: the original left the value of
            // the previous sale (or none) in the states other than these
            // two, and the column takes no Null.
            SetParameter(cmd, "CardReadMethod", Variant(std::string(gCardReadState == DataRead ? "S" : "M")));
            SetParameter(cmd, "CustCurrNumericCode", Variant(dcc.CustCurrNumericCode));
            line = 14;
            RunCommand(cmd);
            break;
        }
        default:
            break;
        }

        line = 15;
        // From here on the steps work with the global session, not with the one passed in, and are
        // skipped when it is not set.
        if (gobjSession) {
            if (gflagAuthorisedInSale) {
                Log(Banner("---------------------- Inside ClsModify Receipt 2, TransactionNumber =  ", gobjSession));
                if (IsUKMode(provider)) {
                    GetTenderType_Amt();
                    GetTenderDescFromDB();
                }
            }
            line = 16;
            // Cleared ahead of the test below, so that transactions of type 14, which stop there,
            // reset this flag as well.
            gflagVxCCConfigLoaded = false;
            if (TransactionType(gobjSession) == 14) return true;
        }

        line = 17;
        if (IsAccountHistoryProvider(provider) && gobjAccountHistory && gobjSession) {
            // Card details go to the tender rows first. The call takes the global reference itself
            // and can leave it on the last record of the collection, which is then what the saving
            // step receives. A false from either step ends the hook with the histories still in
            // the collection.
            if (!UpdateTenderEntryCCDtls(gobjAccountHistory)) return true;
            line = 18;
            if (!SaveAccountHistory(gobjAccountHistory)) return true;
        }

        line = 19;
        gflagGiftCardLoad = false;
        gdblGiftCardBalance = 0;
        gflagGiftCardBalance = false;
        gobjDCCRecord.Reset();
        session = {};
        // The global would otherwise hold the host's session beyond this sale, and other methods
        // here take a set gobjSession to mean that a session is present.
        gobjSession = {};
        if (gobjAccountHistories) gobjAccountHistories->ClearCollection();
        line = 20;
        if (gobjMPSBExch) com::Let(gobjMPSBExch, "blnMPSBRefralTrans", false);
        return true;
    } catch (const vb::VbError& e) {
        // The globals stay as they were when the step failed, since the reset above was not
        // reached.
        msgError(e, "In Print receipt Hook", line);
        Log("---------------------- Inside Error handling part of the Process of ClsModify Receipt");
        return false;
    }
}

// Pairs the add-in's tender lines with the host's by position and, where they differ, makes the
// add-in's figures count. The tender row gets the new amount, the totals and the batch get only
// the difference, and the host's line is set last. Errors are reported here and not passed on, so
// Process continues; rows already written stay written.
void clsModifyReceipt::UpdateTenderEntry() {
    std::int32_t line = 0;
    try {
        line = 1;
        if (!gobjSession) return;
        if (!gobjTenderDetails || gobjTenderDetails->Count() == 0) return;

        line = 2;
        const vb::ObjectRef tenders = com::GetPath(gobjSession, "Transaction.Tenders").GetObject();
        const std::int32_t count = vb::CLng(com::Get(tenders, "Count"));
        for (std::int32_t n = 1; n <= count; ++n) {
            line = 3;
            const vb::Ref<clsTenderdetail> record = gobjTenderDetails->Item(Variant(n));
            if (!record) continue;
            const clsTenderdetail& d = *record;
            const HostTender h = ReadHostTender(com::Get(tenders, "Item", n).GetObject());
            // Position alone is not enough: when the keys differ the lines are not the same
            // tender, and neither amounts nor description are touched.
            if (d.TenderKey != h.key) continue;

            line = 4;
            const std::int32_t transaction = vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber"));
            // Currency is a fixed-point type, so exact comparison is sound here. The rounding of
            // each direction counts as a difference of its own, even when the amounts agree.
            const bool differs = d.AmountIn != h.amountIn || d.AmountInLocal != h.amountInLocal ||
                                 d.RoundingInError != h.amountInLocalRounding || d.AmountOut != h.amountOut ||
                                 d.AmountOutLocal != h.amountOutLocal || d.RoundingOutError != h.amountOutLocalRounding;
            const Currency zero;
            if (differs) {
                // A lambda, so that the batch number is read only in the branches that adjust
                // totals.
                auto batchNumber = [] { return vb::CLng(com::GetPath(gobjSession, "Register.Batch.BatchNumber")); };
                // One positive side is enough, so a line the add-in has at zero but the host does
                // not is amended as well. The incoming side is tested first and decides the branch
                // when both directions hold amounts.
                if (d.AmountIn > zero || h.amountIn > zero) {
                    line = 5;
                    LogAmounts(transaction, d, h);
                    Log("objTenderDetail.AmountIn=" + Text(d.AmountIn));
                    Log("objTenderDetail.AmountInLocal=" + Text(d.AmountInLocal));
                    Log("objTenderDetail.RoundingInError=" + Text(d.RoundingInError));
                    line = 6;
                    SaveTenderEntryAmounts(d.AmountInLocal, d.AmountIn, d.RoundingInError, transaction, d.TenderKey,
                                           h.approvalCode);
                    line = 7;
                    const std::int32_t batch = batchNumber();
                    // Totals take add-in minus host. With 20.00 in the add-in and 25.00 at the
                    // host the row above is set to 20.00, while the totals and the batch move by
                    // -5.00.
                    SaveTenderTotals(d.AmountInLocal - h.amountInLocal, d.AmountIn - h.amountIn,
                                     d.RoundingInError - h.amountInLocalRounding, 0, batch, d.TenderKey);
                    line = 8;
                    UpdateBatchTotals(d.AmountInLocal - h.amountInLocal, zero, batch, BatchRegisterID());
                    line = 9;
                    // The host's line changes only after the database updates; if one of them
                    // raises, it still shows the host's own amount.
                    com::Let(h.object, "AmountIn", d.AmountIn);
                } else if (d.AmountOut > zero || h.amountOut > zero) {
                    line = 10;
                    LogAmounts(transaction, d, h);
                    Log("objTenderDetail.AmountOut=" + Text(d.AmountOut));
                    Log("objTenderDetail.AmountOutLocal=" + Text(d.AmountOutLocal));
                    Log("objTenderDetail.RoundingOutError=" + Text(d.RoundingOutError));
                    line = 11;
                    // Outgoing amounts are stored negated: change of 3.00 is written as -3.00.
                    SaveTenderEntryAmounts(-d.AmountOutLocal, -d.AmountOut, -d.RoundingOutError, transaction,
                                           d.TenderKey, h.approvalCode);
                    // The host has a change line the add-in does not.
                    const std::int16_t countChange = (d.AmountOut == zero && h.amountOut > zero) ? -1 : 0;
                    line = 12;
                    const std::int32_t batch = batchNumber();
                    // The subtraction is turned round because outgoing amounts are stored as
                    // negatives. With 3.00 at the host and 0 in the add-in the row goes from -3.00
                    // to 0, so the totals move by +3.00 and the count by -1.
                    SaveTenderTotals(h.amountOutLocal - d.AmountOutLocal, h.amountOut - d.AmountOut,
                                     h.amountOutLocalRounding - d.RoundingOutError, countChange, batch, d.TenderKey);
                    line = 13;
                    UpdateBatchTotals(zero, h.amountOut - d.AmountOut, batch, BatchRegisterID());
                    line = 14;
                    com::Let(h.object, "AmountOut", d.AmountOut);
                } else {
                    line = 15;
                    LogAmounts(transaction, d, h);
                    // Neither side has a positive amount, yet some value differs. The row is set
                    // to zero and both host amounts follow, but totals and batch are left alone.
                    SaveTenderEntryAmounts(zero, zero, zero, transaction, d.TenderKey, h.approvalCode);
                    line = 16;
                    com::Let(h.object, "AmountIn", zero);
                    com::Let(h.object, "AmountOut", zero);
                }
            }

            line = 17;
            // Tested outside the amount comparison, so a line whose amounts agree can still get a
            // new description. It goes to the tender row only; the host's line keeps its own.
            if (d.Description != h.description) {
                Log("gobjSession.Transaction.TransactionNumber=" + std::to_string(transaction));
                Log("objTenderDetail.TenderKey=" + std::to_string(d.TenderKey));
                Log("objTender.Descriptor.Key=" + std::to_string(h.key));
                Log("objTenderDetail.Description=" + d.Description);
                Log("objTender.Descriptor.Description=" + h.description);
                SaveTenderEntryDescription(d.Description, transaction, d.TenderKey);
            }
        }
    } catch (const vb::VbError& e) {
        msgError(e, "UpdateTenderEntry", line);
    }
}

// Writes the amounts as given, not as differences. The sign is the caller's business: outgoing
// amounts must arrive already negated.
void clsModifyReceipt::SaveTenderEntryAmounts(Currency curAmount, Currency curAmountForeign, Currency curRounding,
                                              std::int32_t lngTransactionNumber, std::int32_t lngTenderID,
                                              const std::string& strApprovalCode) {
    const auto& cmd = gcmdUpdateTenderEntry;
    SetParameter(cmd, "Amount", Variant(curAmount));
    SetParameter(cmd, "AmountForeign", Variant(curAmountForeign));
    SetParameter(cmd, "RoundingError", Variant(curRounding));
    SetParameter(cmd, "TRansactionNumber", Variant(lngTransactionNumber));
    SetParameter(cmd, "tenderID", Variant(lngTenderID));
    SetParameter(cmd, "CreditCardApprovalCode", Variant(strApprovalCode));
    RunCommand(cmd);
}

// Takes adjustments, not new totals: callers pass the difference between add-in and host, which
// may be negative. The count is 0, or -1 when a change line falls away.
void clsModifyReceipt::SaveTenderTotals(Currency curShift, Currency curShiftForeign, Currency curRounding,
                                        std::int16_t intCount, std::int32_t lngBatchNumber, std::int32_t lngTenderID) {
    const auto& cmd = gcmdUpdateTenderTotals_Split;
    SetParameter(cmd, "Shift", Variant(curShift));
    SetParameter(cmd, "ShiftForeign", Variant(curShiftForeign));
    SetParameter(cmd, "ShiftRoundingError", Variant(curRounding));
    SetParameter(cmd, "Count", Variant(intCount));
    SetParameter(cmd, "BatchNumber", Variant(lngBatchNumber));
    SetParameter(cmd, "TenderID", Variant(lngTenderID));
    RunCommand(cmd);
}

void clsModifyReceipt::SaveTenderEntryDescription(const std::string& strDescription,
                                                  std::int32_t lngTransactionNumber, std::int32_t lngTenderID) {
    const auto& cmd = gcmdUpdateTenderEntryDescription;
    SetParameter(cmd, "Description", Variant(strDescription));
    SetParameter(cmd, "TRansactionNumber", Variant(lngTransactionNumber));
    SetParameter(cmd, "tenderID", Variant(lngTenderID));
    RunCommand(cmd);
}

// Handles its own errors, including a command that was not prepared, so one failed row does not
// stop the caller's loop over the remaining records.
void clsModifyReceipt::SaveTenderEntryCardDetails(const std::string& strCardNumber, const std::string& strExpiration,
                                                  const std::string& strApprovalCode,
                                                  std::int32_t lngTransactionNumber, std::int32_t lngID) {
    try {
        const auto& cmd = gcmdUpdateTenderEntryCCDtls;
        SetParameter(cmd, "CreditCardNumber", Variant(strCardNumber));
        SetParameter(cmd, "CreditCardExpiration", Variant(strExpiration));
        // Only the first 20 characters are written; a code of 24 loses its last four, and shorter
        // ones go through whole.
        SetParameter(cmd, "CreditCardApprovalCode", Variant(vb::Left(strApprovalCode, 20)));
        SetParameter(cmd, "TRansactionNumber", Variant(lngTransactionNumber));
        SetParameter(cmd, "ID", Variant(lngID));
        RunCommand(cmd);
    } catch (const vb::VbError& e) {
        forms::MsgBox(std::to_string(e.Number()) + "  " + e.Description());
    }
}

// Wraps the typed overload for late-bound callers. An object of another class is reported and
// answered with false, and the caller's reference then stays as it was.
bool clsModifyReceipt::UpdateTenderEntryCCDtls(vb::ObjectRef& objAcctHistory) {
    vb::Ref<clsAccountHistory> record;
    try {
        record = AsAccountHistory(objAcctHistory);
    } catch (const vb::VbError& e) {
        msgError(e, "UpdateTenderEntryCCDtls", 0);
        return false;
    }
    const bool result = UpdateTenderEntryCCDtls(record);
    // The typed overload may have moved the reference to another record, so it is handed back to
    // the caller.
    objAcctHistory = record;
    return result;
}

// Copies the card details of each collected record to the tender row that matches its transaction,
// tender and amount. False means an empty reference or an error; a record not marked for saving
// gives true with nothing done. A record that finds no row is passed over silently.
bool clsModifyReceipt::UpdateTenderEntryCCDtls(vb::Ref<clsAccountHistory>& objAcctHistory) {
    std::int32_t line = 0;
    try {
        line = 1;
        if (!objAcctHistory) return false;
        if (!objAcctHistory->SaveToDB) return true;
        line = 2;
        Log("-----------------------------In clsModifyReceipt UpdateTenderEntryCCDtls ---------------------------");
        const std::int32_t count = gobjAccountHistories ? gobjAccountHistories->Count() : 0;
        for (std::int32_t i = 1; i <= count; ++i) {
            line = 3;
            // The caller's reference serves as the loop variable, so after the loop it stands on
            // the last record. With no collection it stays where it was.
            objAcctHistory = gobjAccountHistories->Item(Variant(i));
            if (!objAcctHistory) vb::Raise(91);
            const clsAccountHistory& record = *objAcctHistory;
            const std::int32_t transaction = vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber"));
            line = 4;
            vb::Ref<ado::Recordset> rs = FindTenderEntryWithoutCard(transaction, record.Tenderid, record.Amount);
            line = 5;
            if (rs && rs->State() == ado::adStateOpen && !rs->EOF()) {
                const std::int32_t id = vb::CLng(rs->Field(Variant(0)));
                // An ID of 0 is treated like no match.
                if (id != 0) {
                    line = 6;
                    SaveTenderEntryCardDetails(record.MaskedAcNo, record.ExpiryDate, record.ResultCode, transaction,
                                               id);
                }
            }
            // Closed on every pass, matched or not, before the next search opens another
            // recordset.
            if (rs && rs->State() == ado::adStateOpen) rs->Close();
        }
        line = 7;
        // After the loop the reference may stand on another record than the one tested at the
        // start, so the mark is set again on the one handed back.
        objAcctHistory->SaveToDB = true;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "UpdateTenderEntryCCDtls", line);
        return false;
    }
}

// Writes one text line per tender into a session variable of the host. It reads the tender
// details, so Process must call it before emptying them.
void clsModifyReceipt::BuildTenderSummary() {
    if (!gobjSession) return;
    // For this type the session variable keeps what it held.
    if (TransactionType(gobjSession) == 14) return;
    std::string text;
    const std::string rule = "=========================================";
    const std::string crlf = "\r\n";
    if (gobjTenderDetails && gobjTenderDetails->Count() >= 1) {
        text += "Tender Type" + std::string("  Amount") + crlf;
        text += rule + crlf;
        const Currency zero;
        for (std::int32_t i = 1; i <= gobjTenderDetails->Count(); ++i) {
            const vb::Ref<clsTenderdetail> d = gobjTenderDetails->Item(Variant(i));
            if (!d) continue;
            // A line counts as tendered or as change, never both, and one with no positive amount
            // leaves no line in the summary.
            if (d->AmountIn > zero) {
                text += d->Description + " Tendered " + "   $" + Text(d->AmountIn) + crlf;
            } else if (d->AmountOut > zero) {
                text += "Change " + d->Description + "   $" + Text(d->AmountOut) + crlf;
            }
        }
        text += rule + crlf;
    }
    // Assigned even when there were no details, so text from an earlier call does not stay in the
    // variable.
    com::Let(gobjSession, "Variable", gintSessionVariables[4], text);
}

// The parameter hides the global of the same name, so only the caller's reference is worked on. An
// object of another class is reported, but the answer is still true.
bool clsModifyReceipt::ProcessWihoutSession(vb::ObjectRef& gobjAccountHistory) {
    vb::Ref<clsAccountHistory> record;
    try {
        record = AsAccountHistory(gobjAccountHistory);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return true;
    }
    const bool result = ProcessWihoutSession(record);
    gobjAccountHistory = record;
    return result;
}

// Reports trouble by message only: the result is true on every path, including after a caught
// error, so callers cannot learn from it whether anything was stored.
bool clsModifyReceipt::ProcessWihoutSession(vb::Ref<clsAccountHistory>& gobjAccountHistory) {
    try {
        if (gflagTerminalOffline) return true;
        const std::int32_t provider = ReadProgramActivate();
        // Read as the hook reads them; without a session nothing is handed
        // over.
        if (provider == 1 || provider == 10) {
            if (provider == 10) gintTotalsCounter = 0;
            ReadSlipText(std::to_string(provider));
            ReadSessionVariable();
        }
        if (IsAccountHistoryProvider(provider) && gobjAccountHistory) {
            bool stored = false;
            SaveAccountHistoryPOS2009(gobjAccountHistory, stored);
            // Leaving here keeps the records that were not stored in the collection, where a later
            // call finds them.
            if (!stored) return true;
        }
        if (gobjAccountHistories) gobjAccountHistories->ClearCollection();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return true;
}

// The outcome comes back through result, which is false until everything is done. An empty
// reference counts as done. A record not marked for saving writes no rows, but the collection is
// still emptied and the reference dropped.
void clsModifyReceipt::SaveAccountHistoryPOS2009(vb::Ref<clsAccountHistory>& objAcctHistory, bool& result) {
    result = false;
    try {
        if (!objAcctHistory) {
            result = true;
            return;
        }
        if (objAcctHistory->SaveToDB) {
            Log("-----------------------------In clsModifyReceipt SaveAccountHistoryPOS2009 "
                "---------------------------");
            const auto histories = AccountHistories();
            const auto& cmd = gcmdInsertAccountHistory;
            // Each record leaves the collection once its row is in: after a
            // failed insert a later call stores only the records not yet
            // stored, instead of the whole sale a second time.
            while (histories->Count() > 0) {
                // The first item is taken each time, because removing it below moves the next one
                // into its place.
                const vb::Ref<clsAccountHistory> record = histories->Item(Variant(std::int32_t{1}));
                if (!record) vb::Raise(91);
                if (!gobjTransInfo) vb::Raise(91);
                if (!gobjEncrypt) vb::Raise(91);
                // There is no host session on this path, so the transaction number and time come
                // from the shared transaction info. The expiry date passes through the cipher
                // before it becomes a parameter.
                SetAccountHistoryParameters(*record, Variant(gobjTransInfo->TransactionNumber),
                                            Variant(vb::CDate(Variant(gobjTransInfo->Time))),
                                            Variant(gobjEncrypt->Code(record->ExpiryDate)));
                RunCommand(cmd);
                // A removal that fails has to stop the loop, or the same first record would be
                // inserted again without end.
                if (!histories->Remove(record->Key)) vb::Raise(5);
            }
        }
        if (gobjAccountHistories) gobjAccountHistories->ClearCollection();
        // Drops the caller's reference, so a repeated call with it finds nothing left to store.
        objAcctHistory = {};
        result = true;
    } catch (const vb::VbError& e) {
        // The result is still false here, and the records without a row remain in the collection.
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
