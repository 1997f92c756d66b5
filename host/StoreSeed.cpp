// StoreSeed.cpp - the sample store's host part.
#include "host/StoreSeed.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "host/HostDatabase.h"
#include "host/HostReceipt.h"
#include "host/HostRegistry.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/Rollback.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/FileMeta.h"
#include "platform/files/SystemRoot.h"
#include "platform/files/Versions.h"
#include "platform/files/WindowsPath.h"
#include "platform/opos/Devices.h"
#include "platform/opos/OposControls.h"
#include "platform/serial/MSCommObject.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::host {

namespace {

namespace fs = std::filesystem;

constexpr const char* kReceiptPrinter = "Receipt1";

// Makes the folders of a host path owner-only, from the first missing one.
void MakeFolders(const fs::path& folder) {
    std::error_code ec;
    if (fs::exists(folder, ec)) return;
    MakeFolders(folder.parent_path());
    fs::create_directory(folder, ec);
    ::chmod(folder.c_str(), 0700);
}

// Writes a file at a Windows path unless it exists; returns its host path.
fs::path WriteFile(const std::string& windowsPath, const std::string& bytes) {
    const files::MappedPath mapped = files::MapPath(windowsPath);
    MakeFolders(mapped.host.parent_path());
    std::error_code ec;
    if (!fs::exists(mapped.host, ec)) {
        std::ofstream out(mapped.host, std::ios::binary);
        out << bytes;
        if (!out) vb::Raise(75, "vxpos", "cannot write " + windowsPath);
        out.close();
        ::chmod(mapped.host.c_str(), 0600);
    }
    return mapped.host;
}

// Writes a host value only when the root lacks it: a second seeding keeps
// what a user or the host has set since.
void WriteMissingValue(const std::string& key, const std::string& name, const std::string& value) {
    if (!ReadHostValue(key, name)) WriteHostValue(key, name, value);
}

void SeedRegistry(const SeedOptions& o, const std::string& folder) {
    const std::string root = HostRoot(o.product);
    const std::string dozez = DozezRoot;
    WriteMissingValue(dozez + "\\POSUser\\Register", "Number",
                      std::to_string(o.registerNumber ? o.registerNumber : 1));
    WriteMissingValue(dozez + "\\POSUser\\EDC", "Software", "5");
    WriteMissingValue(dozez + "\\POSUser\\EDC", "DataPath", folder + "\\Data\\");
    WriteMissingValue(root + "\\POSUser", "TerminalOffline", "False");
    WriteMissingValue(root + "\\Manager\\Path", "AddIns", folder + "\\AddIns\\");
    WriteMissingValue(root + "\\Manager\\Path", "Receipts", folder + "\\Receipts\\");
    WriteMissingValue(root + "\\Server\\Database", "Data Source", StoreDataSource(o));
    WriteMissingValue(root + "\\Server\\Database", "Initial Catalog", o.catalog);
    WriteMissingValue(root + "\\Server\\Database", "User ID", "sa");

    const std::string hooks = root + "\\Hooks";
    if (!ReadHostValue(hooks, "Count")) WriteHostValue(hooks, "Count", "0");
    for (int i = 0; i < kHookSlots; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d", i);
        const std::string entry = hooks + "\\" + name;
        // The administrator reuses these subkeys and never creates one.
        if (ReadHostValue(entry, "ObjectName")) continue;
        WriteHostValue(entry, "ObjectName", "");
        WriteHostValue(entry, "Description", "");
        WriteHostValue(entry, "Parameter", "0");
        WriteHostValue(entry, "HookType", "0");
        WriteHostValue(entry, "Caption", "");
    }
}

void SeedLocalServer(const SeedOptions& o);

// The register's receipt printer is an OPOS device of the till, with the
// OPOS and serial controls installed beside it.
void SeedDevices() {
    if (!opos::RegisterDevice("POSPrinter", kReceiptPrinter)) {
        vb::Raise(5, "vxpos", std::string("cannot register the OPOS printer ") + kReceiptPrinter);
    }
    opos::RegisterOposClasses();
    serial::RegisterSerialClasses();
}

void SeedServer(const SeedOptions& o) {
    if (o.storeServer) {
        // The server keeps the catalogue and checks the login itself.
        ado::SimulatedServer::AddPostgresServer(kStoreServerSource, *o.storeServer);
    } else {
        SeedLocalServer(o);
    }
    const char* sources[][2] = {{"EFTConsole", "EFTInfo"}, {"EFTReports", "EFTReports"}};
    for (const auto& source : sources) {
        if (!ReadHostValue(std::string("SOFTWARE\\ODBC\\ODBC.INI\\") + source[0], "Server")) {
            ado::SimulatedServer::DefineDataSource(source[0], "(local)", source[1]);
        }
    }
}

// The store on the root's own files: its catalogue and login in master.db.
void SeedLocalServer(const SeedOptions& o) {
    ado::SimulatedServer::AddServer(kStoreServerSource);
    ado::SimulatedServer::AddDatabase(o.catalog, o.storeFolder.empty() ? std::string("host.db")
                                                                        : StoreDatabaseFile(o).string());
    // The login is added (or given the store's password) only when it does
    // not already open the catalogue.
    try {
        ado::SimulatedServer::Connect("(local)", "sa", StorePassword(o.password), o.catalog);
    } catch (const vb::VbError&) {
        ado::SimulatedServer::AddLogin("sa", StorePassword(o.password), o.catalog);
    }
}

const char* SchemaName(Schema schema) {
    return schema == Schema::Vur2009 ? "VUR 2009" : "classic";
}

// A root whose store has the host's tables in one schema cannot take the
// other: its tables would be kept and the other schema's rows would not fit
// them. Refused before anything is written, so the store stays as it was.
void RefuseOtherSchema(const SeedOptions& o) {
    std::error_code ec;
    if (!o.storeServer && !fs::exists(StoreDatabaseFile(o), ec)) return;
    vb::Ref<ado::Connection> db;
    try {
        HostConnectionSettings settings;
        settings.dataSource = StoreDataSource(o);
        settings.catalog = o.catalog;
        settings.password = o.password;
        db = OpenHostDatabase(settings);
    } catch (const vb::VbError&) {
        return;  // not reachable yet: the seeding adds the server's entries first
    }
    vb::Ref<ado::Recordset> tables = db->Execute("SELECT COUNT(*) AS Found FROM sysobjects WHERE name = 'Register'");
    if (tables->EOF() || vb::CLng(tables->Field(vb::Variant("Found"))) == 0) return;
    const Schema stored = DetectSchema(*db);
    if (stored != o.schema) {
        vb::Raise(5, "vxpos",
                  std::string("the root already holds a store of the ") + SchemaName(stored) +
                      " schema; it cannot be seeded with the " + SchemaName(o.schema) +
                      " schema (nothing was changed)");
    }
}

// A root is one register's machine: seeding it for another register is
// refused before anything is written.
void RefuseOtherRegister(const SeedOptions& o) {
    if (o.registerNumber == 0) return;
    const std::optional<std::string> number =
        ReadHostValue(std::string(DozezRoot) + "\\POSUser\\Register", "Number");
    if (number && *number != std::to_string(o.registerNumber)) {
        vb::Raise(5, "vxpos", "the root is the machine of register " + *number + ", not of register " +
                                  std::to_string(o.registerNumber) + " (nothing was changed)");
    }
}

// A root that already posts to a store keeps it: seeding it for another
// store (or for its own host.db once it joined one) is refused before
// anything is written.
void RefuseOtherStore(const SeedOptions& o) {
    const std::optional<std::string> source =
        ReadHostValue(HostRoot(o.product) + "\\Server\\Database", "Data Source");
    if (o.storeServer) {
        if (source && *source != kStoreServerSource) {
            vb::Raise(5, "vxpos", "the root's store is its own database, not one on a server (nothing was changed)");
        }
        std::error_code ec;
        if (!source || !fs::exists(files::SystemRoot::Path() / "master.db", ec)) return;
        const ado::ServerDatabase reached = ado::SimulatedServer::Connect(kStoreServerSource, "sa", "", o.catalog);
        if (reached.onServer && reached.server.host == o.storeServer->host && reached.server.port == o.storeServer->port)
            return;
        vb::Raise(5, "vxpos", "the root's store is not on the server " + o.storeServer->host + ":" +
                                  std::to_string(o.storeServer->port) + " (nothing was changed)");
    }
    if (source && *source == kStoreServerSource) {
        ado::ServerDatabase reached;
        try {
            reached = ado::SimulatedServer::Connect(kStoreServerSource, "sa", "", o.catalog);
        } catch (const vb::VbError&) {
            // not a server's name: the root's own catalogue, checked below
        }
        if (reached.onServer) {
            vb::Raise(5, "vxpos", "the root's store is on the server " + reached.server.host + ":" +
                                      std::to_string(reached.server.port) + " (nothing was changed)");
        }
    }
    std::error_code ec;
    if (!fs::exists(files::SystemRoot::Path() / "master.db", ec)) return;
    std::optional<fs::path> mapped;
    try {
        mapped = ado::SimulatedServer::Connect("(local)", "sa", StorePassword(o.password), o.catalog).file;
    } catch (const vb::VbError&) {
        return;  // no login or catalogue yet: nothing is mapped
    }
    const fs::path wanted = StoreDatabaseFile(o);
    if (fs::weakly_canonical(*mapped, ec) == fs::weakly_canonical(wanted, ec)) return;
    vb::Raise(5, "vxpos", "the root's catalogue " + o.catalog + " is the store " + mapped->string() + ", not " +
                              wanted.string() + " (nothing was changed)");
}

void Run(ado::Connection& db, const std::string& sql, const std::vector<ado::DbValue>& params = {}) {
    db.Run(sql, params, nullptr, ado::adCmdText | ado::adExecuteNoRecords);
}

void SeedSampleRows(ado::Connection& store, const SeedOptions& o);

void SeedTables(const SeedOptions& o) {
    HostConnectionSettings settings;
    settings.dataSource = StoreDataSource(o);
    settings.catalog = o.catalog;
    settings.password = o.password;
    vb::Ref<ado::Connection> db = OpenHostDatabase(settings);
    CreateHostTables(*db, o.schema);
    SeedSampleRows(*db, o);
    // A register named for the store gets its rows; a reseeding without
    // one keeps the store as it is.
    if (o.registerNumber != 0) AddRegister(*db, o.schema, o.registerNumber);
}

// The sample rows of a store that has none yet: the first till of a store
// makes them, in one write with the look, so two first tills make them once.
void SeedSampleRows(ado::Connection& store, const SeedOptions& o) {
    ado::Connection* db = &store;
    db->BeginTrans();
    struct Rollback {
        ado::Connection* db;
        bool done = false;
        ~Rollback() {
            if (!done) ado::RollbackIfOpen(*db);
        }
    } rollback{db};
    vb::Ref<ado::Recordset> seeded = db->Execute("SELECT COUNT(*) AS Rows FROM Register");
    if (vb::CLng(seeded->Field(vb::Variant("Rows"))) > 0) {
        rollback.done = true;
        db->CommitTrans();
        return;
    }

    const bool vur = o.schema == Schema::Vur2009;
    const std::string now = ado::SqliteSession::FormatStored(ado::SqliteSession::FromDate(vb::Now()));
    const std::string nextYear =
        ado::SqliteSession::FormatStored(ado::SqliteSession::FromDate(vb::DateAdd("yyyy", 1, vb::Now())));
    if (vur) {
        Run(*db, "INSERT INTO Configuration (StoreName) VALUES ('Vx Sample Store')");
        Run(*db,
            "INSERT INTO Store (ID, Name, Address1, Address2, City, State, Zip, Country, Phone, Fax, IsLocalStore) "
            "VALUES (1, 'Vx Sample Store', '1 High Street', '', 'Wellington', '', '6011', 'New Zealand', "
            "'04 555 0100', '04 555 0101', 1)");
        Run(*db, "INSERT INTO VersionHistory (Version) VALUES ('2.0.0155')");
        Run(*db, "INSERT INTO PosUser (ID, EmployeeId, FirstName, LastName) VALUES (1, '100', 'Sam', 'Cashier')");
        Run(*db, "INSERT INTO Batch (ID, BatchNumber, RegisterID, Status, TotalTendered, TotalChange, OpeningTime) "
                 "VALUES (101, 101, 7, 0, 0, 0, ?)", {now});
    } else {
        Run(*db,
            "INSERT INTO Configuration (StoreID, StoreName, StoreAddress1, StoreAddress2, StoreCity, StoreState, "
            "StoreZip, StoreCountry, StorePhone, StoreFax, Options, Options2) VALUES (1, 'Vx Sample Store', "
            "'1 High Street', '', 'Wellington', '', '6011', 'New Zealand', '04 555 0100', '04 555 0101', 0, 0)");
        Run(*db, "INSERT INTO Cashier (ID, Number, Name) VALUES (1, '100', 'Sam Cashier')");
        Run(*db, "INSERT INTO Batch (BatchNumber, RegisterID, Status, TotalTendered, TotalChange, OpeningTime) "
                 "VALUES (101, 7, 0, 0, 0, ?)", {now});
        Run(*db, "INSERT INTO ReasonCode (ID, Code) VALUES (1, 'DAMAGED')");
    }
    // Register ID 7 with Number 1: the two differ on purpose.
    Run(*db,
        "INSERT INTO Register (ID, Number, Description, CurrentBatchNumber, PINPadEnabled, PINPadName, Printer1Type, "
        "Printer1Name, Printer1Options, Printer2Type, Printer2Name, Printer2Options) "
        "VALUES (7, 1, 'Register 1', 101, 1, 'PINPad1', 0, ?, 2, 0, '', 0)",
        {std::string(kReceiptPrinter)});
    Run(*db, "INSERT INTO Tax (ID, Description, Percentage) VALUES (1, 'Sales Tax', 10)");
    Run(*db, "INSERT INTO ItemTax (ID, Description, TaxID01, ShowOnReceipt01) VALUES (1, 'Taxable', 1, 1)");
    struct TenderRow {
        std::int64_t id;
        const char* description;
        std::int64_t type, detail, verification, edc, preventOver, multiple;
    };
    // "Cash" exactly: the add-in finds the cash tender by that text.
    const TenderRow tenders[] = {
        {1, "Cash", 1, 0, 0, 0, 0, 1},        {2, "Credit Card", 3, 3, 0, 1, 1, 0}, {3, "Debit Card", 9, 9, 0, 1, 1, 0},
        {4, "Check", 2, 0, 1, 0, 1, 0},       {5, "Account", 4, 4, 0, 0, 1, 0},     {6, "Voucher", 8, 11, 0, 0, 1, 1},
    };
    for (const auto& t : tenders) {
        Run(*db,
            "INSERT INTO Tender (ID, Description, TenderType, AdditionalDetailType, VerificationType, VerifyViaEDC, "
            "PreventOverTendering, AllowMultipleEntries) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {t.id, std::string(t.description), t.type, t.detail, t.verification, t.edc, t.preventOver, t.multiple});
    }
    for (int value : {5, 10, 20, 50}) {
        Run(*db, "INSERT INTO Denomination (TenderID, Description, [Value]) VALUES (1, ?, ?)",
            {"$" + std::to_string(value), std::int64_t{value}});
    }
    struct ItemRow {
        std::int64_t id;
        const char* code;
        const char* description;
        std::int64_t type;
        double price;
        std::int64_t taxGroup, foodStamps;
    };
    const ItemRow items[] = {
        {1, "1001", "T-Shirt", 0, 20, 0, 0},
        {2, "1002", "Jeans", 0, 30, 0, 0},
        {3, "2001", "Gift Voucher", 7, 25, 0, 0},
        {4, "3001", "Chocolate", 0, 2.5, 1, 1},
    };
    for (const auto& i : items) {
        Run(*db,
            "INSERT INTO Item (ID, ItemLookupCode, Description, ItemType, Quantity, Price, TaxID, FoodStampable) "
            "VALUES (?, ?, ?, ?, 100, ?, ?, ?)",
            {i.id, std::string(i.code), std::string(i.description), i.type, i.price, i.taxGroup, i.foodStamps});
    }
    Run(*db,
        "INSERT INTO Customer (ID, LastName, FirstName, AccountCode, HasChargeAccount, CreditLimit, AccountBalance) "
        "VALUES (1, 'Smith', 'Jo', 'C0001', 1, 500, 0)");
    Run(*db, "INSERT INTO Voucher (ID, Number, ExpirationDate, Balance) VALUES (1, 'V1001', ?, 50)", {nextYear});
    rollback.done = true;
    db->CommitTrans();
}

void SeedFiles(const std::string& folder) {
    const fs::path rules = WriteFile(folder + "\\QSRules.dll", "");
    files::FileMeta meta = files::ReadFileMeta(rules);
    if (meta.fileVersion.empty()) {
        meta.fileVersion = "1.30.0551.0";
        meta.productVersion = "1.30.0551.0";
        meta.productName = "QSRules";
        files::WriteFileMeta(rules, meta);
    }
    MakeFolders(files::MapPath(folder + "\\AddIns").host);
    WriteFile(folder + "\\Data\\IINTable.txt",
              "4000000000000000;4999999999999999;Visa\r\n"
              "5100000000000000;5599999999999999;MasterCard\r\n"
              "340000000000000;379999999999999;Amex\r\n");
    MakeFolders(files::MapPath(folder + "\\Receipts").host);
}

// Whether `programActivate` (empty is 2) is one of the UK modes, whose
// slots 1 to 3 hold the register's flags and slot 4 the tender summary.
bool IsUkProgram(const std::string& programActivate) {
    const int type = programActivate.empty() ? 2 : std::atoi(programActivate.c_str());
    return (type >= 2 && type <= 6) || type == 12;
}

// The receipt format the add-in ships for `name` on a till of program type
// `programActivate`: 40 columns, a centred caption of its provider, then
// the add-in's receipt slots as the placeholders "SessionVariable<k>". The
// UK modes' card block reads the flags the popup leaves after a card
// tender: slot 1 the register's "print customer receipt", slot 2 customer
// not present, slot 3 "print the card receipt when the customer is not
// present"; a flag selects a line, and the tender summary of slot 4
// follows. The other types print slots 1 to 3 as they are (the ones their
// installers resolve for every program type).
std::string ProviderFormatSource(const std::string& name, const std::string& programActivate) {
    static const std::pair<const char*, const char*> captions[] = {
        {"ANZ_40Col_Receipt_Type-B_V1.04.xml", "EFTPOS"},
        {"NZ_40Col_Receipt_Type-B_V1.05.xml", "EFTPOS New Zealand"},
        {"SA_40Col_Receipt_Type-B_V1.05.xml", "Card Payment South Africa"},
        {"ICVerify 40 col Receipt.xml", "Credit Card Sale"},
    };
    std::string caption;
    for (const auto& [file, text] : captions) {
        if (name == file) caption = std::string((40 - std::strlen(text)) / 2, ' ') + text;
    }
    struct FormatLine {
        std::string text;
        const char* when = nullptr;
        const char* unless = nullptr;
    };
    const std::string rule(40, '-');
    std::vector<FormatLine> lines = {{""}, {rule}, {caption}};
    if (name == "ANZ_40Col_Receipt_Type-B_V1.04.xml" && IsUkProgram(programActivate)) {
        lines.push_back({"Customer not present", "SessionVariable2"});
        lines.push_back({"Customer receipt printed", "SessionVariable1", "SessionVariable2"});
        lines.push_back({"Customer receipt printed", "SessionVariable1 SessionVariable2 SessionVariable3"});
        lines.push_back({"SessionVariable4", "SessionVariable4"});
    } else {
        for (const char* slot : {"SessionVariable1", "SessionVariable2", "SessionVariable3"}) lines.push_back({slot});
    }
    lines.push_back({rule});
    lines.push_back({"       Please retain this receipt"});
    std::string out = "<?xml version=\"1.0\"?>\r\n<Receipt name=\"" + name + "\">\r\n";
    for (const FormatLine& line : lines) {
        std::string element = "  <Line";
        if (line.when) element += std::string(" when=\"") + line.when + "\"";
        if (line.unless) element += std::string(" unless=\"") + line.unless + "\"";
        out += element + (line.text.empty() ? "/>\r\n" : ">" + line.text + "</Line>\r\n");
    }
    return out + "</Receipt>\r\n";
}

// The placeholders resolved as the add-in's installer does: for the program
// types that assign several slots (2 to 6, 11, 12; empty is 2) slot k goes
// to the host variable whose "Session Variables" value names it; for the
// others slot 1 goes to the till's "Session Variable" number (1 when it is
// none, as the add-in's receipt hook takes it), slots 2 and 3 to variables 2
// and 3.
std::string ResolveSlots(std::string text, const std::string& programActivate) {
    const int type = programActivate.empty() ? 2 : std::atoi(programActivate.c_str());
    const bool slotList = (type >= 2 && type <= 6) || type == 11 || type == 12;
    if (slotList) {
        const std::string slotName = "Vx Zuvevo Vazodo - ";
        for (int i = 1; i <= 10; ++i) {
            const std::string value = ReadHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(i))
                                          .value_or("");
            for (int k = 1; k <= 7; ++k) {
                if (value == slotName + std::to_string(k)) {
                    text = vb::Replace(text, "SessionVariable" + std::to_string(k),
                                       "Session.Variable" + std::to_string(i));
                }
            }
        }
        return text;
    }
    int number = std::atoi(ReadHostValue(kAddInKey, "Session Variable").value_or("").c_str());
    if (number < 1 || number > 10) number = 1;
    text = vb::Replace(text, "SessionVariable1", "Session.Variable" + std::to_string(number));
    text = vb::Replace(text, "SessionVariable2", "Session.Variable2");
    text = vb::Replace(text, "SessionVariable3", "Session.Variable3");
    return text;
}

// What the add-in's installers leave in the host's receipts folder for the
// till's provider (the add-in's "ProgramActivate"): that provider's receipt
// format with its slots resolved. Nothing without the add-in on the till, or
// on a VUR 2009 host, where the add-in installs no receipt format.
void InstallProviderReceiptFormat(const SeedOptions& o) {
    if (o.schema == Schema::Vur2009) return;
    const std::optional<std::string> programActivate = TillProgramActivate();
    const std::optional<std::string> receipts = ReadHostValue(HostRoot(o.product) + "\\Manager\\Path", "Receipts");
    if (!programActivate || !receipts || receipts->empty()) return;
    std::string folder = *receipts;
    if (folder.back() != '\\') folder += '\\';
    for (const auto& name : ProviderReceiptFormats(*programActivate)) {
        WriteFile(folder + name, ResolveSlots(ProviderFormatSource(name, *programActivate), *programActivate));
    }
}

} // namespace

