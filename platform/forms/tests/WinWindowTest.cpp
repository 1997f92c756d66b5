// Tests of Win32 windows: classes, creation data and window data, WM_DESTROY,
// window timers, and the hidden window that a worker thread sends to.
#include "platform/forms/Clock.h"
#include "platform/forms/Form.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/testing/DialogThread.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vx::forms::win32 {
namespace {

using vx::forms::testing::RunOnDialogThread;

class WinWindowTest : public vx::forms::testing::ScriptedOperatorTest {};

// What a recording window saw; its procedure finds it in the user data.
struct Seen {
    std::vector<UINT> messages;
    std::vector<std::int64_t> ticks;
    // Optional hook that runs after the message is recorded. A nonzero result becomes the window's
    // answer; 0 passes the message on to DefWindowProc.
    std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> extra;
};

// WM_CREATE brings the Seen pointer as the creation parameter and stores it in the user data,
// where later messages find it. A message that comes before WM_CREATE finds no pointer and goes to
// DefWindowProc unrecorded, so the record starts with WM_CREATE.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* seen = reinterpret_cast<Seen*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!seen) return DefWindowProc(hwnd, message, wParam, lParam);
    seen->messages.push_back(message);
    if (message == WM_TIMER) seen->ticks.push_back(clock::NowMs());
    if (seen->extra) {
        if (LRESULT r = seen->extra(hwnd, message, wParam, lParam)) return r;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The window keeps a pointer to seen, which therefore has to outlive it. For a child window the
// menu argument carries the control id, which is why id is cast to HMENU.
HWND MakeRecording(Seen& seen, HWND parent = 0, DWORD style = WS_OVERLAPPEDWINDOW, int id = 0) {
    WNDCLASS wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Recording";
    RegisterClass(wc);
    return CreateWindowEx(0, "Recording", "", style, 0, 0, 50, 50, parent, static_cast<HMENU>(id), nullptr, &seen);
}

int Count(const std::vector<UINT>& v, UINT m) { return static_cast<int>(std::count(v.begin(), v.end(), m)); }

TEST_F(WinWindowTest, AClassRegistersOnceWithItsStyleExtraBytesCursorAndBackground) {
    static int module;
    WNDCLASS wc;
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = DefWindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = &module;
    wc.hCursor = 32512;
    // Win32 takes a system colour as its index plus one, so that colour 0 can be told from having
    // no background at all.
    wc.hbrBackground = 0 + 1;   // the scroll-bar colour
    wc.lpszClassName = "GaugeClass";
    EXPECT_NE(RegisterClass(wc), 0);
    EXPECT_EQ(RegisterClass(wc), 0);   // taken: fails harmlessly
    WNDCLASS got;
    // Asked for in lower case on purpose: class names match whatever their case.
    ASSERT_TRUE(GetClassInfo(&module, "gaugeclass", &got));
    EXPECT_EQ(got.style, CS_BYTEALIGNCLIENT);
    EXPECT_EQ(got.cbWndExtra, 4);
    EXPECT_EQ(got.hCursor, 32512u);
    EXPECT_EQ(got.hbrBackground, 1u);
    HWND w = CreateWindowEx(0, "GaugeClass", "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, 0, 0, &module, nullptr);
    EXPECT_FALSE(UnregisterClass("GaugeClass", &module));   // a window of it lives
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClass("GaugeClass", &module));
    EXPECT_FALSE(GetClassInfo(&module, "GaugeClass", &got));
}

TEST_F(WinWindowTest, CreationCarriesItsParameterAndWindowDataHoldsAPointer) {
    Seen parentSeen, childSeen;
    HWND hidden = MakeRecording(parentSeen);
    RECT r;
    ASSERT_TRUE(GetWindowRect(hidden, &r));
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_EQ(parentSeen.messages.front(), WM_CREATE);

    HWND child = MakeRecording(childSeen, hidden, WS_CHILD | WS_VISIBLE, 1234);
    EXPECT_EQ(reinterpret_cast<Seen*>(GetWindowLongPtr(child, GWLP_USERDATA)), &childSeen);
    EXPECT_EQ(GetDlgCtrlID(child), 1234);
    EXPECT_EQ(GetParent(child), hidden);
    EXPECT_TRUE(IsChild(hidden, child));
    EXPECT_FALSE(IsWindowVisible(child));   // its parent is hidden

    // Four extra bytes hold an object pointer.
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    // The pointer has to come back whole from SetWindowLongPtr and GetWindowLongPtr, even where
    // LONG_PTR is wider than the four bytes asked for here.
    wc.cbWndExtra = 4;
    wc.lpszClassName = "WithData";
    RegisterClass(wc);
    HWND data = CreateWindowEx(0, "WithData", "", WS_CHILD, 0, 0, 0, 0, hidden, 7, nullptr, nullptr);
    SetWindowLongPtr(data, 0, reinterpret_cast<LONG_PTR>(&childSeen));
    EXPECT_EQ(GetWindowLongPtr(data, 0), reinterpret_cast<LONG_PTR>(&childSeen));
    EXPECT_EQ(DefWindowProc(data, WM_COMMAND, 5, 0), 0);

    // A creation answered -1 fails; a failure asked for by the test too.
    childSeen.extra = [](HWND, UINT m, WPARAM, LPARAM) -> LRESULT { return m == WM_CREATE ? -1 : 0; };
    EXPECT_EQ(MakeRecording(childSeen, hidden, WS_CHILD, 1), 0u);
    // The count covers the next creation, so the first of the two equal calls below fails and the
    // second succeeds.
    FailWindowCreations(1);
    EXPECT_EQ(CreateWindowEx(0, "WithData", "", WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(), 1000, nullptr, nullptr), 0u);
    HWND desk = CreateWindowEx(0, "WithData", "", WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(), 1000, nullptr, nullptr);
    EXPECT_NE(desk, 0u);
    EXPECT_EQ(GetDlgCtrlID(desk), 1000);
    DestroyWindow(desk);
    // Destroying the parent takes its children child and data with it. The window desk hangs under
    // the desktop instead and needed its own call.
    DestroyWindow(hidden);
    EXPECT_FALSE(IsWindow(child));
    EXPECT_FALSE(IsWindow(data));
}

// Records what the face tells a back end, for the windows of one test.
class ChangeRecorder : public Win32ViewListener {
public:
    // The recorder is the listener for as long as it lives. The destructor takes it out again, so
    // that no later change is reported to an object that is gone.
    ChangeRecorder() { SetWin32ViewListener(this); }
    ~ChangeRecorder() override { SetWin32ViewListener(nullptr); }
    void WindowChanged(HWND hwnd, std::string_view what) override {
        seen.push_back(std::to_string(hwnd) + " " + std::string(what));
    }
    // Hands over what was recorded and leaves the list empty, so each comparison covers the
    // changes since the one before.
    std::vector<std::string> Take() { return std::exchange(seen, {}); }
    std::vector<std::string> seen;
};

TEST_F(WinWindowTest, EachChangeOfAWindowTellsTheViewOnceAndNoChangeTellsNothing) {
    ChangeRecorder view;
    Seen seen;
    HWND top = MakeRecording(seen);
    HWND button = CreateWindowEx(0, "BUTTON", "&OK", WS_CHILD | WS_VISIBLE, 5, 5, 40, 20, top, 1, nullptr, nullptr);
    ASSERT_NE(button, 0u);
    const std::string t = std::to_string(top) + " ", b = std::to_string(button) + " ";
    EXPECT_EQ(view.Take(), (std::vector<std::string>{t + "created", b + "created"}));
    struct Case {
        const char* change;
        std::function<void()> make;
        std::vector<std::string> told;
    };
    // The order matters, as each case starts from the state the earlier ones left. "same place",
    // "show again" and "disable again" expect silence because the case before has already made
    // that change, and "destroy" has to come last. It reports the child before its parent.
    const Case cases[] = {
        {"caption", [&] { SetWindowText(top, "Card"); }, {t + "text"}},
        {"move", [&] { MoveWindow(top, 10, 20, 200, 100, FALSE); }, {t + "placed"}},
        {"same place", [&] { MoveWindow(top, 10, 20, 200, 100, FALSE); }, {}},
        {"topmost", [&] { SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); },
         {t + "placed"}},
        {"show", [&] { ShowWindow(top, SW_SHOW); }, {t + "shown", t + "active"}},
        {"show again", [&] { ShowWindow(top, SW_SHOW); }, {}},
        {"paint", [&] { UpdateWindow(button); }, {b + "drawn"}},
        {"disable", [&] { EnableWindow(button, FALSE); }, {b + "enabled"}},
        {"disable again", [&] { EnableWindow(button, FALSE); }, {}},
        {"style", [&] { SetWindowLongPtr(button, GWL_STYLE, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON); },
         {b + "style"}},
        {"focus", [&] { SetFocus(button); }, {b + "focus"}},
        {"hide", [&] { ShowWindow(top, SW_HIDE); }, {t + "shown", t + "active"}},
        {"destroy", [&] { DestroyWindow(top); }, {b + "destroyed", t + "destroyed"}},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(view.Take(), c.told) << c.change;
    }
}

TEST_F(WinWindowTest, AWindowTimerTicksOncePerVirtualSecondUntilKilled) {
    // The operator waits for 6000 virtual ms, which leaves room for the last tick at 5500.
    Script({step::Wait(6000)});
    RunOnDialogThread([&] {
        Seen seen;
        HWND w = MakeRecording(seen);
        std::vector<WPARAM> loopTimers;
        seen.extra = [&](HWND hwnd, UINT m, WPARAM wParam, LPARAM) -> LRESULT {
            if (m != WM_TIMER) return 0;
            // The procedure records a tick before it calls this hook, so the size is already 3
            // during the third tick, at 3000 ms. The timer set here then comes due at 3000 + 2500
            // = 5500, and its tick ends the loop.
            if (wParam == 2000 && seen.ticks.size() == 3) {
                EXPECT_TRUE(KillTimer(hwnd, 2000));
                SetTimer(hwnd, 1, 2500);   // looks again later
            }
            if (wParam == 1) PostQuitMessage(0);
            return 0;
        };
        const std::int64_t start = clock::NowMs();
        EXPECT_EQ(SetTimer(w, 2000, 1000), 2000u);
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0) > 0) {
            if (msg.message == WM_TIMER) loopTimers.push_back(msg.wParam);
            DispatchMessage(&msg);
        }
        // The recorded times are absolute readings of the virtual clock, so the start is taken off
        // to compare plain offsets.
        for (auto& t : seen.ticks) t -= start;
        EXPECT_EQ(seen.ticks, (std::vector<std::int64_t>{1000, 2000, 3000, 5500}));
        EXPECT_EQ(loopTimers, (std::vector<WPARAM>{2000, 2000, 2000, 1}));
        DestroyWindow(w);
    });
}

