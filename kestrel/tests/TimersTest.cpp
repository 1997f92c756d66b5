// Tests of the timer controller, the controlled timers and the endless
// gauge, on virtual time: the controller's table and ids, a plain timer that
// fires once, the gauge's bands, cycle and paint, and a gauge started and
// stopped over and over while its timer ticks, and a timer deleted from a
// dialog thread that is asked to quit meanwhile.
#include "kestrel/Timers.h"

#include "kestrel/MessagePumps.h"

#include "platform/forms/Clock.h"
#include "platform/forms/testing/DialogThread.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vx::kestrel {
namespace {

using namespace forms::win32;

char gModule;

// A plain timer that counts its ticks and signals its deletion.
class ProbeTimer : public TControlledTimer {
public:
    ProbeTimer(TTimerController* controller, std::atomic<int>& ticks, kernel::HANDLE deleted)
        : TControlledTimer(controller, 100), ticks_(ticks), deleted_(deleted) {}
    ~ProbeTimer() override { kernel::SetEvent(deleted_); }
    void OnTimer() override {
        ++ticks_;
        TControlledTimer::OnTimer();
    }

private:
    std::atomic<int>& ticks_;
    kernel::HANDLE deleted_;
};

class TimersTest : public forms::testing::ScriptedOperatorTest {
protected:
    void SetUp() override {
        ScriptedOperatorTest::SetUp();
        controller_ = std::make_unique<TTimerController>(&gModule);
        ASSERT_NE(controller_->Window(), 0u);
    }
    void TearDown() override {
        controller_.reset();
        ScriptedOperatorTest::TearDown();
    }

    // Registers a probe timer through the controller's thread, lets its
    // interval pass and waits until the controller has deleted it; answers
    // its ticks. Whatever the controller had queued before is served first.
    int FireProbe() {
        std::atomic<int> ticks{0};
        kernel::HANDLE deleted = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr);
        auto* probe = new ProbeTimer(controller_.get(), ticks, deleted);
        PostMessage(controller_->Window(), UM_ADD_TIMER, 0, reinterpret_cast<LPARAM>(probe));
        while (!probe->IsRunning()) std::this_thread::yield();
        forms::clock::Advance(100);
        EXPECT_EQ(kernel::WaitForSingleObject(deleted, kernel::INFINITE), kernel::WAIT_OBJECT_0);
        kernel::CloseHandle(deleted);
        return ticks;
    }

    std::unique_ptr<TTimerController> controller_;
};

TEST_F(TimersTest, RegistrationFillsTheFirstFreeSlotAndGrowsTheTableByTen) {
    EXPECT_EQ(TheTimerController(), controller_.get());
    std::vector<std::unique_ptr<TControlledTimer>> timers;
    for (int i = 0; i < 11; ++i) {
        timers.push_back(std::make_unique<TControlledTimer>(controller_.get(), 1000));
        EXPECT_EQ(controller_->SlotCount(), 10u);
        EXPECT_EQ(controller_->Register(timers.back().get()), kFirstTimerId + i);
        EXPECT_EQ(controller_->SlotCount(), i < 10 ? 10u : 20u);
    }
    EXPECT_EQ(controller_->Register(timers[4].get()), 2004);   // already there: its id
    EXPECT_EQ(controller_->FindById(2010), timers[10].get());
    EXPECT_EQ(controller_->FindById(2011), nullptr);
    EXPECT_EQ(controller_->FindById(1999), nullptr);
    EXPECT_TRUE(controller_->Unregister(timers[3].get()));
    EXPECT_FALSE(controller_->Unregister(timers[3].get()));
    auto next = std::make_unique<TControlledTimer>(controller_.get(), 1000);
    EXPECT_EQ(controller_->Register(next.get()), 2003);
    EXPECT_EQ(controller_->Register(nullptr), -1);
}

TEST_F(TimersTest, APlainTimerFiresOnceAndIsDeletedAndUnknownIdsAreIgnored) {
    PostMessage(controller_->Window(), WM_TIMER, 4242, 0);
    PostMessage(controller_->Window(), WM_TIMER, 0, 0);
    EXPECT_EQ(FireProbe(), 1);
}