std::string StoreDataSource(const SeedOptions& options) {
    return options.storeServer ? kStoreServerSource : "(local)";
}

std::filesystem::path StoreDatabaseFile(const SeedOptions& options) {
    if (options.storeFolder.empty()) return files::SystemRoot::Path() / "host.db";
    return fs::absolute(fs::path(options.storeFolder)).lexically_normal() / "host.db";
}

std::int32_t AddRegister(ado::Connection& db, Schema schema, std::int32_t number) {
    std::int32_t id = 0;
    db.BeginTrans();
    try {
        vb::Ref<ado::Recordset> row =
            db.Run("SELECT ID FROM Register WHERE Number = ?", {ado::DbValue(std::int64_t{number})}, nullptr, ado::adCmdText);
        if (!row->EOF()) {
            id = vb::CLng(row->Field(vb::Variant("ID")));
        } else {
            vb::Ref<ado::Recordset> highest =
                db.Run("SELECT ISNULL(MAX(ID), 0) AS Highest FROM Register", {}, nullptr, ado::adCmdText);
            id = vb::CLng(highest->Field(vb::Variant("Highest"))) + 1;
            db.Run("INSERT INTO Register (ID, Number, Description, CurrentBatchNumber, PINPadEnabled, PINPadName, "
                   "Printer1Type, Printer1Name, Printer1Options, Printer2Type, Printer2Name, Printer2Options) "
                   "VALUES (?, ?, ?, 0, 1, 'PINPad1', 0, ?, 2, 0, '', 0)",
                   {ado::DbValue(std::int64_t{id}), ado::DbValue(std::int64_t{number}),
                    ado::DbValue("Register " + std::to_string(number)), ado::DbValue(std::string(kReceiptPrinter))},
                   nullptr, ado::adCmdText | ado::adExecuteNoRecords);
        }
        OpenBatch(db, schema, id);
        db.CommitTrans();
    } catch (...) {
        ado::RollbackIfOpen(db);
        throw;
    }
    return id;
}

