// clsTenderSettle.cpp - the back-office settlement class and the add-in's
// services for the settlement window (see clsTenderSettle.h).
#include "eft/aus/clsTenderSettle.h"

#include "eft/EftModule.h"
#include "eft/aus/modEFTSettlement.h"
#include "eft/session/CardAuth.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"

namespace vx::eft {

namespace {

// Lets a late-bound caller set up and run the back-office settlement. The property setters only
// store into module-wide variables, so they have to be called before ProcessBackofficeSettlement,
// and a value set through one instance is seen by the next. The run first installs the add-in's
// log and message boxes as callbacks in gSettlementOwner, then passes control to the settlement
// module.
com::ClassInfo Describe() {
    return com::DescribeClass<clsTenderSettle>(
        EftRegistration(kTenderSettleProgId, "{5d0b7e92-3a61-4f2c-9c84-1e6a2b9f0d37}"));
}

VX_EFT_CLASS(Describe);
VX_EFT_STATE(ResetEFTSettlementState);

// The cast does not check its number, so callers must pass a value of EnumPrinterType.
EnumPrinterType PrinterType(std::int32_t value) { return static_cast<EnumPrinterType>(value); }

} // namespace

void UseAddInSettlementServices() {
    SettlementOwner owner;
    // An existing log object is reused, not replaced: gobjLog is shared with the rest of the
    // add-in, and enabling it and naming its file act on that one object.
    owner.startLog = [] {
        if (!gobjLog) gobjLog = vb::MakeObject<clsLog>();
        gobjLog->Enabled(true);
        gobjLog->CreateLogFile("log", "POS2009AUSSettle");
    };
    owner.log = [](const std::string& line) {
        // A line logged before startLog has made the log is dropped without an error.
        if (gobjLog) gobjLog->AppendNL(line);
    };
    owner.confirm = [](const std::string& text) { return msgConfirm(text, 0); };
    owner.response = [](const std::string& text) { msgResponse(text, 0); };
    owner.error = [](const vb::VbError& e, const std::string& procedure) { msgError(e, procedure, 0); };
    // Unlike the callbacks, the version is a plain value, taken once when the services are
    // installed.
    owner.version = AppVersionText();
    gSettlementOwner = std::move(owner);
}

const com::MemberTable& clsTenderSettle::Members() {
    // Built on the first call and shared by all instances; the order of the entries is the slot
    // order, so it must not be rearranged.
    static const com::MemberTable table = com::MemberTableBuilder<clsTenderSettle>("clsTenderSettle")
                                              .Method("ProcessBackofficeSettlement",
                                                      &clsTenderSettle::ProcessBackofficeSettlement)
                                              .Let("Printer1Name", &clsTenderSettle::Printer1Name)
                                              .Let("Printer1Type", &clsTenderSettle::Printer1Type)
                                              .Let("Printer1Enabled", &clsTenderSettle::Printer1Enabled)
                                              .Let("Printer2Name", &clsTenderSettle::Printer2Name)
                                              .Let("Printer2Type", &clsTenderSettle::Printer2Type)
                                              .Let("Printer2Enabled", &clsTenderSettle::Printer2Enabled)
                                              .Let("ParentHandle", &clsTenderSettle::ParentHandle)
                                              .Build();
    return table;
}

bool clsTenderSettle::ProcessBackofficeSettlement() {
    UseAddInSettlementServices();
    // The eft:: prefix is needed: without it the name would find this member first and the call
    // would recurse without end.
    return eft::ProcessBackofficeSettlement();
}

void clsTenderSettle::Printer1Name(const std::string& value) { gstrPrinter1Name = value; }
void clsTenderSettle::Printer1Type(std::int32_t value) { genPrinter1Type = PrinterType(value); }
void clsTenderSettle::Printer1Enabled(bool value) { gflagPrinter1Enabled = value; }
void clsTenderSettle::Printer2Name(const std::string& value) { gstrPrinter2Name = value; }
void clsTenderSettle::Printer2Type(std::int32_t value) { genPrinter2Type = PrinterType(value); }
void clsTenderSettle::Printer2Enabled(bool value) { gflagPrinter2Enabled = value; }
void clsTenderSettle::ParentHandle(std::int32_t value) { glngParentHandle = value; }

} // namespace vx::eft
