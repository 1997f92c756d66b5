// USTillCrashTest.cpp - the US till-killing fixture (see USTillCrashTest.h).
#include "eft/us/tests/USTillCrashTest.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "eft/testing/TillCrash.h"
#include "platform/registry/RegistryValues.h"

namespace vx::eft::testing {

namespace fs = std::filesystem;
using kernel::testing::ProgramProcess;

namespace {
// Builds the cashier's script for a card sale and runs the till program on it as a child process
// that a test can kill and start again. Seed must come first: it creates the root's data and then
// writes the add-in settings that StartTill's program runs with. The till's root outlives each
// process, while scripts and process files go to a separate folder; the last methods read back
// what the till left in the root.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
}

// The script grows step by step, and each stop returns what has been built so far plus the hold,
// so a later stop contains the steps of the earlier ones. StopAt::Nowhere meets none of the
// returns and runs on to close the posting screen.
std::string USCardSale(const std::string& popup, StopAt stop, bool startBox) {
    // Keeps the till alive for 120 s at the chosen point, which is the time a test has to kill it
    // there.
    constexpr const char* kHeld = "  wait 120000\nend\n";
    std::string script;
    if (startBox) script += "start\n  answer OK\nend\n";
    script += "sale\n  item 1001 1\n  item 1002 1\n  cell frmTender.grdTenderType 2 2\n"
              "  type frmTender.grdTenderType 50\n  key Enter\n  click frmTender.cmdOK\n"
              "  wait 60000 for form frmUSKeyboardMSR\n";
    if (stop == StopAt::Swipe) return script + kHeld;
    // Has to come before the swipe is added, because this sale keys the same card by hand instead.
    if (stop == StopAt::TimedOut) {
        return script + "  type frmUSKeyboardMSR.txtPAN " + kCrashCard +
               "\n  type frmUSKeyboardMSR.txtExpiryMonth 12\n  type frmUSKeyboardMSR.txtExpiryYear 2030\n"
               "  type frmUSKeyboardMSR.txtAddress Main\n  type frmUSKeyboardMSR.txtZIPCode 12345\n"
               "  type frmUSKeyboardMSR.txtCVV 123\n  click frmUSKeyboardMSR.cmdok\n"
               "  wait 60000 for box did not answer in time\n  answer OK\n"
               "  wait 60000 for text " + popup + ".lblTimeOut1 timed out\n" + kHeld;
    }
    script += "  swipe ;" + std::string(kCrashCard) + "=2812101?\n";
    if (stop == StopAt::Waiting) return script + kHeld;
    script += "  wait 60000 for text " + popup + ".cmdCancel &Close\n";
    if (stop == StopAt::ApprovalShown) return script + kHeld;
    script += "  click " + popup + ".cmdCancel\n  wait 60000 for form frmPostTender\n";
    if (stop == StopAt::PostingScreen) return script + kHeld;
    return script + "  click frmPostTender.cmdClose\nend\n";
}

void USTillCrashTest::SetUp() {
    FreshRootTest::SetUp();
    // A sibling of the root, not a folder in it: /tmp/a gives /tmp/a-runs. The scripts contain the
    // card number, so inside the root they would turn up in a search of it for card data.
    outside_ = fs::path(root().string() + "-runs");
    fs::create_directories(outside_);
}

void USTillCrashTest::TearDown() {
    // The process goes before the folder it was given; a removal that fails is ignored, so the
    // base tear-down still runs.
    till_.reset();
    std::error_code ec;
    fs::remove_all(outside_, ec);
    FreshRootTest::TearDown();
}

void USTillCrashTest::Seed(const char* programActivate) {
    // The empty script lets the program seed the root and exit by itself.
    ProgramProcess seed({VX_VXPOS, "--root", root().string(), "--seed", "classic", "--program-activate",
                         programActivate, "--script", "/dev/null"},
                        outside_);
    ASSERT_EQ(seed.Wait(std::chrono::seconds(120)), 0) << seed.Output() << seed.Errors();
    // The add-in's log on: the scan of the root reads it too.
    Set("PrepareLog", "1");
    // The popup writes its request at once, not 2 s after the card, and
    // looks for the answer every 100 ms, not every second.
    Set("US_SendTimerValue", "10");
    Set("US_WaitTimerValue", "100");
    // Long enough that no wait of the till times out under load: 90 s, and
    // 900 ticks of the popup's countdown.
    Set("DeviceTimeOut", "900");
}

void USTillCrashTest::Set(const char* name, const std::string& value) {
    ASSERT_EQ(registry::WriteText(registry::HKEY_LOCAL_MACHINE, kAddInKey, name, value), 0) << name;
}

void USTillCrashTest::StoreSql(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root() / "host.db").c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The message is copied before SQLite's buffer is freed, and the database closed before the
    // assertion, which returns from the function when it fails.
    const std::string why = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
}

void USTillCrashTest::StartTill(const std::string& name, const std::string& script) {
    const fs::path file = outside_ / (name + ".txt");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the till starts.
    std::ofstream(file) << script;
    till_ = std::make_unique<ProgramProcess>(
        std::vector<std::string>{VX_VXPOS, "--root", root().string(), "--clock", "2026-12-15 09:30:00", "--script",
                                 file.string()},
        outside_);
}

std::string USTillCrashTest::TillOutput() const { return till_ ? till_->Output() + till_->Errors() : std::string(); }

bool USTillCrashTest::KeptApprovals() const { return HoldsKeptApprovals(root()); }

std::vector<std::pair<std::string, std::string>> USTillCrashTest::CardTenders() const {
    return StoredCardTenders(root());
}

} // namespace vx::eft::testing
