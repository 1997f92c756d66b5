// Tests of the handle tracker: reports without a window change nothing; with
// its thread started, the window lists the reported handles and closing it
// ends the thread.
#include "kestrel/HandleTracker.h"

#include "kestrel/MessagePumps.h"
#include "platform/forms/Gdi.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/kernel/Synchronization.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vx::kestrel {
namespace {

using namespace forms::win32;

class HandleTrackerTest : public forms::testing::ScriptedOperatorTest {
protected:
    void TearDown() override {
        DeleteHandleTracker();
        ScriptedOperatorTest::TearDown();
    }
};

// Pumps until `event` is set, for up to 30 s of real time: on the fixture's
// virtual clock one PumpWait gives up as soon as other threads have had a
// real moment and its own time has passed, however busy the machine is.
bool PumpUntilSet(kernel::HANDLE event) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!PumpWait(event, 5000, kPumpWakeMask)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
}

// Waits, up to 30 s, until the thread's end is final: it clears its running
// flag just before it returns, so its exit code is final only once the kernel
// has it too.
bool Ended(THandleTrackerWndThread& tracker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tracker.IsRunning() || tracker.ExitCode() == kernel::STILL_ACTIVE) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

HWND ListBoxOf(HWND window) { return GetDlgItem(GetDlgItem(window, 1500), 1000); }

// The texts drawn into the tracker's list box, repainted whole.
std::vector<std::string> DrawnTexts(HWND window) {
    HWND listBox = ListBoxOf(window);
    InvalidateRect(listBox, nullptr, TRUE);
    UpdateWindow(listBox);
    std::vector<std::string> out;
    for (const DrawOp& op : DisplayList(listBox)) {
        if (op.op == "text") out.push_back(op.text);
    }
    return out;
}

TEST_F(HandleTrackerTest, ReportsWithoutAWindowChangeNothing) {
    THandleTrackerWndThread& tracker = TheHandleTracker();
    EXPECT_EQ(&tracker, &TheHandleTracker());
    EXPECT_FALSE(tracker.IsRunning());
    tracker.Add(std::intptr_t{42}, "TShowDialogThread::m_hNotRunning - Line 58");
    tracker.Remove(std::intptr_t{42});
    tracker.Remove(std::intptr_t{43});
    EXPECT_EQ(tracker.Window(), 0u);
    EXPECT_EQ(FindWindow("HandleTrackerWndClass", nullptr), 0u);
}

TEST_F(HandleTrackerTest, TheWindowListsReportedHandlesUntilItIsClosed) {
    THandleTrackerWndThread& tracker = TheHandleTracker();
    ASSERT_TRUE(tracker.Start());
    ASSERT_TRUE(PumpUntilSet(tracker.ReadyEvent()));
    const HWND window = tracker.Window();
    ASSERT_NE(window, 0u);
    EXPECT_EQ(FindWindow("HandleTrackerWndClass", "Handle Tracker Window"), window);
    RECT r;
    GetWindowRect(window, &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXMAXIMIZED) - 720);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYMAXIMIZED) - 470);
    EXPECT_EQ(r.right - r.left, 700);
    EXPECT_EQ(r.bottom - r.top, 450);

    tracker.Add(std::intptr_t{-7}, "first");
    tracker.Add(std::intptr_t{300}, "second");
    tracker.Add(std::intptr_t{-7}, "third");
    tracker.Remove(std::intptr_t{-7});
    tracker.Remove(std::intptr_t{999});
    EXPECT_EQ(SendMessage(ListBoxOf(window), LB_GETCOUNT, 0, 0), 2);
    const std::vector<std::string> texts = DrawnTexts(window);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].size(), 24u);   // the date and time, without its line end
    EXPECT_EQ(texts[1], "300");
    EXPECT_EQ(texts[2], "second");
    EXPECT_EQ(texts[4], "-7");
    EXPECT_EQ(texts[5], "third");

    PostMessage(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntilSet(tracker.NotRunningEvent()));
    ASSERT_TRUE(Ended(tracker));
    EXPECT_EQ(tracker.ExitCode(), 0u);
    EXPECT_EQ(tracker.Window(), 0u);
    tracker.Add(std::intptr_t{1}, "after");   // no window: nothing
}

TEST_F(HandleTrackerTest, AWindowThatCannotBeMadeEndsTheThreadWith200) {
    THandleTrackerWndThread& tracker = TheHandleTracker();
    FailWindowCreations(1);
    ASSERT_TRUE(tracker.Start());
    ASSERT_TRUE(PumpUntilSet(tracker.NotRunningEvent()));
    ASSERT_TRUE(Ended(tracker));
    EXPECT_EQ(tracker.ExitCode(), kHandleTrackerNoWindow);
    EXPECT_TRUE(kernel::WaitForSingleObject(tracker.ReadyEvent(), 0) == kernel::WAIT_OBJECT_0);
}

} // namespace
} // namespace vx::kestrel
