// ModifyReceiptTest.cpp - the fixture of the print-receipt hook's tests (see
// ModifyReceiptTest.h).
#include "eft/receipts/tests/ModifyReceiptTest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsEncrypt.h"
#include "eft/data/PreparedCommands.h"
#include "eft/receipts/clsModifyReceipt.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsTenderDetails.h"
#include "eft/shared/SessionObjects.h"
#include "eft/data/modSessionStartup.h"
#include "host/HostDatabase.h"
#include "host/Session.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Strings.h"

namespace vx::eft::testing {

// Brings the add-in to the state in which the host calls its print-receipt hook, and gives the
// tests helpers to load rows, record tenders and payments, run the hook and read back the outcome.
// The log, translation and cipher objects are created before the database connection, and the
// commands are prepared once that connection stands. The register number is set while the register
// ID stays empty, so a test can see whether the hook resolved it. The add-in's globals outlive a
// test, which is why TearDown resets them before the host goes.
void ModifyReceiptTest::SetUp() {
    HostSaleTest::SetUp();
    if (HasFatalFailure()) return;
    Set("PrepareLog", "1");
    gobjLog = vb::MakeObject<clsLog>();
    gobjLog->Enabled(true);
    gobjLog->CreateLogFile("", "");
    gobjTranslate = vb::MakeObject<clsTranslate>();
    gobjEncrypt = vb::MakeObject<clsEncrypt>();
    gobjDatabase = vb::MakeObject<clsDatabase>();
    ASSERT_TRUE(gobjDatabase->ConnectionSuccessful(vb::Variant(host::HostConnectionSettings{}.ConnectionString())))
        << forms::transcript::Text();
    ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
    gstrRegisterNumber = "1";
    gstrRegisterID.clear();
}

void ModifyReceiptTest::TearDown() {
    ResetAddInState();
    HostSaleTest::TearDown();
}

void ModifyReceiptTest::LoadFixture(const std::string& file) {
    std::ifstream in(std::string(VX_RECEIPT_FIXTURES) + "/" + file);
    ASSERT_TRUE(in) << "no fixture " << file;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line.rfind("--", 0) == 0) continue;
        if (line.back() == ';') line.pop_back();
        db_->Execute(line);
    }
}

bool ModifyReceiptTest::RunHook() {
    const bool answer = Host().Hooks().CallProcess(1, kModifyReceiptProgId, vb::ObjectRef(Host().GetSession().Get()));
    // An error recorded by the hook runner fails the test here, while the answer is still returned
    // for the caller to check.
    EXPECT_EQ(Host().Hooks().Calls().back().error, "");
    return answer;
}

std::string ModifyReceiptTest::Variable(int n) { return vb::CStr(Host().GetSession()->Variable(n)); }

std::string ModifyReceiptTest::One(const std::string& sql) {
    const auto rows = Rows(sql);
    return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
}

host::Tender& ModifyReceiptTest::Line(const std::string& description) {
    for (const auto& line : Sale().GetTenders().Lines()) {
        if (line->GetDescriptor()->Kind().description == description) return *line;
    }
    // ADD_FAILURE marks the test but does not stop it, and a reference must be returned, so the
    // first line stands in. The sale must therefore hold at least one line.
    ADD_FAILURE() << "no tender line " << description;
    return *Sale().GetTenders().Lines().front();
}

void ModifyReceiptTest::Record(std::int32_t key, vb::Currency in, vb::Currency out, const std::string& description) {
    TenderDetails().Add(in, in, {}, key, out, out, {}, description);
}

vb::ObjectRef ModifyReceiptTest::Payment(std::int32_t tenderId, vb::Currency amount, const std::string& resultCode,
                                         const std::string& expiry) {
    // The tender ID is not among the arguments of Add; it is put into this global before the call.
    gintCurrentTenderID = tenderId;
    return AccountHistories()->Add(1, 0, 0, 1, vb::CDate(vb::Variant("2026-03-04 15:06:07")), "4111111111111234",
                                   expiry, amount, {}, {}, "", "", resultCode, "", "", "", "", "", "", "", 0, 0, 0,
                                   0, 0, 0, "");
}

} // namespace vx::eft::testing
