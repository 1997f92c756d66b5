// Tests of the thread queue: service order, timers, cross-thread posting and
// sending, descriptor readiness and stalls.
#include "platform/forms/Clock.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Window.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <future>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace vx::forms {
namespace {

// Each test runs on a fresh thread, so it has a fresh queue, in virtual time.
template <class F>
void OnFreshUiThread(F body) {
    // Set before the thread starts, so its queue works in virtual time from the beginning.
    clock::SetVirtual(true);
    // An exception that leaves a thread's function ends the process. It is therefore caught on the
    // thread, kept here and thrown again on the test's thread once join() has returned.
    std::exception_ptr error;
    std::thread t([&] {
        try {
            // Called on the new thread, so Current() gives that thread's queue and not the one of
            // the test runner.
            body(ThreadQueue::Current());
        } catch (...) {
            error = std::current_exception();
        }
    });
    t.join();
    if (error) std::rethrow_exception(error);
}

TEST(MessageQueueTest, ServesSentPostedInputPaintThenTimers) {
    OnFreshUiThread([](ThreadQueue& q) {
        std::vector<std::string> order;
        Hwnd w = CreateCoreWindow("T", "", 0, [&](const Msg& m) -> LResult {
            if (m.message == WM_PAINT) order.push_back("paint");
            if (m.message == WM_USER) order.push_back("sent");
            return 0;
        });
        q.SetTimer(0, 0, 1, [&] { order.push_back("timer"); });
        // Makes the 1 ms timer due, so all five kinds of work are waiting when the pump starts.
        clock::Advance(5);
        // Paint, input and post are queued in the reverse of their expected order, so the result
        // can only come from the queue's ranking and not from arrival.
        q.Invalidate(w);
        q.PostInput(w, [&] { order.push_back("input"); });
        q.Post([&] { order.push_back("posted"); });
        // The send waits for the window's answer, so it has to come from another thread while this
        // one goes on to pump.
        std::thread sender([&] {
            SendMessage(w, WM_USER, 0, 0);
        });
        // The sent message must be queued before the pump starts.
        while (!(q.Status() & QS_SENDMESSAGE)) std::this_thread::yield();
        q.DoEvents();
        sender.join();
        std::vector<std::string> expected{"sent", "posted", "input", "paint", "timer"};
        EXPECT_EQ(order, expected);
        DestroyCoreWindow(w);
    });
}

TEST(MessageQueueTest, CrossThreadSendReturnsHandlerResultAndFailsForGoneWindow) {
    OnFreshUiThread([](ThreadQueue& q) {
        Hwnd w = CreateCoreWindow("T", "", 0, [&](const Msg& m) -> LResult {
            // The test sends 20 and 2, so the answer is 20 * 2 + 2 = 42.
            return static_cast<LResult>(m.wParam * 2 + m.lParam);
        });
        std::promise<std::pair<LResult, bool>> answer;
        // The token tells the queue that work outside it may still end the wait. Without it, a
        // pump that finds no timer and no open I/O may report a stall before the send arrives.
        std::thread sender([&, work = q.ExpectExternal()]() mutable {
            bool delivered = false;
            LResult r = SendMessage(w, WM_USER + 1, 20, 2, &delivered);
            // The answer is set before the token is given back, so the wait's condition already
            // holds when the token goes.
            answer.set_value({r, delivered});
            work.Release();
        });
        auto fut = answer.get_future();
        // The future is only polled. Blocking on it would stop the pump that has to serve the
        // send, and both threads would wait for each other.
        q.PumpUntil([&] { return fut.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                    "the send");
        sender.join();
        auto [r, delivered] = fut.get();
        EXPECT_EQ(r, 42);
        EXPECT_TRUE(delivered);

        DestroyCoreWindow(w);
        // Starts as true so that the false checked below must have been written by the call.
        bool delivered2 = true;
        EXPECT_EQ(SendMessage(w, WM_USER, 0, 0, &delivered2), 0);
        EXPECT_FALSE(delivered2);
    });
}

TEST(MessageQueueTest, SendToWindowDestroyedWhileWaitingEndsTheHandOver) {
    OnFreshUiThread([](ThreadQueue& q) {
        Hwnd w = CreateCoreWindow("T", "", 0, [](const Msg&) -> LResult { return 7; });
        std::atomic<bool> delivered{true};
        std::thread sender([&] {
            bool d = true;
            SendMessage(w, WM_COMMAND, 1000, 1001, &d);
            delivered = d;
        });
        while (!(q.Status() & QS_SENDMESSAGE)) std::this_thread::yield();
        // The send is already queued when its window goes. The sender still has to be released,
        // without the window's 7, or join() below would never return.
        DestroyCoreWindow(w);
        q.DoEvents();
        sender.join();
        EXPECT_FALSE(delivered.load());
    });
}

TEST(MessageQueueTest, PostsFromOtherThreadsRunInOrderOnlyWhenPumped) {
    OnFreshUiThread([](ThreadQueue& q) {
        std::vector<int> seen;
        std::thread::id uiThread = std::this_thread::get_id();
        bool wrongThread = false;
        std::latch posted(1);
        // The worker holds a shared reference of its own to the queue instead of relying on q.
        std::thread worker([&, queue = q.Shared()] {
            for (int i = 1; i <= 3; ++i) {
                // i is copied into the post, because the loop has moved on by the time the post
                // runs.
                queue->Post([&, i] {
                    if (std::this_thread::get_id() != uiThread) wrongThread = true;
                    seen.push_back(i);
                });
            }
            posted.count_down();
        });
        // Waits without pumping until all three posts are queued, so the empty list below shows
        // that posting alone runs nothing.
        posted.wait();
        // Nothing ran while this code did not pump.
        EXPECT_TRUE(seen.empty());
        worker.join();
        q.DoEvents();
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
        EXPECT_FALSE(wrongThread);
    });
}

TEST(MessageQueueTest, TimerIsNotReenteredAndMissedTicksCollapse) {
    OnFreshUiThread([](ThreadQueue& q) {
        int depth = 0, maxDepth = 0, ticks = 0;
        std::vector<std::int64_t> tickTimes;
        std::int64_t start = clock::NowMs();
        q.SetTimer(0, 0, 1000, [&] {
            ++ticks;
            ++depth;
            maxDepth = std::max(maxDepth, depth);
            tickTimes.push_back(clock::NowMs() - start);
            // Only the first tick pumps, from 1000 to 3500, while it is still running. The ticks
            // due at 2000 and 3000 fall into that time; they must not start a second call and are
            // made up for by a single one at 3500.
            if (ticks == 1) q.RunFor(2500);
            --depth;
        });
        q.RunFor(3600);
        EXPECT_EQ(maxDepth, 1);
        // First tick at 1000, pumps to 3500, one coalesced tick right after.
        EXPECT_EQ(tickTimes, (std::vector<std::int64_t>{1000, 3500}));
    });
}

TEST(MessageQueueTest, VirtualWaitFiresTimersInDeadlineOrderAndMovesWallClock) {
    OnFreshUiThread([](ThreadQueue& q) {
        std::vector<std::string> order;
        q.SetTimer(0, 0, 300, [&] { order.push_back("a" + std::to_string(clock::NowMs() % 100000)); });
        q.SetTimer(0, 0, 200, [&] { order.push_back("b"); });
        auto wall0 = clock::WallNow();
        auto t0 = clock::NowMs();
        // The ticks are b at 200, a at 300, b at 400, and both at 600, where a goes first because
        // it was set first. The next would be at 800, so 650 ms give five entries.
        q.RunFor(650);
        // The clock stops at the end of the requested time, not at the last timer, and the wall
        // clock moves by the same amount.
        EXPECT_EQ(clock::NowMs() - t0, 650);
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock::WallNow() - wall0).count(), 650);
        ASSERT_EQ(order.size(), 5u);
        EXPECT_EQ(order[0], "b");
        EXPECT_EQ(order[1].substr(0, 1), "a");
        EXPECT_EQ(order[2], "b");
        EXPECT_EQ(order[4], "b");
    });
}

