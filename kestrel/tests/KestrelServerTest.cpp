// KestrelServerTest.cpp - the server as its clients meet it: a real kestrel
// process, activated by ProgID or class identifier on the test root's bus,
// the simulated engine (eftpos_engine) and the POS client (pos_client) as
// programs of their own, each scripted through its control socket.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include "kestrel/KestrelInterfaces.h"
#include "kestrel/ServerModule.h"
#include "peers/eftpos_engine/ControlLine.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/com/RootBus.h"
#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/testing/OperatorClient.h"
#include "platform/kernel/testing/ChildProcess.h"
#include "platform/kernel/testing/ProgramProcess.h"
#include "platform/eventlog/EventLog.h"
#include "platform/registry/Registry.h"
#include "platform/service/ServiceManager.h"

namespace vx::kestrel {
namespace {

using forms::testing::PeerProgram;
using namespace vx::registry;

// The text of value `name` (null: the default) of HKCR `path`; nothing when
// the key or the value is missing.
std::optional<std::string> ClassesText(const std::string& path, const char* name = nullptr) {
    // The buffer holds 512 bytes. A longer value makes the query fail, so it reads as missing
    // here, the same as an absent one.
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::nullopt;
    char data[512] = {};
    DWORD size = sizeof data, type = 0;
    const LSTATUS status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return std::nullopt;
    // The stored size may count the terminator, so one trailing NUL is dropped: "Kestrel" stored
    // as 8 bytes comes back as 7 characters. The check for size 0 comes first because data[size -
    // 1] would otherwise index before the buffer.
    return std::string(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
}

// Answers for the key alone, whatever values it has. Tests use it where ClassesText could not tell
// a missing key from a key without a default value.
bool ClassesKey(const std::string& path) {
    HKEY key = 0;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// One simulated program with its control socket in the root.
struct Scripted {
    // Starts the program with its socket path as the one argument, then blocks until it prints its
    // first line. The control client is connected only if that line begins with "ready". Otherwise
    // `control` stays null and `ready` keeps what the program said instead, so tests check `ready`
    // or see it in the answer of Ask.
    Scripted(const std::string& program, const std::filesystem::path& socket, const std::string& root,
             std::map<std::string, std::string> env = {})
        : process(program, {socket.string()}, WithRoot(std::move(env), root)) {
        ready = process.ReadLine(program + " ready");
        if (ready.rfind("ready", 0) == 0) control = std::make_unique<peers::ControlClient>(socket.string());
    }
    // Sends one control line and returns the answer. Without a connection it returns a text that
    // matches no expected status, so the comparison in the test fails and shows the program's
    // first line.
    std::string Ask(const std::string& line) {
        if (!control) return "not ready: " + ready;
        return control->Ask(line);
    }
    // The POS client's next `count` events ("; "-separated), asked for until
    // they came (at most 30 s); fewer when no more come.
    std::string Events(std::size_t count) {
        // Events may arrive spread over several answers, so they are gathered into one text and
        // counted again after each. The count is the semicolons plus one: "1:A; 2:B" has one
        // semicolon, so `got` is 2. The last answer is taken whole, so the result can hold more
        // than `count` events.
        std::string all;
        std::size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got < count && std::chrono::steady_clock::now() < deadline) {
            const std::string more = Ask("events");
            if (more.empty()) {
                // Nothing has arrived yet. The short pause keeps the loop from flooding the
                // control socket while the event is still on its way through the server.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            all += (all.empty() ? "" : "; ") + more;
            got = 1;
            for (char c : all) got += c == ';';
        }
        return all;
    }
    // VX_ROOT is set last, so it replaces an entry of that name in `env`. A program started this
    // way works on the test's root.
    static std::map<std::string, std::string> WithRoot(std::map<std::string, std::string> env, const std::string& root) {
        env["VX_ROOT"] = root;
        return env;
    }
    // Members are destroyed in reverse order, so the control connection closes before the process
    // object goes. The constructor also needs `process` first, since it reads the ready line from
    // it.
    PeerProgram process;
    std::string ready;
    std::unique_ptr<peers::ControlClient> control;
};

// Gives each test a root of its own with a bus running on it and kestrel registered there, so that
// activation by ProgID finds the server. The test process is itself a client on that bus. Engine
// and Pos start the simulated peers on the same root, while RunKestrel and Env serve the tests
// that start the server by hand.
class KestrelServerTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override { StartWith({}); }
    // The order matters: the bus is started on the root that FreshRootTest has just made, and
    // registration writes into that root's registry. A derived fixture calls this in place of
    // SetUp to pass other bus options. The registration done here is what the registry tests read,
    // so they need no /RegServer run first.
    void StartWith(const com::BusOptions& options) {
        FreshRootTest::SetUp();
        com::RootBus::Start(root(), options);
        com::UseLocalServers();
        DeclareKestrelInterfaces();
        ASSERT_EQ(com::RegisterLocalServer(kProgramPath), com::S_OK);
    }
    // Undoes StartWith backwards: messages still queued on this thread go first, then the bus, and
    // the root it runs on last. GoogleTest also runs TearDown after a SetUp that failed or
    // skipped, so this can be reached with no bus started.
    void TearDown() override {
        forms::ThreadQueue::Current().DropPending();
        com::RootBus::Stop(root());
        FreshRootTest::TearDown();
    }

    // `env` is added to the engine's environment, and so to that of the
    // server it starts.
    std::unique_ptr<Scripted> Engine(const std::string& name = "engine", std::map<std::string, std::string> env = {}) {
        // The name becomes the socket's file name in the root, so two programs running in one test
        // need different names, as with "dead", "live" and "third" for the POS client.
        return std::make_unique<Scripted>("eftpos_engine", root() / (name + ".ctl"), root().string(), std::move(env));
    }
    std::unique_ptr<Scripted> Pos(const std::string& name = "pos") {
        return std::make_unique<Scripted>("pos_client", root() / (name + ".ctl"), root().string());
    }
    std::map<std::string, std::string> Env() const { return {{"VX_ROOT", root().string()}}; }

    // Runs kestrel with `args` to its end; answers its exit status.
    int RunKestrel(const std::vector<std::string>& args, std::string* out = nullptr) {
        // Join waits for the process to end, so this suits runs that end by themselves, such as
        // registration or a failing start. The output is fetched after Join and is therefore
        // complete.
        PeerProgram kestrel("kestrel", args, Env());
        const int code = kestrel.Join();
        if (out) *out = kestrel.Output();
        return code;
    }

    // Prepares the server's log settings before it starts. An absent argument leaves its value out
    // of the registry, while the key itself is made in either case. With both absent the server
    // finds an empty key and has to fill in its defaults.
    void SetLogKey(std::optional<std::string> directory, std::optional<DWORD> lifetime) {
        // The folder made is drive_c/Logs whatever `directory` says, so a caller that expects log
        // files passes C:\Logs, which is the same place as seen from the server.
        if (directory) std::filesystem::create_directories(root() / "drive_c" / "Logs");
        HKEY key = 0;
        ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra\\Log", &key), ERROR_SUCCESS);
        if (directory) {
            // The size passed for a REG_SZ value includes the terminator, hence the + 1: "C:\Logs"
            // is stored as 8 bytes.
            RegSetValueEx(key, "LogDirectory", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory->c_str()),
                          static_cast<DWORD>(directory->size() + 1));
        }
        if (lifetime) RegSetValueEx(key, "LogLifetimeEFT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*lifetime), 4);
        RegCloseKey(key);
    }
};

// Text forms of the identifiers, computed once. The tests use them both as parts of key names and
// as expected values.
const std::string kPos = com::ToString(CLSID_POSInterface);
const std::string kEft = com::ToString(CLSID_EFTInterface);
const std::string kApp = com::ToString(kAppId);
const std::string kLib = com::ToString(kLibId);

// A switch counts when it is the last thing on the line, with slash or minus and in either case.
// "/RegServer x" gives None because an argument follows, and "/usr/RegServer/kestrel" gives None
// although it contains the switch text. -Embedding gives None as well: it asks for a normal run.
TEST(KestrelSwitchTest, OnlyASwitchThatEndsTheLineCounts) {
    const struct {
        const char* id;
        const char* line;
        ServerSwitch expected;
    } rows[] = {
        {"register-last", "/opt/vx/bin/kestrel /RegServer", ServerSwitch::RegServer},
        {"register-then-argument", "/opt/vx/bin/kestrel /RegServer x", ServerSwitch::None},
        {"unregister-lower-case-minus", "kestrel -unregserver", ServerSwitch::UnregServer},
        {"service", "kestrel -Service", ServerSwitch::Service},
        {"embedding-runs", "kestrel -Embedding", ServerSwitch::None},
        {"nothing", "kestrel", ServerSwitch::None},
        {"path-slashes-only", "/usr/RegServer/kestrel", ServerSwitch::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(FindSwitch(row.line), row.expected);
    }
}

// The program from the shell: its usage, an unknown switch, and a working
// folder with no root, where it makes none.
TEST(KestrelCommandLineTest, UsageUnknownSwitchAndNoRoot) {
    const std::filesystem::path scratch = files::testing::MakeTempFolder("kestrel-");
    // The program runs in an empty subfolder of its own, so that the check at the end of each row
    // can tell whether it created anything there.
    const std::filesystem::path work = scratch / "work";
    std::filesystem::create_directories(work);
    const struct {
        const char* id;
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* err;
    } rows[] = {
        {"help", {"--help"}, 0, "usage: kestrel", ""},
        {"unknown-switch", {"-Bogus"}, 2, "", "kestrel: unknown option \"-Bogus\""},
        {"no-root", {"-Embedding"}, 1, "", "no system root at ./vxroot (make one with vxroot create ./vxroot)"},
        {"no-root-register", {"/RegServer"}, 1, "", "no system root at ./vxroot"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // env removes VX_ROOT, which would otherwise lead the program to a root set in the
        // tester's environment, and -C makes `work` its current folder. With both in place the
        // default ./vxroot is looked for in an empty folder.
        std::vector<std::string> argv{"/usr/bin/env", "-u", "VX_ROOT", "-C", work.string(), VX_KESTREL};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = kernel::testing::RunProgram(argv, scratch);
        EXPECT_EQ(r.exitCode, row.status) << r.out << r.err;
        // The expected texts are parts of the output, not the whole. An empty one is found at
        // position 0 of whatever was printed, so a row with "" puts no condition on that stream.
        EXPECT_NE(r.out.find(row.out), std::string::npos) << r.out;
        EXPECT_NE(r.err.find(row.err), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(work)) << "a root was made in the working folder";
    }
    std::filesystem::remove_all(scratch);
}

// The first half reads what the fixture's registration wrote. The second half runs the real
// program to remove it, so the keys checked afterwards were there before.
TEST_F(KestrelServerTest, RegServerWritesTheThreeScriptsAndTheTypeLibraryAndUnregServerRemovesThem) {
    // The first element is spelled out as a pair of strings, which fixes the element type for the
    // bare braces after it.
    for (const auto& [clsid, name] : {std::pair{kPos, std::string("POSInterface")}, {kEft, "EFTInterface"}}) {
        SCOPED_TRACE(name);
        const std::string key = "CLSID\\" + clsid;
        EXPECT_EQ(ClassesText(key), name + " Class");
        EXPECT_EQ(ClassesText(key + "\\ProgID"), "Kestrel." + name + ".1");
        EXPECT_EQ(ClassesText(key + "\\VersionIndependentProgID"), "Kestrel." + name);
        EXPECT_EQ(ClassesText(key + "\\LocalServer32"), std::string(kProgramPath));
        EXPECT_EQ(ClassesText(key + "\\TypeLib"), kLib);
        EXPECT_EQ(ClassesText(key, "AppID"), kApp);
        // One comparison covers both classes: the key has to exist for POSInterface and has to be
        // missing for EFTInterface.
        EXPECT_EQ(ClassesKey(key + "\\Programmable"), name == "POSInterface");
        EXPECT_EQ(ClassesText("Kestrel." + name + "\\CurVer"), "Kestrel." + name + ".1");
        EXPECT_EQ(ClassesText("Kestrel." + name + ".1\\CLSID"), clsid);
    }
    EXPECT_EQ(ClassesText("AppID\\" + kApp), "Kestrel");
    EXPECT_EQ(ClassesText("AppID\\Kestrel.EXE", "AppID"), kApp);
    EXPECT_EQ(ClassesText("TypeLib\\" + kLib + "\\1.3"), "Kestrel 1.3 Type Library");
    EXPECT_EQ(ClassesText("TypeLib\\" + kLib + "\\1.3\\409\\win32"), std::string(kProgramPath));

    EXPECT_EQ(RunKestrel({"-unregserver"}), 0);
    for (const std::string& key : {"CLSID\\" + kPos, "CLSID\\" + kEft, std::string("Kestrel.POSInterface"),
                                   std::string("Kestrel.EFTInterface.1"), "AppID\\" + kApp,
                                   std::string("AppID\\Kestrel.EXE"), "TypeLib\\" + kLib}) {
        EXPECT_FALSE(ClassesKey(key)) << key;
    }
    // The parent key stays. Other programs register below it too, so removing kestrel takes away
    // its own subkeys and not the shared one.
    EXPECT_TRUE(ClassesKey("AppID"));
}

TEST_F(KestrelServerTest, FirstStartWritesTheLogDefaultsAndNoLogFile) {
    SetLogKey(std::nullopt, std::nullopt);
    PeerProgram kestrel("kestrel", {"-Embedding"}, Env());
    // Waiting for this line before creating an object makes sure the server started by hand is up
    // to answer the activation. The test needs the reference to be held by this process, whose end
    // it waits for.
    EXPECT_EQ(kestrel.ReadLine("the server's start"), "Service started");
    {
        // The object lives only in this scope. Its release is the last one, and that makes a local
        // server end; if it were held longer, the Join below would wait for a process that keeps
        // serving.
        vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface");
    }
    EXPECT_EQ(kestrel.Join(), 0);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Veltra\\Log", 0, KEY_READ, &key), ERROR_SUCCESS);
    // The buffers start with values that differ from the expected defaults: "x" against an empty
    // text and 99 against 0. A query that wrote nothing could therefore not pass for a default
    // that was read.
    char text[16] = "x";
    DWORD size = sizeof text, type = 0, lifetime = 99, four = 4;
    EXPECT_EQ(RegQueryValueEx(key, "LogDirectory", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(RegQueryValueEx(key, "LogLifetimeEFT", nullptr, &type, reinterpret_cast<BYTE*>(&lifetime), &four),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(lifetime, 0u);
    RegCloseKey(key);
    // The names of both logs, plain and nested, begin with "EFT-", so this one search through the
    // whole drive covers them wherever they might have been put.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root() / "drive_c")) {
        EXPECT_EQ(entry.path().filename().string().find("EFT-"), std::string::npos) << entry.path();
    }
}

// Read in binary so that the line ends stay as written, since the tests look for "\r\n". A file
// that cannot be opened gives an empty text.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The one plain and nested log of the run, by name.
std::filesystem::path LogFile(const std::filesystem::path& folder, const std::string& prefix) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
    }
    // With no match the path is empty and ReadAll turns it into an empty text, so a missing log
    // shows up as a failed search in the test.
    return {};
}

TEST_F(KestrelServerTest, LoggedRunWritesItsStartAndStopLinesAndServiceStarted) {
    SetLogKey("C:\\Logs", 7);
    PeerProgram kestrel("kestrel", {"-Embedding"}, Env());
    EXPECT_EQ(kestrel.ReadLine("the server's start"), "Service started");
    { vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface"); }
    // The logs are read after the process has ended, because the stop lines are among the last
    // things it writes.
    EXPECT_EQ(kestrel.Join(), 0);
    const auto folder = root() / "drive_c" / "Logs";
    const std::string plain = ReadAll(LogFile(folder, "EFT-Log_"));
    const std::string nested = ReadAll(LogFile(folder, "EFT-Mlog_"));
    EXPECT_NE(plain.find("\tEFT-WinMain\tlog started\r\n"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\tEFT-WinMain\tlog stopped\r\n"), std::string::npos) << plain;
    // The nested log marks entry to a scope with "+" and leaving it with "-". The outermost
    // scope's end is followed by an empty line, which is why the second search has two line ends.
    EXPECT_NE(nested.find("\t+EFT-WinMain\r\n"), std::string::npos) << nested;
    EXPECT_NE(nested.find("\t-EFT-WinMain\r\n\r\n"), std::string::npos) << nested;
}

TEST_F(KestrelServerTest, NeverRegisteredServerEndsAtOnceWithoutItsStopLine) {
    SetLogKey("C:\\Logs", 7);
    HKEY appIds = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "AppID", 0, KEY_WRITE, &appIds), ERROR_SUCCESS);
    // The fixture has registered the server, so the test makes it unregistered again by removing
    // its AppID key. The classes themselves stay registered.
    RegDeleteTree(appIds, kApp.c_str());
    RegCloseKey(appIds);
    EXPECT_NE(RunKestrel({"-Embedding"}), 0);
    const std::string plain = ReadAll(LogFile(root() / "drive_c" / "Logs", "EFT-Log_"));
    // Finding the start line first proves that logging worked and the right file was read. Without
    // it, the missing stop line below could simply mean an empty text.
    EXPECT_NE(plain.find("log started"), std::string::npos);
    EXPECT_EQ(plain.find("log stopped"), std::string::npos);
}

TEST_F(KestrelServerTest, PosAndEngineStartedTogetherShareOneServerAndItsStore) {
    auto pos = Pos();
    auto engine = Engine();
    ASSERT_EQ(pos->ready.rfind("ready", 0), 0u) << pos->ready;
    ASSERT_EQ(engine->ready.rfind("ready", 0), 0u) << engine->ready;
    // Two separate processes talk to one server here: a value put through the POS interface is
    // read back through the engine's. Had each activation started its own server, the engine would
    // not see the 40.
    EXPECT_EQ(pos->Ask("put DisplayDialogLeft 40"), "status 0x00000000");
    EXPECT_EQ(engine->Ask("do get DisplayDialogLeft"), "status 0x00000000 value 40");
    EXPECT_EQ(pos->Ask("put InputCustomerManualPAN 5413339000001513"), "status 0x00000000");
    // The first read hands the value over and clears it in the store, so the second read is empty
    // for the engine and the POS alike. The order of these lines is therefore part of the test,
    // and an extra read in between would break it.
    EXPECT_EQ(engine->Ask("do get InputCustomerManualPAN"), "status 0x00000000 value 5413339000001513");
    EXPECT_EQ(engine->Ask("do get InputCustomerManualPAN"), "status 0x00000000 value ");
    EXPECT_EQ(pos->Ask("get InputCustomerManualPAN"), "status 0x00000000 value ");
}

TEST_F(KestrelServerTest, RelayedRequestCopiesTheEnginesResult) {
    auto engine = Engine();
    auto pos = Pos();
    // Each row scripts the engine, sends one request and checks what the POS sees. A failure
    // status from the engine becomes 0xFFFFFFFF at the POS, yet its code and text are still
    // copied; when the result code itself fails, the server supplies code 3 and its own text.
    // AcquirerType goes from 2 to 0 except when the code is 2, the request still in progress. An
    // enquiry reaches the engine as StartFinancialTransaction with 425 in front, so "7 0" arrives
    // as "425 7 0 0 0".
    const struct {
        const char* id;
        const char* script;       // how the engine answers
        const char* request;      // what the POS calls
        const char* engineSaw;    // the relayed call as the engine got it
        const char* status;
        const char* code;
        const char* text;
        const char* acquirer;     // AcquirerType at the engine afterwards (put to 2 before)
    } rows[] = {
        {"declined", "answer StartFinancialTransaction 0 1 DECLINED BY BANK", "call StartFinancialTransaction 4 77 1 1550 0",
         "StartFinancialTransaction 4 77 1 1550 0", "0x00000000", "1", "DECLINED BY BANK", "0"},
        {"in-progress-keeps-acquirer", "answer StartFinancialTransaction 0 2 WAIT",
         "call StartFinancialTransaction 1 78 0 100 0", "StartFinancialTransaction 1 78 0 100 0", "0x00000000", "2",
         "WAIT", "2"},
        {"engine-failure-with-result", "answer StartFinancialTransaction 0x80004005 3 CARD READ ERROR",
         "call StartFinancialTransaction 1 79 0 100 0", "StartFinancialTransaction 1 79 0 100 0", "0xFFFFFFFF", "3",
         "CARD READ ERROR", "0"},
        {"failing-result-code", "failcode StartAdminFunction", "call StartAdminFunction 1 80 0",
         "StartAdminFunction 1 80 0", "0xFFFFFFFF", "3", "Interface error on Kestrel Engine", "0"},
        {"enquiry-as-financial-425", "answer StartFinancialTransaction 0 0 OK", "call EnquireTransaction 7 0",
         "StartFinancialTransaction 425 7 0 0 0", "0x00000000", "0", "OK", "0"},
        {"put-relayed", "answer POSSoftwareName 0 0 ", "put POSSoftwareName Vx Till", "POSSoftwareName Vx Till",
         "0x00000000", "0", "", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // Reading the list of calls also empties it. This drops what earlier steps left, such as
        // the POSConnecting from the client's creation, so that the first entry read at the end of
        // the row belongs to this row's request.
        engine->Ask("calls");
        EXPECT_EQ(engine->Ask(row.script), "ok");
        EXPECT_EQ(pos->Ask("put AcquirerType 2"), "status 0x00000000");
        EXPECT_EQ(pos->Ask(row.request), std::string("status ") + row.status);
        EXPECT_EQ(pos->Ask("get ResultCode"), std::string("status 0x00000000 value ") + row.code);
        EXPECT_EQ(pos->Ask("get ResultText"), std::string("status 0x00000000 value ") + row.text);
        EXPECT_EQ(engine->Ask("do get AcquirerType"), std::string("status 0x00000000 value ") + row.acquirer);
        // Compared as a prefix, so that the relayed call has to come first with exactly these
        // arguments, while whatever the engine lists after it does not matter.
        EXPECT_EQ(engine->Ask("calls").rfind(row.engineSaw, 0), 0u);
    }
}

TEST_F(KestrelServerTest, ResultTheEngineWritesDuringTheRelayStays) {
    auto engine = Engine();
    auto pos = Pos();
    // The engine completes the request before it answers it (IN_PROGRESS,
    // no text): its completion is the result.
    for (const char* line : {"answer StartFinancialTransaction 0 2", "during StartFinancialTransaction SetResultText 654321",
                             "during StartFinancialTransaction SendTransactionCompleteEvent $2 0"}) {
        ASSERT_EQ(engine->Ask(line), "ok") << line;
    }
    // The engine's own answer to this call carries code 2 and no text. If the server copied it
    // once the call returned, it would overwrite the 0 and 654321 that the engine has written in
    // the meantime, and the two reads below would fail.
    EXPECT_EQ(pos->Ask("call StartFinancialTransaction 1 81 0 100 0"), "status 0x00000000");
    EXPECT_EQ(pos->Ask("get ResultCode"), "status 0x00000000 value 0");
    EXPECT_EQ(pos->Ask("get ResultText"), "status 0x00000000 value 654321");
    const std::string calls = engine->Ask("calls");
    // Both calls the engine made back to the server succeeded while the server's own call to the
    // engine was still open. The server therefore has to accept calls while it waits for a relay;
    // if it did not, the two sides would wait for each other.
    EXPECT_NE(calls.find("during status 0x00000000; during status 0x00000000"), std::string::npos) << calls;
    // The next relay, with nothing written during it, copies the engine's answer again.
    ASSERT_EQ(engine->Ask("answer StartFinancialTransaction 0 1 DECLINED BY BANK"), "ok");
    EXPECT_EQ(pos->Ask("call StartFinancialTransaction 1 82 0 100 0"), "status 0x00000000");
    EXPECT_EQ(pos->Ask("get ResultCode"), "status 0x00000000 value 1");
    EXPECT_EQ(pos->Ask("get ResultText"), "status 0x00000000 value DECLINED BY BANK");
}

// Tells two failures apart. With no engine ever connected the server answers from its own
// knowledge, and with a killed one it still holds the connection and fails in the call. Status and
// code are the same in both cases, so the text is what separates them.
TEST_F(KestrelServerTest, RelayWithoutAnEngineOrWithAKilledOneFails) {
    auto pos = Pos();
    EXPECT_EQ(pos->Ask("call StartUtility 1 5 0"), "status 0xFFFFFFFF");
    EXPECT_EQ(pos->Ask("get ResultCode"), "status 0x00000000 value 3");
    EXPECT_EQ(pos->Ask("get ResultText"), "status 0x00000000 value No Connection to Kestrel Engine");
    auto engine = Engine();
    ASSERT_EQ(engine->ready.rfind("ready", 0), 0u) << engine->ready;
    engine.reset(); // killed after it advised
    EXPECT_EQ(pos->Ask("call StartUtility 1 6 0"), "status 0xFFFFFFFF");
    EXPECT_EQ(pos->Ask("get ResultCode"), "status 0x00000000 value 3");
    EXPECT_EQ(pos->Ask("get ResultText"), "status 0x00000000 value Interface error on Kestrel Engine");
}

TEST_F(KestrelServerTest, EngineEventsReachThePosSinksInAdviseOrder) {
    auto engine = Engine();
    auto pos = Pos();
    // The first sink unadvises itself from inside its handler and the second stays. Removing a
    // sink during delivery must not make the server skip the one after it.
    EXPECT_EQ(pos->Ask("advise unadvise").rfind("cookie ", 0), 0u);
    EXPECT_EQ(pos->Ask("advise plain").rfind("cookie ", 0), 0u);
    EXPECT_EQ(pos->Ask("put AcquirerType 1"), "status 0x00000000");
    EXPECT_EQ(engine->Ask("do SendTransactionCompleteEvent 31 0"), "status 0x00000000");
    // The number before the colon is the client's own number for its sink, not one shared across
    // clients: in the next test two clients both show "1:". One text with both events also fixes
    // their order.
    EXPECT_EQ(pos->Events(2), "1:TransactionComplete(31,0); 2:TransactionComplete(31,0)");
    // The event's second argument becomes the stored result code, 0 here and 3 after the event
    // (12,3) below. The event also resets AcquirerType, which was put to 1 before.
    EXPECT_EQ(pos->Ask("get ResultCode"), "status 0x00000000 value 0");
    EXPECT_EQ(engine->Ask("do get AcquirerType"), "status 0x00000000 value 0");
    // The first sink unadvised itself in its handler: the next event reaches the second only.
    EXPECT_EQ(engine->Ask("do SendEFTPOSStatusChangeEvent 5"), "status 0x00000000");
    EXPECT_EQ(pos->Events(1), "2:EFTPOSStatusChange(5)");
    EXPECT_EQ(engine->Ask("do SendTransactionCompleteEvent 12 3"), "status 0x00000000");
    EXPECT_EQ(pos->Events(1), "2:TransactionComplete(12,3)");
    EXPECT_EQ(pos->Ask("get ResultCode"), "status 0x00000000 value 3");
}

TEST_F(KestrelServerTest, DeadPosSinkStopsDeliveryToTheSinksAfterIt) {
    auto engine = Engine();
    auto dead = Pos("dead");
    auto live = Pos("live");
    // Advise order is what the test depends on: "live" first, then "dead", and "third" after both.
    // The first event, sent while both clients run, shows that the sink killed later did receive
    // events.
    EXPECT_EQ(live->Ask("advise plain").rfind("cookie ", 0), 0u);
    EXPECT_EQ(dead->Ask("advise plain").rfind("cookie ", 0), 0u);
    EXPECT_EQ(engine->Ask("do SendEFTPOSStatusChangeEvent 2"), "status 0x00000000");
    EXPECT_EQ(live->Events(1), "1:EFTPOSStatusChange(2)");
    EXPECT_EQ(dead->Events(1), "1:EFTPOSStatusChange(2)");
    auto third = Pos("third");
    EXPECT_EQ(third->Ask("advise plain").rfind("cookie ", 0), 0u);
    dead.reset();
    // The engine gets success although delivery stops at the dead sink, so a lost POS client is
    // not reported to the sender.
    EXPECT_EQ(engine->Ask("do SendEFTPOSStatusChangeEvent 4"), "status 0x00000000");
    EXPECT_EQ(live->Events(1), "1:EFTPOSStatusChange(4)");
    // The third sink comes after the dead one; a status event after it shows
    // the delivery has ended, since events of one point go out in order.
    EXPECT_EQ(engine->Ask("do SendTransactionCompleteEvent 9 0"), "status 0x00000000");
    EXPECT_EQ(live->Events(1), "1:TransactionComplete(9,0)");
    // The third client makes a round trip to the server before its list is read, which gives an
    // event still on its way the chance to show up.
    EXPECT_EQ(third->Ask("get ResultCode"), "status 0x00000000 value 0");
    // Asks once instead of using Events, which would wait its full 30 s for an event that must not
    // come.
    EXPECT_EQ(third->Ask("events"), "");
}

TEST_F(KestrelServerTest, PosConnectingGoesToTheEngineOncePerCreationAfterItAsked) {
    auto first = Pos("first");
    auto engine = Engine();
    EXPECT_EQ(engine->ready.substr(engine->ready.rfind(' ') + 1), "1");
    // The first POS client was created before the engine asked to be told, so nothing is reported
    // for it afterwards.
    EXPECT_EQ(engine->Ask("calls"), "");
    auto second = Pos("second");
    EXPECT_EQ(engine->Ask("calls"), "POSConnecting");
    { vb::ObjectRef third = com::CreateObject("Kestrel.POSInterface"); }
    // The earlier read emptied the list, so a single entry here means exactly one call for the
    // object just created, this time from the test process itself.
    EXPECT_EQ(engine->Ask("calls"), "POSConnecting");
}

// A sink with no member of IPOSEvent.
class Stranger : public com::Dispatchable<Stranger> {
public:
    // The table is a function static: it is built on the first call and then shared by every
    // instance for the life of the process.
    static const com::MemberTable& Members() {
        static const com::MemberTable table =
            com::MemberTableBuilder<Stranger>("Stranger").Sub("Other", {}, [](Stranger&, auto) {}).Build();
        return table;
    }
};

TEST_F(KestrelServerTest, AdviseRefusesASinkWithoutTheInterfaceAndUnadviseTakesAnyCookie) {
    PeerProgram kestrel("kestrel", {"-Embedding"}, Env());
    EXPECT_EQ(kestrel.ReadLine("the server's start"), "Service started");
    {
        vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface");
        com::ConnectionPoint* point = com::FindConnectionPoint(pos, IID_IPOSEvent);
        ASSERT_NE(point, nullptr);
        // Starts at 7 so that the 0 checked below must have been written by the refused Advise.
        std::uint32_t cookie = 7;
        EXPECT_EQ(point->Advise(vb::ObjectRef(new Stranger), &cookie), com::CONNECT_E_CANNOTCONNECT);
        EXPECT_EQ(cookie, 0u);
        // No sink was ever given this cookie, and the answer is still S_OK. A client can therefore
        // not learn from Unadvise whether its cookie was known.
        EXPECT_EQ(point->Unadvise(4711), com::S_OK);
        auto killed = Pos("killed");
        EXPECT_EQ(killed->Ask("advise plain").rfind("cookie ", 0), 0u);
        killed.reset(); // a killed client's references and sinks keep nothing alive
    }
    // The last reference gone, the local server ends with 0.
    EXPECT_EQ(kestrel.Join(), 0);
}

// The reports of `source` in the root's event log, their first strings.
std::vector<std::string> Reports(const std::string& source) {
    // Keeps the order of the log, so that a test can compare the whole sequence of reports.
    // Entries without strings are passed over, since strings[0] would not exist.
    std::vector<std::string> out;
    for (const auto& r : eventlog::ReadEventLog()) {
        if (r.source == source && !r.strings.empty()) out.push_back(r.strings[0]);
    }
    return out;
}

// Waits (at most 30 s) for another process to bring `condition` about.
bool Eventually(const std::function<bool()>& condition) {
    // The condition is tested before the clock, so it runs at least once and an outcome already
    // reached costs no wait. It may run many times and has to bear that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(KestrelServerTest, ServiceRegistrationRunsUnderTheServiceManagerUntilItsStopControl) {
    // This run registers kestrel as a service and ends. The service itself is started further
    // down, through the service manager.
    ASSERT_EQ(RunKestrel({"-Service"}), 0);
    EXPECT_EQ(ClassesText("AppID\\" + kApp, "LocalService"), "Kestrel");
    EXPECT_EQ(ClassesText("AppID\\" + kApp, "ServiceParameters"), "-Service");
    service::SC_HANDLE manager = service::OpenSCManager(nullptr, nullptr, service::SC_MANAGER_ALL_ACCESS);
    service::SC_HANDLE kestrel = service::OpenService(manager, "Kestrel", service::SERVICE_ALL_ACCESS);
    ASSERT_NE(kestrel, nullptr);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\Kestrel", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    DWORD type = 0, start = 0, four = 4;
    char depends[32] = {};
    DWORD size = sizeof depends;
    RegQueryValueEx(key, "Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&type), &four);
    // The query takes the buffer size in and puts the value's size out through the same variable,
    // so it is set again before each use.
    four = 4;
    RegQueryValueEx(key, "Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &four);
    RegQueryValueEx(key, "DependOnService", nullptr, nullptr, reinterpret_cast<BYTE*>(depends), &size);
    RegCloseKey(key);
    EXPECT_EQ(type, 0x110u);
    EXPECT_EQ(start, service::SERVICE_DEMAND_START);
    // The value is a list of strings closed by an extra NUL: 5 letters and 2 NULs make 7. The
    // length is given because a plain literal would end at the first NUL.
    EXPECT_EQ(std::string(depends, size), std::string("RPCSS\0\0", 7));

    ASSERT_TRUE(service::StartService(kestrel, 0, nullptr));
    service::SERVICE_STATUS status;
    EXPECT_TRUE(Eventually([&] {
        // StartService can return before the service is up, so the state is polled until it reads
        // running.
        return service::QueryServiceStatus(kestrel, &status) && status.dwCurrentState == service::SERVICE_RUNNING;
    }));
    EXPECT_EQ(Reports("Kestrel"), std::vector<std::string>{"Service started"});
    {
        vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface");
        std::vector<vb::Variant> top{vb::Variant(12)};
        // This value is the probe for the next block: 12 is put through one object, which is then
        // released, and read through a new one. It survives only if the same process still runs in
        // between, whereas a local server would have ended with the release.
        EXPECT_EQ(com::InvokeForStatus(pos, "DisplayDialogTop", vb::InvokeKind::PropertyPut, top, nullptr), com::S_OK);
    }
    // The last release leaves a service serving.
    {
        vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface");
        vb::Variant top;
        EXPECT_EQ(com::InvokeForStatus(pos, "DisplayDialogTop", vb::InvokeKind::PropertyGet, {}, &top), com::S_OK);
        EXPECT_EQ(vb::CLng(top), 12);
    }
    ASSERT_TRUE(service::ControlService(kestrel, service::SERVICE_CONTROL_INTERROGATE, &status));
    EXPECT_EQ(status.dwCurrentState, service::SERVICE_RUNNING);
    ASSERT_TRUE(service::ControlService(kestrel, service::SERVICE_CONTROL_STOP, &status));
    // The handler reported the stop pending; the service may have stopped
    // by the time the answer is read.
    EXPECT_TRUE(status.dwCurrentState == service::SERVICE_STOP_PENDING || status.dwCurrentState == service::SERVICE_STOPPED)
        << status.dwCurrentState;
    // Waits for the process to end, so that its last report is in the log and its final state is
    // recorded when they are read below.
    EXPECT_EQ(service::WaitForServiceProcess("Kestrel"), 0);
    EXPECT_EQ(Reports("Kestrel"), (std::vector<std::string>{"Service started", "Service stopped"}));
    EXPECT_TRUE(service::QueryServiceStatus(kestrel, &status));
    EXPECT_EQ(status.dwCurrentState, service::SERVICE_STOPPED);
    // Closed before the service is removed below: on Windows a deleted service remains until its
    // last open handle is closed.
    service::CloseServiceHandle(kestrel);

    // Started by hand, the same registration runs as a local server.
    {
        PeerProgram byHand("kestrel", {"-Embedding"}, Env());
        EXPECT_EQ(byHand.ReadLine("the server's start"), "Service started");
        { vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface"); }
        EXPECT_EQ(byHand.Join(), 0);
    }

    // Registering as a local server again has to undo the service registration, both the
    // LocalService value in the registry and the entry at the service manager. The null handle
    // below is the expected answer.
    ASSERT_EQ(RunKestrel({"-RegServer"}), 0);
    EXPECT_EQ(ClassesText("AppID\\" + kApp, "LocalService"), std::nullopt);
    EXPECT_EQ(service::OpenService(manager, "Kestrel", service::SERVICE_ALL_ACCESS), nullptr);
    service::CloseServiceHandle(manager);
}

// Callers of another user are refused before any member runs.
class KestrelForeignUserTest : public KestrelServerTest {
protected:
    // Serves as both user and group id in the child. It has to differ from the id the server runs
    // under, which is 0 here because the test is skipped without root.
    static constexpr uid_t kOther = 65534;
    // Replaces the base SetUp instead of calling it, since the other user has to be named when the
    // bus starts. The child's call must get through to the server: the test wants the refusal as a
    // COM status, and a connection turned away by the bus would end in an exception instead.
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "needs root to run a client under another user id";
        StartWith(com::BusOptions{{kOther}});
    }
};

TEST_F(KestrelForeignUserTest, ClientOfAnotherUserIsRefusedWithAccessDenied) {
    // Held until the end of the test, so that the server and the object at this path still exist
    // when the child calls it.
    vb::ObjectRef pos = com::CreateObject("Kestrel.POSInterface");
    std::string bus, path;
    ASSERT_TRUE(com::ProxyLocation(pos, &bus, &path));
    const std::string address = com::RootBus::Address();
    ::chmod(root().c_str(), 0711);
    kernel::testing::ChildProcess child([&](kernel::testing::ChildChannel&) {
        // The group is changed first, because after setuid the process no longer has the right to
        // do it. The exit codes tell the outcomes apart: 0 for refused as expected, 10 for a
        // failed switch of user, 11 for another status and 12 for an exception.
        if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) return 10;
        try {
            auto connection = sdbus::createSessionBusConnectionWithAddress(address);
            auto proxy = sdbus::createProxy(*connection, bus, path);
            std::int32_t status = 0;
            std::vector<std::uint8_t> values;
            std::string source, description;
            // DisplayDialogTop put 99: one Long argument.
            const std::vector<std::uint8_t> noArgs{0, 0, 0, 0};
            // Speaks to the object's bus interface directly, without the COM layer of the test
            // process, so `status` is what the server itself answered.
            proxy->callMethod("Call")
                .onInterface("vx.com.Object")
                .withArguments(std::string("Invoke"), std::string("ClearAllProductData"), -1, 1, std::string(), 0,
                               noArgs)
                .storeResultsTo(status, values, source, description);
            return status == com::E_ACCESSDENIED ? 0 : 11;
        } catch (const std::exception& e) {
            // The parent sees nothing of the child but its exit code, so the reason is printed
            // here.
            std::cerr << "foreign client: " << e.what() << "\n";
            return 12;
        }
    });
    EXPECT_EQ(child.Join(), 0);
}

// The server started by an engine whose environment names the socket
// operator (VX_OPERATOR), so that a test works the server's dialogs.
class KestrelDialogTest : public KestrelServerTest {
protected:
    // Plays `step` on the server's operator, again until the dialog it
    // names is shown (at most 30 s).
    static void ActWhenShown(forms::testing::OperatorClient& op, const std::string& step) {
        // The operator throws while the dialog is not there yet, and each failure leads to another
        // try. After 30 s the last exception is passed on, so the test fails with the operator's
        // own message. A misspelled step is retried for the same time before it shows.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            try {
                op.Act(step);
                return;
            } catch (const forms::OperatorError&) {
                if (std::chrono::steady_clock::now() > deadline) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    static int Beeps(forms::testing::OperatorClient& op) {
        int n = 0;
        // The transcript keeps growing, so the count covers the whole run and callers compare it
        // with an earlier one. Adding the condition itself counts 1 for each matching entry.
        for (const forms::TranscriptEntry& e : op.Transcript()) n += e.kind == "beep" && e.text == "MessageBeep 48";
        return n;
    }
    template <typename Pred>
    static bool Await(Pred pred) {
        // The predicate may have side effects, as the callers below do: one creates the client and
        // another gathers calls. It runs at least once and is not called again after it has
        // answered true.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }
};

TEST_F(KestrelDialogTest, TheEnginesCardSwipeTakesACardKeyedInAtTheServer) {
    auto engine = Engine("engine", {{"VX_OPERATOR", "socket:run/kestrel.sock"}});
    ASSERT_EQ(engine->ready.rfind("ready", 0), 0u) << engine->ready;
    // Empties the list of calls, so that the DialogDismissed looked for at the end comes from this
    // dialog.
    engine->Ask("calls");
    // Title "Card", prompt "Swipe", DIALOG_OK_CANCEL: manual entry.
    ASSERT_EQ(engine->Ask("do ShowCardSwipeDialog Card Swipe 2"), "status 0x00000000");
    // The server listens once its loop runs.
    std::unique_ptr<forms::testing::OperatorClient> client;
    std::string refused;
    ASSERT_TRUE(Await([&] {
        try {
            client = std::make_unique<forms::testing::OperatorClient>(root() / "run" / "kestrel.sock");
        } catch (const forms::OperatorError& e) {
            // Connecting fails until the server listens on its socket. The last reason is kept so
            // that a timeout can show it.
            refused = e.what();
        }
        return client != nullptr;
    })) << refused;
    forms::testing::OperatorClient& op = *client;
    // Only the first step has to wait for the dialog. Once it has succeeded the dialog is up, and
    // the following steps act on it at once.
    ActWhenShown(op, "itemtype \"Card\" 212 4111111111111111");
    op.Act("itemtype \"Card\" 214 26");
    // A month of 13 is refused: leaving it and OK beep, the month keeps the
    // focus with its text selected, so that typing replaces it.
    op.Act("itemtype \"Card\" 213 13");
    // Taken before OK is clicked, with the bad month typed last so that its field still has the
    // focus. The click then causes two beeps, one for leaving the field and one for OK itself,
    // hence before + 2.
    const int before = Beeps(op);
    op.Act("itemclick \"Card\" 201");
    ASSERT_TRUE(Await([&] { return Beeps(op) >= before + 2; }));
    // The refused OK has handed nothing over: the card number typed above is still in the dialog
    // and not in the store.
    EXPECT_EQ(engine->Ask("do get DialogManualPAN"), "status 0x00000000 value ");
    // These steps name no field, so the keys go where the focus is. The 0 replaces the selected
    // "13" and the 7 follows it, giving "07". Had the focus or the selection been lost, the month
    // read at the end would differ.
    op.Act("itemkey \"Card\" 0");
    op.Act("itemkey \"Card\" 7");
    op.Act("itemclick \"Card\" 201");
    std::string calls;
    ASSERT_TRUE(Await([&] {
        // Each read empties the engine's list, so the answers are added up. Otherwise a failed
        // wait would show only the last one.
        calls += engine->Ask("calls");
        return calls.find("DialogDismissed") != std::string::npos;
    })) << calls;
    EXPECT_EQ(engine->Ask("do get DialogReturnCode"), "status 0x00000000 value 0");
    EXPECT_EQ(engine->Ask("do get DialogManualPAN"), "status 0x00000000 value 4111111111111111");
    // The month comes back as the text that was typed, with its leading zero, and not as the
    // number 7.
    EXPECT_EQ(engine->Ask("do get DialogExpiryDateMonth"), "status 0x00000000 value 07");
    EXPECT_EQ(engine->Ask("do get DialogExpiryDateYear"), "status 0x00000000 value 26");
}

} // namespace
} // namespace vx::kestrel
