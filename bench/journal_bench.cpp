// journal_bench.cpp - re-reading one receipt of the journal: the receipt's
// prepared commands (header, items with their total, item count, taxes,
// tenders, card tenders) for one sale in the middle of a classic store of
// 1k, 10k, 100k and 1M sales, on the store with the host's indexes and on
// the same store with its primary keys only (the store before them).
//
// The stores are built once, on the first run that needs them, and kept in
// VX_BENCH_DATA (else <temp>/vx-bench-journal) for later runs.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "eft/data/clsSQL.h"
#include "host/HostDatabase.h"
#include "host/StoreSeed.h"
#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/Recordset.h"
#include "platform/files/SystemRoot.h"

namespace {

using namespace vx;
namespace fs = std::filesystem;

fs::path DataFolder() {
    if (const char* env = std::getenv("VX_BENCH_DATA"); env && *env) return env;
    return fs::temp_directory_path() / "vx-bench-journal";
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(std::string(sql) + ": " + message);
    }
}

// The store as a store's history looks: most sales are cash or card sales
// to no one (CustomerID 0, no account row); one sale in kAccountEvery is
// charged to a store account. The accounts are those of a few hundred
// regular customers (trade and house accounts: kAccountCustomers of them),
// each charging now and then, so an account's history is a small part of
// the account table and the account table a small part of the sales.
constexpr int kAccountEvery = 50;
constexpr int kAccountCustomers = 300;

bool OnAccount(int sale) { return sale % kAccountEvery == 0; }

// The account customer of an account sale: the customers take turns in a
// scattered order, as regulars do.
int AccountCustomer(int sale) { return 1 + static_cast<int>((sale / kAccountEvery) * 7919L % kAccountCustomers); }

// Sales 1..n: two item lines, a tax row, a tender and a journal row each;
// the account sales also an account row.
void Fill(sqlite3* db, int sales) {
    Exec(db, "BEGIN");
    sqlite3_stmt* customer = nullptr;
    sqlite3_stmt* tx = nullptr;
    sqlite3_stmt* entry = nullptr;
    sqlite3_stmt* tax = nullptr;
    sqlite3_stmt* tender = nullptr;
    sqlite3_stmt* journal = nullptr;
    sqlite3_stmt* account = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR IGNORE INTO Customer (ID, LastName, FirstName, AccountCode, HasChargeAccount) VALUES "
                       "(?1, 'Customer', 'No. ' || ?1, 'A' || ?1, 1)",
                       -1, &customer, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"Transaction\" (TransactionNumber, BatchNumber, CashierID, CustomerID, Time, Total, "
                       "SalesTax) VALUES (?1, 101, 1, ?2, '2026-03-10 12:00:00', 50, 5)",
                       -1, &tx, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO TransactionEntry (TransactionNumber, ItemID, Price, FullPrice, Quantity) VALUES "
                       "(?1, ?2, ?3, ?3, 1)",
                       -1, &entry, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO TaxEntry (TransactionNumber, TaxID, Tax) VALUES (?1, 1, 5)", -1, &tax, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO TenderEntry (TransactionNumber, BatchNumber, TenderID, Description, Amount) VALUES "
                       "(?1, 101, ?2, ?3, 55)",
                       -1, &tender, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO Journal (ReferenceID, TransactionType) VALUES (?1, 1)", -1, &journal, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO AccountReceivable (TransactionNumber, CustomerID, Balance, OriginalAmount) VALUES "
                       "(?1, ?2, 55, 55)",
                       -1, &account, nullptr);
    auto run = [](sqlite3_stmt* st) {
        if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(st)));
        sqlite3_reset(st);
    };
    for (int c = 1; c <= kAccountCustomers; ++c) {
        sqlite3_bind_int(customer, 1, c);
        run(customer);
    }
    for (int n = 1; n <= sales; ++n) {
        const bool onAccount = OnAccount(n);
        sqlite3_bind_int(tx, 1, n);
        sqlite3_bind_int(tx, 2, onAccount ? AccountCustomer(n) : 0);
        run(tx);
        for (int item : {1, 2}) {
            sqlite3_bind_int(entry, 1, n);
            sqlite3_bind_int(entry, 2, item);
            sqlite3_bind_double(entry, 3, item == 1 ? 20 : 30);
            run(entry);
        }
        for (sqlite3_stmt* st : {tax, journal}) {
            sqlite3_bind_int(st, 1, n);
            run(st);
        }
        sqlite3_bind_int(tender, 1, n);
        sqlite3_bind_int(tender, 2, onAccount ? 5 : 1);
        sqlite3_bind_text(tender, 3, onAccount ? "Account" : "Cash", -1, SQLITE_STATIC);
        run(tender);
        if (onAccount) {
            sqlite3_bind_int(account, 1, n);
            sqlite3_bind_int(account, 2, AccountCustomer(n));
            run(account);
        }
    }
    for (sqlite3_stmt* st : {customer, tx, entry, tax, tender, journal, account}) sqlite3_finalize(st);
    Exec(db, "COMMIT");
}

