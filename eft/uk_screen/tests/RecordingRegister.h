// RecordingRegister.h - stand-ins of the host session as the UK popup's
// result and receipt code reach it by name: the cashier, the sale's
// customer, number and time, the session variables, and the register's two
// receipt printer objects, which record every call made on them and on
// their OPOS control (CO) in one shared list.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {

using CallList = std::vector<std::string>;

class RecordingPrinterControl : public com::Dispatchable<RecordingPrinterControl> {
public:
    RecordingPrinterControl(CallList& calls, std::string prefix) : calls_(calls), prefix_(std::move(prefix)) {}
    static const com::MemberTable& Members();
    CallList& calls_;
    std::string prefix_;
};

// "receiptprinter" or "receiptprinter2": PrinterType, PrintEnabled, ison,
// Release, claim (answers claimResult), PrintNormal, CO.
class RecordingReceiptPrinter : public com::Dispatchable<RecordingReceiptPrinter> {
public:
    RecordingReceiptPrinter(CallList& calls, std::string prefix);
    static const com::MemberTable& Members();
    CallList& calls;
    std::string prefix;
    vb::Ref<RecordingPrinterControl> control;
    std::int32_t printerType = 0;
    bool printEnabled = true;
    bool on = true;
    std::int32_t claimResult = 0;
    // Runs at every PrintNormal, before it is recorded.
    std::function<void()> onPrint;
};

class RecordingSession : public com::Dispatchable<RecordingSession> {
public:
    RecordingSession();
    static const com::MemberTable& Members();
    std::int32_t cashierId = 0;
    std::int32_t customerId = 0;
    std::int32_t transactionNumber = 0;
    vb::Variant transactionTime;
    // Host variable number -> value written, as CStr shows it.
    std::map<std::int32_t, std::string> variables;
    CallList calls;
    vb::Ref<RecordingReceiptPrinter> printer1;
    vb::Ref<RecordingReceiptPrinter> printer2;
};

} // namespace vx::eft::testing
