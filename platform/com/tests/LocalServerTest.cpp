// LocalServerTest.cpp - local servers across real processes: each test has
// its own root and bus, the server program comlocalserver is started by
// activation, and the second client is the program comlocalclient.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassTable.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/com/Registration.h"
#include "platform/com/RootBus.h"
#include "platform/com/Wire.h"
#include "platform/com/tests/LocalServerTestClasses.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/kernel/ProcessIdentity.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::com {
namespace {

using namespace std::chrono_literals;
using forms::testing::PeerProgram;
using testing::kDeadClsid;
using testing::kEchoClsid;
using testing::kMissingClsid;

// A process that ended, whether or not its parent has reaped it yet.
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all;
    std::getline(stat, all);
    const auto close = all.rfind(')');
    return close != std::string::npos && all.size() > close + 2 && all[close + 2] == 'Z';
}

// Pumps this thread's loop (bus calls and events are served only so) until
// `condition` holds, for at most 30 s.
bool PumpUntilTrue(const std::function<bool()>& condition, const std::string& what) {
    auto& queue = forms::ThreadQueue::Current();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    const auto tick = queue.SetTimer(0, 0, 10, [] {});
    queue.PumpUntil([&] { return condition() || std::chrono::steady_clock::now() > deadline; }, what);
    queue.KillTimer(0, tick);
    if (!condition()) ADD_FAILURE() << "gave up waiting for " << what;
    return condition();
}

// An object of the client's that the server calls back: records each call
// and the thread it ran on.
class Callee : public Dispatchable<Callee> {
public:
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<Callee>("Callee")
                                             .Method("Ping", {ByVal(ArgType::Long)},
                                                     [](Callee& self, auto a) {
                                                         self.pings.push_back(a[0].GetLong());
                                                         self.threads.push_back(std::this_thread::get_id());
                                                         self.insideCall.push_back(self.callOpen);
                                                         return vb::Variant(static_cast<int>(self.pings.size()));
                                                     })
                                             .Build();
        return table;
    }
    std::vector<int> pings;
    std::vector<std::thread::id> threads;
    std::vector<bool> insideCall;
    bool callOpen = false;
};

// objSession.Register.ReceiptPrinter.Name, each a counted object of the client.
int gLiveSessionParts = 0;
class SessionPart : public Dispatchable<SessionPart> {
public:
    SessionPart() { ++gLiveSessionParts; }
    ~SessionPart() override { --gLiveSessionParts; }
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<SessionPart>("SessionPart")
                                             .Property("Register", &SessionPart::child)
                                             .Property("ReceiptPrinter", &SessionPart::child)
                                             .Property("Name", &SessionPart::name)
                                             .Build();
        return table;
    }
    vb::ObjectRef child;
    std::string name;
};

// A server of the test AppID caught while it ends: once it holds them, on a
// connection of its own, the AppID's name and VxTest.Echo's, its class object
// answers every request with `answer` (it stops, or its class object was
// revoked), until End lets the names go as the process's end does.
class EndingServer {
public:
    explicit EndingServer(HRESULT answer)
        : connection_(sdbus::createSessionBusConnectionWithAddress(RootBus::Address())),
          daemon_(sdbus::createProxy(*connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus")) {
        object_ = sdbus::createObject(*connection_, wire::ClassObjectPath(kEchoClsid));
        object_->registerMethod(wire::kObjectInterface, "Call", "ssiisiay", "iayss", [this, answer](sdbus::MethodCall call) {
            auto reply = call.createReply();
            reply << static_cast<std::int32_t>(answer) << wire::EncodeValues({}, nullptr) << std::string()
                  << std::string();
            reply.send();
            ++answered_;
        });
        object_->finishRegistration();
    }
    ~EndingServer() { End(); }

    // True once the bus has seen the end of the server before (before Hold).
    bool NamesFree() {
        for (const std::string& name : {app_, class_}) {
            bool owned = true;
            daemon_->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
            if (owned) return false;
        }
        return true;
    }

    void Hold() {
        connection_->requestName(app_);
        connection_->requestName(class_);
        connection_->enterEventLoopAsync();
    }

    void End() {
        if (!connection_) return;
        connection_->leaveEventLoop();
        object_.reset();
        daemon_.reset();
        connection_.reset();
    }
    int Answered() const { return answered_; }

private:
    const std::string app_ = wire::AppBusName(testing::kTestAppId);
    const std::string class_ = wire::ClassBusName(kEchoClsid);
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IProxy> daemon_;
    std::unique_ptr<sdbus::IObject> object_;
    std::atomic<int> answered_{0};
};

class LocalServerTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override { StartWith({}); }

    void StartWith(const BusOptions& options) {
        FreshRootTest::SetUp();
        RootBus::Start(root(), options);
        UseLocalServers();
        testing::DeclareEchoSlots();
        // The server registers itself, as a new root's seeding runs it.
        ASSERT_EQ(RegisterLocalServer(testing::kServerPath), S_OK);
        ClassRegistration dead;
        dead.clsid = kDeadClsid;
        dead.description = "Dead Class";
        dead.progId = "VxTest.Dead";
        RegisterLocalServerClassKeys(dead, "C:\\Program Files\\Vx Test\\comdeadserver.exe", kDeadClsid);
        ClassRegistration missing;
        missing.clsid = kMissingClsid;
        missing.description = "Missing Class";
        missing.progId = "VxTest.Missing";
        RegisterLocalServerClassKeys(missing, "C:\\Program Files\\Vx Test\\comnosuchserver.exe", kMissingClsid);
    }

    void TearDown() override {
        forms::ThreadQueue::Current().DropPending();
        // The servers end with their bus.
        RootBus::Stop(root());
        FreshRootTest::TearDown();
    }

    // Waits (bounded) for the server process `pid` to end.
    static void ExpectServerEnds(pid_t pid) {
        EXPECT_TRUE(PumpUntilTrue([pid] { return Ended(pid); }, "the server's end"));
    }

    std::map<std::string, std::string> ClientEnv() const { return {{"VX_ROOT", root().string()}}; }