// The gauge's window on a dialog thread of its own, with its parent.
struct GaugeHost {
    HWND parent = 0;
    TNonstopGaugeWnd gauge;
    int width = 0;

    bool Make(int asked, int height) {
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "KestrelGaugeParent";
        RegisterClass(wc);
        parent = CreateWindowEx(0, "KestrelGaugeParent", "Status", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, 0, 0,
                                nullptr, nullptr);
        width = asked;
        return gauge.Create(15, 40, width, height, parent, 300);
    }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBands[6] = {RGB(255, 0, 0),     RGB(255, 128, 128), RGB(255, 192, 192),
                            RGB(255, 224, 192), RGB(255, 192, 128), RGB(255, 128, 0)};

TEST_F(TimersTest, TheGaugesCellsTakeTheirBandsColours) {
    struct Row {
        const char* id;
        int width, height;
        int cells, usedWidth;
        std::vector<int> bands;   // band of each cell
    };
    const std::vector<Row> rows = {
        {"200 x 10", 200, 10, 20, 200, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5}},
        {"205 x 10", 205, 10, 20, 200, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5}},
        {"fewer than six cells", 50, 10, 5, 50, {5, 5, 5, 5, 5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        forms::testing::RunOnDialogThread([&] {
            GaugeHost host;
            ASSERT_TRUE(host.Make(row.width, row.height));
            EXPECT_EQ(host.width, row.usedWidth);
            EXPECT_EQ(host.gauge.CellCount(), row.cells);
            const std::vector<COLORREF> target = host.gauge.TargetColours();
            ASSERT_EQ(target.size(), row.bands.size());
            for (std::size_t i = 0; i < target.size(); ++i) EXPECT_EQ(target[i], kBands[row.bands[i]]) << i;
            for (COLORREF c : host.gauge.CurrentColours()) EXPECT_EQ(c, kWhite);
            DestroyWindow(host.parent);
        });
    }
}

TEST_F(TimersTest, OneGaugeCycleTakesEightyTicksAndStartsAgain) {
    forms::testing::RunOnDialogThread([&] {
        GaugeHost host;
        ASSERT_TRUE(host.Make(200, 10));
        host.gauge.Start();
        const std::vector<COLORREF> target = host.gauge.TargetColours();
        // Which cells are filled after each tick: the fill and clear pointers.
        auto expectFilled = [&](int tick, auto filled) {
            const std::vector<COLORREF> now = host.gauge.CurrentColours();
            for (int i = 0; i < 20; ++i)
                EXPECT_EQ(now[static_cast<std::size_t>(i)], filled(i) ? target[static_cast<std::size_t>(i)] : kWhite)
                    << "tick " << tick << " cell " << i;
        };
        for (int tick = 1; tick <= 81; ++tick) {
            host.gauge.Step();
            if (tick <= 20) expectFilled(tick, [&](int i) { return i < tick; });
            else if (tick <= 40) expectFilled(tick, [&](int i) { return i >= tick - 20; });
            else if (tick <= 60) expectFilled(tick, [&](int i) { return i >= 60 - tick; });
            else if (tick <= 80) expectFilled(tick, [&](int i) { return i < 80 - tick; });
            else expectFilled(tick, [&](int i) { return i == 0; });
            if (tick == 20) {
                InvalidateRect(host.gauge.Window(), nullptr, TRUE);
                UpdateWindow(host.gauge.Window());
                std::vector<DrawOp> fills;
                for (const DrawOp& op : DisplayList(host.gauge.Window()))
                    if (op.op == "fill" && op.colour != GetSysColor(COLOR_SCROLLBAR)) fills.push_back(op);
                ASSERT_EQ(fills.size(), 20u);
                EXPECT_EQ(fills[3].colour, RGB(255, 128, 128));
                EXPECT_EQ(fills[3].rect.left, 30);
                EXPECT_EQ(fills[3].rect.right, 39);
                EXPECT_EQ(fills[3].rect.bottom, 9);
            }
        }
        host.gauge.StopAnimation();
        EXPECT_FALSE(host.gauge.IsAnimating());
        for (COLORREF c : host.gauge.CurrentColours()) EXPECT_EQ(c, kWhite);
        DestroyWindow(host.parent);
    });
}

TEST_F(TimersTest, GaugeTimersDeletedWhileTheyTickNeverReachADeletedTimer) {
    forms::testing::RunOnDialogThread([&] {
        GaugeHost host;
        ASSERT_TRUE(host.Make(200, 10));
        for (int round = 0; round < 40; ++round) {
            host.gauge.Start();
            for (int i = 0; i < 3; ++i) {
                forms::clock::Advance(TNonstopGaugeWnd::kTickMs);
                std::this_thread::yield();
            }
            host.gauge.StopAnimation();
        }
        for (COLORREF c : host.gauge.CurrentColours()) EXPECT_EQ(c, kWhite);
    });
    // Whatever the controller still had queued has run: the stopped gauge
    // stays empty.
    forms::clock::Advance(1000);
    EXPECT_EQ(FireProbe(), 1);
    EXPECT_EQ(controller_->FindById(kFirstTimerId), nullptr);
}

// A timer whose start, on the controller thread, holds that thread until the
// test lets it go: what the controller is asked next waits meanwhile.
class GateTimer : public TControlledTimer {
public:
    GateTimer(TTimerController* controller, kernel::HANDLE entered, kernel::HANDLE release)
        : TControlledTimer(controller, 1000), entered_(entered), release_(release) {}
    void Start(HWND, UINT_PTR) override {
        kernel::SetEvent(entered_);
        kernel::WaitForSingleObject(release_, 60000);
    }

private:
    kernel::HANDLE entered_;
    kernel::HANDLE release_;
};

class MarkedTimer : public TControlledTimer {
public:
    MarkedTimer(TTimerController* controller, std::atomic<bool>& deleted)
        : TControlledTimer(controller, 1000), deleted_(deleted) {}
    ~MarkedTimer() override { deleted_ = true; }

private:
    std::atomic<bool>& deleted_;
};

constexpr UINT kWake = WM_USER + 9;   // sent from another thread

// A dialog thread deletes a timer while the controller is busy; a quit is
// posted to it and a message sent from another thread wakes its wait before
// the controller gets to the deletion. The deletion still waits until the
// timer is gone, and the quit is still there for the thread's own loop.
TEST_F(TimersTest, DeletingATimerOutlastsAQuitAndLeavesItForTheThreadsLoop) {
    kernel::HANDLE entered = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr);
    kernel::HANDLE release = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr);
    auto* gate = new GateTimer(controller_.get(), entered, release);
    PostMessage(controller_->Window(), UM_ADD_TIMER, 0, reinterpret_cast<LPARAM>(gate));
    ASSERT_EQ(kernel::WaitForSingleObject(entered, 30000), kernel::WAIT_OBJECT_0);

    forms::testing::RunOnDialogThread([&] {
        forms::ThreadQueue::ExternalWork controller = ServeOtherThreads();
        WNDCLASS wc;
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "KestrelQuitProbe";
        RegisterClass(wc);
        const HWND window =
            CreateWindowEx(0, "KestrelQuitProbe", "Probe", WS_OVERLAPPEDWINDOW, 0, 0, 80, 60, 0, 0, nullptr, nullptr);
        ASSERT_NE(window, 0u);
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);

        PostQuitMessage(0);
        // Sent before the deletion starts and served inside its wait; once
        // served, the controller may go on.
        std::thread waker([&] {
            SendMessage(window, kWake, 0, 0);
            kernel::SetEvent(release);
        });
        while (!(forms::ThreadQueue::Current().Status() & forms::QS_SENDMESSAGE)) std::this_thread::yield();

        std::atomic<bool> deleted{false};
        controller_->DeleteTimer(new MarkedTimer(controller_.get(), deleted));
        EXPECT_TRUE(deleted);
        EXPECT_NE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE), 0);
        waker.join();
        DestroyWindow(window);
    });
    kernel::SetEvent(release);
    kernel::CloseHandle(entered);
    kernel::CloseHandle(release);
}

} // namespace
} // namespace vx::kestrel
