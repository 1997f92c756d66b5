// Tests of the waits that pump messages, on virtual time: a thread of its own
// waits while the scripted operator moves the mouse, another thread sends to
// its window, and messages are posted to it before it waits; a wait that
// keeps a quit met on the way for the thread's loop.
#include "kestrel/MessagePumps.h"

#include "platform/forms/Clock.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/WinOperator.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/testing/DialogThread.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <thread>
#include <vector>

namespace vx::kestrel {
namespace {

using namespace vx::forms::win32;
using vx::forms::Step;
namespace step = vx::forms::step;

constexpr UINT kSetEvent = WM_USER + 7;   // sent from another thread
constexpr UINT kPrivate = WM_USER + 5;    // a private message of the thread's own loop

// The waiting thread's window and what reached it.
struct Probe {
    // The window belongs to the waiting thread, so a message sent to it from another thread has to
    // be handled by ProbeProc on the waiting thread.
    HWND window = 0;
    DWORD threadId = 0;
    kernel::HANDLE event = nullptr;
    // Counts only moves that reach ProbeProc. A move that merely wakes a wait which then ends at a
    // quit is expected to leave this at 0.
    int mouseMoves = 0;
    int sentHandled = 0;
    std::thread sender;
    // Written by the sender thread and read only after it is joined, so it needs no lock.
    LRESULT answer = 0;
};
// Reaches the current row's probe from ProbeProc and from the step lambdas, which capture nothing.
// It points at a local of the test body, so it holds only while that row runs.
Probe* gProbe = nullptr;

// Sets the event from inside the handler, so the wait can end as signalled only if it lets the
// sent message in. The 70 travels back to the sender as the result of SendMessage.
LRESULT ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEMOVE) ++gProbe->mouseMoves;
    if (message == kSetEvent) {
        ++gProbe->sentHandled;
        kernel::SetEvent(gProbe->event);
        return 70;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

Step MoveMouse() {
    return step::Call("move the mouse", [] { vx::forms::act::MoveMouse(gProbe->window, 5, 5); });
}

enum class Wait { Timed, Forever, KeepingQuit };

struct PumpRow {
    const char* id;
    Wait wait;
    std::function<void(Probe&)> before;        // queued before the wait
    std::function<std::vector<Step>()> steps;  // what the operator does meanwhile
    bool expected;
    // Virtual milliseconds from the start of the wait to its return, compared exactly.
    std::int64_t endsAtMs;
    int mouseMoves;
    bool quitLeft;      // a WM_QUIT still queued afterwards
    bool privateLeft;   // the private message still queued afterwards
};

// Lets gtest name a failing row by its id instead of dumping its bytes.
void PrintTo(const PumpRow& row, std::ostream* os) { *os << row.id; }

void Nothing(Probe&) {}
std::vector<Step> NoSteps() { return {}; }
// Must run on the waiting thread, because PostQuitMessage posts to the queue of the thread that
// calls it.
void PostQuitAndPrivate(Probe& p) {
    PostQuitMessage(0);
    PostThreadMessage(p.threadId, kPrivate, 0, 0);
}

// Each mouse move restarts the 1000 ms limit of a timed wait: moves at 500, 1000 and 1500 end it
// at 1500 + 1000 = 2500. In the quit rows the quit is queued from the start but takes effect only
// when input wakes the wait, so a move at 400 ends it at 400 and uses up the quit, while without
// input it runs to 1000 and the quit stays queued.
const PumpRow kRows[] = {
    {"NeverSetTimesOut", Wait::Timed, Nothing, NoSteps, false, 1000, 0, false, false},
    {"MouseEvery500msKeepsItWaitingUntil1000msWithoutInput", Wait::Timed, Nothing,
     [] { return std::vector<Step>{step::Wait(500), MoveMouse(), step::Wait(500), MoveMouse(), step::Wait(500), MoveMouse()}; },
     false, 2500, 3, false, false},
    {"PostedMessagesAloneDoNotWakeIt", Wait::Timed,
     [](Probe& p) {
         PostMessage(p.window, WM_COMMAND, 1, 0);
         PostThreadMessage(p.threadId, kPrivate, 0, 0);
     },
     NoSteps, false, 1000, 0, false, true},
    {"QuitEndsItOnlyWhenInputWakesIt", Wait::Timed, PostQuitAndPrivate,
     [] { return std::vector<Step>{step::Wait(400), MoveMouse()}; }, false, 400, 0, false, true},
    {"QuitIsLeftWhileNothingWakesIt", Wait::Timed, PostQuitAndPrivate, NoSteps, false, 1000, 0, true, true},
    {"SentFromAnotherThreadIsHandledInside", Wait::Timed, Nothing,
     [] {
         return std::vector<Step>{step::Wait(300), step::Call("send from another thread", [] {
                                      gProbe->sender = std::thread(
                                          [] { gProbe->answer = SendMessage(gProbe->window, kSetEvent, 0, 0); });
                                      // The sender runs in real time while the clock is virtual,
                                      // so the step holds until the send shows in the queue
                                      // status. Otherwise the script could finish before the
                                      // message arrived, and the wait would not reliably end at
                                      // 300.
                                      while (!(vx::forms::ThreadQueue::Current().Status() & vx::forms::QS_SENDMESSAGE)) {
                                          std::this_thread::yield();
                                      }
                                  })};
     },
     true, 300, 0, false, false},
    {"SignalledEventEndsIt", Wait::Timed, Nothing,
     [] { return std::vector<Step>{step::Wait(700), step::Call("set the event", [] { kernel::SetEvent(gProbe->event); })}; },
     true, 700, 0, false, false},
    {"ForeverWaitsPastAnyTimeOut", Wait::Forever, Nothing,
     [] { return std::vector<Step>{step::Wait(5000), step::Call("set the event", [] { kernel::SetEvent(gProbe->event); })}; },
     true, 5000, 0, false, false},
    {"ForeverEndsAtQuitWithInput", Wait::Forever, PostQuitAndPrivate,
     [] { return std::vector<Step>{step::Wait(2000), MoveMouse()}; }, false, 2000, 0, false, true},
    {"KeepingQuitOutlastsItAndPostsItAgain", Wait::KeepingQuit, PostQuitAndPrivate,
     [] {
         // The move at 2000 wakes the wait, which meets the quit but goes on and still dispatches
         // the move, hence a count of 1. The event at 2000 + 1000 = 3000 ends it with true, and
         // the quit is back in the queue.
         return std::vector<Step>{step::Wait(2000), MoveMouse(), step::Wait(1000),
                                  step::Call("set the event", [] { kernel::SetEvent(gProbe->event); })};
     },
     true, 3000, 1, true, true},
};

class MessagePumpsTest : public vx::forms::testing::ScriptedOperatorTest,
                         public ::testing::WithParamInterface<PumpRow> {};

TEST_P(MessagePumpsTest, Waits) {
    const PumpRow& row = GetParam();
    vx::forms::testing::RunOnDialogThread([&] {
        Probe probe;
        gProbe = &probe;
        WNDCLASS wc;
        wc.lpfnWndProc = ProbeProc;
        wc.lpszClassName = "KestrelPumpProbe";
        RegisterClass(wc);
        probe.window = CreateWindowEx(0, "KestrelPumpProbe", "Probe", WS_OVERLAPPEDWINDOW, 0, 0, 80, 60, 0, 0, nullptr,
                                      nullptr);
        ASSERT_NE(probe.window, 0u);
        ShowWindow(probe.window, SW_SHOWNA);
        probe.threadId = GetCurrentThreadId();
        // Empties the queue of what creating and showing the window left there, so that only the
        // row's own messages and steps can affect the wait.
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        // Manual reset and initially unset: once a step or ProbeProc sets it, it stays set.
        probe.event = kernel::CreateEvent(nullptr, TRUE, FALSE, nullptr);

        // Messages are queued and the script is laid out before the clock is read, so the expected
        // times count from the wait itself.
        row.before(probe);
        Script(row.steps());
        const std::int64_t start = vx::forms::clock::NowMs();
        const bool result = row.wait == Wait::Forever       ? PumpWaitForever(probe.event, kPumpWakeMask)
                            : row.wait == Wait::KeepingQuit ? PumpWaitKeepingQuit(probe.event, kPumpWakeMask)
                                                            : PumpWait(probe.event, 1000, kPumpWakeMask);
        EXPECT_EQ(result, row.expected);
        EXPECT_EQ(vx::forms::clock::NowMs() - start, row.endsAtMs);
        EXPECT_EQ(probe.mouseMoves, row.mouseMoves);
        // Joining comes before the checks because the answer is complete only when SendMessage has
        // returned, and a std::thread destroyed while joinable would terminate the program.
        if (probe.sender.joinable()) {
            probe.sender.join();
            EXPECT_EQ(probe.sentHandled, 1);
            EXPECT_EQ(probe.answer, 70);
        }
        // Each peek filters on a single message number, so a leftover quit and a leftover private
        // message are told apart.
        EXPECT_EQ(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE) != 0, row.quitLeft);
        EXPECT_EQ(PeekMessage(&msg, 0, kPrivate, kPrivate, PM_REMOVE) != 0, row.privateLeft);

        // DestroyWindow sends its messages to ProbeProc, so it runs while the probe is still in
        // place, and on the thread that created the window.
        DestroyWindow(probe.window);
        kernel::CloseHandle(probe.event);
        gProbe = nullptr;
    });
}

// The ids become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, MessagePumpsTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PumpRow>& info) { return std::string(info.param.id); });

} // namespace
} // namespace vx::kestrel