TEST(MessageQueueTest, DescriptorReadinessIsPostedToTheOwner) {
    OnFreshUiThread([](ThreadQueue& q) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::string got;
        // The callback runs on the pumping thread, so got needs no lock although another thread
        // writes to the pipe.
        int id = q.WatchFd(fds[0], EPOLLIN, [&](std::uint32_t) {
            char buf[16];
            auto n = ::read(fds[0], buf, sizeof buf);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        });
        std::thread writer([&] { ASSERT_EQ(::write(fds[1], "abc", 3), 3); });
        // Compares with >= and appends in the callback, because a pipe may deliver the bytes in
        // more than one piece.
        q.PumpUntil([&] { return got.size() >= 3; }, "pipe data");
        writer.join();
        EXPECT_EQ(got, "abc");
        EXPECT_TRUE(q.WaitFd(fds[1], EPOLLOUT, 1000, "pipe writable"));
        // Stop watching before the descriptors are closed: a closed number can be given to another
        // file at once.
        q.UnwatchFd(id);
        ::close(fds[0]);
        ::close(fds[1]);
    });
}

TEST(MessageQueueTest, WakeHookAndStatusSeeWhatIsWaiting) {
    OnFreshUiThread([](ThreadQueue& q) {
        std::atomic<int> wakes{0};
        int id = q.AddWakeListener([&] { ++wakes; });
        EXPECT_EQ(q.Status(), 0u);
        // Posted from another thread because only such a post wakes the queue; the owner's own
        // posts do not.
        std::thread([queue = q.Shared()] { queue->Post([] {}); }).join();
        EXPECT_EQ(wakes.load(), 1);
        EXPECT_TRUE(q.Status() & QS_POSTMESSAGE);
        pollfd p{q.WakeFd(), POLLIN, 0};
        // A timeout of 0 only looks: the descriptor has to be readable already, so that an outside
        // poll loop would notice the post.
        EXPECT_EQ(::poll(&p, 1, 0), 1);
        q.PostInput(0, [] {});
        EXPECT_TRUE(q.Status() & QS_KEY);
        q.DoEvents();
        EXPECT_EQ(q.Status(), 0u);
        q.RemoveWakeListener(id);
    });
}

