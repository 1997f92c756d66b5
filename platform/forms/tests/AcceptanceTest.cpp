// The acceptance checks of the forms layer, each driven through the scripted
// operator: nested modal loops, validation, code-raised events, keys,
// cross-thread messages, timers without re-entry and waits that never end.
#include "platform/forms/Clock.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Window.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/Clock.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace vx::forms {
namespace {

using testing::ScriptedOperatorTest;
using AcceptanceTest = ScriptedOperatorTest;

// --- 1. nested modal loops ---------------------------------------------------

class frmB : public Form {
public:
    frmB() : Form("frmB") {}
    Timer tmrWait{this, "tmrWait"};
    CommandButton cmdClose{this, "cmdClose"};
    int ticks = 0;
    // Stays -1 until the message box has returned, so a load that never gets that far is not
    // mistaken for one with zero ticks.
    int ticksDuringBox = -1;
    int showAgainError = 0;

protected:
    void Design() override {
        cmdClose.Click = [this] { cmdClose_Click(); };
        tmrWait.Tick = [this] { ++ticks; };
    }
    // Starts a one-second timer and then blocks in MsgBox, so the load goes on only once the box
    // is answered. The ticks counted by then show whether timers keep running inside the box's own
    // loop.
    void Form_Load() override {
        tmrWait.Interval(1000);
        tmrWait.Enabled(true);
        MsgBox("Waiting for the terminal", vbOKOnly);
        ticksDuringBox = ticks;
    }
    // Runs while the form is already shown modally, so the second Show is refused with an error,
    // whose number is kept. Catching it lets the handler reach Hide, which ends the modal loop
    // that cmdGo_Click is waiting in.
    void cmdClose_Click() {
        try {
            Show(vbModal);
        } catch (const vx::vb::VbError& e) {
            showAgainError = e.Number();
        }
        Hide();
    }
};

class frmA : public Form {
public:
    frmA() : Form("frmA") {}
    CommandButton cmdGo{this, "cmdGo"};
    int returns = 0;
    // Holds on to the second form after its Show returns, so the test can still read its counters.
    std::shared_ptr<frmB> b;

protected:
    void Design() override { cmdGo.Click = [this] { cmdGo_Click(); }; }
    void cmdGo_Click() {
        b = NewInstance<frmB>();
        b->Show(vbModal, this);
        ++returns;
    }
};

TEST_F(AcceptanceTest, NestedModalLoopsKeepTimersTickingAndReturnOnce) {
    // The whole script is queued first because Show(vbModal) blocks until frmA closes. The 3000 ms
    // wait falls while the box is open; with an interval of 1000 ms, ticks come at 1000, 2000 and
    // 3000, hence the expected 3.
    Script({step::Click("frmA.cmdGo"), step::Wait(3000), step::Answer(vbOK, "terminal"),
            step::Click("frmB.cmdClose"), step::Close("frmA")});
    auto a = NewInstance<frmA>();
    a->Show(vbModal);
    ASSERT_TRUE(a->b);
    EXPECT_EQ(a->b->ticksDuringBox, 3);
    EXPECT_EQ(a->returns, 1);
    EXPECT_EQ(a->b->showAgainError, 400);
    EXPECT_FALSE(a->IsLoaded());
    ASSERT_EQ(transcript::Boxes().size(), 1u);
    EXPECT_EQ(transcript::Boxes()[0].answer, vbOK);
}

// --- 2. validation ------------------------------------------------------------

class frmTimeout : public Form {
public:
    frmTimeout() : Form("frmTimeout") {}
    TextBox txtTimeout{this, "txtTimeout"};
    CommandButton cmdOK{this, "cmdOK"};
    CommandButton cmdCancel{this, "cmdCancel"};
    CommandButton cmdHelp{this, "cmdHelp"};
    bool cancelValidate = false;
    std::vector<std::string> events;

protected:
    void Design() override {
        txtTimeout.Text("");
        cmdOK.Default(true);
        cmdCancel.Cancel(true);
        // Focus can move to this button without raising Validate, so Help is reachable even while
        // the text box refuses to let go.
        cmdHelp.CausesValidation(false);
        // A nonzero Cancel refuses the focus change. With cancelValidate set, a click on cmdOK
        // records only Validate and focus stays in txtTimeout; without it, Validate is recorded
        // first and OK follows.
        txtTimeout.Validate = [this](int& Cancel) {
            events.push_back("Validate");
            if (cancelValidate) Cancel = 1;
        };
        cmdOK.Click = [this] { events.push_back("OK"); };
        cmdCancel.Click = [this] { events.push_back("Cancel"); };
        cmdHelp.Click = [this] { events.push_back("Help"); };
    }
};

TEST_F(AcceptanceTest, ValidationTable) {
    struct Row {
        const char* id;
        std::vector<Step> actions;
        bool cancelValidate;
        std::vector<std::string> events;
        const char* focus;
    };
    // The key rows set cancelValidate and still expect no Validate: Enter and Esc click their
    // button while focus stays in the text box. A mouse click moves the focus first, which is what
    // brings validation in.
    const Row rows[] = {
        {"enter-clicks-default", {step::Type("frmTimeout.txtTimeout", "90"), step::Key("Enter")}, true, {"OK"}, "txtTimeout"},
        {"click-ok-validate-cancels", {step::Click("frmTimeout.cmdOK")}, true, {"Validate"}, "txtTimeout"},
        {"click-ok-validate-passes", {step::Click("frmTimeout.cmdOK")}, false, {"Validate", "OK"}, "cmdOK"},
        {"click-help-skips-validate", {step::Click("frmTimeout.cmdHelp")}, true, {"Help"}, "cmdHelp"},
        {"esc-clicks-cancel", {step::Key("Esc")}, true, {"Cancel"}, "txtTimeout"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto f = NewInstance<frmTimeout>();
        f->cancelValidate = row.cancelValidate;
        std::vector<Step> steps = row.actions;
        std::string focus;
        // Focus must be read while the form is still open, so this step goes ahead of Close. It
        // captures locals by reference, which works because Show blocks until the steps have run.
        // No active control is noted as an empty name.
        steps.push_back(step::Call("note focus", [&] { focus = f->ActiveControl() ? f->ActiveControl()->Name() : ""; }));
        steps.push_back(step::Close("frmTimeout"));
        Script(steps);
        f->Show(vbModal);
        EXPECT_EQ(f->events, row.events);
        EXPECT_EQ(focus, row.focus);
    }
    // Enter stored the typed text without validating it.
    EXPECT_EQ(Operator().RemainingCount(), 0u);
}

// --- 3. code-raised events --------------------------------------------------------

class frmSettings : public Form {
public:
    frmSettings() : Form("frmSettings") {}
    CheckBox chkPrint{this, "chkPrint"};
    ControlArray<OptionButton> opt{this, "opt", {0, 1}};
    ListBox lstPrograms{this, "lstPrograms"};
    TextBox txtName{this, "txtName"};
    std::vector<std::string> events;

protected:
    void Design() override {
        chkPrint.Click = [this] { events.push_back("chkPrint_Click"); };
        opt[0].Click = [this](int Index) { events.push_back("opt_Click(" + std::to_string(Index) + ")"); };
        opt[1].Click = [this](int Index) { events.push_back("opt_Click(" + std::to_string(Index) + ")"); };
        lstPrograms.Click = [this] { events.push_back("lstPrograms_Click"); };
        txtName.Change = [this] { events.push_back("txtName_Change"); };
    }
    void Form_Load() override {
        for (const char* p : {"Sale", "Refund", "Settle"}) lstPrograms.AddItem(p);
    }
};

TEST_F(AcceptanceTest, CodeRaisedEventsTable) {
    struct Row {
        const char* id;
        std::function<void(frmSettings&)> before;
        std::function<void(frmSettings&)> assign;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"check-0-to-1", [](frmSettings& f) { f.chkPrint.Value(0); }, [](frmSettings& f) { f.chkPrint.Value(1); }, {"chkPrint_Click"}},
        {"check-1-to-1", [](frmSettings& f) { f.chkPrint.Value(1); }, [](frmSettings& f) { f.chkPrint.Value(1); }, {}},
        {"option-1-true", [](frmSettings& f) { f.opt[0].Value(true); }, [](frmSettings& f) { f.opt[1].Value(true); }, {"opt_Click(1)"}},
        {"listindex-2", [](frmSettings&) {}, [](frmSettings& f) { f.lstPrograms.ListIndex(2); }, {"lstPrograms_Click"}},
        {"listindex-same", [](frmSettings& f) { f.lstPrograms.ListIndex(2); }, [](frmSettings& f) { f.lstPrograms.ListIndex(2); }, {}},
        {"text-a-to-a", [](frmSettings& f) { f.txtName.Text("a"); }, [](frmSettings& f) { f.txtName.Text("a"); }, {}},
        {"text-a-to-b", [](frmSettings& f) { f.txtName.Text("a"); }, [](frmSettings& f) { f.txtName.Text("b"); }, {"txtName_Change"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        auto f = NewInstance<frmSettings>();
        row.before(*f);   // touching a control loads the form
        // Drops what the preparation itself raised, such as the click from the first ListIndex(2)
        // in listindex-same, so that only the assignment under test is compared.
        f->events.clear();
        // In listindex-2 nothing has touched a control yet, so this assignment also loads the
        // form. Form_Load has to add its three items before index 2, the last of them, can be
        // selected.
        row.assign(*f);
        EXPECT_EQ(f->events, row.events);
        // Choosing opt(1) clears opt(0) without a click event for it, so the event list cannot
        // show the change and the values are checked directly. The id becomes a std::string
        // because comparing two char pointers would compare addresses.
        if (std::string(row.id) == "option-1-true") {
            EXPECT_FALSE(f->opt[0].Value());
            EXPECT_TRUE(f->opt[1].Value());
        }
        Unload(*f);
    }
}

// --- 4. keys ------------------------------------------------------------------------

class frmAmount : public Form {
public:
    frmAmount() : Form("frmAmount") {}
    TextBox txtAmount{this, "txtAmount"};
    TextBox txtName{this, "txtName"};
    CommandButton cmdDone{this, "cmdDone"};
    bool focusMovedAtOnce = false;

protected:
    void Design() override {
        txtAmount.Text("");
        // Typing 12a34 offers five characters, but KeyPress drops the letter and the four digits
        // just fill the limit. A rejected key must not use up a place, or the final 4 would be
        // lost.
        txtAmount.MaxLength(4);
        txtName.Text("");
        // KeyAscii is passed by reference: setting it to 0 discards the key, and any other value
        // is the character that gets stored, as the handler for txtName does when it turns a into
        // A.
        txtAmount.KeyPress = [](int& KeyAscii) {
            if (KeyAscii < '0' || KeyAscii > '9') KeyAscii = 0;
        };
        txtName.KeyPress = [](int& KeyAscii) {
            if (KeyAscii == 'a') KeyAscii = 'A';
        };
        cmdDone.Click = [this] { Unload(*this); };
    }
};

TEST_F(AcceptanceTest, KeysAreFilteredMappedLimitedAndSendKeysWaitsForThePump) {
    auto f = NewInstance<frmAmount>();
    // Filled by a step that runs before cmdDone, since unloading the form discards the typed
    // texts.
    std::string amount, name;
    Script({step::Type("frmAmount.txtAmount", "12a34"), step::Type("frmAmount.txtName", "a"),
            step::Call("send a tab",
                       [&] {
                           f->txtAmount.SetFocus();
                           // Only queues the key. Focus is therefore still on txtAmount in the
                           // next statement, and has moved to txtName by the following step, after
                           // the pump has run.
                           SendKeys("{TAB}");
                           f->focusMovedAtOnce = f->ActiveControl() != &f->txtAmount;
                       }),
            step::Call("check the tab", [&] { EXPECT_EQ(f->ActiveControl(), &f->txtName); }),
            step::Call("read the boxes", [&] { amount = f->txtAmount.Text(); name = f->txtName.Text(); }),
            step::Click("frmAmount.cmdDone")});
    f->Show(vbModal);
    EXPECT_EQ(amount, "1234");
    EXPECT_EQ(name, "A");
    EXPECT_FALSE(f->focusMovedAtOnce);
    // After Unload the next touch reloads the form with its design values.
    EXPECT_EQ(f->txtAmount.Text(), "");
    EXPECT_TRUE(f->IsLoaded());
}

// --- 5. cross-thread messages ---------------------------------------------------------

class frmHost : public Form {
public:
    frmHost() : Form("frmHost") {}
    Label Plugin1{this, "Plugin1"};
    std::vector<WParam> handled;
    bool onOtherThread = false;
    bool insideNonPumping = false;
    bool ranInsideNonPumping = false;
    bool sendSeen = false;
    // Taken when the form is constructed, which must happen on the thread that later shows it.
    std::thread::id uiThread = std::this_thread::get_id();
    // Atomic because the worker writes it. The starting -1 differs from the expected result, so a
    // send that never returned is noticed.
    std::atomic<LResult> sendResult{-1};
    std::thread worker;

protected:
    // Receives the messages aimed at Plugin1's window. Posts are recorded in order of arrival;
    // anything else counts as the send and is answered with wParam * 2 + lParam, so 20 and 1 give
    // 41. The form hides only after both kinds have arrived, in whichever order.
    LResult WindowProc(const Msg& m) override {
        if (std::this_thread::get_id() != uiThread) onOtherThread = true;
        if (insideNonPumping) ranInsideNonPumping = true;
        LResult result = 0;
        if (m.message == 0x465) {
            handled.push_back(m.wParam);
        } else {
            sendSeen = true;
            result = static_cast<LResult>(m.wParam * 2 + static_cast<WParam>(m.lParam));
        }
        // The worker's send may come before or after the posts.
        if (handled.size() == 3 && sendSeen) Hide();
        return result;
    }
    void Form_Activate() override {
        Hwnd target = Plugin1.hWnd();
        std::latch posted(1);
        // ExpectExternal is evaluated here on the UI thread, before the worker starts, so the
        // queue already knows that outside work is due. The worker releases it once its send has
        // returned.
        worker = std::thread([this, target, &posted, work = Queue().ExpectExternal()]() mutable {
            for (WParam i = 1; i <= 3; ++i) PostMessage(target, 0x465, i, 0);
            // Must come before SendMessage, which waits for the UI thread to answer. That thread
            // is blocked on the latch, so counting down after the send would deadlock both.
            posted.count_down();
            sendResult = SendMessage(target, WM_USER + 5, 20, 1);
            work.Release();
        });
        // This handler does not pump: nothing posted may run inside it.
        insideNonPumping = true;
        posted.wait();
        insideNonPumping = false;
    }
};

TEST_F(AcceptanceTest, CrossThreadPostsRunInOrderOnTheUiThreadAndSendReturnsTheResult) {
    auto f = NewInstance<frmHost>();
    f->Show(vbModal);
    // Hiding the form can end Show before the worker has stored its result, so the join must
    // precede the read of sendResult. A thread still joinable at destruction would also terminate
    // the program.
    f->worker.join();
    EXPECT_EQ(f->handled, (std::vector<WParam>{1, 2, 3}));
    EXPECT_FALSE(f->onOtherThread);
    EXPECT_FALSE(f->ranInsideNonPumping);
    EXPECT_EQ(f->sendResult.load(), 41);
}

// --- 6. timer without re-entry ------------------------------------------------------

class frmPoll : public Form {
public:
    frmPoll() : Form("frmPoll") {}
    Timer tmrPoll{this, "tmrPoll"};
    std::vector<std::int64_t> tickTimes;
    int depth = 0, maxDepth = 0;
    std::int64_t start = 0;

protected:
    void Design() override {
        tmrPoll.Interval(1000);
        tmrPoll.Tick = [this] { tmrPoll_Timer(); };
    }
    void Form_Load() override { start = clock::NowMs(); }
    // The first tick comes at 1000 and pumps until 3500. Ticks due at 2000 and 3000 may not run
    // inside it, so maxDepth stays 1; they merge into a single tick, delivered at 3500 once the
    // handler has returned.
    void tmrPoll_Timer() {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        tickTimes.push_back(clock::NowMs() - start);
        // Only the first tick waits; a later one that did so would push the clock past the
        // expected 3500 ms.
        if (tickTimes.size() == 1) {
            // Pumps until 2.5 s have passed, as a "wait while DoEvents" loop.
            std::int64_t until = clock::NowMs() + 2500;
            while (clock::NowMs() < until) DoEvents();
        }
        --depth;
    }
};

TEST_F(AcceptanceTest, TimerIsNotReenteredAndGetsOneCoalescedTick) {
    auto wall0 = clock::WallNow();
    double now0 = vb::Now().Serial();
    auto f = NewInstance<frmPoll>();
    f->Load();
    // The second wait has to run inside the handler's DoEvents loop. The two overlap, giving 1000
    // + 2500 = 3500 ms in total; one after the other they would take 6000.
    Script({step::Wait(1000), step::Wait(2500), step::Close("frmPoll")});
    f->Show(vbModal);
    EXPECT_EQ(f->maxDepth, 1);
    EXPECT_EQ(f->tickTimes, (std::vector<std::int64_t>{1000, 3500}));
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock::WallNow() - wall0).count(), 3500);
    // VB's Now moved by exactly the virtual time too.
    EXPECT_NEAR((vb::Now().Serial() - now0) * 86400000.0, 3500.0, 0.01);
}

// --- 7. no hangs ------------------------------------------------------------------------

class frmWait : public Form {
public:
    frmWait() : Form("frmWait") {}
    CommandButton cmdGo{this, "cmdGo"};
    bool finished = false;

protected:
    void Design() override { cmdGo.Click = [this] { cmdGo_Click(); }; }
    // Nothing sets finished, so the loop can be left only by an exception out of DoEvents.
    void cmdGo_Click() {
        MsgBox("Waiting for the host", vbInformation);
        while (!finished) DoEvents();
    }
};

TEST_F(AcceptanceTest, DoEventsLoopThatNothingCanEndFailsNamingTheForm) {
    // The script is used up once the box is answered, leaving no step, timer or message that could
    // end the loop. That is the condition LoopStall reports.
    Script({step::Click("frmWait.cmdGo"), step::Answer(vbOK)});
    auto f = NewInstance<frmWait>();
    try {
        f->Show(vbModal);
        FAIL() << "the wait did not fail";
    } catch (const LoopStall& e) {
        std::string text = e.what();
        // The message must name both the handler that is stuck and the prompt of the last box, so
        // a stalled test can be traced to its place.
        EXPECT_NE(text.find("frmWait.cmdGo_Click"), std::string::npos) << text;
        EXPECT_NE(text.find("Waiting for the host"), std::string::npos) << text;
    }
    // The box was answered before the stall, so its record must survive the exception.
    ASSERT_EQ(transcript::Boxes().size(), 1u);
    EXPECT_EQ(transcript::Boxes()[0].prompt, "Waiting for the host");
    EXPECT_EQ(transcript::Boxes()[0].style, vbInformation);
}

} // namespace
} // namespace vx::forms