    // The class the test process serves itself, registered as a local
    // server's class whose program does not exist.
    static ClassRegistration RegisterProbe() {
        ClassRegistration probe;
        probe.clsid = testing::kProbeClsid;
        probe.description = "Probe Class";
        probe.progId = "VxTest.Probe";
        RegisterLocalServerClassKeys(probe, "C:\\Vx\\comnosuchserver.exe", testing::kProbeClsid);
        return probe;
    }

    // True while some client holds the lock under which servers of the test
    // AppID are started (it is starting one, or waiting to).
    bool LaunchOfTheTestAppIdUnderWay() const {
        const std::string app = wire::AppBusName(testing::kTestAppId);
        const auto file = RootBus::Folder(root()) / ("launch-" + app.substr(app.rfind('.') + 2) + ".lock");
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(fd);
        return held;
    }
};

TEST_F(LocalServerTest, RegistrationWritesLocalServerAndAppIdKeysAndUnregistrationKeepsTheAppId) {
    const std::string cls = "CLSID\\" + ToString(kEchoClsid);
    EXPECT_EQ(ClassesRoot::Text(cls + "\\LocalServer32"), std::optional<std::string>(testing::kServerPath));
    EXPECT_FALSE(ClassesRoot::KeyExists(cls + "\\InprocServer32"));
    EXPECT_EQ(ClassesRoot::Text(cls, "AppID"), std::optional<std::string>(ToString(testing::kTestAppId)));
    EXPECT_TRUE(ClassesRoot::KeyExists(cls + "\\Programmable"));
    EXPECT_FALSE(ClassesRoot::KeyExists("CLSID\\" + ToString(testing::kFreeClsid) + "\\Programmable"));
    EXPECT_EQ(ClassesRoot::Text("VxTest.Echo\\CurVer"), std::optional<std::string>("VxTest.Echo.1"));
    EXPECT_EQ(ClassesRoot::Text("AppID\\" + ToString(testing::kTestAppId)), std::optional<std::string>("VxTestServer"));
    EXPECT_EQ(ClassesRoot::Text("AppID\\comlocalserver.exe", "AppID"),
              std::optional<std::string>(ToString(testing::kTestAppId)));

    const auto program = LocalServerProgram(testing::kServerPath);
    ASSERT_TRUE(program);
    const auto result = kernel::testing::RunProgram({program->string(), "-unregserver"}, root(), {},
                                                    {"VX_ROOT=" + root().string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    files::SystemRoot::Open(root()); // sees what the other process wrote
    EXPECT_FALSE(ClassesRoot::KeyExists(cls));
    EXPECT_FALSE(ClassesRoot::KeyExists("VxTest.Echo"));
    EXPECT_FALSE(ClassesRoot::KeyExists("AppID\\comlocalserver.exe"));
    EXPECT_EQ(ClassesRoot::Text("AppID\\" + ToString(testing::kTestAppId)), std::optional<std::string>("VxTestServer"));
}

TEST_F(LocalServerTest, ProgramOfALocalServerPathIsFoundByItsBaseNameOnly) {
    struct Row {
        const char* id;
        const char* path;
        bool found;
    } rows[] = {
        {"build program", "C:\\Anywhere\\comlocalserver.exe", true},
        {"any case", "D:\\COMLOCALSERVER.EXE", true},
        {"not a program", "C:\\Vx\\comnosuchserver.exe", false},
        {"climbs out", "C:\\Vx\\..\\..\\bin\\sh", false},
        {"dot name", "C:\\Vx\\.hidden", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const auto program = LocalServerProgram(row.path);
        EXPECT_EQ(program.has_value(), row.found);
        if (program) {
            EXPECT_EQ(program->filename(), "comlocalserver");
        }
    }
}

TEST_F(LocalServerTest, TwoClientsCreatingAtOnceStartOneServerThatEndsWhenBothRelease) {
    PeerProgram first("comlocalclient", {"rendezvous"}, ClientEnv());
    PeerProgram second("comlocalclient", {"rendezvous"}, ClientEnv());
    const std::string a = first.ReadLine("the first client's server");
    const std::string b = second.ReadLine("the second client's server");
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find(" -Embedding"), std::string::npos) << a;
    EXPECT_EQ(first.ReadLine("the first meeting"), "met 2");
    EXPECT_EQ(second.ReadLine("the second meeting"), "met 2");
    EXPECT_EQ(first.Join(), 0);
    EXPECT_EQ(second.Join(), 0);
    std::istringstream words(a);
    std::string word;
    pid_t server = 0;
    words >> word >> server;
    ASSERT_GT(server, 0);
    ExpectServerEnds(server);
}

TEST_F(LocalServerTest, ValuesCrossUnchanged) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    ASSERT_TRUE(IsProxy(echo));
    vb::ObjectRef mine(new Callee);
    struct Row {
        const char* id;
        vb::Variant value;
    } rows[] = {
        {"integer", vb::Variant(static_cast<std::int16_t>(-32768))},
        {"long", vb::Variant(2147483647)},
        {"raw boolean", vb::Variant::Boolean(1)},
        {"true", vb::Variant(true)},
        {"currency", vb::Variant(vb::Currency::FromRaw(-1234567890123))},
        {"double", vb::Variant(0.1)},
        {"date", vb::Variant(vb::Date(45000.75))},
        {"window handle", vb::Variant(0x00120034)},
        {"bytes", vb::Variant(std::string("a\0\xA3z", 4))},
        {"empty text", vb::Variant(std::string())},
        {"null text", vb::Variant()},
        {"null", vb::Variant::Null()},
        {"nothing", vb::Variant::Nothing()},
        {"array", vb::Variant(vb::VbArray::Of({vb::Variant(1), vb::Variant("two")}))},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const vb::Variant back = Call(echo, "Echo", row.value);
        ASSERT_EQ(back.Kind(), row.value.Kind());
        switch (back.Kind()) {
        case vb::VarKind::Boolean: EXPECT_EQ(back.GetBooleanRaw(), row.value.GetBooleanRaw()); break;
        case vb::VarKind::String: EXPECT_EQ(back.GetString(), row.value.GetString()); break;
        case vb::VarKind::Object: EXPECT_EQ(back.GetObject().Get(), row.value.GetObject().Get()); break;
        case vb::VarKind::Array:
            EXPECT_EQ(vb::CStr(back.GetArray().At(1)), "two");
            EXPECT_EQ(back.GetArray().UBound(), 1);
            break;
        case vb::VarKind::Empty:
        case vb::VarKind::Null: break;
        default: EXPECT_TRUE(back == row.value);
        }
    }
    // An object of the client comes back as itself, not as a proxy of a proxy.
    EXPECT_EQ(Call(echo, "Echo", mine).GetObject().Get(), mine.Get());
}

TEST_F(LocalServerTest, ByReferenceResultsComeBackAlsoWhenTheMemberFails) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    vb::Variant id(0);
    Call(echo, "SetLong", vb::Variant::ByRef(id));
    EXPECT_EQ(id.GetLong(), 42);
    vb::Variant set(0);
    EXPECT_THROW(Call(echo, "SetAndRaise", vb::Variant::ByRef(set)), vb::VbError);
    EXPECT_EQ(set.GetLong(), 7);
    // By slot of the declared interface: SetLong is slot 4.
    vb::Variant bySlot(0);
    vb::Variant arg = vb::Variant::ByRef(bySlot);
    EXPECT_EQ(InvokeSlotForStatus(echo, testing::kIEchoSlots, 4, std::span<vb::Variant>(&arg, 1), nullptr), S_OK);
    EXPECT_EQ(bySlot.GetLong(), 42);
}

