// CorvanePopupTest.cpp - the New Zealand fixture (see CorvanePopupTest.h).
#include "eft/nz_mpsb/tests/CorvanePopupTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/ServerModule.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/com/RootBus.h"
#include "platform/files/SystemRoot.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/kernel/testing/ChildProcess.h"

namespace vx::eft::testing {

// Lets a test play a New Zealand card sale against an engine program that it steers over a control
// socket. The engine wrapper keeps a growing list of the calls the engine reports, and the steps
// count StartFinancialTransaction lines in it to find the request they are to complete. Started
// and Complete share requests_ and requestSeen_, so a request is counted once whether or not
// Started ran first. The bus and the registered server must be there before the engine starts, and
// the engine ends before the bus stops. Waits pump the thread's message queue, so the popup keeps
// running meanwhile.
CorvaneEngine::CorvaneEngine(const std::string& root) {
    const std::string socket = root + "/engine.ctl";
    process_ = std::make_unique<forms::testing::PeerProgram>("eftpos_engine", std::vector<std::string>{socket},
                                                             std::map<std::string, std::string>{{"VX_ROOT", root}});
    const std::string ready = process_->ReadLine("eftpos_engine ready");
    // The control connection is opened only after a line that begins with "ready"; any other line
    // ends up in the exception's text.
    if (ready.rfind("ready", 0) != 0) throw std::runtime_error("the engine did not start: " + ready);
    control_ = std::make_unique<peers::ControlClient>(socket);
}

CorvaneEngine::~CorvaneEngine() {
    if (control_) {
        try {
            // An exception that left the destructor would end the whole test program, so a failed
            // quit is swallowed and the shutdown goes on to the join.
            control_->Ask("quit");
        } catch (const std::exception&) {
            // The destructor of the process ends it.
        }
    }
    control_.reset();
    if (process_) process_->Join();
}

std::string CorvaneEngine::Ask(const std::string& line) { return control_->Ask(line); }

// Splits the answer at semicolons and appends the pieces without their leading spaces: "A; B" adds
// "A" and "B". Nothing is checked for duplicates, so the counting in WaitForCall relies on each
// answer holding only the calls made since the last one.
void CorvaneEngine::Collect() {
    std::istringstream all(control_->Ask("calls"));
    for (std::string call; std::getline(all, call, ';');) {
        const auto first = call.find_first_not_of(' ');
        if (first != std::string::npos) calls_.push_back(call.substr(first));
    }
}

std::string CorvaneEngine::WaitForCall(const std::string& head) { return WaitForCall(head, 1); }

// Recounts the whole history on each pass, so calls collected by an earlier wait count too. With
// `count` 2 the second match is kept, and a third changes nothing. A `count` of 0 never matches
// and runs into the deadline.
std::string CorvaneEngine::WaitForCall(const std::string& head, std::size_t count) {
    std::string found;
    PumpUntilHolds([&] {
        Collect();
        std::size_t seen = 0;
        for (const std::string& c : calls_) {
            if (c.rfind(head, 0) == 0 && ++seen == count) found = c;
        }
        return !found.empty();
    });
    return found;
}

// Searches backwards through the lines already collected, so a WaitForCall has to come first. A
// line "StartFinancialTransaction 0 7" yields 7; without any such call the answer is 0.
std::int32_t CorvaneEngine::LastId() const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
        if (it->rfind("StartFinancialTransaction ", 0) == 0 || it->rfind("StartAdminFunction ", 0) == 0) {
            std::istringstream words(*it);
            std::string name, type, id;
            words >> name >> type >> id;
            return std::stoi(id);
        }
    }
    return 0;
}

void CorvanePopupTest::SetUp() {
    HostSaleTest::SetUp();
    // A fatal assertion in the base only returns from the base's SetUp, so it has to be checked
    // here before more is built on it.
    if (HasFatalFailure()) return;
    const auto root = files::SystemRoot::Path();
    com::RootBus::Start(root);
    com::UseLocalServers();
    kestrel::DeclareKestrelInterfaces();
    ASSERT_EQ(com::RegisterLocalServer(kestrel::kProgramPath), com::S_OK);
    engine_ = std::make_unique<CorvaneEngine>(root.string());
    // Scripted before the host starts, so the first financial request already meets this answer.
    ASSERT_EQ(engine_->Ask("answer StartFinancialTransaction 0 2"), "ok");
    Set("ProgramActivate", "10");
    Set("PrepareLog", "1");
    StartHost();
}

void CorvanePopupTest::TearDown() {
    // The object references go first, while the engine and the bus are still running.
    auth_ = nullptr;
    record_ = nullptr;
    gobjPopup = nullptr;
    gobjCorvaneExch = nullptr;
    engine_.reset();
    // Messages still queued on this thread would otherwise be delivered during the next test's
    // pumping.
    forms::ThreadQueue::Current().DropPending();
    // The bus is stopped while its root still names it: the root's tear-down
    // removes the folder that keeps the daemon's process id.
    com::RootBus::Stop(files::SystemRoot::Path());
    HostSaleTest::TearDown();
}

