// HostSaleTest.cpp - the fixture of the card-authorisation and sale-check
// tests (see HostSaleTest.h).
#include "eft/session/tests/HostSaleTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"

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

void SetupAddInPart(const std::string& programActivate) {
    StoreSetupOptions options;
    options.password = host::StorePassword("");
    options.programActivate = programActivate;
    SetupStore(options);
    // A test looks at what its own steps show and log: the boxes and log
    // lines of the set-up's console run are not among them.
    forms::transcript::Clear();
    std::filesystem::remove(files::MapPath(AppPathFile("VxOutput.log")).host);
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
    SetupAddInPart("11");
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
