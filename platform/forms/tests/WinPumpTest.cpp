// Tests of the Win32 retrieval calls and of the message wait that the
// system's dialog threads pump with: queues made on first use, a wake mask
// that posted messages never pass, number ranges, and the ends of GetMessage.
#include "platform/forms/Clock.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/testing/DialogThread.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

namespace vx::forms::win32 {
namespace {

using vx::forms::testing::RunOnDialogThread;

// 0xF7 is 0xFF without 0x08, the QS_POSTMESSAGE bit. The QS_SENDMESSAGE bit, 0x40, stays set, so a
// send from another thread still ends a wait.
constexpr kernel::DWORD kWakeMask = 0xF7;   // all input but posted messages
// WM_USER is 1024, so this is message 1147, the number named in the script step below.
constexpr UINT kDestroyDialog = WM_USER + 123;

class WinPumpTest : public vx::forms::testing::ScriptedOperatorTest {};

// Answers a sent WM_USER + n with n * 10.
LRESULT EchoProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_USER + 7 is answered with 70. The upper limit keeps kDestroyDialog, at WM_USER + 123, out
    // of the echo range.
    if (message >= WM_USER && message < WM_USER + 100) return static_cast<LRESULT>(message - WM_USER) * 10;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The window belongs to the calling thread, so call this on the thread that will pump. Calling it
// again is fine: the second registration of the class fails and the first one stays in use.
HWND MakeEchoWindow() {
    WNDCLASS wc;
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = "Echo";
    RegisterClass(wc);
    return CreateWindowEx(0, "Echo", "Echo", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, nullptr, nullptr);
}

// Until a message another thread sends waits in this thread's queue.
void UntilSendQueued() {
    while (!(ThreadQueue::Current().Status() & QS_SENDMESSAGE)) std::this_thread::yield();
}

TEST_F(WinPumpTest, MessageWaitRunsOutOnTheVirtualClockAndOnlyASentMessageEndsItEarly) {
    RunOnDialogThread([&] {
        HWND echo = MakeEchoWindow();
        const DWORD me = GetCurrentThreadId();
        // Nothing sets this event, so the waits below can end by their time limit or by the wake
        // mask, but not by the handle.
        kernel::HANDLE never = kernel::CreateEvent(nullptr, TRUE, FALSE, nullptr);
        Script({step::Call("post 1147 and WM_QUIT to the waiting thread", [&] {
            PostThreadMessage(me, kDestroyDialog, 0, 0);
            PostThreadMessage(me, WM_QUIT, 0, 0);
        })});
        const std::int64_t start = clock::NowMs();
        EXPECT_EQ(kernel::MsgWaitForMultipleObjects(1, &never, FALSE, 1000, kWakeMask), kernel::WAIT_TIMEOUT);
        EXPECT_EQ(clock::NowMs() - start, 1000);

        std::thread worker;
        LRESULT answer = 0;
        // The step returns once the message is queued, so the wait is sure to find it. It runs on
        // the waiting thread, since UntilSendQueued looks at the current thread's own queue.
        Script({step::Call("send from a worker", [&] {
            worker = std::thread([&] { answer = SendMessage(echo, WM_USER + 7, 0, 0); });
            UntilSendQueued();
        })});
        // One handle is waited for, so index 0 would mean the event and index 1 means input. The
        // clock check that follows shows that this wait used no virtual time.
        EXPECT_EQ(kernel::MsgWaitForMultipleObjects(1, &never, FALSE, 1000, kWakeMask), kernel::WAIT_OBJECT_0 + 1);
        EXPECT_EQ(clock::NowMs() - start, 1000);

        // The pump's PeekMessage below WM_USER serves the sent message and
        // takes the quit; the private message stays for the thread's own loop.
        MSG msg;
        // The worker is blocked in SendMessage until this call serves it, so the join has to come
        // afterwards. WM_QUIT lies below WM_USER and passes the range, while 1147 does not.
        ASSERT_TRUE(PeekMessage(&msg, 0, 0, WM_USER - 1, PM_REMOVE));
        EXPECT_EQ(msg.message, WM_QUIT);
        worker.join();
        EXPECT_EQ(answer, 70);
        EXPECT_FALSE(PeekMessage(&msg, 0, 0, WM_USER - 1, PM_REMOVE));
        ASSERT_TRUE(PeekMessage(&msg, 0, WM_USER, 0xFFFF, PM_REMOVE));
        EXPECT_EQ(msg.message, kDestroyDialog);
        DestroyWindow(echo);
        kernel::CloseHandle(never);
    });
}

TEST_F(WinPumpTest, AnOperatorWaitInsideMessageWaitsPassesInFullWithoutServingTheQueue) {
    RunOnDialogThread([&] {
        kernel::HANDLE never = kernel::CreateEvent(nullptr, TRUE, FALSE, nullptr);
        MSG msg;
        // No window is created in this test, so this call is what makes the thread's queue.
        // Without it the post below would fail.
        PeekMessage(&msg, 0, WM_USER, WM_USER, PM_NOREMOVE);
        ASSERT_TRUE(PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 0, 0));
        // The operator's 2500 ms outlast two waits of 1000 ms each. Each wait still ends at its
        // own limit, and the rest of the operator's time carries over: 2500 - 1000 - 1000 = 500.
        Script({step::Wait(2500)});
        const std::int64_t start = clock::NowMs();
        std::vector<std::int64_t> ends;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(kernel::MsgWaitForMultipleObjects(1, &never, FALSE, 1000, kWakeMask), kernel::WAIT_TIMEOUT);
            ends.push_back(clock::NowMs() - start);
        }
        // The third wait passes the last 500 ms owed, then the rest of its own.
        EXPECT_EQ(ends, (std::vector<std::int64_t>{1000, 2000, 3000}));
        EXPECT_TRUE(PeekMessage(&msg, 0, WM_USER + 1, WM_USER + 1, PM_REMOVE));
        kernel::CloseHandle(never);
    });
}