TEST(MessageQueueTest, InputIsHeldBackDuringAnOutgoingCall) {
    OnFreshUiThread([](ThreadQueue& q) {
        bool input = false, posted = false;
        q.PostInput(0, [&] { input = true; });
        {
            // While this object lives, posts are served and input stays queued. The input is held
            // and not lost: it runs in the first DoEvents after the block.
            ThreadQueue::InputHold hold(q);
            q.Post([&] { posted = true; });
            q.DoEvents();
            EXPECT_TRUE(posted);
            EXPECT_FALSE(input);
        }
        q.DoEvents();
        EXPECT_TRUE(input);
    });
}

TEST(MessageQueueTest, WaitsThatCanNeverEndStallWithADiagnostic) {
    struct Row {
        const char* id;
        bool withTimer;
        bool doEventsLoop;
        const char* expected;
    };
    // The first row has nothing at all that could end the wait. The second has a timer, but one
    // that never changes the flag. The third never tells the queue what it waits for, so the stall
    // has to be noticed by DoEvents itself.
    const Row rows[] = {
        {"pump-nothing", false, false, "no timer, no open I/O"},
        {"pump-timer-only", true, false, "only timers"},
        {"doevents-loop", false, true, "DoEvents loop in frmWait.cmdGo_Click"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        OnFreshUiThread([&](ThreadQueue& q) {
            if (row.withTimer) q.SetTimer(0, 0, 100, [] {});
            // Gives the procedure name that the stall message reports.
            ProcedureScope proc("frmWait.cmdGo_Click");
            bool flag = false;
            try {
                if (row.doEventsLoop) {
                    while (!flag) q.DoEvents();
                } else {
                    q.PumpUntil([&] { return flag; }, "flag");
                }
                ADD_FAILURE() << "no stall";
            } catch (const LoopStall& e) {
                EXPECT_NE(std::string(e.what()).find(row.expected), std::string::npos) << e.what();
            }
        });
    }
}

// A queue whose thread ended, kept by a holder as a Form keeps its own.
std::shared_ptr<ThreadQueue> QueueOfEndedThread(std::thread::id* id = nullptr, Hwnd* window = nullptr,
                                                std::atomic<int>* procRuns = nullptr) {
    std::shared_ptr<ThreadQueue> held;
    std::thread t([&] {
        // The shared reference keeps the queue object after its thread has ended, which is the
        // state the callers test.
        held = ThreadQueue::Current().Shared();
        if (id) *id = std::this_thread::get_id();
        // The window is not destroyed on this thread, so a caller that asks for its handle gets a
        // window whose thread is gone and has to destroy it itself.
        if (window) {
            *window = CreateCoreWindow("T", "", 0, [procRuns](const Msg&) -> LResult {
                if (procRuns) ++*procRuns;
                return 7;
            });
        }
    });
    t.join();
    return held;
}

TEST(MessageQueueTest, QueueOfEndedThreadRefusesPostsWhileStillHeld) {
    clock::SetVirtual(true);
    std::thread::id ended;
    auto q = QueueOfEndedThread(&ended);
    bool ran = false;
    // A refused post reports false and its function is dropped, so ran stays false.
    EXPECT_FALSE(q->Post([&] { ran = true; }));
    EXPECT_FALSE(q->PostMsg(Msg{0, WM_USER, 0, 0}));
    EXPECT_FALSE(q->PostInput(0, [&] { ran = true; }));
    EXPECT_EQ(ThreadQueue::ForThread(ended), nullptr);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(q->OnOwnerThread());
}

TEST(MessageQueueTest, SendToQueueOfEndedThreadAnswersNotDeliveredAtOnce) {
    clock::SetVirtual(true);
    auto q = QueueOfEndedThread();
    ASSERT_FALSE(q->Post([] {}));
    bool ran = false;
    bool delivered = true;
    // Nobody is left to serve the call, so waiting for an answer would never end. It has to return
    // at once with 0 and delivered set to false, and without running the function on the calling
    // thread.
    EXPECT_EQ(q->Send([&]() -> LResult { ran = true; return 5; }, &delivered), 0);
    EXPECT_FALSE(delivered);
    EXPECT_FALSE(ran);
}

TEST(MessageQueueTest, SenderWaitingWhenTheOwnerEndsIsReleased) {
    clock::SetVirtual(true);
    std::shared_ptr<ThreadQueue> q;
    // made lets this thread use q only after the owner has set it; end keeps the owner alive until
    // the send is known to be waiting.
    std::latch made(1), end(1);
    std::thread owner([&] {
        q = ThreadQueue::Current().Shared();
        made.count_down();
        end.wait();   // ends without ever pumping
    });
    made.wait();
    std::promise<bool> answer;
    std::thread sender([&] {
        bool delivered = true;
        q->Send([]() -> LResult { return 1; }, &delivered);
        answer.set_value(delivered);
    });
    while (!(q->Status() & QS_SENDMESSAGE)) std::this_thread::yield();
    // Released only after the queue shows a waiting send, so the owner really ends with a sender
    // blocked on it.
    end.count_down();
    owner.join();
    // If the end of the thread did not release the sender, this get() would never return.
    EXPECT_FALSE(answer.get_future().get());
    sender.join();
}

TEST(MessageQueueTest, WindowOfEndedThreadIsNotServedOnAThreadWithItsReusedId) {
    clock::SetVirtual(true);
    std::thread::id ended;
    Hwnd w = 0;
    std::atomic<int> runs{0};
    auto q = QueueOfEndedThread(&ended, &w, &runs);
    EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
    // Joined threads' ids come back at once; try until one does (or give up
    // on the reuse and check a plain other thread).
    bool reused = false;
    for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
        std::thread([&] {
            // A thread with another id leaves at once, except in the last attempt, which runs the
            // checks whatever its id is. The checks therefore run exactly once.
            if (std::this_thread::get_id() != ended && attempt < 49) return;
            reused = std::this_thread::get_id() == ended;
            bool delivered = true;
            EXPECT_EQ(SendMessage(w, WM_USER, 0, 0, &delivered), 0);
            EXPECT_FALSE(delivered);
            EXPECT_FALSE(q->OnOwnerThread());
        }).join();
    }
    // The window procedure would have counted a call. It must stay at 0 even on a thread that
    // carries the old owner's id.
    EXPECT_EQ(runs.load(), 0);
    DestroyCoreWindow(w);
}

