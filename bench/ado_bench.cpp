// ado_bench.cpp - the statements of one card sale through platform/ado and
// through raw sqlite3 prepared statements on the same file, side by side;
// prints the ratio of the two once the translation cache is warm.
//
// Run by hand: build/default/bin/ado_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ado/Command.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/files/SystemRoot.h"
#include "platform/vb/Variant.h"

namespace {

using vx::vb::Variant;

// Times the same four statements through two routes to one database file, and the cost of adding a
// login. A single World, built on first use, holds both routes: ADO commands with T-SQL text, and
// sqlite3 statements prepared from hand-written equivalents. The benchmarks replay them through
// AdoSale and RawSale, and the reporter divides the two times once the runs are over. This set-up
// runs through the ADO connection, and its rows are the ones the sale's statements look for:
// register 1, and transaction 100 with tender 2 and approval code A1.
const char* const kSetup[] = {
    "CREATE TABLE [dbo].[VxEFT_Configuration] ([RegisterID] [int] not null default 1,[MOTS] [smallint] not null "
    "default 0,[PCR] [smallint] not null default 0,[EComm] [smallint] not null default -1)",
    "insert into VxEFT_Configuration values(1,0,0,-1)",
    "CREATE TABLE [dbo].[VxEFT_AccountHistory] ([ID] int IDENTITY(1,1),[CashierID] int Default(0),"
    "[TransactionNumber] int Default(0),[Time] datetime default(Getdate()),[AccountNumber] nvarchar(30) "
    "Default(''),[Amount] Money Default(0),[CustomText1] nvarchar(100) Default(''),[LastUpdated] datetime "
    "default(Getdate()))",
    "CREATE TABLE [TenderEntry] ([ID] int IDENTITY(1,1), [TransactionNumber] int, [TenderID] int, [Description] "
    "nvarchar(25), [Amount] money, [CreditCardApprovalCode] nvarchar(20))",
    "insert into TenderEntry (TransactionNumber, TenderID, Description, Amount, CreditCardApprovalCode) values "
    "(100, 2, 'Visa', 12.5, 'A1')",
};

// The sale's statements as the add-in sends them, and as SQLite reads them.
struct Statement {
    const char* tsql;
    const char* sqlite;
    std::vector<Variant> values;
};

// Both texts of an entry must take the same values in the same order, since one list feeds both
// routes. The SQLite texts spell out what the T-SQL leaves to the server: amounts are rounded to
// the four decimals of a money column, and the insert fills LastUpdated, which the T-SQL leaves to
// the column's default.
std::vector<Statement> Sale() {
    return {
        {"SELECT [RegisterID], case [MOTS] when 0 then 'False' when -1 then 'True' end as [MOTS], case [EComm] when 0 "
         "then 'False' when -1 then 'True' end as [EComm] FROM [dbo].[VxEFT_Configuration] where RegisterID = ?",
         "SELECT RegisterID, case MOTS when 0 then 'False' when -1 then 'True' end as MOTS, case EComm when 0 then "
         "'False' when -1 then 'True' end as EComm FROM VxEFT_Configuration where RegisterID = ?",
         {Variant(1)}},
        {" Insert Into VxEFT_AccountHistory(CashierID,TransactionNumber,[Time], AccountNumber,Amount,CustomText1)  "
         "Values(?,?,?,?,?,?) ",
         "INSERT INTO VxEFT_AccountHistory(CashierID,TransactionNumber,Time,AccountNumber,Amount,CustomText1,"
         "LastUpdated) VALUES(?,?,?,?,round(?,4),?,strftime('%Y-%m-%d %H:%M:%f','now','localtime'))",
         {Variant(1), Variant(100), Variant("2024-05-01 10:00:00"), Variant("4111"),
          Variant(vx::vb::Currency::FromDouble(12.5)), Variant("")}},
        {" Update TenderEntry set Amount=? where TRansactionNumber=? and tenderID=? and CreditCardApprovalCode=?",
         "UPDATE TenderEntry SET Amount = round(?,4) WHERE TransactionNumber=? and TenderID=? and "
         "CreditCardApprovalCode=?",
         {Variant(vx::vb::Currency::FromDouble(12.5)), Variant(100), Variant(2), Variant("A1")}},
        {" Select ID,TransactionNumber, Description,Amount, Description + ':' + Convert(nvarchar(20),Amount) as "
         "TenderDescription  From TenderEntry Where TransactionNumber = ?",
         "SELECT ID,TransactionNumber,Description,Amount,Description || ':' || printf('%.2f',Amount) AS "
         "TenderDescription FROM TenderEntry WHERE TransactionNumber = ?",
         {Variant(100)}},
    };
}

// Owns the folder, the ADO objects and the raw handles. The members are set up in the
// constructor's body because each step needs the one before it: the open root, the database, the
// login, the connection, the tables, and last the statements that name those tables.
struct World {
    std::filesystem::path root;
    vx::vb::Ref<vx::ado::Connection> connection;
    std::vector<vx::vb::Ref<vx::ado::Command>> commands;
    sqlite3* raw = nullptr;
    std::vector<sqlite3_stmt*> statements;