TEST_F(WinPumpTest, EveryKindOfInputWakesTheMaskButAPostedMessageDoesNot) {
    RunOnDialogThread([&] {
        HWND echo = MakeEchoWindow();
        // Showing the window can leave messages pending, such as a paint. The loop below drains
        // them, so that the first row sees just the input it queues itself.
        ShowWindow(echo, SW_SHOWNA);
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        kernel::HANDLE never = kernel::CreateEvent(nullptr, TRUE, FALSE, nullptr);
        ThreadQueue& queue = ThreadQueue::Current();
        struct Row {
            const char* id;
            std::function<void()> queueIt;
            kernel::DWORD expected;
        };
        const Row rows[] = {
            {"key", [&] { queue.PostInputMsg(Msg{echo, WM_KEYDOWN, VK_F1, 0}); }, kernel::WAIT_OBJECT_0 + 1},
            {"mouse move", [&] { queue.PostInputMsg(Msg{echo, WM_MOUSEMOVE, 0, 0}); }, kernel::WAIT_OBJECT_0 + 1},
            {"mouse button", [&] { queue.PostInputMsg(Msg{echo, WM_LBUTTONDOWN, 1, 0}); }, kernel::WAIT_OBJECT_0 + 1},
            {"hot key", [&] { queue.PostInputMsg(Msg{echo, WM_HOTKEY, 1, 0}); }, kernel::WAIT_OBJECT_0 + 1},
            {"repaint asked by another thread",
             [&] { std::thread([&] { InvalidateRect(echo, nullptr, TRUE); }).join(); }, kernel::WAIT_OBJECT_0 + 1},
            {"window timer due",
             [&] {
                 SetTimer(echo, 5, 100);
                 clock::Advance(100);
             },
             kernel::WAIT_OBJECT_0 + 1},
            {"posted message", [&] { PostMessage(echo, WM_USER + 1, 0, 0); }, kernel::WAIT_TIMEOUT},
            {"WM_QUIT", [&] { PostQuitMessage(0); }, kernel::WAIT_TIMEOUT},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.id);
            row.queueIt();
            // With a limit of 0 the wait reports what is in the queue at this moment, so a row
            // that must not wake it costs no virtual time.
            EXPECT_EQ(kernel::MsgWaitForMultipleObjects(1, &never, FALSE, 0, kWakeMask), row.expected);
            // Without this the timer of one row could come due again in a later one; for the other
            // rows there is nothing to kill. The loop after it also takes out WM_QUIT, which
            // PeekMessage returns like any other message.
            KillTimer(echo, 5);
            while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
        }
        DestroyWindow(echo);
        kernel::CloseHandle(never);
    });
}

