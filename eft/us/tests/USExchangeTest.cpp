// USExchangeTest.cpp - the fixture of the US exchange tests (see
// USExchangeTest.h).
#include "eft/us/tests/USExchangeTest.h"

#include <algorithm>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "eft/data/PreparedCommands.h"
#include "eft/data/clsEncrypt.h"
#include "eft/session/CardAuth.h"
#include "eft/session/PopupShared.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/files/WindowsPath.h"

namespace vx::eft::testing {

// Readies a connected database and the shared card state for the exchange tests, and offers
// helpers that seed rows and inspect host files. Set-up prepares the commands once the database is
// connected, then fills gCardAuth and gCardReadState; tear-down puts both back so that no test
// inherits them. Payments are coded through gobjEncrypt, so they can be seeded only once that
// object exists.
void USExchangeTest::SetUp() {
    ConnectedDatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(PrepareCommands()) << forms::transcript::Text();
    gCardAuth.TillID = 12;
    gCardAuth.CashierName = "Ann Lee";
    gCardReadState = NotStarted;
}

void USExchangeTest::TearDown() {
    gCardAuth = CardAuthSettings{};
    gCardReadState = NotStarted;
    ConnectedDatabaseTest::TearDown();
}

std::filesystem::path USExchangeTest::HostPathOf(const std::string& windowsPath) {
    return files::MapPath(windowsPath).host;
}

std::vector<std::string> USExchangeTest::FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed, a folder that is missing or unreadable gives an empty list
    // instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted for comparison with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned USExchangeTest::ModeOf(const std::filesystem::path& file) {
    struct stat st {};
    // A file that cannot be examined gives 0, the same as a file with no permission bits.
    if (::stat(file.c_str(), &st) != 0) return 0;
    // The mask drops the file type: 0100600 becomes 0600.
    return st.st_mode & 07777;
}

void USExchangeTest::InsertTransaction(std::int32_t number, std::int32_t recallType) {
    Run("INSERT INTO [Transaction] (TransactionNumber, BatchNumber, [Time], RecallType) VALUES (?, 101, "
        "'2026-01-01 10:00:00', ?)",
        {vb::Variant(number), vb::Variant(recallType)});
}

void USExchangeTest::InsertPayment(std::int32_t number, const std::string& account, const std::string& expiry,
                                   const std::string& reference) {
    // The amount is always 20, which the recalled refund test expects back.
    Run("INSERT INTO VxEFT_AccountHistory (TransactionNumber, AccountNumber, ExpiryDate, Amount, CustomText2) "
        "VALUES (?, ?, ?, 20, ?)",
        {vb::Variant(number), vb::Variant(gobjEncrypt->Code(account)), vb::Variant(gobjEncrypt->Code(expiry)),
         vb::Variant(gobjEncrypt->Code(reference))});
}

void USExchangeTest::SetAddInValue(const char* name, const std::string& value) {
    host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Vx Tender", name, value);
}

vb::ObjectRef USExchangeTest::New(const char* progId) { return com::CreateObject(progId); }

} // namespace vx::eft::testing