// The store with its primary keys only.
void DropHostIndexes(const fs::path& root) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((root / "host.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    std::vector<std::string> names;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX\\_%' ESCAPE '\\'", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const auto& name : names) Exec(db, ("DROP INDEX \"" + name + "\"").c_str());
    sqlite3_close(db);
}

// The root of the store of `sales` sales, built when missing.
fs::path Store(int sales) {
    // "stores-2": the store of account sales as above (the first kept every
    // tenth sale on account, all for one customer).
    const fs::path root = DataFolder() / ("stores-2-classic-" + std::to_string(sales));
    const fs::path done = root / "filled";
    if (fs::exists(done)) return root;
    fs::remove_all(root);
    fs::create_directories(root);
    files::SystemRoot::Open(root);
    host::SeedSampleStore({});
    files::SystemRoot::Close();
    DropHostIndexes(root);  // made again by the runs that use them
    sqlite3* db = nullptr;
    sqlite3_open_v2((root / "host.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    Exec(db, "PRAGMA journal_mode=OFF");
    Exec(db, "PRAGMA synchronous=OFF");
    Fill(db, sales);
    sqlite3_close(db);
    std::ofstream(done) << sales << "\n";
    return root;
}

struct Receipt {
    vb::Ref<ado::Connection> db;
    std::vector<vb::Ref<ado::Command>> commands;

    Receipt() {
        db = host::OpenHostDatabase(host::HostConnectionSettings{});
        auto sql = vb::MakeObject<eft::clsSQL>();
        const std::vector<std::pair<std::string, int>> texts = {
            {sql->GetTransactionHeader(), 1}, {sql->GetTransactionDetails(), 1}, {sql->ChkTransactionDetails(), 1},
            {sql->GetEntryTaxDetails(), 1},   {sql->GetTenderDetails(), 2},     {sql->GetCreditTenderDetails(), 1},
        };
        for (const auto& [text, parameters] : texts) {
            auto cmd = vb::MakeObject<ado::Command>();
            cmd->SetActiveConnection(db);
            cmd->SetCommandType(ado::adCmdText);
            cmd->SetCommandText(text);
            for (int i = 0; i < parameters; ++i) {
                cmd->Parameters()->Append(cmd->CreateParameter("TransactionNumber", ado::adInteger, ado::adParamInput, 4));
            }
            cmd->SetPrepared(true);
            commands.push_back(cmd);
        }
    }

    void Read(std::int32_t number) {
        for (auto& cmd : commands) {
            std::vector<vb::Variant> values(cmd->Parameters()->Count(), vb::Variant(number));
            auto rs = cmd->Execute(nullptr, vb::Variant(vb::VbArray::Of(std::move(values))));
            while (rs && rs->State() == ado::adStateOpen) {
                for (; !rs->EOF(); rs->MoveNext()) benchmark::DoNotOptimize(rs->Field(vb::Variant(0)));
                rs = rs->NextRecordset();
            }
        }
    }
};

// Args: sales, 1 with the host's indexes / 0 primary keys only.
void BM_JournalReceipt(benchmark::State& state) {
    const int sales = static_cast<int>(state.range(0));
    const bool indexed = state.range(1) != 0;
    const fs::path root = Store(sales);
    if (!indexed) DropHostIndexes(root);
    files::SystemRoot::Open(root);
    {
        Receipt receipt;
        if (indexed) host::CreateHostIndexes(*receipt.db, host::Schema::Classic);
        const std::int32_t number = sales / 2;
        receipt.Read(number);
        for (auto _ : state) receipt.Read(number);
    }
    files::SystemRoot::Close();
}
BENCHMARK(BM_JournalReceipt)
    ->ArgNames({"sales", "indexed"})
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
