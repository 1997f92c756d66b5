// StoreSetup.cpp - the add-in's part of a store (see StoreSetup.h).
#include "eft/data/StoreSetup.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/clsEncrypt.h"
#include "eft/shared/clsRegistry.h"
#include "eft/data/clsSQL.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionSettings.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/TableChecks.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kSource = "SetupStore";
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
constexpr const char* kSessionVariablesKey = "SOFTWARE\\Zarezuzedu\\Session Variables";
constexpr const char* kDozezRoot = "SOFTWARE\\Microsoft\\Retail Management System\\Dozez Ezezezedud";
constexpr const char* kQuickSellRoot = "SOFTWARE\\Sales Management Systems\\QuickSell Commerce";
constexpr const char* kSlotName = "Vx Zuvevo Vazodo";
constexpr std::int16_t kHKLM = 2;

// The providers' peers: address value, port value and the port the till is
// set up with.
struct PeerSetting {
    const char* address;
    const char* portValue;
    const char* port;
};
constexpr PeerSetting kPeers[] = {
    {"IPAddress", "PortNo", "7101"},
    {"KittockIPAddress", "KittockPortNo", "7102"},
    {"PortwayIPAddress", "PortwayPortNo", "7103"},
    {"PellamForPCIPAddress", "PellamForPCPortNo", "7104"},
    {"MPSBIPAddress", "MPSBPortNo", "7106"},
};
constexpr const char* kPellamCnpPort = "7105";
// Seconds a provider window waits for its card or its answer.
constexpr const char* kDeviceTimeOut = "60";

using Pair = std::pair<std::string, std::string>;

// The name/value array the registry class writes, one row per pair.
vb::Variant PairArray(const std::vector<Pair>& pairs) {
    vb::VbArray rows({{0, static_cast<std::int32_t>(pairs.size()) - 1}, {0, 1}});
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        rows.At(static_cast<std::int32_t>(i), 0) = vb::Variant(pairs[i].first);
        rows.At(static_cast<std::int32_t>(i), 1) = vb::Variant(pairs[i].second);
    }
    return vb::Variant(std::move(rows));
}

void Check(std::int32_t status, const std::string& what) {
    if (status != 0) vb::Raise(5, kSource, what + " (registry status " + std::to_string(status) + ")");
}

std::string HostRoot(const std::string& addOnProgram) {
    return addOnProgram == "ZIVA" ? kDozezRoot : kQuickSellRoot;
}

// The add-in key's values: the connection, the host, the provider and its
// peers.
void WriteAddInKey(clsRegistry& registry, const StoreSetupOptions& o) {
    std::string catalog = o.catalog;
    if (catalog.empty()) {
        registry.GetData(kHKLM, HostRoot(o.addOnProgram) + "\\Server\\Database", "Initial Catalog", catalog);
    }
    if (catalog.empty()) vb::Raise(5, kSource, "the host names no database catalogue");
    std::vector<Pair> values = {
        {"Provider", "SQLOLEDB.1"},
        {"Persist Security Info", "False"},
        {"User ID", o.user},
        {"Password", vb::MakeObject<clsEncrypt>()->Code(o.password)},
        {"Initial Catalog", catalog},
        {"Data Source", o.dataSource},
        {"Connect Timeout", "15"},
        {"Add On Program", o.addOnProgram},
        {"ProgramActivate", o.programActivate},
        // The card time-out a configured till has: without a number the
        // tender hook cannot hand a card tender to any provider window.
        {"DeviceTimeOut", kDeviceTimeOut},
    };
    for (const auto& peer : kPeers) {
        values.emplace_back(peer.address, o.peerAddress);
        values.emplace_back(peer.portValue, peer.port);
    }
    values.emplace_back("PellamForCNPPCPortNo", kPellamCnpPort);
    Check(registry.CreateNewKey(kHKLM, kAddInKey, PairArray(values)), "cannot write the add-in key");
}

// Connects the add-in with the values just written, as its start-up does,
// and reads the host schema.
void Connect() {
    gobjEncrypt = vb::MakeObject<clsEncrypt>();
    const std::string connection = BuildConnectionString(false, "", "", "", "", "");
    // Opened once on its own first, so a refusal raises here instead of
    // waiting in the connection's box for an operator the set-up has not.
    auto probe = vb::MakeObject<ado::Connection>();
    probe->Open(connection);
    probe->Close();
    gobjDatabase = vb::MakeObject<clsDatabase>();
    if (!gobjDatabase->ConnectionSuccessful(vb::Variant(connection))) vb::Raise(5, kSource, "cannot connect");
    gobjSQL = vb::MakeObject<clsSQL>();
    if (!PrepareCommands()) vb::Raise(5, kSource, "Cannot create Command Object");
    GetLocalStoreID();
}