TEST_F(WinWindowTest, AWindowDestroyedWhileItsThreadPumpsGetsWmDestroyOnceAndNothingLater) {
    RunOnDialogThread([&] {
        Seen seen, childSeen;
        HWND w = MakeRecording(seen);
        HWND child = MakeRecording(childSeen, w, WS_CHILD, 5);
        std::vector<std::string> order;
        seen.extra = [&](HWND hwnd, UINT m, WPARAM, LPARAM) -> LRESULT {
            // The window destroys itself while its own procedure is still handling a message, and
            // DispatchMessage has to return normally from that.
            if (m == WM_USER + 2) DestroyWindow(hwnd);
            if (m == WM_DESTROY) order.push_back("parent");
            return 0;
        };
        childSeen.extra = [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == WM_DESTROY) order.push_back("child");
            return 0;
        };
        PostMessage(w, WM_USER + 2, 0, 0);
        // Queued behind the message that destroys the window, so it is still waiting when the
        // window goes and has to be dropped with it.
        PostMessage(w, WM_USER + 3, 0, 0);
        SetTimer(w, 9, 10);
        // Moves the clock past the 10 ms of the timer, so a tick is already due when the loop
        // starts. It must not reach the window after its destruction.
        clock::Advance(20);
        MSG msg;
        // The window's timer would tick after the posted messages; the quit
        // comes last.
        while (GetMessage(&msg, 0, 0, 0) > 0) {
            DispatchMessage(&msg);
            if (!IsWindow(w)) PostQuitMessage(0);
        }
        // The full list shows what was left out: neither WM_USER + 3 nor WM_TIMER arrived, and
        // WM_DESTROY came once.
        EXPECT_EQ(seen.messages, (std::vector<UINT>{WM_CREATE, WM_USER + 2, WM_DESTROY}));
        EXPECT_EQ(Count(childSeen.messages, WM_DESTROY), 1);
        // WM_DESTROY goes to the parent first and then to its child, whereas the view listener in
        // the earlier test hears of the child first.
        EXPECT_EQ(order, (std::vector<std::string>{"parent", "child"}));
        EXPECT_FALSE(DestroyWindow(w));
        EXPECT_EQ(SendMessage(w, WM_USER + 3, 0, 0), 0);
        EXPECT_FALSE(IsWindow(child));
    });
}