    World() {
        // The process id keeps two benchmarks running at once out of each other's folder; whatever
        // an earlier process with the same id left there is removed first.
        root = std::filesystem::temp_directory_path() / ("vx-ado-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        vx::files::SystemRoot::Open(root);
        vx::ado::SimulatedServer::AddDatabase("VxStore", "host.db");
        vx::ado::SimulatedServer::AddLogin("sa", "bench", "VxStore");
        connection = vx::vb::MakeObject<vx::ado::Connection>();
        connection->Open("Provider=SQLOLEDB.1;User ID=sa;Password=bench;Initial Catalog=VxStore;Data Source=(local)");
        for (const char* s : kSetup) connection->Execute(s);
        for (const auto& st : Sale()) {
            auto cmd = vx::vb::MakeObject<vx::ado::Command>();
            cmd->SetActiveConnection(connection);
            cmd->SetCommandText(st.tsql);
            cmd->SetPrepared(true);
            for (const auto& v : st.values) {
                // These are ADO's data type numbers: 202 is variable-length Unicode text, 6 is
                // currency and 3 is a 32-bit integer. Only text gets a size, 100 characters, which
                // covers the longest value in Sale(), the 19 characters of the date. A value of
                // another kind added to Sale() would be declared an integer here.
                std::int32_t type = v.Kind() == vx::vb::VarKind::String     ? 202
                                    : v.Kind() == vx::vb::VarKind::Currency ? 6
                                                                             : 3;
                cmd->Parameters()->Append(cmd->CreateParameter("", type, 1, type == 202 ? 100 : 0, v));
            }
            commands.push_back(cmd);
        }
        // Opened after the tables exist, because SQLite resolves table and column names when it
        // prepares a statement.
        sqlite3_open((root / "host.db").c_str(), &raw);
        // Waits up to 30 seconds for a lock held by the ADO connection on the same file instead of
        // failing at once.
        sqlite3_busy_timeout(raw, 30000);
        for (const auto& st : Sale()) {
            sqlite3_stmt* s = nullptr;
            // The persistent flag tells SQLite that the statement will be kept and reused for
            // long; -1 makes it read the text up to its null.
            sqlite3_prepare_v3(raw, st.sqlite, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
            statements.push_back(s);
        }
    }
    ~World() {
        // Statements go before their connection: sqlite3_close refuses to close one that still has
        // unfinalized statements.
        for (auto* s : statements) sqlite3_finalize(s);
        sqlite3_close(raw);
        // The commands were given the connection, so they are dropped before it, and both before
        // the root is closed and its folder deleted.
        commands.clear();
        connection.Reset();
        vx::files::SystemRoot::Close();
        std::filesystem::remove_all(root);
    }

    void AdoSale() {
        for (auto& cmd : commands) {
            auto rs = cmd->Execute();
            // An insert or update returns no open recordset, so rows are read for the two selects
            // alone.
            if (rs->State() == vx::ado::adStateOpen)
                for (; !rs->EOF(); rs->MoveNext()) benchmark::DoNotOptimize(rs->Field(Variant(0)));
        }
    }

    // Relies on statements[i] and sale[i] coming from the same entry, which holds because the
    // constructor prepared them by walking Sale() in order.
    void RawSale() {
        auto sale = Sale();
        for (size_t i = 0; i < statements.size(); ++i) {
            sqlite3_stmt* s = statements[i];
            // SQLite numbers parameters from 1, not 0.
            int k = 1;
            for (const auto& v : sale[i].values) {
                if (v.Kind() == vx::vb::VarKind::String) sqlite3_bind_text(s, k, v.GetString().c_str(), -1, SQLITE_TRANSIENT);
                else if (v.Kind() == vx::vb::VarKind::Currency) sqlite3_bind_double(s, k, v.GetCurrency().ToDouble());
                else sqlite3_bind_int64(s, k, vx::vb::CLng(v));
                ++k;
            }
            // The step that returns something other than a row ends the loop; for the insert and
            // the update that is the first step, which does the whole write.
            while (sqlite3_step(s) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(s, 0));
            }
            // Without the reset the next sale could not bind new values, as SQLite rejects binding
            // on a statement that has been stepped and not reset.
            sqlite3_reset(s);
        }
    }
};

World& TheWorld() {
    // Built by whichever benchmark asks first, ahead of its timed loop, and destroyed at normal
    // exit, after main has returned.
    static World w;
    return w;
}

void BM_CardSaleThroughAdo(benchmark::State& state) {
    auto& w = TheWorld();
    w.AdoSale();  // warms the translation cache
    for (auto _ : state) w.AdoSale();
}
BENCHMARK(BM_CardSaleThroughAdo);

void BM_CardSaleRawSqlite(benchmark::State& state) {
    auto& w = TheWorld();
    for (auto _ : state) w.RawSale();
}
BENCHMARK(BM_CardSaleRawSqlite);

// A login's password hash: its key derivation (20,000 iterations), which
// also a process's first connection of that login runs, and the row in
// master.db. The processor time is mostly the derivation.
void BM_NewLogin(benchmark::State& state) {
    // Called for its effect: it opens the root and adds the VxStore database that the new logins
    // name.
    auto& w = TheWorld();
    (void)w;
    int n = 0;
    for (auto _ : state) vx::ado::SimulatedServer::AddLogin("bench" + std::to_string(++n), "bench", "VxStore");
}
BENCHMARK(BM_NewLogin)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration to print the ratio at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Both maps are filled under the same name, so a name found in times_ is also in cpu_. A later
    // run of the same name replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            times_[r.benchmark_name()] = r.GetAdjustedRealTime();
            cpu_[r.benchmark_name()] = r.GetAdjustedCPUTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        auto ado = times_.find("BM_CardSaleThroughAdo");
        auto raw = times_.find("BM_CardSaleRawSqlite");
        // A filter on the command line can leave out either benchmark, and then no ratio is
        // printed. With 30 us through ADO and 20 us raw, the line shows 1.50.
        if (ado != times_.end() && raw != times_.end() && raw->second > 0)
            std::printf("ADO / raw sqlite3 per card sale: %.2f real time, %.2f CPU time (target at most 1.5)\n",
                        ado->second / raw->second, cpu_[ado->first] / cpu_[raw->first]);
    }

private:
    std::map<std::string, double> times_;
    std::map<std::string, double> cpu_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