// The fault: an array not yet dimensioned (Dim a() before ReDim) was
// written with no dimensions and refused by the reader, so a member that
// fills the caller's array never ran.
TEST_F(LocalServerTest, ArrayNotYetDimensionedCrossesAndComesBackFilled) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    vb::VbArray none({vb::VbArray::Bound{}}, vb::VarKind::String);
    none.Erase();
    vb::Variant names(none);
    Call(echo, "Fill", vb::Variant::ByRef(names));
    ASSERT_EQ(names.Kind(), vb::VarKind::Array);
    EXPECT_EQ(names.GetArray().ElementKind(), vb::VarKind::String);
    ASSERT_EQ(names.GetArray().Dimensions(), 1);
    EXPECT_EQ(names.GetArray().UBound(), 2);
    EXPECT_EQ(vb::CStr(names.GetArray().At(0)), "one");
    EXPECT_EQ(vb::CStr(names.GetArray().At(2)), "three");
    // By value it comes back as it went: no dimensions, its element kind.
    const vb::Variant back = Call(echo, "Echo", vb::Variant(none));
    ASSERT_EQ(back.Kind(), vb::VarKind::Array);
    EXPECT_EQ(back.GetArray().Dimensions(), 0);
    EXPECT_EQ(back.GetArray().ElementKind(), vb::VarKind::String);
}

TEST_F(LocalServerTest, StatusesArriveBitForBit) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    const HRESULT statuses[] = {S_OK,           MakeHResult(0xFFFFFFFF), MakeHResult(0x80FF0004), E_UNEXPECTED,
                                E_POINTER,      E_OUTOFMEMORY,           CONNECT_E_CANNOTCONNECT};
    for (HRESULT status : statuses) {
        SCOPED_TRACE(status);
        vb::Variant arg(static_cast<int>(status));
        EXPECT_EQ(InvokeForStatus(echo, "Fail", vb::InvokeKind::Method, std::span<vb::Variant>(&arg, 1), nullptr),
                  status);
        vb::Variant bySlot(static_cast<int>(status));
        EXPECT_EQ(InvokeSlotForStatus(echo, testing::kIEchoSlots, 5, std::span<vb::Variant>(&bySlot, 1), nullptr),
                  status);
    }
}

TEST_F(LocalServerTest, VbErrorArrivesWithItsNumberSourceAndDescription) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    try {
        Call(echo, "RaiseVb", 5, "S", "D");
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 5);
        EXPECT_EQ(e.Source(), "S");
        EXPECT_EQ(e.Description(), "D");
    }
    try {
        Call(echo, "NoSuchMember");
        FAIL() << "no error";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 438);
    }
}

TEST_F(LocalServerTest, CallbacksAndEventsRunOnTheCallersThreadInsideTheWait) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    vb::Ref<Callee> callee = vb::MakeObject<Callee>();
    std::uint32_t cookie = 0;
    ConnectionPoint* point = FindConnectionPoint(echo);
    ASSERT_NE(point, nullptr);
    ASSERT_EQ(point->Advise(callee, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);

    callee->callOpen = true;
    EXPECT_EQ(vb::CLng(Call(echo, "CallBack", callee)), 1);
    EXPECT_EQ(vb::CLng(Call(echo, "Fire", 3)), 3);
    callee->callOpen = false;
    EXPECT_EQ(callee->pings, (std::vector<int>{1, 1, 2, 3}));
    for (std::size_t i = 0; i < callee->threads.size(); ++i) {
        EXPECT_EQ(callee->threads[i], std::this_thread::get_id());
        EXPECT_TRUE(callee->insideCall[i]);
    }
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    EXPECT_EQ(vb::CLng(Call(echo, "Fire", 1)), 1);
    EXPECT_EQ(callee->pings.size(), 4u);

    // A free-threaded server fires from a thread of its own while the caller waits.
    vb::ObjectRef free = CreateObject("VxTest.Free");
    ConnectionPoint* freePoint = FindConnectionPoint(free);
    ASSERT_NE(freePoint, nullptr);
    ASSERT_EQ(freePoint->Advise(callee, &cookie), S_OK);
    callee->pings.clear();
    callee->threads.clear();
    EXPECT_EQ(vb::CLng(Call(free, "FireFromThread", 4)), 4);
    EXPECT_EQ(callee->pings, (std::vector<int>{1, 2, 3, 4}));
    for (auto id : callee->threads) EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(freePoint->Unadvise(cookie), S_OK);
}

