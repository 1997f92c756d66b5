// HostSaleTest.cpp - the fixture of the card-authorisation and sale-check
// tests (see HostSaleTest.h).
#include "eft/session/tests/HostSaleTest.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/StoreSetup.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "host/HostDatabase.h"
#include "host/HostRegistry.h"
#include "host/StoreSeed.h"
#include "platform/files/FileMeta.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Transcript.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/Window.h"

namespace vx::eft::testing {

namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

} // namespace

void WriteStoreConnectionSettings(const std::string& programActivate) {
    const auto set = [](const char* name, const std::string& value) { host::WriteHostValue(kAddInKey, name, value); };
    set("Provider", "SQLOLEDB.1");
    set("Persist Security Info", "False");
    set("User ID", "sa");
    set("Password", vb::MakeObject<clsEncrypt>()->Code(host::StorePassword("")));
    set("Initial Catalog", "VxStore");
    set("Data Source", "(local)");
    set("Connect Timeout", "15");
    set("Add On Program", "ZIVA");
    set("ProgramActivate", programActivate);
}

namespace {

namespace fs = std::filesystem;

// The runtime state of a root's processes (named kernel objects, the local
// servers' bus) belongs to no template.
bool IsRuntimeState(const fs::path& relative) {
    const std::string top = relative.begin()->string();
    const std::string name = relative.filename().string();
    return top == "kernel" || top == "bus" || name.ends_with("-shm");
}

// The files of `from` (but runtime state) into `to`, each written under a
// temporary name and renamed into place. A database's write-ahead files in
// `to` go first: the copied database must not meet another's.
void CopyRootFiles(const fs::path& from, const fs::path& to) {
    for (const auto& entry : fs::recursive_directory_iterator(to)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && !IsRuntimeState(fs::relative(entry.path(), to)) &&
            (name.ends_with("-wal") || name.ends_with("-shm"))) {
            fs::remove(entry.path());
        }
    }
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path relative = fs::relative(entry.path(), from);
        if (!entry.is_regular_file() || IsRuntimeState(relative)) continue;
        const fs::path target = to / relative;
        fs::create_directories(target.parent_path());
        fs::path partial = target;
        partial += ".partial";
        fs::copy_file(entry.path(), partial, fs::copy_options::overwrite_existing);
        fs::rename(partial, target);
    }
}

// What a seeded root is made of: the schema, the provider, the test program
// and the build's modules (each by name, size and time).
std::string TemplateStamp(host::Schema schema, const std::string& programActivate) {
    std::ostringstream stamp;
    stamp << "schema " << static_cast<int>(schema) << "\nProgramActivate " << programActivate << "\n";
    const auto add = [&stamp](const fs::path& file) {
        stamp << file.string() << ' ' << fs::file_size(file) << ' '
              << fs::last_write_time(file).time_since_epoch().count() << '\n';
    };
    add(fs::read_symlink("/proc/self/exe"));
    Dl_info module{};
    if (!::dladdr(reinterpret_cast<void*>(&SetupStore), &module) || !module.dli_fname) {
        throw std::runtime_error("the add-in's module is not found");
    }
    std::vector<fs::path> modules;
    for (const auto& entry : fs::directory_iterator(fs::path(module.dli_fname).parent_path())) {
        if (entry.is_regular_file()) modules.push_back(entry.path());
    }
    std::sort(modules.begin(), modules.end());
    for (const auto& file : modules) add(file);
    return stamp.str();
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds an exclusive lock on a file for its life.
class FileLock {
public:
    explicit FileLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + file.string());
    }
    ~FileLock() { ::close(fd_); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_;
};

// The UI record and state of a fresh process: what the set-up's console run
// showed and left is not the test's.
void ForgetTheSetupsConsole() {
    forms::ResetUiState();
    forms::ThreadQueue::Current().DropPending();
    forms::ClearWindowCalls();
    forms::win32::ResetWin32State();
    forms::transcript::Clear();
}

void RunSetup(const std::string& programActivate) {
    StoreSetupOptions options;
    options.password = host::StorePassword("");
    options.programActivate = programActivate;
    SetupStore(options);
    // A test looks at what its own steps log.
    fs::remove(files::MapPath(AppPathFile("VxOutput.log")).host);
}

} // namespace

