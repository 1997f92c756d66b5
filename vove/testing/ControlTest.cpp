// ControlTest.cpp - the control's container, sink and traces for tests.
#include "vove/testing/ControlTest.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/ModuleLoader.h"
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/Window.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "vove/CDatos.h"
#include "vove/InterpreterFront.h"
#include "vove/TraceWriter.h"
#include "vove/VoveModule.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vx::vove::testing {

namespace {

// This has to equal the progId that VoveClasses gives the control. The host form creates the
// control by this name, so the module must be registered before the form is made.
constexpr const char* kProgId = "PLUGIN.PluginCtrl.1";

// What the forms layer keeps between cases, put back as a fresh UI.
void ResetUi() {
    forms::ResetUiState();
    // Messages left on this thread's queue would otherwise be served by the next case's pumping,
    // for instance a completion posted after the last wait of a case.
    forms::ThreadQueue::Current().DropPending();
    forms::transcript::Clear();
    forms::ClearWindowCalls();
    forms::win32::ResetWin32State();
}

} // namespace

// The table is built on the first call and shared by all sinks. Id(1) fixes the event's DISPID,
// which is how an event source names the member it invokes, so it must agree with the control's
// event interface.
const com::MemberTable& CompletionSink::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<CompletionSink>("CompletionSink")
                                              .Sub("TransactionComplete", {},
                                                   [](CompletionSink& s, auto) { s.TransactionComplete(); })
                                              .Id(1)
                                              .Build();
    return table;
}

void CompletionSink::TransactionComplete() {
    // The thread is stored before the count goes up. A waiter that sees Count() reach 2 therefore
    // finds at least two entries in Threads(), although Count() reads the atomic without the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.push_back(std::this_thread::get_id());
    ++count_;
}