TEST_F(LocalServerTest, FormTimerTicksDuringACallThatItsHandlerEndsWhileOperatorInputWaits) {
    vb::ObjectRef free = CreateObject("VxTest.Free");
    auto& queue = forms::ThreadQueue::Current();
    int ticks = 0;
    bool inputRan = false;
    bool inputRanDuringCall = false;
    const auto timer = queue.SetTimer(0, 0, 1000, [&] {
        ++ticks;
        inputRanDuringCall = inputRan;
        Call(free, "Go");
    });
    queue.PostInput(0, [&] { inputRan = true; });
    EXPECT_TRUE(vb::CBool(Call(free, "Hold")));
    queue.KillTimer(0, timer);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(inputRanDuringCall);
    EXPECT_FALSE(inputRan);
    queue.DoEvents();
    EXPECT_TRUE(inputRan);
}

// A call that its object does not answer in time ends with RPC_E_TIMEOUT at
// the scope's bound; a call begun past the bound is not sent; the reply that
// comes at last is dropped and the next call is answered as ever.
TEST_F(LocalServerTest, ACallTimeLimitEndsACallItsObjectHolds) {
    vb::ObjectRef free = CreateObject("VxTest.Free");
    {
        CallTimeLimit limit(300ms);
        const auto started = std::chrono::steady_clock::now();
        try {
            Call(free, "Hold");
            ADD_FAILURE() << "the held call returned";
        } catch (const StatusError& e) {
            EXPECT_EQ(e.Status(), RPC_E_TIMEOUT);
        }
        const auto waited = std::chrono::steady_clock::now() - started;
        EXPECT_GE(waited, 290ms);
        EXPECT_LT(waited, 5s);
        try {
            Call(free, "Go");
            ADD_FAILURE() << "a call past the bound was made";
        } catch (const StatusError& e) {
            EXPECT_EQ(e.Status(), RPC_E_TIMEOUT);
        }
        {
            CallTimeLimit longer(10s);
            EXPECT_THROW(Call(free, "Go"), StatusError) << "an inner scope cannot outlast the outer";
        }
    }
    // Lets the held member return: its reply has nobody to go to.
    Call(free, "Go");
    EXPECT_FALSE(vb::CBool(Call(free, "OnMainThread")));
    CallTimeLimit ample(20s);
    EXPECT_TRUE(vb::CBool(Call(CreateObject("VxTest.Echo"), "OnMainThread")));
}

TEST_F(LocalServerTest, ChainOfTheClientsObjectsIsReadThroughProxiesAndReleased) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    {
        vb::Ref<SessionPart> session = vb::MakeObject<SessionPart>();
        vb::Ref<SessionPart> reg = vb::MakeObject<SessionPart>();
        vb::Ref<SessionPart> printer = vb::MakeObject<SessionPart>();
        printer->name = "Receipt1";
        reg->child = printer;
        session->child = reg;
        EXPECT_EQ(vb::CStr(Call(echo, "ReadPath", session)), "Receipt1");
    }
    // What the server held of them goes when it lets its proxies go.
    EXPECT_TRUE(PumpUntilTrue([] { return gLiveSessionParts == 0; }, "the release of the session's objects"));
}

TEST_F(LocalServerTest, KilledClientReleasesWhatItHeldAndItsSinkFailsAtOnce) {
    vb::ObjectRef free = CreateObject("VxTest.Free");
    const pid_t server = vb::CLng(Call(free, "Pid"));
    vb::Ref<Callee> callee = vb::MakeObject<Callee>();
    std::uint32_t mine = 0;
    ASSERT_EQ(FindConnectionPoint(free)->Advise(callee, &mine), S_OK);

    PeerProgram other("comlocalclient", {"hold"}, ClientEnv());
    std::istringstream ready(other.ReadLine("the other client's objects"));
    std::string word;
    pid_t pid = 0;
    int theirs = 0;
    ready >> word >> pid >> theirs;
    ASSERT_EQ(word, "ready");
    EXPECT_EQ(vb::CLng(Call(free, "Live")), 1);
    ::kill(pid, SIGKILL);
    other.Join();

    EXPECT_TRUE(PumpUntilTrue([&] { return vb::CLng(Call(free, "Live")) == 0; }, "the server dropping the echo"));
    EXPECT_EQ(vb::CLng(Call(free, "FireTo", theirs)), RPC_E_DISCONNECTED);
    EXPECT_EQ(vb::CLng(Call(free, "GitStatus", theirs)), RPC_E_DISCONNECTED);
    EXPECT_EQ(vb::CLng(Call(free, "GitStatus", static_cast<int>(mine))), S_OK);
    callee->pings.clear();
    EXPECT_EQ(vb::CLng(Call(free, "FireFromThread", 2)), 4); // both sinks called, the dead one failing
    EXPECT_EQ(callee->pings, (std::vector<int>{1, 2}));

    ASSERT_EQ(FindConnectionPoint(free)->Unadvise(mine), S_OK);
    free = nullptr;
    ExpectServerEnds(server);
}

// The fault: LockServer locks were counted with no record of who took them,
// so a client killed while it held one kept its server for ever.
TEST_F(LocalServerTest, ClientKilledHoldingAServerLockLetsTheServerEnd) {
    PeerProgram client("comlocalclient", {"lock"}, ClientEnv());
    std::istringstream line(client.ReadLine("the client's lock"));
    std::string word;
    pid_t pid = 0;
    pid_t server = 0;
    line >> word >> pid >> server;
    ASSERT_EQ(word, "locked") << line.str();
    ASSERT_GT(server, 0);
    ::kill(pid, SIGKILL);
    client.Join();
    ExpectServerEnds(server);
}

TEST_F(LocalServerTest, ServerLockIsGivenBackFromAnotherThreadButNeverByAnotherClient) {
    vb::ObjectRef factory;
    ASSERT_EQ(GetClassObject(kEchoClsid, CLSCTX_LOCAL_SERVER, &factory), S_OK);
    auto& cf = static_cast<ClassFactory&>(*factory);
    ASSERT_EQ(cf.LockServer(true), S_OK);
    vb::ObjectRef echo;
    ASSERT_EQ(cf.CreateInstance(nullptr, IID_IDispatch, &echo), S_OK);
    const pid_t server = vb::CLng(Call(echo, "Pid"));
    echo = nullptr;
    // Another client's unlock, with no lock of its own, leaves ours be.
    PeerProgram other("comlocalclient", {"unlock"}, ClientEnv());
    ASSERT_EQ(other.Join(), 0) << other.Output();
    ASSERT_EQ(cf.CreateInstance(nullptr, IID_IDispatch, &echo), S_OK);
    EXPECT_EQ(vb::CLng(Call(echo, "Pid")), server);
    echo = nullptr;
    // Ours, given back on a thread (a connection) of its own, ends the server.
    HRESULT unlocked = E_FAIL;
    std::thread([&] { unlocked = cf.LockServer(false); }).join();
    EXPECT_EQ(unlocked, S_OK);
    ExpectServerEnds(server);
}