// Runs `texts` in one transaction; rolls back and raises on a failure.
void RunTransaction(const std::vector<std::string>& texts) {
    gobjDatabase->BeginTrans();
    try {
        std::int32_t affected = 0;
        for (const auto& text : texts) gobjDatabase->Execute(text, affected);
    } catch (...) {
        gobjDatabase->RollbackTrans();
        throw;
    }
    gobjDatabase->CommitTrans();
}

// Whether `table` is in the store.
bool TableExists(const char* table) {
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->CheckTable(table));
    const bool exists = !rs->EOF();
    rs->Close();
    return exists;
}

void SetParameter(ado::Command& command, std::int32_t index, const vb::Variant& value) {
    command.Parameters()->Item(vb::Variant(index))->SetValue(value);
}

// An option of GetCurrentConfiguration ("True", "False", or a number) as
// the table stores it.
vb::Variant OptionValue(const vb::Variant& field) {
    if (vb::IsNull(field) || vb::CStr(field).empty()) return vb::Variant(std::int32_t{0});
    return vb::Variant(std::int32_t{vb::CBool(field) ? -1 : 0});
}

// True for the UK modes: "ProgramActivate" empty (the embedded default, 2),
// 2 to 6 or 12.
bool IsUKProgram(const std::string& programActivate) {
    if (programActivate.empty()) return true;
    if (programActivate.find_first_not_of("0123456789") != std::string::npos || programActivate.size() > 4) {
        return false;
    }
    const int mode = std::stoi(programActivate);
    return (mode >= 2 && mode <= 6) || mode == 12;
}

// The register's ID in the host's Register table.
std::string RegisterId(const std::string& registerNumber) {
    ado::Command& registerId = *gcmdGetRegisterId;
    SetParameter(registerId, 0, vb::Variant(RegisterNumberValue(registerNumber)));
    vb::Ref<ado::Recordset> rs = registerId.Execute();
    if (rs->EOF()) vb::Raise(5, kSource, "the host has no register " + registerNumber);
    std::string id = vb::CStr(rs->Field(vb::Variant("Id")));
    rs->Close();
    return id;
}

// The register's options row (GetCurrentConfiguration), or an empty
// recordset.
vb::Ref<ado::Recordset> RegisterRow(const std::string& registerId) {
    ado::Command& current = *gcmdGetCurrentConfiguration;
    SetParameter(current, 0, vb::Variant(vb::CLng(vb::Variant(registerId))));
    return current.Execute();
}

bool HasRow(vb::Ref<ado::Recordset> rs) {
    const bool found = !rs->EOF();
    rs->Close();
    return found;
}

// The rows Create is to make: which of them the store already has.
struct RowsBefore {
    bool registerRow = false;
    bool settingsRow = false;
};

RowsBefore ReadRowsBefore(const std::string& registerId) {
    RowsBefore before;
    if (TableExists("VxEFT_Configuration")) before.registerRow = HasRow(RegisterRow(registerId));
    if (TableExists("VxEFT_Settings")) before.settingsRow = HasRow(gobjDatabase->GetRecordset(gobjSQL->GetSettings()));
    return before;
}

// A register row Create made prints the card slips on the register's
// printer 1 (on a UK till the card window prints them only with PCR ticked
// as well).
void ConfigureRegisterRow(const std::string& registerId, bool ukTill) {
    vb::Ref<ado::Recordset> rs = RegisterRow(registerId);
    if (rs->EOF()) vb::Raise(5, kSource, "Create made no options row for the register");
    ado::Command& update = *gcmdUpdateVxEFT_Configuration;
    const char* columns[] = {"MOTS", "PCR", "APR", "MCR", "AVS", "CV2", "TouchScreen", "CCSCNP", "Printer1",
                             "Printer2", "EComm"};
    std::int32_t index = 0;
    for (const char* column : columns) {
        const bool ticked =
            std::strcmp(column, "Printer1") == 0 || (ukTill && std::strcmp(column, "PCR") == 0);
        SetParameter(update, index++, ticked ? vb::Variant(std::int32_t{-1}) : OptionValue(rs->Field(vb::Variant(column))));
    }
    SetParameter(update, index, vb::Variant(vb::CLng(vb::Variant(registerId))));
    rs->Close();
    update.Execute();
}

