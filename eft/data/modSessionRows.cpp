// modSessionRows.cpp - the row readers of the session module.
#include "eft/EftModule.h"
#include "eft/data/modSessionRows.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/data/modSessionStartup.h"

#include "platform/ado/Parameters.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

// Runs the session's queries for the register, its printers, the tender trace, pending receipts
// and the store header. LoadPrinterSettings works as a chain in which each step feeds the next:
// registry, register number, register ID, printer row. Module-wide values keep their former
// content when no row is found, so a caller can't tell a fresh value from an old one. The prepared
// commands must exist beforehand, since an unset one raises 91.
vb::Ref<ado::Recordset> grsRegister;
std::int16_t gintActivePrinter = 0;
std::string gstrActivePrinterName;
std::int32_t gintActivePrinterType = 0;

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
constexpr const char* kCrLf = "\r\n";

// The command itself, or 91 as a call on an unset object variable raises.
ado::Command& Prepared(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(91);
    return *command;
}

void SetParameter(ado::Command& command, const char* name, const vb::Variant& value) {
    command.Parameters()->Item(vb::Variant(name))->SetValue(value);
}

std::string FieldText(ado::Recordset& rs, const char* column) {
    return vb::CStr(rs.Field(vb::Variant(column)));
}

// The first named printer of the register row `rs` stands on.
void TakeActivePrinter(ado::Recordset& rs) {
    for (std::int16_t n : {std::int16_t{1}, std::int16_t{2}}) {
        const std::string prefix = "Printer" + std::to_string(n);
        // Joining with "" turns a Null name into an empty text; CStr on Null alone would raise.
        // With Printer1Name Null and Printer2Name "Till", the loop skips 1 and takes printer 2.
        const std::string name = vb::CStr(vb::Concat(rs.Field(vb::Variant(prefix + "Name")), vb::Variant("")));
        if (name.empty()) continue;
        gintActivePrinter = n;
        gstrActivePrinterName = name;
        gintActivePrinterType = vb::CLng(rs.Field(vb::Variant(prefix + "Type"))) == 0 ? kOPOSPrinter : kDefaultPrinter;
        return;
    }
}

} // namespace

void LoadPrinterSettings() {
    if (!gobjRegistry) gobjRegistry = vb::MakeObject<clsRegistry>();
    gobjRegistry->GetData(2, kAddInKey, "Add On Program", gstrAddOnProgram);
    // The match is exact. With other program names neither key is read and gstrRegisterNumber
    // keeps what it held, which then decides whether the queries run.
    if (gstrAddOnProgram == "ZIVA")
        gobjRegistry->GetData(2, std::string(kDozezRoot) + "\\POSUser\\Register", "Number", gstrRegisterNumber);
    else if (gstrAddOnProgram == "ZOV")
        gobjRegistry->GetData(2, std::string(kQuickSellRoot) + "\\POSUser\\Register", "Number", gstrRegisterNumber);
    if (gstrRegisterNumber.empty()) return;

    ado::Command& registerId = Prepared(gcmdGetRegisterId);
    SetParameter(registerId, "Number", vb::Variant(vb::CInt(vb::Variant(RegisterNumberValue(gstrRegisterNumber)))));
    grsRegister = registerId.Execute();
    // Without a row the earlier gstrRegisterID goes on into the printer query; if that is still
    // empty, the CInt below raises 13. CInt is 16 bits wide, so an ID above 32767 raises 6.
    if (!grsRegister->EOF()) gstrRegisterID = FieldText(*grsRegister, "Id");

    ado::Command& printers = Prepared(gcmdGetCurrentPrinterConfiguration);
    SetParameter(printers, "ID", vb::Variant(vb::CInt(vb::Variant(gstrRegisterID))));
    vb::Ref<ado::Recordset> rs = printers.Execute();
    if (!rs->EOF()) TakeActivePrinter(*rs);
    rs->Close();
}