TEST(MessageQueueTest, FreshTimerIdSkipsIdsGivenExplicitly) {
    OnFreshUiThread([](ThreadQueue& q) {
        int explicitTicks = 0, freshTicks = 0;
        // An id of 0 asks the queue to choose one; 1 and 2 are taken here by name. If the fresh
        // timer were given one of them, it would collide with a timer that is still running.
        q.SetTimer(0, 1, 100, [&] { ++explicitTicks; });
        q.SetTimer(0, 2, 100, [&] { ++explicitTicks; });
        std::uintptr_t fresh = q.SetTimer(0, 0, 100, [&] { ++freshTicks; });
        EXPECT_NE(fresh, 1u);
        EXPECT_NE(fresh, 2u);
        EXPECT_NE(q.SetTimer(0, 0, 100, [] {}), fresh);
        // 150 ms hold one tick of each 100 ms timer: two for the explicit pair and one for the
        // fresh timer.
        q.RunFor(150);
        EXPECT_EQ(explicitTicks, 2);
        EXPECT_EQ(freshTicks, 1);
    });
}

TEST(MessageQueueTest, WatchWhoseCallbackThrowsIsArmedAgain) {
    OnFreshUiThread([](ThreadQueue& q) {
        q.SetExternalWaitLimit(500);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        int calls = 0;
        // The byte is never read, so the descriptor stays readable and a watch that is armed again
        // has to report it a second time.
        int id = q.WatchFd(fds[0], EPOLLIN, [&](std::uint32_t) {
            if (++calls == 1) throw std::runtime_error("handler failed");
        });
        // The callback's exception comes out of the pump to its caller; the watch must survive
        // that.
        EXPECT_THROW(q.PumpUntil([&] { return calls >= 1; }, "first readiness"), std::runtime_error);
        // The data is still there: the watch reports it again.
        q.PumpUntil([&] { return calls >= 2; }, "second readiness");
        EXPECT_EQ(calls, 2);
        q.UnwatchFd(id);
        ::close(fds[0]);
        ::close(fds[1]);
    });
}