// A hidden child of the desktop, id 1000, answering WM_COMMAND 1000 with its
// lParam less 999.
LRESULT LinkProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // With the 1002 that the worker sends, the answer is 1002 - 999 = 3.
    if (message == WM_COMMAND && wParam == 1000) return lParam - 999;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Closes itself at the first tick, 500 virtual ms after it opens. That gives the modal loop time
// to serve the worker and stays within the 1000 ms of the operator's wait in its row.
INT_PTR ShortDialog(HWND dlg, UINT m, WPARAM, LPARAM) {
    if (m == WM_INITDIALOG) SetTimer(dlg, 1, 500);
    if (m == WM_TIMER) EndDialog(dlg, 0);
    return 0;
}

TEST_F(WinWindowTest, AHiddenWindowAnswersAWorkersSendOnlyWhenItsThreadPumps) {
    struct Row {
        const char* id;
        std::vector<Step> steps;
        std::function<void()> pump;
    };
    const Row rows[] = {
        {"DoEvents", {}, [] { DoEvents(); }},
        {"a GetMessage loop", {},
         [] {
             // The quit is posted before the loop starts, so the loop ends without any other
             // message. GetMessage still serves the worker's sent message before it returns the
             // quit.
             PostQuitMessage(0);
             MSG msg;
             while (GetMessage(&msg, 0, 0, 0) > 0) DispatchMessage(&msg);
         }},
        {"a modal dialog", {step::Wait(1000)},
         [] {
             DialogTemplate t;
             t.style = WS_POPUP | WS_CAPTION;
             t.cx = 50;
             t.cy = 20;
             DialogBoxIndirectParam(nullptr, t, 0, ShortDialog, 0);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Script(row.steps);
        RunOnDialogThread([&] {
            WNDCLASS wc;
            wc.lpfnWndProc = LinkProc;
            wc.lpszClassName = "Link";
            RegisterClass(wc);
            HWND link = CreateWindowEx(0, "Link", "", WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(), 1000, nullptr, nullptr);
            // Atomic because this thread reads it while the worker may be writing. The plain
            // answer is read after a join, when the worker has finished with it.
            std::atomic<bool> answered{false};
            LRESULT answer = 0;
            std::thread worker([&] {
                answer = SendMessage(link, WM_COMMAND, 1000, 1002);
                answered = true;
            });
            while (!(ThreadQueue::Current().Status() & QS_SENDMESSAGE)) std::this_thread::yield();
            // The request is queued by now, yet nothing has pumped, so the worker must still be
            // blocked in SendMessage.
            EXPECT_FALSE(answered);
            row.pump();
            worker.join();
            EXPECT_EQ(answer, 3);
            DestroyWindow(link);
            EXPECT_FALSE(IsWindow(link));
            // The answer still holds 3 from the first worker, so the 0 expected below shows that
            // this send did return a value of its own. With the window gone there is no thread to
            // wait for.
            std::thread again([&] { answer = SendMessage(link, WM_COMMAND, 1000, 1002); });
            again.join();   // at once, without a pump
            EXPECT_EQ(answer, 0);
        });
    }
}

} // namespace
} // namespace vx::forms::win32