// The fault: an object a member returned after its client was reported gone
// was counted for the dead client (a reference and a server lock), so it
// stayed, and its server with it.
TEST_F(LocalServerTest, ObjectReturnedToAClientKilledDuringTheCallGoesAndTheServerEnds) {
    vb::ObjectRef free = CreateObject("VxTest.Free");
    const pid_t server = vb::CLng(Call(free, "Pid"));
    PeerProgram client("comlocalclient", {"holdcall"}, ClientEnv());
    std::istringstream line(client.ReadLine("the client's call"));
    std::string word;
    pid_t pid = 0;
    line >> word >> pid;
    ASSERT_EQ(word, "calling") << line.str();
    ASSERT_TRUE(PumpUntilTrue([&] { return vb::CLng(Call(free, "Holding")) == 1; }, "the client's call in the server"));
    EXPECT_EQ(vb::CLng(Call(free, "Live")), 1); // the client's own Echo
    ::kill(pid, SIGKILL);
    client.Join();
    // Once the server has dropped the client's Echo it knows the client gone.
    ASSERT_TRUE(PumpUntilTrue([&] { return vb::CLng(Call(free, "Live")) == 0; }, "the server dropping the client"));
    Call(free, "Go");
    ASSERT_TRUE(PumpUntilTrue([&] { return vb::CLng(Call(free, "Holding")) == 0; }, "the member's return"));
    EXPECT_TRUE(PumpUntilTrue([&] { return vb::CLng(Call(free, "Live")) == 0; }, "the returned Echo's release"));
    free = nullptr;
    ExpectServerEnds(server);
}

TEST_F(LocalServerTest, ProxyOfAnEndedServerFailsAtOnce) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    const pid_t server = vb::CLng(Call(echo, "Pid"));
    ::kill(server, SIGKILL);
    EXPECT_TRUE(PumpUntilTrue([&] { return Ended(server); }, "the server's end"));
    vb::Variant arg(0);
    EXPECT_EQ(InvokeForStatus(echo, "Fail", vb::InvokeKind::Method, std::span<vb::Variant>(&arg, 1), nullptr),
              RPC_E_DISCONNECTED)
        << TakeErrorInfo().description;
    std::uint32_t cookie = 0;
    ASSERT_EQ(GlobalInterfaceTable::Register(echo, &cookie), S_OK);
    vb::ObjectRef back;
    EXPECT_EQ(GlobalInterfaceTable::Get(cookie, &back), RPC_E_DISCONNECTED);
    EXPECT_EQ(GlobalInterfaceTable::Revoke(cookie), S_OK);
    EXPECT_EQ(GlobalInterfaceTable::Get(cookie, &back), E_INVALIDARG);
}

TEST_F(LocalServerTest, ClassesThatCannotBeServedGive429) {
    struct Row {
        const char* id;
        const char* progId;
    } rows[] = {
        {"not registered", "VxTest.Nowhere"},
        {"program ends before it registers", "VxTest.Dead"},
        {"no such program", "VxTest.Missing"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        try {
            CreateObject(row.progId);
            ADD_FAILURE() << "created";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), 429);
        }
    }
}

