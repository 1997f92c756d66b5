// ServerFixture.cpp - the seeded simulated server of the ADO tests.
#include "platform/ado/tests/ServerFixture.h"

#include "platform/ado/Fields.h"
#include "platform/ado/SimulatedServer.h"
#include "platform/ado/tests/SqlCorpus.h"
#include "platform/vb/Clock.h"

namespace vx::ado::testing {

// Gives each test its own simulated server and a fixed clock, and undoes both afterwards. The base
// set-up runs first; then the server, database, login and data sources are registered, and on the
// server engine a private PostgreSQL server is started and its address registered under the same
// server name. Tests then call Open for a connection, SeedStore to fill it, Run to execute a text
// with values through Prepare, and Rows to turn the result into comparable text.
void ServerTest::SetUp() {
    FreshRootTest::SetUp();
    vb::FixClock(vb::MakeDate(2024, 5, 1, 10, 0, 0));
    SimulatedServer::AddServer("TILLSRV");
    SimulatedServer::AddDatabase("VxStore", "host.db");
    SimulatedServer::AddLogin("sa", kPassword, "VxStore");
    SimulatedServer::DefineDataSource("EFTConsole", "(local)", "EFTInfo");
    SimulatedServer::DefineDataSource("EFTReports", "(local)", "EFTReports");
    if (OnServer()) {
        pg_ = std::make_unique<PgTestServer>();
        pg_->AddRole("sa", kPassword);
        // The role is added first because this database belongs to it.
        pg_->AddDatabase("vxstore", "sa");
        SimulatedServer::AddPostgresServer("TILLSRV", pg_->Address());
    }
}

// Takes things down in reverse, with the base last. Resetting an empty pointer does nothing, so
// the same path serves both engines, and restoring the real clock keeps the fixed time out of
// later tests.
void ServerTest::TearDown() {
    pg_.reset();
    vb::UseRealClock();
    FreshRootTest::TearDown();
}

vb::Ref<Connection> ServerTest::Open(const std::string& text) {
    auto c = vb::MakeObject<Connection>();
    // ADO applies the cursor location to connections opened after it is set, so this must come
    // before Open.
    c->SetCursorLocation(adUseClient);
    c->Open(text, "", "", -1);
    return c;
}

vb::Ref<Command> ServerTest::Prepare(const vb::Ref<Connection>& connection, const std::string& text,
                                     const std::vector<vb::Variant>& values) {
    auto cmd = vb::MakeObject<Command>();
    cmd->SetActiveConnection(connection);
    cmd->SetCommandType(adCmdText);
    cmd->SetCommandText(text);
    cmd->SetPrepared(true);
    int n = 0;
    for (const auto& v : values) {
        // Strings, Null and other kinds without a case below keep this wide text type; the
        // fixed-size types take size 0.
        std::int32_t type = adVarWChar;
        std::int32_t size = 1073741823;
        switch (v.Kind()) {
            case vb::VarKind::Integer:
            case vb::VarKind::Long: type = adInteger; size = 0; break;
            case vb::VarKind::Double: type = adDouble; size = 0; break;
            case vb::VarKind::Currency: type = adCurrency; size = 0; break;
            case vb::VarKind::Date: type = adDate; size = 0; break;
            default: break;
        }
        // Names count from p1 in the order of the values: a Long followed by a String gives p1 as
        // adInteger and p2 as adVarWChar.
        auto p = cmd->CreateParameter("p" + std::to_string(++n), type, adParamInput, size);
        p->SetValue(v);
        cmd->Parameters()->Append(p);
    }
    return cmd;
}

vb::Ref<Recordset> ServerTest::Run(const vb::Ref<Connection>& connection, const std::string& text,
                                   const std::vector<vb::Variant>& values, std::int64_t* affected) {
    return Prepare(connection, text, values)->Execute(affected, vb::Variant::Missing(), adOptionUnspecified);
}

// The host tables must exist before their rows go in. The add-in's tables are only created, not
// filled.
void ServerTest::SeedStore(const vb::Ref<Connection>& connection, bool addIn) {
    for (const auto& s : HostSchema()) connection->Execute(s);
    for (const auto& s : HostSeed()) connection->Execute(s);
    if (addIn)
        for (const auto& t : AddInTables()) connection->Execute(CreationText(t));
}

std::vector<std::vector<std::string>> ServerTest::Rows(const vb::Ref<Recordset>& rs) {
    std::vector<std::vector<std::string>> out;
    // An empty result returns here, since ADO's MoveFirst raises an error when there are no rows.
    if (rs->RecordCount() == 0) return out;
    // Starts from the first row wherever the caller left the cursor, and leaves the recordset at
    // EOF.
    rs->MoveFirst();
    auto fields = rs->Fields();
    while (!rs->EOF()) {
        std::vector<std::string> row;
        for (std::int32_t i = 0; i < fields->Count(); ++i) {
            vb::Variant v = fields->Item(vb::Variant(static_cast<int>(i)))->Value();
            // CStr raises on Null, so Null is written out as a word; a text value "Null" would
            // look the same.
            row.push_back(vb::IsNull(v) ? "Null" : vb::CStr(v));
        }
        out.push_back(row);
        rs->MoveNext();
    }
    return out;
}

} // namespace vx::ado::testing
