// clsTenderSettlement.cpp - the settlement program's public class (see
// clsTenderSettlement.h).
#include "settlement/clsTenderSettlement.h"

#include "eft/aus/frmEFTSettlement.h"
#include "eft/aus/modEFTSettlement.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Form.h"
#include "platform/vb/Variant.h"
#include "settlement/SettlementServices.h"

namespace vx::settlement {

namespace {

using com::ArgType;

// The number is cast as it stands, with no range check, so a value that names no enumerator also
// reaches the settlement window's globals.
eft::EnumPrinterType PrinterType(std::int32_t value) { return static_cast<eft::EnumPrinterType>(value); }

void Step(const std::string& procedure, const std::string& step) { eft::SettlementStep(procedure, step); }

// One register printer of the session: name, enabled, type.
void ReadPrinter(const vb::ObjectRef& printer, std::string& name, bool& enabled, eft::EnumPrinterType& type) {
    // Each value goes straight into the caller's global as it is read. If PrintEnabled raises, the
    // new name is already stored while the enabled flag and the type keep their old values.
    name = vb::CStr(com::Get(printer, "Name"));
    enabled = vb::CBool(com::Get(printer, "PrintEnabled"));
    type = PrinterType(vb::CLng(com::Get(printer, "PrinterType")));
}

} // namespace

// The table is built on the first call and shared by all objects of the class. Its strings are the
// names that late-bound clients call, so renaming a C++ method must leave them as they are.
const com::MemberTable& clsTenderSettlement::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsTenderSettlement>("_clsTenderSettlement")
            .Method("Process", {com::ByRef(ArgType::Object, "objSession")},
                    [](clsTenderSettlement& self, auto a) {
                        // An argument that holds no object becomes an empty reference, so Process
                        // answers False for it instead of raising.
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return vb::Variant(self.Process(session));
                    })
            .Returns(ArgType::Boolean)
            .Method("ProcessBackofficeSettlement", &clsTenderSettlement::ProcessBackofficeSettlement)
            .Let("Printer1Name", &clsTenderSettlement::Printer1Name)
            .Let("Printer1Type", &clsTenderSettlement::Printer1Type)
            .Let("Printer1Enabled", &clsTenderSettlement::Printer1Enabled)
            .Let("Printer2Name", &clsTenderSettlement::Printer2Name)
            .Let("Printer2Type", &clsTenderSettlement::Printer2Type)
            .Let("Printer2Enabled", &clsTenderSettlement::Printer2Enabled)
            .Let("ParentHandle", &clsTenderSettlement::ParentHandle)
            .Build();
    return table;
}

bool clsTenderSettlement::ProcessBackofficeSettlement() {
    // Opens the log, leaves the session mode and shows the kept window.
    return eft::ProcessBackofficeSettlement();
}

// The numbered steps show where a failed run stopped, since the caller gets just False. A log that
// ends at step 4, for example, means that reading ReceiptPrinter failed.
bool clsTenderSettlement::Process(const vb::ObjectRef& objSession) {
    try {
        OpenSettlementLog();
        eft::SettlementLog("---------------------- Inside Process of VeRovudaSettlement ---------------");
        Step("Process", "1");
        // Session and flag are stored before the empty check, so a call with Nothing also replaces
        // them. Its log ends at step 2.
        eft::gobjSettleSession = objSession;
        eft::gflagSettleFromPOS = true;
        Step("Process", "2");
        if (!objSession) return false;
        Step("Process", "3");
        const vb::ObjectRef reg = com::Get(objSession, "Register").GetObject();
        Step("Process", "4");
        // The session's printers overwrite whatever the Printer1 and Printer2 properties stored
        // before.
        ReadPrinter(com::Get(reg, "ReceiptPrinter").GetObject(), eft::gstrPrinter1Name, eft::gflagPrinter1Enabled,
                    eft::genPrinter1Type);
        Step("Process", "5");
        ReadPrinter(com::Get(reg, "ReceiptPrinter2").GetObject(), eft::gstrPrinter2Name, eft::gflagPrinter2Enabled,
                    eft::genPrinter2Type);
        Step("Process", "6");
        // A window of this run only, released once it is closed.
        auto window = forms::NewInstance<eft::frmEFTSettlement>();
        // The modal Show holds this call until the operator is done, so step 7 is logged after the
        // window's work.
        window->Show(forms::vbModal);
        Step("Process", "7");
        // A modal window may have been hidden rather than closed. It is then still loaded and has
        // to be unloaded here.
        if (window->IsLoaded()) forms::Unload(*window);
        return true;
    } catch (const vb::VbError&) {
        // This turns a VbError into False; other exception types pass on to the caller.
        return false;
    }
}

// The value holds until it is set again or until Process reads a session's printers over it.
void clsTenderSettlement::Printer1Name(const std::string& value) { eft::gstrPrinter1Name = value; }
void clsTenderSettlement::Printer1Type(std::int32_t value) { eft::genPrinter1Type = PrinterType(value); }
void clsTenderSettlement::Printer1Enabled(bool value) { eft::gflagPrinter1Enabled = value; }
void clsTenderSettlement::Printer2Name(const std::string& value) { eft::gstrPrinter2Name = value; }
void clsTenderSettlement::Printer2Type(std::int32_t value) { eft::genPrinter2Type = PrinterType(value); }
void clsTenderSettlement::Printer2Enabled(bool value) { eft::gflagPrinter2Enabled = value; }
void clsTenderSettlement::ParentHandle(std::int32_t value) { eft::glngParentHandle = value; }

// Call this before the class object is registered, as main does, so that no client reaches the
// class without its log and boxes. The log is made first because the two log callbacks fetch it at
// each call and use it without a null test.
void UseProgramSettlementServices() {
    MakeProgramLog(kTenderSettlementProgram, "VeRovudaSettlement");
    eft::SettlementOwner owner;
    owner.startLog = [] { TheProgramLog()->Start(); };
    owner.log = [](const std::string& line) { TheProgramLog()->Line(line); };
    owner.confirm = msgSettlementConfirm;
    owner.response = msgSettlementResponse;
    owner.error = [](const vb::VbError& e, const std::string&) { msgSettlementNotification(e); };
    owner.version = ProgramVersionText();
    eft::gSettlementOwner = std::move(owner);
}

// The entry in the class list must carry the same identifier that main registers the factory
// under, and the list must not be empty, since main describes the class from its front element.
com::LocalServerApp TenderSettlementApp() {
    com::ClassRegistration r;
    r.clsid = kTenderSettlementClsid;
    r.description = "clsTenderSettlement";
    r.progId = kTenderSettlementProgId;
    r.versionIndependentProgId = kTenderSettlementProgId;
    // The program serves its one class; its AppID is the class's identifier.
    return com::LocalServerApp{kTenderSettlementClsid, "VeRovudaSettlement", "VeRovudaSettlement.exe",
                               kTenderSettlementProgram, {r}};
}

} // namespace vx::settlement