TEST_F(LocalServerTest, CreationByClassIdentifierAsksForTheInterface) {
    vb::ObjectRef echo = CreateObject(kEchoClsid, IID_IDispatch, CLSCTX_LOCAL_SERVER);
    EXPECT_TRUE(vb::CBool(Call(echo, "OnMainThread")));
    vb::ObjectRef factory;
    ASSERT_EQ(GetClassObject(kEchoClsid, CLSCTX_LOCAL_SERVER, &factory), S_OK);
    auto& cf = static_cast<ClassFactory&>(*factory);
    vb::ObjectRef out;
    EXPECT_EQ(cf.CreateInstance(echo.Get(), IID_IDispatch, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(cf.CreateInstance(nullptr, testing::kEchoEvents, &out), E_NOINTERFACE);
    // Both classes come from the one process.
    EXPECT_EQ(vb::CLng(Call(CreateObject("VxTest.Free"), "Pid")), vb::CLng(Call(echo, "Pid")));
}

// A root moved away or removed while its bus runs (a clean-up that did not
// stop it) takes its daemon with it: no daemon outlives the root it served.
TEST_F(LocalServerTest, TheBusOfARootMovedAwayOrRemovedEnds) {
    const auto daemonEnds = [this](const std::function<void()>& leave) {
        std::ifstream pidFile(RootBus::Folder(root()) / "pid");
        pid_t pid = 0;
        ASSERT_TRUE(pidFile >> pid);
        const int daemon = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
        ASSERT_GE(daemon, 0) << "the bus daemon " << pid << " runs";
        leave();
        pollfd ended{daemon, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "the daemon's end";
        ::close(daemon);
    };
    const std::filesystem::path moved = root().string() + "-moved";
    daemonEnds([&] { std::filesystem::rename(root(), moved); });
    std::filesystem::rename(moved, root());
    RootBus::Start(root());
    daemonEnds([&] {
        std::error_code ec;
        std::filesystem::remove_all(root(), ec);
    });
    // A process of the removed root that wants its bus again (a server's
    // last releases as it ends) gets none, and the root is not made again.
    EXPECT_THROW(RootBus::Start(root()), std::runtime_error);
    EXPECT_THROW(RootBus::Address(), std::runtime_error);
    EXPECT_FALSE(std::filesystem::exists(root()));
}

// A reference released after the root's bus was stopped has no owner left
// to tell: it starts no bus of its own (a server ending after the stop did,
// and left a daemon nobody reached).
TEST_F(LocalServerTest, AReferenceReleasedAfterTheBusStoppedStartsNoBus) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    const int server = vb::CLng(Call(echo, "Pid"));
    RootBus::Stop(root());
    ASSERT_FALSE(RootBus::Running(root()));
    // The root opened again: this thread's connection is of the root before.
    files::SystemRoot::Open(root());
    echo = vb::ObjectRef();
    EXPECT_FALSE(RootBus::Running(root()));
    ExpectServerEnds(server);
}

// What a stale process id file of the root's bus (its daemon ended without
// its clean-up: kill -9, a power cut) can say of another live process.
struct StaleRecord {
    const char* id;
    std::string (*line)(pid_t);
};
const StaleRecord kStaleRecords[] = {
    {"IdAloneAsAnEarlierBuildWrote", [](pid_t p) { return std::to_string(p); }},
    {"IdWithAnotherStartTime",
     [](pid_t p) { return std::to_string(p) + " " + std::to_string(kernel::ProcessStartTime(p) + 1); }},
    {"IdAndStartTimeOfANonDaemon",
     [](pid_t p) { return std::to_string(p) + " " + std::to_string(kernel::ProcessStartTime(p)); }},
};

// The bus of the test's root, its daemon killed outright, and its process
// id file naming another live process (a child that waits to be told to end)
// as the row says.
class StaleBusFolderTest : public LocalServerTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        // A child that was signalled fails the test, not its process.
        previousPipe_ = ::signal(SIGPIPE, SIG_IGN);
        LocalServerTest::SetUp();
        KillDaemonOutright(RootBus::Folder(root()));
        other_ = std::make_unique<kernel::testing::ChildProcess>([](kernel::testing::ChildChannel& channel) {
            channel.Send('r');
            return channel.Receive() == 'q' ? 0 : 4;
        });
        ASSERT_EQ(other_->Receive("the other process's start"), 'r');
        Record(RootBus::Folder(root()), kStaleRecords[GetParam()].line(other_->pid()));
    }
    void TearDown() override {
        if (other_) other_->Send('q');
        LocalServerTest::TearDown();
        ::signal(SIGPIPE, previousPipe_);
    }

    static void KillDaemonOutright(const std::filesystem::path& folder) {
        std::ifstream pidFile(folder / "pid");
        pid_t pid = 0;
        ASSERT_TRUE(pidFile >> pid);
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
        ASSERT_GE(fd, 0) << "the bus daemon " << pid << " runs";
        ::kill(pid, SIGKILL);
        pollfd ended{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&ended, 1, 30000), 1) << "the daemon's end";
        ::close(fd);
    }
    static void Record(const std::filesystem::path& folder, const std::string& line) {
        std::ofstream(folder / "pid", std::ios::trunc) << line << "\n";
    }
    static int RunBus(const std::string& verb, const std::filesystem::path& root) {
        PeerProgram bus(VX_BUS_PROGRAM, {verb, root.string()}, {});
        return bus.Join();
    }

    std::unique_ptr<kernel::testing::ChildProcess> other_;
    sighandler_t previousPipe_ = SIG_DFL;
};

// The fault: the process id a killed daemon left was trusted, and stopping
// the bus sent its new owner, any process of the machine, SIGTERM and then
// SIGKILL.
TEST_P(StaleBusFolderTest, StoppingTheBusLeavesTheOtherProcessAlone) {
    EXPECT_FALSE(RootBus::Running(root()));
    EXPECT_EQ(RunBus("stop", root()), 0);
    EXPECT_FALSE(std::filesystem::exists(RootBus::Folder(root()) / "pid"));
    other_->Send('q');
    EXPECT_EQ(other_->Join(), 0) << "the other process was signalled";
    other_.reset();
}

// The fault: the other process was taken for the bus and the old address,
// where nothing listens, was answered: every creation of a local server's
// class failed with 429.
TEST_P(StaleBusFolderTest, StartingTheBusGivesAWorkingBus) {
    EXPECT_FALSE(RootBus::Running(root()));
    EXPECT_EQ(RunBus("start", root()), 0);
    EXPECT_TRUE(RootBus::Running(root()));
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    EXPECT_GT(vb::CLng(Call(echo, "Pid")), 0);
}

INSTANTIATE_TEST_SUITE_P(StaleRecords, StaleBusFolderTest, ::testing::Range(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return kStaleRecords[info.param].id; });

TEST_F(LocalServerTest, StoppingTheBusEndsItsOwnDaemonRecordedByItsIdAlone) {
    const auto folder = RootBus::Folder(root());
    std::ifstream pidFile(folder / "pid");
    pid_t pid = 0;
    ASSERT_TRUE(pidFile >> pid);
    pidFile.close();
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
    ASSERT_GE(fd, 0);
    std::ofstream(folder / "pid", std::ios::trunc) << pid << "\n";
    EXPECT_TRUE(RootBus::Running(root()));
    PeerProgram bus(VX_BUS_PROGRAM, {"stop", root().string()}, {});
    EXPECT_EQ(bus.Join(), 0);
    pollfd ended{fd, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, 0), 1) << "the daemon's end";
    ::close(fd);
}

TEST_F(LocalServerTest, LockServerKeepsTheServerAfterItsObjectsGo) {
    vb::ObjectRef factory;
    ASSERT_EQ(GetClassObject(kEchoClsid, CLSCTX_LOCAL_SERVER, &factory), S_OK);
    vb::ObjectRef echo;
    ASSERT_EQ(static_cast<ClassFactory&>(*factory).CreateInstance(nullptr, IID_IDispatch, &echo), S_OK);
    const pid_t server = vb::CLng(Call(echo, "Pid"));
    ASSERT_EQ(static_cast<ClassFactory&>(*factory).LockServer(true), S_OK);
    echo = nullptr;
    // Still there: a new object comes from the same process.
    ASSERT_EQ(static_cast<ClassFactory&>(*factory).CreateInstance(nullptr, IID_IDispatch, &echo), S_OK);
    EXPECT_EQ(vb::CLng(Call(echo, "Pid")), server);
    echo = nullptr;
    ASSERT_EQ(static_cast<ClassFactory&>(*factory).LockServer(false), S_OK);
    ExpectServerEnds(server);
}