bool CorvanePopupTest::Authorise(double amount, double cash) {
    if (!auth_) auth_ = com::CreateObject("EFT.CardAuth");
    // The arguments are named locals because ByRef needs variables that live until the call
    // returns.
    vb::Variant a(Money(amount));
    vb::Variant c(Money(cash));
    record_ = com::CreateObject("EFT.OutRecord");
    vb::Variant r(record_);
    vb::Variant flag(true);
    return vb::CBool(com::Call(auth_, "Automatic", vb::Variant::ByRef(a), vb::Variant::ByRef(r),
                               vb::Variant::ByRef(c), vb::Variant::ByRef(flag)));
}

std::string CorvanePopupTest::RecordText(const char* member) const { return vb::CStr(com::Get(record_, member)); }

frmCorvanePopUp& CorvanePopupTest::Popup() {
    for (forms::Form* form : forms::LoadedForms()) {
        if (auto* popup = dynamic_cast<frmCorvanePopUp*>(form)) return *popup;
    }
    // A reference cannot be empty, so after recording the failure the function has to throw.
    ADD_FAILURE() << "no New Zealand popup is loaded";
    throw std::runtime_error("no New Zealand popup");
}

forms::Step CorvanePopupTest::Tick() { return forms::step::Wait(2000); }

forms::Step CorvanePopupTest::Started() {
    return forms::step::Call("the engine has the request", [this] {
        // The counter moves when the step is played, not when it is built, so requests are
        // numbered in playing order.
        ASSERT_FALSE(engine_->WaitForCall("StartFinancialTransaction", ++requests_).empty()) << "no financial request";
        requestSeen_ = true;
    });
}

forms::Step CorvanePopupTest::Complete(int result, const std::string& text, const std::string& card) {
    return forms::step::Call("the engine completes with " + std::to_string(result), [this, result, text, card] {
        // After Started the request is already counted. Started then Complete leaves requests_ at
        // 1; a further Complete alone raises it to 2 and waits for the second request.
        if (!requestSeen_) ++requests_;
        requestSeen_ = false;
        ASSERT_FALSE(engine_->WaitForCall("StartFinancialTransaction", requests_).empty()) << "no financial request";
        const std::string id = std::to_string(engine_->LastId());
        // The completion event goes last, so that the card fields and the text are in place when
        // the popup reads the result.
        for (const std::string& line :
             {"do put CardPANData " + card, std::string("do put ExpiryDate 1226"),
              "do SetResultText " + text, "do SendTransactionCompleteEvent " + id + " " + std::to_string(result)}) {
            ASSERT_EQ(engine_->Ask(line).rfind("status 0x00000000", 0), 0u) << line;
        }
        ASSERT_TRUE(PumpUntilHolds([] { return m_finished; })) << "the popup never read the result";
    });
}

forms::Step CorvanePopupTest::CompleteReversal(int result, const std::string& text) {
    return forms::step::Call("the engine completes the reversal with " + std::to_string(result), [this, result, text] {
        // Takes a new number whatever requestSeen_ says, since the reversal is a further request
        // after the refused one.
        const std::size_t number = ++requests_;
        requestSeen_ = false;
        // Completed once the server has ended the start request (it reads
        // the engine's result text last), so its result is the completion's.
        ASSERT_FALSE(engine_->WaitForCall("StartFinancialTransaction", number).empty()) << "no reversal request";
        const auto ended = [&] {
            engine_->WaitForCall("StartFinancialTransaction", 1); // collects the calls since
            const auto& calls = engine_->Calls();
            std::size_t seen = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                // Only a "ResultText" after the start call with this number counts; one left by
                // the first request is not enough for number 2.
                if (calls[i].rfind("StartFinancialTransaction", 0) == 0 && ++seen == number)
                    return std::find(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end(), "ResultText") !=
                           calls.end();
            }
            return false;
        };
        ASSERT_TRUE(PumpUntilHolds(ended)) << "the server never ended the reversal's start request";
        const std::string id = std::to_string(engine_->LastId());
        // Unlike Complete, this sets no card fields and does not wait for the popup to finish.
        for (const std::string& line :
             {"do SetResultText " + text, "do SendTransactionCompleteEvent " + id + " " + std::to_string(result)}) {
            ASSERT_EQ(engine_->Ask(line).rfind("status 0x00000000", 0), 0u) << line;
        }
    });
}

bool PumpUntilHolds(const std::function<bool()>& done) {
    return kernel::testing::WaitUntil(
        [&] {
            // The queue is emptied before each check, so `done` sees the effect of the messages
            // that have arrived. It may run many times and must bear being repeated.
            while (forms::ThreadQueue::Current().ProcessOne()) {
            }
            return done();
        },
        "the New Zealand popup's condition");
}

} // namespace vx::eft::testing