std::string HostFolder(Product product) {
    return product == Product::QuickSell ? "C:\\Program Files\\QuickSell Commerce"
                                         : "C:\\Program Files\\Dozez Ezezezedud";
}

AddInSetup AddInModuleSetup(const SeedOptions& options, const std::string& programActivate) {
    return [options, programActivate] {
        com::HRESULT status = com::S_OK;
        com::Module* module = com::LoadModule(kAddInModule, &status);
        if (!module) vb::Raise(429, "vxpos", "the add-in's module is not installed");
        if (module->RegisterServer() != com::S_OK) vb::Raise(5, "vxpos", "the add-in's module does not register");
        // The module stays loaded; this only finds its setup entry in it.
        void* handle = ::dlopen(module->File().c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle) vb::Raise(453, "vxpos", "the add-in's module is not loaded");
        using Entry = int (*)(const char*, char*, unsigned long);
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "VxEftSetupStore"));
        ::dlclose(handle);
        if (!entry) vb::Raise(453, "vxpos", "the add-in's module has no setup entry");

        const HostConnectionSettings connection{};
        std::string settings;
        settings += "Data Source=" + StoreDataSource(options) + "\n";
        settings += "Initial Catalog=" + options.catalog + "\n";
        settings += "User ID=" + connection.user + "\n";
        settings += "Password=" + StorePassword(options.password) + "\n";
        settings += std::string("Add On Program=") + (options.product == Product::QuickSell ? "ZOV" : "ZIVA") + "\n";
        settings += "ProgramActivate=" + programActivate + "\n";
        char message[512];
        const int number = entry(settings.c_str(), message, sizeof message);
        if (number != 0) vb::Raise(number, "EFT", message);
    };
}

