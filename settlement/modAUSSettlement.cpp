// modAUSSettlement.cpp - the Australian settlement program's module (see
// modAUSSettlement.h).
#include "settlement/modAUSSettlement.h"

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/clsRegistry.h"
#include "platform/ado/AdoClasses.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/com/Creation.h"
#include "platform/forms/Form.h"
#include "platform/vb/Object.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "settlement/SettlementServices.h"
#include "settlement/frmAUSSettlement.h"

namespace vx::settlement::aus {

std::string gstrRegisterNumber;
std::string gstrRegisterId;
std::int16_t gintPrinterNumber = 0;
std::string gstrPrinterName;
// SetPrinterProperties writes these values and PrintSettlement reads them. The type stays 0 until
// a printer is found, which equals neither AUSPrinterOPOS nor AUSPrinterOther, so nothing is
// printed until then.
std::int32_t glngPrinterType = 0;

namespace {

constexpr std::int32_t kHKeyLocalMachine = 2;
constexpr std::int32_t kLong = 3;   // adInteger
// This program always reads the register of this host key.
constexpr const char* kRegisterKey =
    "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud\\POSUser\\Register";
constexpr const char* kGetRegisterId = "Select Id From Register Where Number = ?";
constexpr const char* kGetCurrentPrinterConfiguration =
    "SELECT [Number], "
    "[Printer1Name], [Printer1Options], "
    "[Printer2Name], [Printer2Options], "
    "[Printer1Type], [Printer2Type] "
    " FROM [dbo].[Register] where Number = ?";

// Connect fills this before PrepareCommands binds both commands to it.
vb::Ref<ado::Connection> gConnection;
vb::Ref<ado::Command> gcmdGetRegisterId;
vb::Ref<ado::Command> gcmdGetCurrentPrinterConfiguration;

// Builds a text command with one input parameter. Its 0 is a placeholder that FirstRow replaces
// before each run. An object of the wrong kind raises 13, type mismatch.
vb::Ref<ado::Command> Prepared(const char* text, const char* parameter) {
    auto command = vb::Ref<ado::Command>::From(com::CreateObject(ado::CLSID_Command));
    if (!command) vb::Raise(13);
    command->SetActiveConnection(gConnection);
    command->SetCommandType(ado::adCmdText);
    command->SetCommandText(text);
    command->SetPrepared(true);
    command->Parameters()->Append(command->CreateParameter(parameter, kLong, ado::adParamInput, 0));
    return command;
}

// The first row of `command` run with `value`; Nothing when none came.
vb::Ref<ado::Recordset> FirstRow(const vb::Ref<ado::Command>& command, const vb::Variant& value) {
    // ADO collections count from 0, and each command here has exactly one parameter.
    command->Parameters()->Item(vb::Variant(0))->SetValue(value);
    vb::Ref<ado::Recordset> rows = command->Execute();
    // A returned recordset stands on its first row and is the caller's to close. An empty one is
    // closed here.
    if (rows && !rows->EOF()) return rows;
    if (rows) rows->Close();
    return {};
}

// Null becomes empty text, so a Null Printer1Name counts as unnamed and lets the second printer be
// chosen.
std::string Text(const vb::Ref<ado::Recordset>& rows, const char* field) {
    const vb::Variant value = rows->Fields()->Item(vb::Variant(field))->Value();
    return vb::IsNull(value) ? std::string() : vb::CStr(value);
}

std::int32_t PrinterTypeOf(const vb::Ref<ado::Recordset>& rows, const char* field) {
    const vb::Variant value = rows->Fields()->Item(vb::Variant(field))->Value();
    // Null is tested first because CLng cannot convert it. A column value of 0 gives 4; Null and
    // every other number give 1.
    const bool opos = !vb::IsNull(value) && vb::CLng(value) == kRegisterPrinterOPOS;
    return opos ? AUSPrinterOPOS : AUSPrinterOther;
}

bool Connect() {
    Trace("ConnectionString", 1);
    // The cipher object is made once and kept. It has to exist before the connection string is
    // built, as the stored password is decoded with it.
    if (!eft::gobjEncrypt) eft::gobjEncrypt = vb::MakeObject<eft::clsEncrypt>();
    const std::string text = eft::BuildConnectionString(false, "", "", "", "", "");
    Trace("ConnectionString", 2);
    try {
        auto connection = vb::Ref<ado::Connection>::From(com::CreateObject(ado::CLSID_Connection));
        if (!connection) vb::Raise(13);
        connection->SetCursorLocation(ado::adUseClient);
        connection->Open(text, "", "", ado::adOptionUnspecified);
        // The global is set only after Open succeeded, so the commands are not bound to a
        // connection that failed to open.
        gConnection = connection;
        return true;
    } catch (const vb::VbError&) {
        gConnection.Reset();
        msgSettlementResponse("Failed to Connect to DataBase");
        return false;
    }
}

// Needs the open connection from Connect, and must run before SetPrinterProperties, which uses
// both commands.
void PrepareCommands() {
    Trace("PrepareCommands", 1);
    gcmdGetRegisterId = Prepared(kGetRegisterId, "Number");
    Trace("PrepareCommands", 2);
    // The parameter is called ID, but ADO matches the question mark by position, so its value is
    // compared with Number.
    gcmdGetCurrentPrinterConfiguration = Prepared(kGetCurrentPrinterConfiguration, "ID");
    Trace("PrepareCommands", 3);
}

} // namespace

void Trace(const std::string& step, int number) {
    // These three steps get two blanks before the closing hyphens, the others one. Anything that
    // compares log lines depends on that.
    const bool wide = step == "SetPrinterProperties" || step == "PrepareCommands" || step == "ConnectionString";
    if (auto* log = TheProgramLog()) {
        log->Line("---------------------- Inside " + step + " " + std::to_string(number) + (wide ? "  " : " ") +
                  "---------------");
    }
}

// Runs once before the window opens and again for each print. Where it returns early, the printer
// found earlier stays in force.
void SetPrinterProperties() {
    Trace("SetPrinterProperties", 1);
    auto registry = vb::MakeObject<eft::clsRegistry>();
    std::string number;
    registry->GetData(kHKeyLocalMachine, kRegisterKey, "Number", number);
    gstrRegisterNumber = number;
    // A blank number means no register to look up; the printer globals keep their values.
    if (vb::Trim(number).empty()) return;
    // The registry text is converted to a number, so "12" is looked up as 12. Text that is no
    // number raises a VbError, which ends the run at the start but is handled by the receipt event
    // during a print.
    if (auto row = FirstRow(gcmdGetRegisterId, vb::Variant(vb::CLng(vb::Variant(number))))) {
        gstrRegisterId = Text(row, "Id");
        row->Close();
    }
    Trace("SetPrinterProperties", 2);
    // The query compares the register's Number, so it is given the number:
    // a register whose Id differs from its Number still finds its printers.
    auto row = FirstRow(gcmdGetCurrentPrinterConfiguration, vb::Variant(vb::CLng(vb::Variant(number))));
    if (!row) return;
    const std::string name1 = Text(row, "Printer1Name");
    const std::string name2 = Text(row, "Printer2Name");
    // The first printer wins when both are named. With Printer1Name empty and Printer2Name "RP2",
    // the number becomes 2 and the type comes from Printer2Type. With neither named, the globals
    // are unchanged.
    if (!name1.empty()) {
        gintPrinterNumber = 1;
        gstrPrinterName = name1;
        glngPrinterType = PrinterTypeOf(row, "Printer1Type");
        Trace("SetPrinterProperties", 3);
        if (auto* log = TheProgramLog()) log->Line("---------------------- gstrPrinterName " + gstrPrinterName);
    } else if (!name2.empty()) {
        gintPrinterNumber = 2;
        gstrPrinterName = name2;
        glngPrinterType = PrinterTypeOf(row, "Printer2Type");
    }
    Trace("SetPrinterProperties", 4);
    row->Close();
}

// The order matters: the log before the first trace, the connection before the commands, and the
// commands before the printer lookup.
bool AUSProcessBackofficeSettlement() {
    OpenSettlementLog();
    if (auto* log = TheProgramLog()) {
        log->Line("---------------------- Inside ProcessBackofficeSettlement of VeRovudaSettlement ---------------");
    }
    Trace("ProcessBackofficeSettlement", 1);
    if (!Connect()) return false;
    PrepareCommands();
    SetPrinterProperties();
    auto window = forms::NewInstance<frmAUSSettlement>();
    // Modal, so the whole settlement, its receipt events included, takes place inside this call.
    window->Show(forms::vbModal);
    Trace("ProcessBackofficeSettlement", 2);
    // A window that was hidden rather than closed is still loaded, and unloading it disconnects
    // the control's events.
    if (window->IsLoaded()) forms::Unload(*window);
    return true;
}

} // namespace vx::settlement::aus