TEST_F(WinPumpTest, PostThreadMessageFailsUntilTheThreadHasMadeItsQueue) {
    std::promise<DWORD> id;
    std::promise<void> refused, peeked, posted;
    // The promises fix the order of the two threads: the first post is refused before this thread
    // has touched its queue, and the second is made before GetMessage runs.
    std::thread other([&] {
        id.set_value(GetCurrentThreadId());
        refused.get_future().wait();
        MSG msg;
        // Looking for messages is enough to make the queue. PM_NOREMOVE and the one-message range
        // keep the call from taking anything out.
        PeekMessage(&msg, 0, WM_USER, WM_USER, PM_NOREMOVE);
        peeked.set_value();
        posted.get_future().wait();
        EXPECT_EQ(GetMessage(&msg, 0, 0, 0), 1);
        EXPECT_EQ(msg.message, WM_USER + 232);
        EXPECT_EQ(msg.lParam, 99);
    });
    const DWORD tid = id.get_future().get();
    EXPECT_FALSE(PostThreadMessage(tid, WM_USER + 232, 0, 99));
    refused.set_value();
    peeked.get_future().wait();
    EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 232, 0, 99));
    posted.set_value();
    other.join();
}

TEST_F(WinPumpTest, GetMessageEndsAtEachKindOfQuitAndFailsForAWindowThatIsGone) {
    struct Row {
        const char* id;
        bool limitToWindow;
        std::function<void(HWND)> end;
        BOOL expected;
        // Checked for the rows that end in a quit; after a failure the message holds no exit code.
        WPARAM exitCode;
    };
    const Row rows[] = {
        {"PostQuitMessage", false, [](HWND) { PostQuitMessage(3); }, 0, 3},
        {"PostThreadMessage", false, [](HWND) { PostThreadMessage(GetCurrentThreadId(), WM_QUIT, 4, 0); }, 0, 4},
        {"PostMessage to the window", true, [](HWND w) { PostMessage(w, WM_QUIT, 5, 0); }, 0, 5},
        {"window gone", true, [](HWND w) { DestroyWindow(w); }, -1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        RunOnDialogThread([&] {
            HWND w = MakeEchoWindow();
            // Work for the thread and a private message come first; a loop
            // limited to the window leaves the thread message queued.
            PostThreadMessage(GetCurrentThreadId(), WM_USER + 9, 0, 0);
            PostMessage(w, WM_USER + 1, 0, 0);
            row.end(w);
            MSG msg;
            std::vector<UINT> seen;
            BOOL r;
            // GetMessage returns 0 for a quit and -1 for a failure, so the test has to be "> 0". A
            // plain test for nonzero would go on looping at -1.
            while ((r = GetMessage(&msg, row.limitToWindow ? w : 0, 0, 0)) > 0) {
                seen.push_back(msg.message);
                DispatchMessage(&msg);
            }
            EXPECT_EQ(r, row.expected);
            if (r == 0) {
                EXPECT_EQ(msg.wParam, row.exitCode);
            }
            // A message posted to the thread has no window, so a loop limited to the window passes
            // it by and it can still be taken afterwards. The unlimited loop returns both
            // messages, in the order they were posted.
            if (row.limitToWindow) {
                if (r == 0) {
                    EXPECT_EQ(seen, std::vector<UINT>{WM_USER + 1});
                }
                EXPECT_TRUE(PeekMessage(&msg, 0, WM_USER + 9, WM_USER + 9, PM_REMOVE));
            } else {
                EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 9, WM_USER + 1}));
            }
            // The last row has already destroyed its window inside the end step.
            if (IsWindow(w)) DestroyWindow(w);
        });
    }
}

} // namespace
} // namespace vx::forms::win32