TEST(MessageQueueTest, RealClockWaitThatNothingCanEndStalls) {
    OnFreshUiThread([](ThreadQueue& q) {
        clock::SetVirtual(false);
        // Restores the clock from a destructor, so it also happens when an exception or a failed
        // assertion leaves the body. The setting is global and would otherwise reach later code.
        struct Restore {
            ~Restore() { clock::SetVirtual(true); }
        } restore;
        ProcedureScope proc("frmWait.cmdGo_Click");
        bool flag = false;
        try {
            q.PumpUntil([&] { return flag; }, "flag");
            ADD_FAILURE() << "no stall";
        } catch (const LoopStall& e) {
            // The message names both what was waited for and the procedure that waited.
            EXPECT_NE(std::string(e.what()).find("flag in frmWait.cmdGo_Click"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("no timer, no open I/O"), std::string::npos) << e.what();
        }
    });
}

// A worker whose effect is no post (it writes a file, sets a flag) and that
// gives its token back after the wait checked its condition but before it
// blocked: the wait checks again instead of reporting a stall.
TEST(MessageQueueTest, WorkerThatEndsBetweenTheCheckAndTheWaitIsNoStall) {
    for (const bool virtualClock : {true, false}) {
        SCOPED_TRACE(virtualClock ? "virtual clock" : "real clock");
        OnFreshUiThread([&](ThreadQueue& q) {
            clock::SetVirtual(virtualClock);
            struct Restore {
                ~Restore() {
                    // The hook refers to the local done, so it must not stay installed after this
                    // body.
                    SetIdleHook(nullptr);
                    clock::SetVirtual(true);
                }
            } restore;
            bool done = false;
            // Shared because the hook is stored as a copyable function, while there is one token
            // to give back.
            auto token = std::make_shared<ThreadQueue::ExternalWork>(q.ExpectExternal());
            // The idle hook runs inside the wait, after its last check: the
            // worker's end is played there.
            SetIdleHook([&done, token](ThreadQueue&, const std::string&) {
                if (!done) {
                    // The flag is set before the token is released: once the token is gone, the
                    // repeated check has to find the condition true.
                    done = true;
                    token->Release();
                }
                // Reports that the hook did nothing for the wait, so the wait has to find the
                // changed flag on its own.
                return false;
            });
            EXPECT_NO_THROW(q.PumpUntil([&] { return done; }, "a flag the worker sets"));
            EXPECT_TRUE(done);
        });
    }
}

TEST(MessageQueueTest, RealClockWaitsThatCanEndStillEnd) {
    struct Row {
        const char* id;
        std::function<void(ThreadQueue&, bool& done)> arrange;
    };
    const Row rows[] = {
        {"timer", [](ThreadQueue& q, bool& done) { q.SetTimer(0, 0, 1, [&done] { done = true; }); }},
        {"operator-acts",
         [](ThreadQueue&, bool& done) {
             // exchange sets done and returns its old value, so the hook reports an action the
             // first time and none after that.
             SetIdleHook([&done](ThreadQueue&, const std::string&) { return std::exchange(done, true) == false; });
         }},
        {"worker-posts",
         [](ThreadQueue& q, bool& done) {
             // The worker is detached and may outlast the wait, so it holds the queue by shared
             // reference. It touches done only through the post, which runs on the UI thread, and
             // keeps its token until the post is queued.
             std::thread([queue = q.Shared(), token = q.ExpectExternal(), &done]() mutable {
                 queue->Post([&done] { done = true; });
                 token.Release();
             }).detach();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        OnFreshUiThread([&](ThreadQueue& q) {
            clock::SetVirtual(false);
            struct Restore {
                ~Restore() {
                    SetIdleHook(nullptr);
                    clock::SetVirtual(true);
                }
            } restore;
            bool done = false;
            row.arrange(q, done);
            q.PumpUntil([&] { return done; }, row.id);
            EXPECT_TRUE(done);
        });
    }
    OnFreshUiThread([](ThreadQueue& q) {
        SCOPED_TRACE("watched-descriptor");
        clock::SetVirtual(false);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // The byte is in the pipe before the wait starts, so the read end is ready and the wait
        // has something that can end it.
        ASSERT_EQ(::write(fds[1], "x", 1), 1);
        EXPECT_TRUE(q.WaitFd(fds[0], EPOLLIN, -1, "pipe data"));
        ::close(fds[0]);
        ::close(fds[1]);
        clock::SetVirtual(true);
    });
}

// Until the thread `tid` of this process sleeps in the kernel (at most 10 s).
void AwaitSleeping(pid_t tid) {
    const std::string stat = "/proc/self/task/" + std::to_string(tid) + "/stat";
    // Uses the steady clock, which the virtual time of the tests does not affect. When the time
    // runs out the function simply returns and the caller is not told.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The line looks like "123 (name) S ...". The name may itself contain blanks or brackets,
        // so the last closing bracket is searched for, and the state letter stands two characters
        // after it.
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return;
        std::this_thread::yield();
    }
}

// The owner's own posts wake nothing (it is not blocked while it posts) and
// are served all the same; a post from another thread still wakes the owner
// blocked in its wait on the real clock.
TEST(MessageQueueTest, OnlyAnotherThreadsPostWakesTheQueue) {
    OnFreshUiThread([](ThreadQueue& q) {
        std::atomic<int> wakes{0};
        const int id = q.AddWakeListener([&] { ++wakes; });
        bool served = false;
        q.Post([&] { served = true; });
        q.PostMsg(Msg{0, WM_USER, 0, 0});
        q.PostInput(0, [] {});
        EXPECT_EQ(wakes.load(), 0);
        pollfd p{q.WakeFd(), POLLIN, 0};
        // The descriptor must not be readable, although the status flag on the next line shows
        // that work is waiting.
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "the owner's own posts need no wake-up";
        EXPECT_TRUE(q.Status() & QS_POSTMESSAGE);
        q.DoEvents();
        EXPECT_TRUE(served);

        clock::SetVirtual(false);
        struct Restore {
            ~Restore() { clock::SetVirtual(true); }
        } restore;
        // Taken on the owner's thread, because the worker needs the owner's kernel id and not its
        // own.
        const pid_t owner = ::gettid();
        std::atomic<bool> done{false};
        std::thread worker([queue = q.Shared(), token = q.ExpectExternal(), owner, &done]() mutable {
            // Waiting until the owner sleeps makes sure that the post meets a blocked wait, which
            // only a wake-up can end.
            AwaitSleeping(owner);
            queue->Post([&done] { done = true; });
            token.Release();
        });
        q.PumpUntil([&] { return done.load(); }, "the worker's post");
        worker.join();
        EXPECT_TRUE(done);
        EXPECT_GE(wakes.load(), 1);
        q.RemoveWakeListener(id);
    });
}

TEST(MessageQueueTest, AutoAdvanceJumpsToTheNextDeadline) {
    OnFreshUiThread([](ThreadQueue& q) {
        q.SetAutoAdvance(true);
        bool fired = false;
        auto t0 = clock::NowMs();
        q.SetTimer(0, 0, 4000, [&] { fired = true; });
        q.PumpUntil([&] { return fired; }, "timer");
        // The clock jumps straight to the deadline, so exactly 4000 ms have passed in virtual
        // time.
        EXPECT_EQ(clock::NowMs() - t0, 4000);
    });
}

} // namespace
} // namespace vx::forms