void RegisterProviderComponents(const std::vector<std::string>& modules) {
    for (const std::string& windowsPath : modules) {
        // A program is a local server: it registers itself ("/RegServer").
        const std::string ending = windowsPath.size() >= 4 ? vb::LCase(windowsPath.substr(windowsPath.size() - 4)) : "";
        if (ending == ".exe") {
            if (com::RegisterLocalServer(windowsPath) != com::S_OK)
                vb::Raise(5, "vxpos", "the local server " + windowsPath + " does not register");
            continue;
        }
        com::HRESULT status = com::S_OK;
        com::Module* module = com::LoadModule(windowsPath, &status);
        if (!module) vb::Raise(429, "vxpos", "the component " + windowsPath + " is not built (no module to load)");
        const std::string file = windowsPath.substr(windowsPath.find_last_of("\\/") + 1);
        const std::string product = file.substr(0, file.rfind('.'));
        if (product.empty() || !files::InstallDeliverable(windowsPath, product)) {
            vb::Raise(75, "vxpos", "cannot install the component " + windowsPath);
        }
        if (module->RegisterServer() != com::S_OK) vb::Raise(5, "vxpos", "the component " + windowsPath + " does not register");
    }
}

void RegisterAddInPrograms() {
    // The back-office settlement program, a local server installed with the
    // add-in; a build without it leaves the class unregistered.
    constexpr const char* kSettlementProgram = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovudaSettlement.exe";
    const com::HRESULT status = com::RegisterLocalServer(kSettlementProgram);
    if (status != com::S_OK && status != com::CO_E_APPNOTFOUND)
        vb::Raise(5, "vxpos", std::string("the local server ") + kSettlementProgram + " does not register");
}

void SeedSampleStore(const SeedOptions& options, const AddInSetup& addInSetup) {
    if (options.registerNumber < 0) vb::Raise(5, "vxpos", "a register's number is 1 or more");
    RefuseOtherRegister(options);
    if (!options.storeFolder.empty() && !options.storeServer) MakeFolders(StoreDatabaseFile(options).parent_path());
    RefuseOtherStore(options);
    RefuseOtherSchema(options);
    const std::string folder = HostFolder(options.product);
    SeedRegistry(options, folder);
    SeedDevices();
    RegisterProviderComponents(options.components);
    SeedServer(options);
    SeedTables(options);
    SeedFiles(folder);
    if (addInSetup) {
        addInSetup();
        RegisterAddInPrograms();
    }
    InstallProviderReceiptFormat(options);
}

} // namespace vx::host