std::vector<std::thread::id> CompletionSink::Threads() const {
    // The copy is made under the lock, so the caller can walk it while further events arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

frmPluginHost::frmPluginHost()
    : Form("frmPluginHost"), Plugin1(this, "Plugin1", kProgId) {}

void ControlTest::SetUp() {
    HostTest::SetUp();
    forms::clock::SetVirtual(true);
    ResetUi();
    // The script starts empty. TearDown reports steps a case has added and not used up.
    operator_ = std::make_shared<forms::ScriptOperator>(std::vector<forms::Step>{});
    forms::AttachOperator(operator_);
    ResetPluginForTests();
    SetShared("Operator_ID", "00000012");
    SetShared("EnterpriseCode", "12345678");
    com::AddModuleDirectory(VX_VOVE_MODULE_DIR);
    // A failed assertion here ends SetUp and skips the case, but TearDown still runs. That is why
    // TearDown checks control_ and form_ before using them.
    ASSERT_EQ(com::RegisterServer(kVoveModule), com::S_OK) << "the control's module does not register";
    form_ = forms::NewInstance<frmPluginHost>();
    form_->Load();
    control_ = form_->Plugin1.ComObject();
    ASSERT_TRUE(control_);
    sink_ = vb::MakeObject<CompletionSink>();
    com::ConnectionPoint* point = com::FindConnectionPoint(control_);
    ASSERT_NE(point, nullptr);
    // The cookie identifies this connection and is needed again to end it in TearDown.
    ASSERT_EQ(point->Advise(vb::ObjectRef(sink_.Get()), &cookie_), com::S_OK);
}

void ControlTest::TearDown() {
    ResetPluginForTests();
    // The order runs from the inside out: the sink is disconnected, the fixture's reference to the
    // control is dropped, and only then is the form that hosts it unloaded.
    if (control_) {
        if (com::ConnectionPoint* point = com::FindConnectionPoint(control_)) point->Unadvise(cookie_);
    }
    control_ = vb::ObjectRef();
    if (form_) forms::Unload(*form_);
    form_.reset();
    // The operator's verdict is read before it is detached, and with ADD_FAILURE rather than an
    // assertion, so the rest of the cleanup still runs.
    const std::string failure = operator_->Failure();
    if (!failure.empty()) ADD_FAILURE() << failure;
    if (operator_->RemainingCount() != 0) ADD_FAILURE() << "scripted operator: steps remain at the end";
    ResetUi();
    forms::AttachOperator(nullptr);
    HostTest::TearDown();
}

std::string ControlTest::Text(const std::string& property) const { return vb::CStr(com::Get(control_, property)); }

bool ControlTest::Flag(const std::string& property) const { return vb::CBool(com::Get(control_, property)); }

void ControlTest::Write(const std::string& property, const vb::Variant& value) const {
    com::Let(control_, property, value);
}

vb::Variant ControlTest::Call(const std::string& method) const { return com::Call(control_, method); }

vb::Variant ControlTest::CallId(std::int32_t dispid) const {
    return com::InvokeById(control_, dispid, vb::InvokeKind::Method, {});
}

vb::Variant ControlTest::ReadId(std::int32_t dispid) const {
    return com::InvokeById(control_, dispid, vb::InvokeKind::PropertyGet, {});
}

void ControlTest::WriteId(std::int32_t dispid, const vb::Variant& value) const {
    vb::Variant args[] = {value};
    com::InvokeById(control_, dispid, vb::InvokeKind::PropertyPut, args);
}

// Writing stops at the first refusal, and later pairs are not written. If Currency were refused in
// ManualPurchase, the answer would be "Currency: " and the result code, with ReadingType and what
// follows left untouched.
std::string ControlTest::WriteAll(const std::vector<std::pair<std::string, std::string>>& values) const {
    for (const auto& [name, value] : values) {
        Write(name, value);
        const std::string outcome = Text("ResultCode");
        if (outcome != "RQST_SUCCESS") return name + ": " + outcome;
    }
    return "";
}

std::string ControlTest::OpenControl() const {
    Call("Open");
    return Text("ResultCode");
}

// The amount is in hundredths, so "5250" is 52.50. Card, expiry, currency and ticket equal those
// of PurchaseRecord.
std::vector<std::pair<std::string, std::string>> ControlTest::ManualPurchase() {
    return {{"TransactionType", "TRANS_TYPE_PURCHASE"},
            {"AmountTransaction", "5250"},
            {"Currency", "EUR"},
            {"ReadingType", "READ_TYPE_MANUAL"},
            {"CardNumber", "4512345678901234"},
            {"CardExpiration", "1228"},
            {"TicketNumber", "A-77"}};
}

bool ControlTest::PumpUntil(const std::function<bool()>& condition, const std::string& what) {
    forms::ThreadQueue::Current().PumpUntil(condition, what);
    // The condition is evaluated once more for the answer, so it must have no side effects and
    // must still hold after the pumping.
    return condition();
}

bool ControlTest::WaitFor(const std::function<bool()>& condition, const std::string& what) {
    return kernel::testing::WaitUntil(condition, what);
}

// The count is the total since SetUp, not per call. A second transaction in the same case needs
// PerformAndWait(2); with 1 the condition already holds from the first. A failed wait leaves only
// this helper, and the case itself goes on.
void ControlTest::PerformAndWait(int count) {
    Call("PerformTransaction");
    ASSERT_TRUE(PumpUntil([&] { return Sink().Count() >= count; }, "TransactionComplete"));
}

std::vector<std::string> ControlTest::Lines(const char* base) {
    // The writer serves only to work out the file name. It stands on TheDatos(), the plug-in's own
    // store, whereas HostTest::TraceOf reads the trace of the fixture's datos().
    const TraceWriter names(TheDatos());
    return SplitTraceLines(FileBytes(names.FileName(TraceSlotOf(base))));
}

std::size_t ControlTest::Count(const char* base, const std::string& line) {
    const auto lines = Lines(base);
    // Whole lines are compared, after the stamp, thread and level are cut off; a line that merely
    // contains the text does not count.
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

} // namespace vx::vove::testing
