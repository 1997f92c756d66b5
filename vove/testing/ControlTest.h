// ControlTest.h - test support for the control as its container drives it:
// the module registered from the build folder, a headless form hosting the
// control created by ProgID, calls by name and by DISPID, an event sink that
// records each TransactionComplete with its thread, and the plug-in's
// trace lines.
//
// The control's test root and the scripted-operator fixture's cannot be one
// (each opens a root of its own), so this fixture stands on HostTest and
// sets up the forms layer as ScriptedOperatorTest does.
//
// Exports: ControlTest, CompletionSink, frmPluginHost.
//
// Each case has the root of HostTest (trace level 3, host A of the
// simulated host service, MSGPE.INI) with Common/Operator_ID "00000012" and
// Common/EnterpriseCode "12345678", virtual time for the forms layer and a
// scripted operator. The form hosts the control by ProgID (ActiveXHost), as
// the popup will. The plug-in's module-wide state is put back as at load
// before and after every case. Every wait is bounded: PumpUntil pumps the
// form's loop, WaitFor waits for another thread.
#pragma once

#include "platform/com/MemberTable.h"
#include "platform/forms/Form.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/ScriptOperator.h"
#include "vove/testing/HostTest.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vx::vove::testing {

// The container's sink of `_DPluginEvents`.
class CompletionSink : public com::Dispatchable<CompletionSink> {
public:
    static const com::MemberTable& Members();
    void TransactionComplete();
    int Count() const { return count_; }
    std::vector<std::thread::id> Threads() const;

private:
    std::atomic<int> count_{0};
    mutable std::mutex mutex_;
    std::vector<std::thread::id> threads_;
};

// The container's form: the control "Plugin1", created by ProgID.
class frmPluginHost : public forms::Form {
public:
    frmPluginHost();
    forms::ActiveXHost Plugin1;
};

class ControlTest : public HostTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The hosted control's automation face.
    const vb::ObjectRef& Control() const { return control_; }
    frmPluginHost& HostForm() { return *form_; }
    CompletionSink& Sink() { return *sink_; }
    forms::ScriptOperator& Operator() { return *operator_; }

    // Calls by name, as the popup does.
    std::string Text(const std::string& property) const;
    bool Flag(const std::string& property) const;
    void Write(const std::string& property, const vb::Variant& value) const;
    vb::Variant Call(const std::string& method) const;
    // Calls by DISPID.
    vb::Variant CallId(std::int32_t dispid) const;
    vb::Variant ReadId(std::int32_t dispid) const;
    void WriteId(std::int32_t dispid, const vb::Variant& value) const;

    // Writes each (property, value) pair in turn and answers the first
    // outcome that was not RQST_SUCCESS ("" when all were).
    std::string WriteAll(const std::vector<std::pair<std::string, std::string>>& values) const;
    // Open, and the outcome read right after it.
    std::string OpenControl() const;
    // The attributes of a manual purchase of 52.50 EUR with card
    // 4512345678901234 expiring 1228.
    static std::vector<std::pair<std::string, std::string>> ManualPurchase();
    // PerformTransaction, then the loop is pumped until the `count`-th
    // TransactionComplete has fired.
    void PerformAndWait(int count = 1);
    // Pumps the loop until `condition` holds: what the control's worker
    // posts is served meanwhile, and a wait nothing can end fails.
    static bool PumpUntil(const std::function<bool()>& condition, const std::string& what);
    // Waits (bounded, without pumping) for what another thread does.
    static bool WaitFor(const std::function<bool()>& condition, const std::string& what);

    // The lines of the process's trace file of one layer ("interPE.tra").
    static std::vector<std::string> Lines(const char* base);
    static std::size_t Count(const char* base, const std::string& line);

private:
    std::shared_ptr<forms::ScriptOperator> operator_;
    std::shared_ptr<frmPluginHost> form_;
    vb::ObjectRef control_;
    vb::Ref<CompletionSink> sink_;
    std::uint32_t cookie_ = 0;
};

} // namespace vx::vove::testing