// A settings row Create made has the add-in's tender screen switched on.
void ConfigureSettingsRow() {
    vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetSettings());
    if (rs->EOF()) vb::Raise(5, kSource, "Create made no settings row");
    ado::Command& update = *gcmdUpdateSettings;
    auto fields = rs->Fields();
    for (std::int32_t i = 0; i < fields->Count(); ++i) {
        const auto field = fields->Item(vb::Variant(i));
        SetParameter(update, i, field->Name() == "UseVeRovuda" ? vb::Variant(std::int32_t{-1}) : field->Value());
    }
    rs->Close();
    update.Execute();
}

// Slots 1 to 4 in host variables 1 to 4, unless the till assigned them.
void WriteSessionVariableSlots(clsRegistry& registry) {
    bool exists = false;
    registry.CheckIfKeyExists(kHKLM, kSessionVariablesKey, exists);
    if (exists) return;
    std::vector<Pair> slots;
    for (int n = 1; n <= 10; ++n) {
        slots.emplace_back(std::to_string(n), n <= 4 ? std::string(kSlotName) + " - " + std::to_string(n) : "");
    }
    Check(registry.CreateNewKey(kHKLM, kSessionVariablesKey, PairArray(slots)),
          "cannot write the session-variable slots");
}

std::vector<void (*)()>& FileSteps() {
    static std::vector<void (*)()> steps;
    return steps;
}

void (*&CreateStep())() {
    static void (*create)() = nullptr;
    return create;
}

void Setup(const StoreSetupOptions& o) {
    auto registry = vb::MakeObject<clsRegistry>();
    gobjRegistry = registry;
    WriteAddInKey(*registry, o);
    Connect();
    const std::string hostRoot = HostRoot(o.addOnProgram);
    std::string registerId;
    RowsBefore before;
    if (!gflagPOS2009) {
        std::string registerNumber;
        registry->GetData(kHKLM, hostRoot + "\\POSUser\\Register", "Number", registerNumber);
        if (!registerNumber.empty()) {
            registerId = RegisterId(registerNumber);
            before = ReadRowsBefore(registerId);
        }
    }

    // The console runs in this process as on a till: it starts from the
    // module-wide values of a fresh process and leaves them so.
    if (!CreateStep()) vb::Raise(5, kSource, "the module has no administrator's Create");
    ResetAddInState();
    CreateStep()();
    ResetAddInState();

    gobjRegistry = registry;
    Connect();
    RunTransaction({gobjSQL->CreateVxEFT_AccountHistoryIndex()});
    WriteSessionVariableSlots(*registry);
    for (void (*step)() : FileSteps()) step();
    if (gflagPOS2009) return;

    if (!CheckTables()) vb::Raise(5, kSource, "the add-in's tables are not complete");
    if (!before.registerRow) ConfigureRegisterRow(registerId, IsUKProgram(o.programActivate));
    if (!before.settingsRow) ConfigureSettingsRow();
}

} // namespace

StoreSetupFileStep::StoreSetupFileStep(void (*step)()) { FileSteps().push_back(step); }

StoreSetupCreateStep::StoreSetupCreateStep(void (*create)()) { CreateStep() = create; }

void SetupStore(const StoreSetupOptions& options) {
    struct FreshProcessAfterwards {
        ~FreshProcessAfterwards() { ResetAddInState(); }
    } fresh;
    ResetAddInState();
    Setup(options);
}

} // namespace vx::eft

namespace {

void CopyMessage(const std::string& text, char* message, unsigned long size) {
    if (!message || size == 0) return;
    const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(message, text.data(), n);
    message[n] = '\0';
}

} // namespace

extern "C" int VxEftSetupStore(const char* options, char* message, unsigned long messageSize) {
    using vx::eft::StoreSetupOptions;
    CopyMessage("", message, messageSize);
    try {
        StoreSetupOptions o;
        std::istringstream lines(options ? options : "");
        std::string line;
        while (std::getline(lines, line)) {
            if (line.empty()) continue;
            const auto eq = line.find('=');
            const std::string name = line.substr(0, eq);
            const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            if (name == "Data Source") o.dataSource = value;
            else if (name == "Initial Catalog") o.catalog = value;
            else if (name == "User ID") o.user = value;
            else if (name == "Password") o.password = value;
            else if (name == "Add On Program") o.addOnProgram = value;
            else if (name == "ProgramActivate") o.programActivate = value;
            else vx::vb::Raise(5, "SetupStore", "unknown setting \"" + name + "\"");
        }
        vx::eft::SetupStore(o);
        return 0;
    } catch (const vx::vb::VbError& e) {
        CopyMessage(e.Description(), message, messageSize);
        return e.Number() ? e.Number() : 5;
    } catch (const std::exception& e) {
        CopyMessage(e.what(), message, messageSize);
        return 5;
    }
}