// The fault: a client whose class object answered that its server stops asked
// the class again once, found the same ending server still holding the
// class's name and failed with its answer ("Automation error").
TEST_F(LocalServerTest, ClientThatMeetsAnEndingServerWaitsForItAndIsServedByTheNextOne) {
    struct Row {
        const char* id;
        HRESULT answer;
        bool lockFirst; // LockServer(true) is the first request, then creation
    } rows[] = {
        {"creation, server stopping", CO_E_SERVER_STOPPING, false},
        {"creation, class object revoked", RPC_E_DISCONNECTED, false},
        {"lock, server stopping", CO_E_SERVER_STOPPING, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EndingServer ending(row.answer);
        ASSERT_TRUE(PumpUntilTrue([&] { return ending.NamesFree(); }, "the bus freeing the last server's names"));
        ending.Hold();
        std::atomic<bool> done{false};
        std::string failure;
        pid_t server = 0;
        pid_t again = 0;
        // The client has a thread, so its own connection, of its own.
        std::thread client([&] {
            try {
                if (row.lockFirst) {
                    vb::ObjectRef factory;
                    HRESULT hr = GetClassObject(kEchoClsid, CLSCTX_LOCAL_SERVER, &factory);
                    if (Succeeded(hr)) hr = static_cast<ClassFactory&>(*factory).LockServer(true);
                    if (Failed(hr)) RaiseFromStatus(hr);
                    // The lock holds the server that took it: a second object comes from it.
                    for (pid_t* pid : {&server, &again}) {
                        vb::ObjectRef echo;
                        hr = static_cast<ClassFactory&>(*factory).CreateInstance(nullptr, IID_IDispatch, &echo);
                        if (Failed(hr)) RaiseFromStatus(hr);
                        *pid = vb::CLng(Call(echo, "Pid"));
                    }
                    hr = static_cast<ClassFactory&>(*factory).LockServer(false);
                    if (Failed(hr)) RaiseFromStatus(hr);
                } else {
                    server = again = vb::CLng(Call(CreateObject("VxTest.Echo"), "Pid"));
                }
            } catch (const vb::VbError& e) {
                failure = std::to_string(e.Number()) + " " + e.Description();
            }
            done = true;
        });
        // The ending server lets its names go only once the client, told it
        // is ending, waits to start the next server (or has given up).
        PumpUntilTrue([&] { return ending.Answered() >= 1 && (done || LaunchOfTheTestAppIdUnderWay()); },
                      "the client waiting for the ending server");
        ending.End();
        client.join();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(ending.Answered(), 1);
        ASSERT_GT(server, 0);
        EXPECT_EQ(again, server);
        ExpectServerEnds(server);
    }
}

TEST_F(LocalServerTest, FreeThreadedServerServesCallsAtOnceAndApartmentOneAtATime) {
    // Each thread has its own connection and loop.
    auto onThread = [](const char* progId, const char* member, vb::Variant arg) {
        vb::Variant result;
        std::thread([&] {
            vb::ObjectRef object = CreateObject(progId);
            result = IsEmpty(arg) ? Call(object, member) : Call(object, member, arg);
        }).join();
        return result;
    };
    vb::Variant met1, met2;
    std::thread a([&] { met1 = onThread("VxTest.Free", "Rendezvous", vb::Variant(2)); });
    std::thread b([&] { met2 = onThread("VxTest.Free", "Rendezvous", vb::Variant(2)); });
    a.join();
    b.join();
    EXPECT_EQ(vb::CLng(met1), 2);
    EXPECT_EQ(vb::CLng(met2), 2);

    vb::Variant most1, most2;
    std::thread c([&] { most1 = onThread("VxTest.Echo", "Overlap", vb::Variant()); });
    std::thread d([&] { most2 = onThread("VxTest.Echo", "Overlap", vb::Variant()); });
    c.join();
    d.join();
    EXPECT_EQ(vb::CLng(most1), 1);
    EXPECT_EQ(vb::CLng(most2), 1);
    EXPECT_TRUE(vb::CBool(Call(CreateObject("VxTest.Echo"), "OnMainThread")));
    EXPECT_FALSE(vb::CBool(Call(CreateObject("VxTest.Free"), "OnMainThread")));
}

TEST_F(LocalServerTest, AnObjectHandedToSeveralCallersAtOnceAnswersEachOfThem) {
    // The free class answers one new free-threaded object to all callers of
    // a round at the same moment: each caller's call on it must find it
    // served.
    constexpr int kCallers = 4;
    constexpr int kRounds = 30;
    std::vector<std::string> failures(kCallers);
    std::vector<int> answered(kCallers, 0);
    std::atomic<bool> failed{false}; // the others stop too, not waiting out each round
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c) {
        callers.emplace_back([&, c] {
            try {
                vb::ObjectRef free = CreateObject("VxTest.Free");
                for (int round = 1; round <= kRounds && !failed; ++round) {
                    vb::ObjectRef piece = Call(free, "Shared", vb::Variant(round), vb::Variant(kCallers)).GetObject();
                    if (vb::CLng(Call(piece, "Pid")) > 0) ++answered[c];
                }
            } catch (const std::exception& e) {
                failures[c] = e.what();
                failed = true;
            }
        });
    }
    for (auto& t : callers) t.join();
    for (int c = 0; c < kCallers; ++c) {
        EXPECT_EQ(failures[c], "") << "caller " << c;
        EXPECT_EQ(answered[c], kRounds) << "caller " << c;
    }
}

