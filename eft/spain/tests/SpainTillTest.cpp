// SpainTillTest.cpp - the fixture of the vxpos Spanish sale tests (see
// SpainTillTest.h).
#include "eft/spain/tests/SpainTillTest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "platform/files/WindowsPath.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/Locale.h"

// Prepares a fresh till root, runs vxpos on it as a child process and reads the outcome back from
// the child's output file and the root's SQLite database. SetUp seeds the store through a first
// vxpos run, then adds the plug-in's settings and adjusts the seeded rows. Start and Finish work
// as a pair joined by the run's name, which picks the output file one directs the child to and the
// other reads. Sql and Rows open their own short-lived connection on each call, so nothing is held
// open between runs.
extern char** environ;

namespace vx::eft::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kModule = "C:\\Vivored\\PE\\Vove.ocx";
constexpr const char* kFamily = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";

} // namespace

void SpainTillTest::SetUp() {
    FreshRootTest::SetUp();
    outside_ = fs::path(root().string() + "-runs");
    fs::create_directories(outside_);
    const Run seed = Vxpos(
        {"--seed", "classic", "--program-activate", "7", "--component", kModule, "--script", "/dev/null"}, "seed");
    ASSERT_EQ(seed.status, 0) << seed.output;
    WritePluginSettings();
    // A Spanish till's regional settings.
    vb::ApplyLocaleProfile("es-ES");
    // The register prints the card receipts (its receipt option ticked, as
    // the back office does for a Spanish till).
    ASSERT_TRUE(Sql("UPDATE VxEFT_Configuration SET PCR = -1"));
    // The till's card reader is a keyboard pass-through one.
    ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Zarezuzedu\\Vx Tender", "DeviceType", "1"),
              0);
}

void SpainTillTest::TearDown() {
    // A test that has reaped its till sets child_ back to -1, so a positive value is a child left
    // by an assertion that ended the test early. Waiting after the kill makes sure it no longer
    // writes when the folders go.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    host_.Release();
    host_.Stop();
    std::error_code ec;
    fs::remove_all(outside_, ec);
    FreshRootTest::TearDown();
}

// What an installation of the plug-in leaves: its keys for the shared user
// and the host service, and its result texts.
void SpainTillTest::WritePluginSettings() {
    // A failed ASSERT returns from this lambda only: the test is marked failed, yet the remaining
    // settings are still written.
    auto set = [](const std::string& key, const char* name, const std::string& value) {
        ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, key, name, value), 0) << name;
    };
    const std::string users = std::string(kFamily) + "\\All Users";
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"path_name", "C:\\Vivored\\PE\\"}, {"State", "0"}, {"POS_ID", "00000003"},
             {"Store_ID", "0000000042"}, {"Operator_ID", "00000012"}, {"EnterpriseCode", "12345678"},
             {"Eps_Rn", "000400"}, {"AutoCommit", "False"}})
        set(kFamily, name, value);
    // ServerPortA is the port the simulated host listens on in this process, which is how the
    // child finds it.
    for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
             {"RunningMode", "CLIENT"}, {"PurchasesTMode", "1"}, {"RefundsTMode", "3"}, {"VoidsTMode", "3"},
             {"TraceLevel", "0"}, {"HotList", "NO"}, {"OldOperation", "7"}, {"Interface_ID", "01"},
             {"Limit_Eps", "999999"}, {"TimeOnLine", "5"}, {"TimeOffLine", "5"}, {"ServerA", "127.0.0.1"},
             {"ServerPortA", std::to_string(host_.Port('A'))}, {"EnterpriseCode", "12345678"},
             {"Operator_ID", "00000012"}, {"POS_ID", "00000003"}, {"Store_ID", "0000000042"},
             {"TrainingMode", "False"}})
        set(users, name, value);
    const fs::path messages = HostPath("C:\\Vivored\\PE\\MSGPE.INI");
    fs::create_directories(messages.parent_path());
    std::ofstream(messages, std::ios::binary) << "[Error]\r\n000=OPERACION AUTORIZADA\r\n";
}

pid_t SpainTillTest::Start(std::vector<std::string> args, const std::string& name) {
    const fs::path out = outside_ / (name + ".out");
    std::vector<std::string> all = {VX_VXPOS, "--root", root().string()};
    all.insert(all.end(), args.begin(), args.end());
    // The pointers lead into the strings of `all`, so they are taken only once that vector has
    // stopped growing.
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The order matters: descriptor 2 copies 1 after it was opened on the file, so errors land in
    // the same output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, VX_VXPOS, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number directly. The -1 given instead makes Finish skip the
    // wait.
    return error == 0 ? pid : -1;
}

SpainTillTest::Run SpainTillTest::Finish(pid_t pid, const std::string& name) {
    Run run;
    int raw = 0;
    // Status stays -1 for a child that never started or died by a signal; a normal exit with code
    // 3 gives 3.
    if (pid > 0 && ::waitpid(pid, &raw, 0) == pid) run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(outside_ / (name + ".out"), std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return run;
}

std::string SpainTillTest::Script(const std::string& text, const std::string& name) {
    const fs::path file = outside_ / (name + ".txt");
    std::ofstream(file) << text;
    return file.string();
}

bool SpainTillTest::Sql(const char* statement) const {
    sqlite3* db = nullptr;
    // An UPDATE that matches no row counts as a failure too, so a setting that missed its row
    // shows up in SetUp.
    bool done = sqlite3_open((root() / "host.db").c_str(), &db) == SQLITE_OK &&
                sqlite3_exec(db, statement, nullptr, nullptr, nullptr) == SQLITE_OK && sqlite3_changes(db) > 0;
    sqlite3_close(db);
    return done;
}

std::vector<std::string> SpainTillTest::Rows(const char* query) const {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read-only opening never creates host.db. A database that can't be opened or queried gives no
    // rows, just as an empty result does, so polling callers simply try again.
    if (sqlite3_open_v2((root() / "host.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                std::string row;
                for (int k = 0; k < sqlite3_column_count(statement); ++k) {
                    const unsigned char* text = sqlite3_column_text(statement, k);
                    // NULL reads as empty text but keeps its separator: NULL and "M" give " M".
                    row += (k ? " " : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
                }
                rows.push_back(row);
            }
        }
        // Finalizing comes before closing, since sqlite3_close refuses a connection with a live
        // statement; a null statement is a harmless no-op.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

fs::path SpainTillTest::HostPath(const std::string& windowsPath) { return files::MapPath(windowsPath).host; }

} // namespace vx::eft::testing