bool GetTenderDescFromDB() {
    // Tells the error box which stage failed: 1 the early test, 2 the query, 3 the row loop, 4 the
    // close.
    int step = 1;
    try {
        if (gflagPOS2009 || !gflagVxCCConfigLoaded) return true;
        step = 2;
        const vb::Variant number =
            com::Get(com::Get(gobjSession, "Transaction").GetObject(), "TransactionNumber");
        ado::Command& entries = Prepared(gcmdGetTenderEntryDetails);
        SetParameter(entries, "TransactionNumber", number);
        vb::Ref<ado::Recordset> rs = entries.Execute();
        step = 3;
        for (; !rs->EOF(); rs->MoveNext()) {
            gobjLog->AppendNL("---------------- In GetTenderDescFromDB  Tender Description = " +
                              vb::CStr(vb::Concat(rs->Field(vb::Variant("Description")), vb::Variant(""))) +
                              "  Amount = " +
                              vb::CStr(vb::Concat(rs->Field(vb::Variant("Amount")), vb::Variant(""))));
        }
        step = 4;
        rs->Close();
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "GetTenderDescFromDB in ModSession", step);
        return false;
    }
}

void PrintPendingCorvaneReceipts() {
    // This till's rows only: another register's receipt is its own to print.
    ado::Command& pending = Prepared(gcmdGetCorvaneFlag);
    SetParameter(pending, "RegisterID", CorvaneRegisterID());
    vb::Ref<ado::Recordset> rs = pending.Execute();
    if (!rs->EOF()) {
        // Only the last pending row prints at each start, as the original did.
        rs->MoveLast();
        const std::int16_t flag = vb::CInt(rs->Field(vb::Variant("ProFlag")));
        if (flag != 2) {
            // Both copies pass the same Variant by reference, so a change Print_Rct made to it in
            // the first copy would carry into the second. ProFlag 0 prints twice, 1 once.
            vb::Variant receipt(vb::CStr(rs->Field(vb::Variant("RctData"))));
            com::Call(gobjCorvaneExch, "Print_Rct", vb::Variant::ByRef(receipt));
            if (flag != 1) com::Call(gobjCorvaneExch, "Print_Rct", vb::Variant::ByRef(receipt));
        }
        const std::int32_t transNo = vb::CLng(rs->Field(vb::Variant("CorvaneTransNo")));
        // The row is marked only after printing: if Print_Rct raises, this update isn't reached
        // and the row stays pending for the next start.
        ado::Command& update = Prepared(gcmdUpdateCorvaneTrans);
        SetParameter(update, "ProFlag", vb::Variant(std::int16_t{2}));
        SetParameter(update, "CorvaneTransNo", vb::Variant(transNo));
        SetParameter(update, "RegisterID", CorvaneRegisterID());
        update.Execute();
    }
    rs->Close();
}

std::string GetStoreAddressText(const std::string& strReceipt) {
    // The flag is converted before the receipt is looked at, so a gstrPCRValue that is no Boolean,
    // empty text included, raises 13 even for a blank receipt.
    if (!vb::CBool(vb::Variant(gstrPCRValue)) || vb::Trim(strReceipt).empty()) return "";
    if (!gobjDatabase || !gobjSQL) vb::Raise(91);
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetStoreConfigurationInfo());
    std::string header;
    if (!rs->EOF()) {
        // A Null column raises in CStr here, unlike an empty one, and then no text is returned.
        auto field = [&](const char* column) { return vb::Trim(FieldText(*rs, column)); };
        header = "        " + field("StoreName") + kCrLf;
        header += "    " + field("StoreAddress1") + kCrLf;
        // Empty parts keep their separators: city "Leeds", no state and zip "LS1" give "Leeds,
        // LS1", with three blanks after the comma.
        header += "    " + field("StoreCity") + ", " + field("StoreState") + "  " + field("StoreZip") + kCrLf;
        header += "    " + field("StorePhone") + kCrLf + kCrLf;
    }
    rs->Close();
    return header + strReceipt;
}

void LoadRegisterPCRFlag() {
    vb::Ref<ado::Recordset> rs = Prepared(gcmdGetCurrentConfiguration).Execute();
    if (!rs->EOF()) gstrPCRValue = FieldText(*rs, "PCR");
    rs->Close();
}

void ResetRowReaders() {
    // ADO raises when an already closed recordset is closed, so the state is tested first.
    if (grsRegister && grsRegister->State() != 0) grsRegister->Close();
    grsRegister = nullptr;
    gintActivePrinter = 0;
    gstrActivePrinterName.clear();
    gintActivePrinterType = 0;
}

VX_EFT_STATE(ResetRowReaders);

} // namespace vx::eft