TEST_F(LocalServerTest, LockCountAtZeroRevokesAndEndsTheLoopUnlessTheServerIsAService) {
    const ClassRegistration probe = RegisterProbe();
    struct Row {
        const char* id;
        bool service;
    } rows[] = {{"local server", false}, {"service", true}};
    auto& queue = forms::ThreadQueue::Current();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        SetServiceMode(row.service);
        std::uint32_t cookie = 0;
        vb::ObjectRef factory(new StandardClassFactory(DescribeClass<Callee>(probe)));
        ASSERT_EQ(RegisterClassObject(testing::kProbeClsid, factory, false, &cookie), S_OK);
        bool checked = false;
        bool stillRegistered = false;
        bool gaveUp = false;
        // What the count's end does runs before anything posted after the release.
        queue.Post([&] {
            AddRefServerProcess();
            ReleaseServerProcess();
            queue.Post([&] {
                vb::ObjectRef found;
                stillRegistered = Succeeded(GetClassObject(testing::kProbeClsid, CLSCTX_LOCAL_SERVER, &found));
                checked = true;
                if (row.service) queue.PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
            });
        });
        const auto guard = queue.SetTimer(0, 0, 30000, [&] {
            gaveUp = true;
            queue.PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
        });
        EXPECT_EQ(RunServerLoop(), 0);
        queue.KillTimer(0, guard);
        EXPECT_FALSE(gaveUp);
        EXPECT_TRUE(checked);
        EXPECT_EQ(stillRegistered, row.service);
        EXPECT_EQ(RevokeClassObject(cookie), E_INVALIDARG); // the loop's end revoked it
    }
    SetServiceMode(false);
}

// The fault: a free-threaded class served a client that created and released
// its object before the server's loop ran; the release to 0 found no loop to
// end, and the server stayed for good.
TEST_F(LocalServerTest, CountThatReachedZeroBeforeTheLoopRanEndsTheLoopAtOnce) {
    const ClassRegistration probe = RegisterProbe();
    SetServiceMode(false);
    std::uint32_t cookie = 0;
    vb::ObjectRef factory(new StandardClassFactory(DescribeClass<Callee>(probe)));
    ASSERT_EQ(RegisterClassObject(testing::kProbeClsid, factory, false, &cookie), S_OK);
    AddRefServerProcess();
    ReleaseServerProcess();
    auto& queue = forms::ThreadQueue::Current();
    bool gaveUp = false;
    const auto guard = queue.SetTimer(0, 0, 30000, [&] {
        gaveUp = true;
        queue.PostMsg(forms::Msg{0, forms::WM_QUIT, 0, 0});
    });
    EXPECT_EQ(RunServerLoop(), 0);
    queue.KillTimer(0, guard);
    EXPECT_FALSE(gaveUp) << "the loop ran until the guard ended it";
    EXPECT_EQ(RevokeClassObject(cookie), E_INVALIDARG); // the loop's end revoked it
}

// The fault: a class object revoked while a call to it was being served
// lost its bus registration at once, and the call's reply, checked against
// that registration, read freed memory.
TEST_F(LocalServerTest, CallTakenBeforeItsClassObjectIsRevokedIsStillAnswered) {
    const ClassRegistration probe = RegisterProbe();
    std::uint32_t cookie = 0;
    HRESULT revoked = E_FAIL;
    // The server's code revokes its class while it makes an instance.
    ClassInfo info{probe, {}, [&] {
                       revoked = RevokeClassObject(cookie);
                       return vb::ObjectRef(new Callee);
                   }};
    ASSERT_EQ(RegisterClassObject(testing::kProbeClsid, vb::ObjectRef(new StandardClassFactory(std::move(info))), false,
                                  &cookie),
              S_OK);
    vb::ObjectRef factory;
    ASSERT_EQ(GetClassObject(testing::kProbeClsid, CLSCTX_LOCAL_SERVER, &factory), S_OK);
    ASSERT_FALSE(ClassTable::Find(testing::kProbeClsid)); // reached over the bus, as another process would
    vb::ObjectRef made;
    EXPECT_EQ(static_cast<ClassFactory&>(*factory).CreateInstance(nullptr, IID_IDispatch, &made), S_OK);
    EXPECT_EQ(revoked, S_OK);
    ASSERT_TRUE(made);
    EXPECT_FALSE(IsProxy(made)); // an object of this process comes back as itself
    EXPECT_EQ(vb::CLng(Call(made, "Ping", 5)), 1);
    // The class is gone from the bus: its name and its object.
    vb::ObjectRef again;
    EXPECT_EQ(static_cast<ClassFactory&>(*factory).CreateInstance(nullptr, IID_IDispatch, &again),
              CLASS_E_CLASSNOTAVAILABLE);
}

TEST_F(LocalServerTest, OneProcessClaimsAnAppId) {
    ASSERT_TRUE(ClaimAppId(testing::kProbeClsid));
    bool again = true;
    std::thread([&] { again = ClaimAppId(testing::kProbeClsid); }).join();
    EXPECT_FALSE(again);
}

// The foreign-user case: a bus opened to one more user, whose client the
// server's own check refuses.
class ForeignUserTest : public LocalServerTest {
protected:
    static constexpr uid_t kOther = 65534;
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client under another user id";
        StartWith(BusOptions{{kOther}});
    }
};

TEST_F(ForeignUserTest, ClientOfAnotherUserIsRefusedBeforeTheMemberRuns) {
    vb::ObjectRef echo = CreateObject("VxTest.Echo");
    std::string bus, path;
    ASSERT_TRUE(ProxyLocation(echo, &bus, &path));
    const std::string address = RootBus::Address();
    // Opening the root makes it owner-only again: the other user needs only
    // the way to the socket.
    ::chmod(root().c_str(), 0711);
    kernel::testing::ChildProcess child([&](kernel::testing::ChildChannel&) {
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) return 10;
        try {
        auto connection = sdbus::createSessionBusConnectionWithAddress(address);
        auto proxy = sdbus::createProxy(*connection, bus, path);
        std::int32_t status = 0;
        std::vector<std::uint8_t> values;
        std::string source, description;
        const std::vector<std::uint8_t> noArgs{0, 0, 0, 0};
        proxy->callMethod("Call")
            .onInterface("vx.com.Object")
            .withArguments(std::string("Invoke"), std::string("Touch"), -1, 1, std::string(), 0, noArgs)
            .storeResultsTo(status, values, source, description);
        return status == E_ACCESSDENIED ? 0 : 11;
        } catch (const std::exception& e) {
            std::cerr << "foreign client: " << e.what() << "\n";
            return 12;
        }
    });
    EXPECT_EQ(child.Join(), 0);
    EXPECT_EQ(vb::CLng(Call(echo, "Touches")), 0);
    Call(echo, "Touch");
    EXPECT_EQ(vb::CLng(Call(echo, "Touches")), 1);
}

} // namespace
} // namespace vx::com