void SetupAddInPart(host::Schema schema, const std::string& programActivate, vb::Ref<ado::Connection>& store) {
    const std::string stamp = TemplateStamp(schema, programActivate);
    const fs::path scratch = fs::temp_directory_path();
    std::ostringstream name;
    name << "vxseed-" << std::hex << std::hash<std::string>{}(stamp);
    const fs::path made = scratch / name.str();
    const fs::path root = files::SystemRoot::Path();

    const auto reopen = [&] {
        files::SystemRoot::Open(root);
        store = host::OpenHostDatabase(host::HostConnectionSettings{});
    };
    const auto close = [&] {
        store->Close();
        files::SystemRoot::Close();
    };
    if (!fs::exists(made / "stamp")) {
        FileLock lock(scratch / (name.str() + ".lock"));
        if (!fs::exists(made / "stamp")) {
            RunSetup(programActivate);
            ForgetTheSetupsConsole();
            close();
            // Made under another name and renamed whole: a template is
            // there complete or not at all.
            const fs::path partial = scratch / (name.str() + ".partial");
            fs::remove_all(partial);
            fs::create_directories(partial / "root");
            CopyRootFiles(root, partial / "root");
            std::ofstream(partial / "stamp", std::ios::binary) << stamp;
            fs::rename(partial, made);
            reopen();
            return;
        }
    }
    if (ReadText(made / "stamp") != stamp) {
        // Another build's template under the same name: seeded here instead.
        RunSetup(programActivate);
        ForgetTheSetupsConsole();
        return;
    }
    ResetAddInState();
    close();
    CopyRootFiles(made / "root", root);
    reopen();
    ForgetTheSetupsConsole();
}

bool WriteHostVersion13() {
    const auto rules = files::MapPath(host::HostFolder(host::Product::Dozez) + "\\QSRules.dll").host;
    std::ofstream(rules, std::ios::binary) << "MZ";
    files::FileMeta meta;
    meta.fileVersion = "1.30.0551.0";
    return files::WriteFileMeta(rules, meta);
}

void HostSaleTest::SetUp() {
    AddInDatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    ResetPreparedCommands();
    SetupAddInPart(StoreSchema(), "11", db_);
    // The set-up leaves the add-in as a fresh process has it; the fixture
    // shares its catalogue with the add-in.
    gobjSQL = sql_;
    Set("DeviceTimeOut", "30");
    if (StoreSchema() != host::Schema::Classic) {
        // The set-up makes the till's rows on a classic store only; a VUR
        // 2009 till's bridge tests need them too.
        db_->Execute(sql_->InsertVxEFT_Settings_First());
        gstrRegisterID = "7";
        db_->Execute(sql_->InsertVxEFT_Configuration_First());
        gstrRegisterID.clear();
    }

    ASSERT_TRUE(WriteHostVersion13());

    StartHost();
}

void HostSaleTest::TearDown() {
    gobjSession = nullptr;
    host_.reset();
    ResetPreparedCommands();
    ResetDatabase();
    ResetEncrypt();
    AddInDatabaseTest::TearDown();
}

void HostSaleTest::StartHost() {
    gobjSession = nullptr;
    host_.reset();
    host_ = std::make_unique<host::PosHost>();
    gobjSession = vb::ObjectRef(host_->GetSession().Get());
}

host::Transaction& HostSaleTest::Sale() { return *host_->GetSession()->CurrentTransaction(); }

void HostSaleTest::Set(const char* name, const std::string& value) { host::WriteHostValue(kAddInKey, name, value); }

void HostSaleTest::SetHost(const std::string& subkey, const char* name, const std::string& value) {
    host::WriteHostValue(std::string(host::DozezRoot) + subkey, name, value);
}

void HostSaleTest::SetHook(const std::string& entry, const std::string& objectName) {
    SetHost("\\Hooks\\" + entry, "ObjectName", objectName);
}

void HostSaleTest::Tender(const std::string& description, vb::Currency in, vb::Currency out) {
    for (const auto& line : Sale().GetTenders().Lines()) {
        if (line->GetDescriptor()->Kind().description != description) continue;
        line->SetAmountIn(in);
        line->SetAmountOut(out);
        return;
    }
    ADD_FAILURE() << "no tender line " << description;
}

void HostSaleTest::AddEntry() {
    host::ItemInfo item;
    ASSERT_TRUE(host::LoadItem(Host().Context(), "1001", item));
    Sale().AddEntry(item, 1, item.price, vb::Currency());
}

std::vector<std::string> HostSaleTest::Prompts() {
    std::vector<std::string> prompts;
    for (const auto& box : forms::transcript::Boxes()) prompts.push_back(box.prompt);
    return prompts;
}

std::vector<std::string> HostSaleTest::LogLines() {
    std::vector<std::string> lines;
    if (!gobjLog) return lines;
    std::ifstream in(files::MapPath(gobjLog->LogFilePath()).host, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "HH:MM:SS  text": the time stamp is not under test.
        if (line.size() >= 10 && line[2] == ':' && line[5] == ':' && line.compare(8, 2, "  ") == 0)
            line.erase(0, 10);
        lines.push_back(line);
    }
    return lines;
}

} // namespace vx::eft::testing
