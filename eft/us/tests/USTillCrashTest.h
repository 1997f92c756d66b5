// USTillCrashTest.h - the fixture of the tests that kill the till program
// vxpos in the middle of a US card sale and start it again on the same
// root: the root seeded in a US mode, the add-in key and the host database
// written as the set-up windows would, the till started on a sale script,
// and the scripted card sale up to where the cashier stops.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/kernel/testing/ProgramProcess.h"

namespace vx::eft::testing {

inline constexpr const char* kCrashCard = "4111111111111111";

// Where the cashier stops in one card sale of 50.00 on the card line:
// nowhere (the sale is posted and its screen closed), with the keyboard
// window waiting for the swipe, after the swipe (the popup waits for its
// provider), with the popup showing the approval, or with the posting screen
// open; or, for a card keyed on the manual screen, with the popup showing
// its time-out (the box of the time-out answered). A till that stops is
// killed by the test.
enum class StopAt { Nowhere, Swipe, Waiting, ApprovalShown, PostingScreen, TimedOut };

// The sale script of `popup` ("frmUSPCChargePopup"), after the start-up's
// box answered when `startBox`.
std::string USCardSale(const std::string& popup, StopAt stop, bool startBox);

class USTillCrashTest : public files::testing::FreshRootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The root seeded as the demo seeds it, with "ProgramActivate"
    // `programActivate`, the add-in's log on and a time-out long enough for a
    // loaded machine.
    void Seed(const char* programActivate);

    static void Set(const char* name, const std::string& value);
    void StoreSql(const std::string& sql) const;

    // Starts vxpos on the root with `script` (kept as `name`.txt).
    void StartTill(const std::string& name, const std::string& script);
    std::string TillOutput() const;

    // Whether the root holds a record of kept approvals.
    bool KeptApprovals() const;
    // The card tenders the host stored: transaction number and approval code.
    std::vector<std::pair<std::string, std::string>> CardTenders() const;

    std::filesystem::path outside_;
    std::unique_ptr<kernel::testing::ProgramProcess> till_;
};

} // namespace vx::eft::testing
