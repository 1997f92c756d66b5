// VeRovudaSettlementTest.cpp - the tender settlement program as the console
// meets it: a process of its own, started by activation of its ProgID on
// the test's bus, called by name from a caller thread of the test while the
// test works the program's settlement window through its socket operator.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/com/ModuleLoader.h"
#include "platform/com/RootBus.h"
#include "platform/com/Wire.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/opos/Devices.h"
#include "platform/opos/Spool.h"
#include "quillet/testing/MarlockChild.h"
#include "settlement/tests/ProgramOperator.h"

namespace vx {
namespace {

using namespace std::chrono_literals;
using forms::testing::OperatorClient;
using settlement::testing::Await;

// Runs the tender settlement class in a process of its own and checks what a late-bound caller
// gets back, what the window shows, and what is left in the log and the printer spool. The fixture
// brings up root, bus and registrations, then sets the environment the program inherits, all
// before the first create. A settlement call blocks until its window closes, so it runs on a
// second thread while the test thread plays the operator, and the answer crosses back through a
// future. The created object is held until the test releases it, which lets the program end. A
// derived fixture repeats the setup with a second user id on the bus.
constexpr const char* kProgId = "VeRovudaSettlement.clsTenderSettlement";
constexpr const char* kProgram = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovudaSettlement.exe";
constexpr const char* kLog = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovudaSettlement.log";
const com::Guid kAppId = com::GuidOf("{27b91724-ecf3-408c-9ec9-e4c037349e0c}");
constexpr const char* kNoPrinters = "Printer 1 and Printer 2 are not enabled for printing.  Do you wish to Continue?";
// Relative to the root: the program gets it as it stands in VX_OPERATOR, while the test connects
// to the same socket under root().
constexpr const char* kSocket = "run/settlement.sock";

// Signal 0 only probes for the process, and it still succeeds for a zombie, so a program that has
// exited but is not yet reaped needs the second check on its state letter.
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(stat, all);
    // The name in parentheses may itself hold blanks or a ")", so the search runs from the end: in
    // "41 (a) b) Z 1" the last ")" is followed by a blank and then the state, two characters on. A
    // stat file that cannot be read gives an empty line and the answer false, and a polling caller
    // asks again.
    const auto close = all.rfind(')');
    return close != std::string::npos && all.size() > close + 2 && all[close + 2] == 'Z';
}

// A register printer of the host session, as the program reads it.
class SessionPrinter : public com::Dispatchable<SessionPrinter> {
public:
    SessionPrinter(std::string n, bool enabled, int type) : name(std::move(n)), printEnabled(enabled), printerType(type) {}
    static const com::MemberTable& Members() {
        // Built once, on first use, and shared by all instances. The strings are the names a
        // late-bound caller asks for, so they must match what the program reads, whatever the C++
        // fields are called.
        static const com::MemberTable table = com::MemberTableBuilder<SessionPrinter>("ReceiptPrinter")
                                                  .Property("Name", &SessionPrinter::name)
                                                  .Property("PrintEnabled", &SessionPrinter::printEnabled)
                                                  .Property("PrinterType", &SessionPrinter::printerType)
                                                  .Build();
        return table;
    }
    std::string name;
    bool printEnabled = false;
    std::int32_t printerType = 0;
};

// The register of the host session: two printer references, read by name from the settlement
// process while the objects themselves stay in the test's process.
class SessionRegister : public com::Dispatchable<SessionRegister> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table = com::MemberTableBuilder<SessionRegister>("Register")
                                                  .Property("ReceiptPrinter", &SessionRegister::printer1)
                                                  .Property("ReceiptPrinter2", &SessionRegister::printer2)
                                                  .Build();
        return table;
    }
    vb::ObjectRef printer1, printer2;
};

// The outermost object handed to Process; the program reaches the printers by walking from here
// through Register to ReceiptPrinter and ReceiptPrinter2.
class Session : public com::Dispatchable<Session> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<Session>("Session").Property("Register", &Session::reg).Build();
        return table;
    }
    vb::ObjectRef reg;
};

class VeRovudaSettlementTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override { StartWith({}); }
    // Kept apart from SetUp so that a derived fixture can choose the bus options. The root has to
    // exist before the bus is started on it, and both registrations come before a test creates the
    // class by its ProgID.
    void StartWith(const com::BusOptions& options) {
        FreshRootTest::SetUp();
        com::RootBus::Start(root(), options);
        op_.At(root() / kSocket);
        com::UseLocalServers();
        com::AddModuleDirectory(VX_QUILLET_MODULE_DIR);
        ASSERT_EQ(com::RegisterServer(files::kQuilletModule), com::S_OK);
        // The program registers itself, as a new root's seeding runs it.
        ASSERT_EQ(com::RegisterLocalServer(kProgram), com::S_OK);
        // What the program started by activation inherits.
        ::setenv("VX_MODULE_PATH", VX_QUILLET_MODULE_DIR, 1);
        ::setenv("VX_OPERATOR", (std::string("socket:") + kSocket).c_str(), 1);
    }
    // The caller thread is released and joined while the bus is still up, because dropping its
    // object is a call to the program. Joining here also matters for the fixture itself:
    // destroying a std::thread that is still joinable ends the whole test process.
    void TearDown() override {
        op_.Disconnect();
        Release();
        ::unsetenv("VX_OPERATOR");
        ::unsetenv("VX_MODULE_PATH");
        forms::ThreadQueue::Current().DropPending();
        com::RootBus::Stop(root());
        FreshRootTest::TearDown();
    }

    // Runs `work` on a caller thread of its own, as the console's blocked
    // call would; its answer comes through the future. The object `work`
    // leaves in its argument is held until Release, so that the program
    // outlives the operator's last action.
    std::future<bool> Caller(std::function<bool(vb::ObjectRef&)> work) {
        // The packaged task also carries an exception out of `work`: it makes the future ready and
        // is thrown again by get() on the test thread.
        auto task = std::make_shared<std::packaged_task<bool(vb::ObjectRef&)>>(std::move(work));
        std::future<bool> result = task->get_future();
        // A promise hands out its future only once, so a test can use Caller a single time; a
        // second call would throw here.
        caller_ = std::thread([task, release = release_.get_future()]() mutable {
            vb::ObjectRef kept;
            (*task)(kept);
            // The result is already in the future at this point, so the test can read the answer
            // and go on working the program while the object is still held.
            release.wait();
            // Dropped on the thread that created it, before that thread ends.
            kept = vb::ObjectRef();
        });
        return result;
    }
    // Lets the caller thread release its object and end.
    void Release() {
        // A test may call Release itself and TearDown calls it again; setting the promise twice
        // would throw, hence the flag. The join returns only after `work` has returned as well.
        if (!released_) release_.set_value();
        released_ = true;
        if (caller_.joinable()) caller_.join();
    }
    static bool Returned(std::future<bool>& result) {
        // A wait of zero only polls, and Await adds the 30 s bound. False therefore means the call
        // is still blocked, and get() would block with it.
        return Await([&] { return result.wait_for(0s) == std::future_status::ready; });
    }

    OperatorClient& Operator() { return op_(); }
    void ActWhenShown(const std::string& step) { op_.ActWhenShown(step); }
    bool WindowShown() {
        // A form can be listed without being visible, so the name alone is not enough.
        for (const auto& form : Operator().Forms()) {
            if (form.name == "frmEFTSettlement" && form.shown) return true;
        }
        return false;
    }

    std::string LogText() const {
        // Read in binary so that the "\r\n" line ends compare as the program wrote them. A log
        // that does not exist yet reads as an empty text, not as an error.
        std::ifstream in(files::MapPath(kLog).host, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The process that serves `object`.
    static pid_t ServerPid(const vb::ObjectRef& object) {
        std::string bus, path;
        // Only a proxy has a bus name to look up; an object living in this process answers -1,
        // which the test's check for a positive pid turns into a failure.
        if (!com::ProxyLocation(object, &bus, &path)) return -1;
        auto connection = sdbus::createSessionBusConnectionWithAddress(com::RootBus::Address());
        auto daemon = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::uint32_t pid = 0;
        // The bus daemon knows which process owns each connection. Its standard method answers an
        // unsigned 32-bit number, so the result is received in that type and converted afterwards.
        daemon->callMethod("GetConnectionUnixProcessID")
            .onInterface("org.freedesktop.DBus")
            .withArguments(bus)
            .storeResultsTo(pid);
        return static_cast<pid_t>(pid);
    }

    settlement::testing::ProgramOperator op_;
    std::promise<void> release_;
    bool released_ = false;
    std::thread caller_;
};

// The console's road: the printers and the window handle written by name,
// then the back-office settlement, in a process started for the first
// create and ended by the last release.
TEST_F(VeRovudaSettlementTest, BackOfficeRunAsksWithoutPrintersAndAnswersFalseWhenClosedUnsettled) {
    // Written on the caller thread and read by the test only after the future is ready, which
    // orders the two accesses without a lock.
    pid_t server = -1;
    auto result = Caller([&server](vb::ObjectRef& settlement) {
        settlement = com::CreateObject(kProgId);
        if (!com::IsProxy(settlement)) return true;   // failed below: not another process
        server = ServerPid(settlement);
        // The first printer has a name but is disabled, and the second has neither name nor
        // permission to print: a name alone must not count as a usable printer, so the question
        // box is expected.
        com::Let(settlement, "Printer1Name", vb::Variant(std::string("Receipt1")));
        com::Let(settlement, "Printer1Type", vb::Variant(0));
        com::Let(settlement, "Printer1Enabled", vb::Variant(false));
        com::Let(settlement, "Printer2Name", vb::Variant(std::string()));
        com::Let(settlement, "Printer2Type", vb::Variant(0));
        com::Let(settlement, "Printer2Enabled", vb::Variant(false));
        com::Let(settlement, "ParentHandle", vb::Variant(0x5A5A));
        return vb::CBool(com::Call(settlement, "ProcessBackofficeSettlement"));
    });
    // The window is opened by the call running on the other thread, so the button may not be there
    // yet; the step is repeated until it is.
    ActWhenShown("click frmEFTSettlement.cmdSettleTransactions");
    ASSERT_TRUE(op_.AwaitBox()) << Operator().Describe();
    const auto box = Operator().OpenBox();
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->prompt, kNoPrinters);
    EXPECT_EQ(box->title, "Vx EFT Settlement - Confirmation");
    EXPECT_EQ(box->style, forms::vbYesNo | forms::vbQuestion);
    // Answering No only dismisses the question. The window stays open and the caller stays blocked
    // until Close is clicked.
    Operator().Answer(forms::vbNo, kNoPrinters);
    Operator().Click("frmEFTSettlement.cmdClose");
    ASSERT_TRUE(Returned(result));
    EXPECT_FALSE(result.get());
    // The program ends with its last object, so the reference has to go before the wait for its
    // end; otherwise that wait would run its full 30 s and fail.
    Release();
    ASSERT_GT(server, 0) << "the class was not served by another process";
    EXPECT_NE(server, ::getpid());
    op_.Disconnect();
    EXPECT_TRUE(Await([server] { return Ended(server); })) << "the program outlived its last object";

    const files::BuildVersion v = files::AddInVersion();
    // Three of the version's parts are joined: major 2, minor 1 and revision 7 give "2.1.7".
    const std::string version =
        std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
    const std::string log = LogText();
    // Each text is looked up on its own, so this proves that the lines are present, not the order
    // they were written in.
    for (const std::string& line :
         {std::string(88, ' ') + "\r\n", std::string("!!!!!!!!!!!!!Started logging date at time:"),
          "  ---------------------- Vx Tender Version : " + version + " ---------------\r\n",
          std::string("  ---------------------- Inside ProcessBackofficeSettlement of VeRovudaSettlement ---------------"),
          std::string("  ---------------------- Inside ProcessBackofficeSettlement 1 ---------------"),
          std::string("  ---------------------- Inside ProcessBackofficeSettlement 2 ---------------"),
          std::string("  ---------------------- Inside ProcessBackofficeSettlement gflagSettlementDone =False------")}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// A settlement the client program reports as done: its receipt printed and
// cut on the one enabled printer, and True for the console.
TEST_F(VeRovudaSettlementTest, SettledRunPrintsTheReceiptOnTheEnabledPrinterAndAnswersTrue) {
    // Only Receipt1 is registered as a device. Receipt2 is merely named in the call, and stays
    // disabled there.
    ASSERT_TRUE(opos::RegisterDevice("POSPrinter", "Receipt1"));
    const auto script = root() / "aus-client.script";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the client program is started with it. The receipt event comes first, then the
    // event that reports success.
    std::ofstream(script, std::ios::binary) << "DoSettlement event PrintReceiptEvent Receipt=DAY-RECEIPT\n"
                                               "DoSettlement event SettlementEvent Success=1 TotalsData=\n";
    quillet::testing::MarlockProgram client({"--script", script.string()});
    auto result = Caller([](vb::ObjectRef& settlement) {
        settlement = com::CreateObject(kProgId);
        com::Let(settlement, "Printer1Name", vb::Variant(std::string("Receipt1")));
        com::Let(settlement, "Printer1Type", vb::Variant(0));
        com::Let(settlement, "Printer1Enabled", vb::Variant(true));
        com::Let(settlement, "Printer2Name", vb::Variant(std::string("Receipt2")));
        com::Let(settlement, "Printer2Type", vb::Variant(0));
        com::Let(settlement, "Printer2Enabled", vb::Variant(false));
        return vb::CBool(com::Call(settlement, "ProcessBackofficeSettlement"));
    });
    ActWhenShown("click frmEFTSettlement.cmdSettleTransactions");
    // Printed once both buttons are usable again and the cut is on paper.
    const auto cut = [] {
        for (const opos::SpoolRecord& r : opos::ReadSpool("Receipt1")) {
            if (r.kind == "opos" && r.op == "cut") return true;
        }
        return false;
    };
    // The cut alone is not enough: clicking Close while the button is still disabled would not be
    // the operator's real path, so both buttons must be back as well.
    ASSERT_TRUE(Await([&] {
        return cut() && Operator().Get("frmEFTSettlement.cmdClose", "Enabled") == "True" &&
               Operator().Get("frmEFTSettlement.cmdSettleTransactions", "Enabled") == "True";
    })) << Operator().Describe();
    // One enabled printer is enough to settle without the question that the run without printers
    // gets.
    EXPECT_TRUE(Operator().Boxes().empty()) << Operator().Describe();
    Operator().Click("frmEFTSettlement.cmdClose");
    ASSERT_TRUE(Returned(result));
    EXPECT_TRUE(result.get());
    std::vector<std::string> texts;
    for (const opos::SpoolRecord& r : opos::ReadSpool("Receipt1")) {
        if (r.kind == "opos" && r.op == "text") texts.push_back(r.Text("data"));
    }
    ASSERT_EQ(texts.size(), 1u);
    // rfind with position 0 tests for a prefix only, so whatever the program appends after the
    // receipt text does not matter.
    EXPECT_EQ(texts[0].rfind("DAY-RECEIPT", 0), 0u) << texts[0];
    EXPECT_FALSE(std::filesystem::exists(opos::SpoolPath("Receipt2"))) << "printer 2 is disabled";
    EXPECT_NE(LogText().find("gflagSettlementDone =True------"), std::string::npos) << LogText();
}

// Process takes the printers from the session's register, a proxy of an
// object of the caller's process; an empty session answers False at once.
TEST_F(VeRovudaSettlementTest, ProcessReadsTheSessionsRegisterPrintersAndAnEmptySessionShowsNothing) {
    auto result = Caller([](vb::ObjectRef& settlement) {
        settlement = com::CreateObject(kProgId);
        vb::Variant nothing{vb::ObjectRef()};
        // An empty session must answer False. If it answers True, the lambda returns false at
        // once, so the final True proves both calls: the first refused, the second ran.
        if (vb::CBool(com::Call(settlement, "Process", vb::Variant::ByRef(nothing)))) return false;
        auto reg = vb::MakeObject<SessionRegister>();
        reg->printer1 = vb::MakeObject<SessionPrinter>("Receipt1", false, 0);
        reg->printer2 = vb::MakeObject<SessionPrinter>("Receipt2", false, 0);
        auto session = vb::MakeObject<Session>();
        // The session, its register and both printers live in this lambda's scope, which lasts
        // until Process returns, so they stay valid for as long as the program reads them.
        session->reg = reg;
        vb::Variant arg{vb::ObjectRef(session)};
        return vb::CBool(com::Call(settlement, "Process", vb::Variant::ByRef(arg)));
    });
    // The session's two disabled printers: the settle button asks.
    ActWhenShown("click frmEFTSettlement.cmdSettleTransactions");
    ASSERT_TRUE(op_.AwaitBox()) << Operator().Describe();
    const auto boxes = Operator().Boxes();
    // Boxes holds what has been shown so far, so one entry means that the question belongs to the
    // second call and the empty session raised none.
    ASSERT_EQ(boxes.size(), 1u) << "the empty session showed a box";
    EXPECT_EQ(boxes[0].prompt, kNoPrinters);
    Operator().Answer(forms::vbNo, kNoPrinters);
    Operator().Click("frmEFTSettlement.cmdClose");
    ASSERT_TRUE(Returned(result));
    // Process answers True here although nothing was settled, where ProcessBackofficeSettlement
    // answers False for the same No and Close.
    EXPECT_TRUE(result.get());
    const std::string log = LogText();
    for (const char* step : {"Process of VeRovudaSettlement", "Process 2", "Process 6", "Process 7"}) {
        const std::string line = std::string("---------------------- Inside ") + step + " ---------------";
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // Step 3 is logged once: by the run with the session, not the empty one.
    const std::string three = "Inside Process 3 ";
    // The blank after the 3 keeps a longer step number from matching. The second search starts one
    // character past the first hit, so it can only find a later line.
    const auto first = log.find(three);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(three, first + 1), std::string::npos) << log;
}

// Callers of another user are refused before any member runs.
class VeRovudaSettlementForeignUserTest : public VeRovudaSettlementTest {
protected:
    static constexpr uid_t kOther = 65534;
    void SetUp() override {
        // Changing to another user id takes root, so the test is skipped elsewhere, before a root
        // or bus is made.
        if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client under another user id";
        // The other user is named to the bus so that the refusal seen is the program's own status
        // and not a failed connection.
        StartWith(com::BusOptions{{kOther}});
    }
};

TEST_F(VeRovudaSettlementForeignUserTest, CallerOfAnotherUserIsRefusedAndNoWindowOpens) {
    // Created under the test's own user, which starts the program and yields the bus name and
    // object path that the foreign client will call. The reference is dropped at the end of the
    // test, before TearDown stops the bus.
    vb::ObjectRef settlement = com::CreateObject(kProgId);
    std::string bus, path;
    ASSERT_TRUE(com::ProxyLocation(settlement, &bus, &path));
    const std::string address = com::RootBus::Address();
    ::chmod(root().c_str(), 0711);
    // A child process takes on the other identity, since giving up root cannot be undone in the
    // test's own process. Its exit code tells the failures apart: 10 for the change of user, 11
    // for a wrong status, 12 for an exception.
    kernel::testing::ChildProcess child([&](kernel::testing::ChildChannel&) {
        // The group goes first: once the user id is no longer root, the group could not be changed
        // any more.
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) return 10;
        try {
            // Connected only after the change of user, because the bus takes the caller's identity
            // from the connecting process.
            auto connection = sdbus::createSessionBusConnectionWithAddress(address);
            auto proxy = sdbus::createProxy(*connection, bus, path);
            std::int32_t status = 0;
            std::vector<std::uint8_t> values;
            std::string source, description;
            const std::vector<std::uint8_t> noArgs{0, 0, 0, 0};
            // The call is put on the wire by hand, so the status checked is exactly what the
            // program replied, with no client layer in between.
            proxy->callMethod("Call")
                .onInterface(com::wire::kObjectInterface)
                .withArguments(std::string("Invoke"), std::string("ProcessBackofficeSettlement"), -1, 1,
                               std::string(), 0, noArgs)
                .storeResultsTo(status, values, source, description);
            return status == com::E_ACCESSDENIED ? 0 : 11;
        } catch (const std::exception& e) {
            std::cerr << "foreign client: " << e.what() << "\n";
            return 12;
        }
    });
    EXPECT_EQ(child.Join(), 0);
    // The program still serves its own user, and opened no window.
    EXPECT_TRUE(Operator().Forms().empty() || !WindowShown()) << Operator().Describe();
    EXPECT_TRUE(Operator().Boxes().empty());
}

} // namespace
} // namespace vx
