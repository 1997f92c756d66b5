// Tests of the operator dialogs' foundation through the engine object's
// dialog requests, on virtual time: two test kinds (one on TKstDialog in the
// status kind's place, one on CAxDialogImpl in the input kind's place) are
// shown by the Show members, worked through the operator's keys and clicks,
// and heard back through DialogDismissed and the engine's result members.
#include "kestrel/CEFTInterface.h"
#include "kestrel/DialogThreads.h"
#include "kestrel/HandleTracker.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/Timers.h"
#include "kestrel/TransactionStore.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServers.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Clock.h"
#include "platform/forms/Resources.h"
#include "platform/forms/WinOperator.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"
#include "platform/kernel/ThreadCreationSwitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vx::kestrel {
namespace {

using namespace forms::win32;
namespace act = forms::act;

// Runs operator dialogs through the engine and checks their return codes, stored results, layout
// and drawing. The test thread requests a dialog, polls until its window is visible, queues keys
// or clicks, often while a Gate holds the dialog's thread, then waits for DismissSink to hear the
// end before reading results. DialogsTest swaps two entries of the dialog kind table for small
// test kinds, and DialogKindsTest puts the saved entries back. The kind table, the store and the
// gate's globals are shared by the tests, so a dialog has to end before the next request, and
// TearDown restores the table and deletes the store.
constexpr int kTestTemplate = 901;
// The edit's id must differ from 201, 202 and 206, which the test kinds use for their buttons.
constexpr int kTestEdit = 210;

// Counts DialogDismissed.
class DismissSink : public com::Dispatchable<DismissSink> {
public:
    // The table is a function-local static, built on the first call and shared by both sinks; the
    // handler gets its sink as `self`, so each sink counts for itself.
    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<DismissSink> b("DismissSink");
            b.Sub("DialogDismissed", {}, [](DismissSink& self, auto) {
                 std::lock_guard lock(self.mutex);
                 // Counted under the mutex because the waiting test thread reads the number at the
                 // same time; the notice then wakes WaitHeard.
                 ++self.heard;
                 self.changed.notify_all();
             }).Id(kDialogDismissed);
            // WaitHeard blocks on a condition variable without dispatching messages, so delivery
            // of the event must not depend on the test thread.
            b.FreeThreaded();
            return b.Build();
        }();
        return table;
    }
    // Waits up to 20 seconds of real time and returns the count reached, not a yes or no. A caller
    // that compares for equality therefore also notices a surplus event that has already arrived.
    int WaitHeard(int count) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return heard >= count; });
        return heard;
    }
    std::mutex mutex;
    std::condition_variable changed;
    int heard = 0;
};

// The TKstDialog test kind: buttons and keys from the flags as a status
// dialog sets them, the common look, and every button ends it.

class TestKstKind : public TKstDialog {
public:
    using TKstDialog::TKstDialog;
    int TemplateId() const override { return kTestTemplate; }

    // First gives the three buttons their plain captions with the last argument off, then switches
    // on those the flags ask for. Cancel is tested before Yes/No, and flags with neither bit, 0
    // included, get all three buttons.
    void SetUp(std::int32_t flags) override {
        SetButton(201, kStrYes, false);
        SetButton(202, kStrNo, false);
        SetButton(206, kStrReprint, false);
        if (flags & DIALOG_CANCEL) {
            // A single Cancel reuses button 201, so the default button and the key table for one
            // button refer to the same id.
            SetButton(201, kStrCancel, true);
            keys_ = kSingleCancelKeys;
        } else if (flags & DIALOG_YES_NO) {
            SetButton(201, kStrYes, true);
            SetButton(202, kStrNo, true);
            keys_ = kYesNoKeys;
        } else {
            SetButton(201, kStrYes, true);
            SetButton(202, kStrNo, true);
            SetButton(206, kStrReprint, true);
            keys_ = kYesNoReprintKeys;
        }
    }
    // The order matters: the buttons are set up before LayOutButtons arranges them, and the prompt
    // is measured against the client size before that. The client size is kept for OnPaint.
    LRESULT OnInitDialog(WPARAM, LPARAM) override {
        look_.Initialise(window_, IconOf(flags_));
        SetWindowText(window_, title_->c_str());
        SetUp(flags_);
        RECT client;
        GetClientRect(window_, &client);
        clientWidth_ = client.right;
        clientHeight_ = client.bottom;
        look_.Measure(window_, *prompt_);
        LayOutButtons();
        RECT r;
        // Read after the layout, so that PlaceWindow gets the size the window has by then.
        GetWindowRect(window_, &r);
        DialogLook::PlaceWindow(window_, r.right - r.left, r.bottom - r.top);
        // Makes 201 the button that Enter presses, which the row with the default Yes relies on.
        SendMessage(window_, DM_SETDEFID, 201, 0);
        handled_ = true;
        // A WM_INITDIALOG answer of 1 leaves the first focus to the dialog manager; TestAxKind
        // answers 0 because it sets the focus itself.
        return 1;
    }
    LRESULT OnCommand(WORD code, WPARAM wParam, LPARAM) override {
        const int id = LOWORD(wParam);
        // Notifications other than a click on one of the three buttons return with handled_
        // untouched, which leaves them to the caller.
        if (code != BN_CLICKED || (id != 201 && id != 202 && id != 206)) return 0;
        handled_ = true;
        // Passes the button's id, not a return code. The row that renames 206 shows that the code
        // follows the caption: the same click gives DRC_REPRINT or DRC_ERROR.
        FinishDialog(id);
        return 0;
    }
    LRESULT OnPaint() override {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        look_.PaintBody(dc, clientWidth_, clientHeight_, AlignmentOf(flags_), 15, 15);
        // Drawn after the body, so a display list that holds the band's rectangle also holds the
        // icon and prompt; the paint test waits for that rectangle before it reads anything.
        look_.PaintBand(dc, clientWidth_, clientHeight_);
        EndPaint(window_, &ps);
        handled_ = true;
        return 0;
    }
};

// The CAxDialogImpl test kind: a text-entry dialog whose OK stores the edit's
// text; it starts its showing by clearing that result.
class TestAxKind : public CAxDialogImpl {
public:
    TestAxKind(HINSTANCE module, DWORD threadId, const DialogParameters& p) : CAxDialogImpl(module, threadId), p_(p) {
        TheTransactionStore().PutText(TextField::DialogInput, "");
    }
    int TemplateId() const override { return kTestTemplate; }
    // Returns true for a message dealt with here and false to pass it on. Clicks on buttons other
    // than 201 and 202 are taken without any effect.
    bool ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result) override {
        if (message == WM_INITDIALOG) {
            keys_ = kTextEntryKeys;
            SetWindowText(hwnd, p_.title->c_str());
            SetButton(201, kStrOk, true);
            SetButton(202, kStrCancel, true);
            SetButton(206, kStrReprint, false);
            SendMessage(hwnd, DM_SETDEFID, 201, 0);
            RECT r;
            GetWindowRect(hwnd, &r);
            DialogLook::PlaceWindow(hwnd, r.right - r.left, r.bottom - r.top);
            SetFocus(GetDlgItem(hwnd, kTestEdit));
            // By the WM_INITDIALOG convention, 0 says that the focus has already been set, here to
            // the edit, so typed characters go there at once.
            result = 0;
            return true;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == 201) {
                // The text is stored before the dialog is finished, because a listener may read
                // DialogInput as soon as it hears DialogDismissed.
                TheTransactionStore().PutText(TextField::DialogInput, WindowText(GetDlgItem(hwnd, kTestEdit)));
                // OK takes its code from the caption of 201, whereas Cancel below passes its code
                // directly.
                FinishDialog(CaptionReturnCode(hwnd, 201, false));
            } else if (LOWORD(wParam) == 202) {
                FinishDialog(DRC_CANCEL);
            }
            return true;
        }
        return false;
    }

private:
    DialogParameters p_;
};

// A gate on the dialog's thread: a message that parks the thread until the
// test opens the gate, so that the operator's whole keystroke or click is
// queued before the dialog reacts to its first message, or so that the
// thread does not answer for a while.
constexpr UINT kGateMessage = WM_USER + 77;
// The three events are auto-reset and start unsignalled, so each signal releases one wait.
// `parked` tells the test that the thread is held, `open` lets it go, and `left` says that it is
// done with this object.
struct Gate {
    kernel::HANDLE parked = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr);
    kernel::HANDLE open = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr);
    kernel::HANDLE left = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr);
    ~Gate() {
        kernel::CloseHandle(parked);
        kernel::CloseHandle(open);
        kernel::CloseHandle(left);
    }
    // Parks the thread of `dialog` (whose procedure it takes over for good);
    // false when the dialog went before it was parked.
    bool Park(HWND dialog);
    // Lets it go and waits until it has left the gate.
    void Open() {
        // Waiting for `left` keeps the Gate and its handles alive until GateProc has finished with
        // them; without it the destructor could close `open` while the dialog's thread still waits
        // on it.
        kernel::SetEvent(open);
        kernel::WaitForSingleObject(left, kernel::INFINITE);
    }
};
// Set before the gate takes over the procedure: the dialog's thread may be
// in the middle of earlier input when it does.
std::atomic<Gate*> gGate{nullptr};
// The procedure the dialog had before the gate; GateProc forwards everything but the gate message
// to it, so the dialog behaves as usual outside the gate.
std::atomic<LONG_PTR> gDialogProc{0};

LRESULT GateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kGateMessage) {
        // Runs on the dialog's thread. The pointer is copied once, so all three steps below use
        // the same gate.
        Gate* gate = gGate;
        kernel::SetEvent(gate->parked);
        kernel::WaitForSingleObject(gate->open, kernel::INFINITE);
        kernel::SetEvent(gate->left);
        return 0;
    }
    return CallWindowProc(reinterpret_cast<WNDPROC>(gDialogProc.load()), hwnd, message, wParam, lParam);
}

bool Gate::Park(HWND dialog) {
    gGate = this;
    // A dialog may be parked once only: a second time this would read GateProc as the window's own
    // procedure, and GateProc would then forward messages to itself without end.
    gDialogProc = GetWindowLongPtr(dialog, GWLP_WNDPROC);
    SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GateProc));
    // The message is posted, not sent, so it queues behind posted input already waiting, and the
    // thread parks after dealing with that.
    if (!PostMessage(dialog, kGateMessage, 0, 0)) return false;
    // A dialog that ends meanwhile never parks: a test that went wrong then
    // fails instead of waiting for good.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls with a timeout of zero instead of blocking, so that the loop can also notice a
    // vanished window or the deadline. The successful wait resets the event.
    while (kernel::WaitForSingleObject(parked, 0) != kernel::WAIT_OBJECT_0) {
        if (!IsWindow(dialog) || std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Parks the dialog's thread, runs `action`, then lets the thread go on.
void WhileParked(HWND dialog, const std::function<void()>& action) {
    Gate gate;
    if (!gate.Park(dialog)) {
        ADD_FAILURE() << "the dialog was gone before the operator's action";
        return;
    }
    action();
    // On return the thread has left the gate, but the queued input need not have been handled yet;
    // callers still wait for the dismissal or the focus.
    gate.Open();
}

// One template serves both test kinds, so it carries the edit and all three buttons. The buttons
// sit at 0,0 because only their size counts here; the layout test checks where the status kind
// moves them.
DialogTemplate TestTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT;
    t.cx = 186;
    t.cy = 95;
    t.caption = "Test Dialog...";
    t.fontName = "Tahoma";
    t.pointSize = 10;
    t.items = {{"EDIT", kTestEdit, 10, 10, 100, 12, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, "", 0},
               {"BUTTON", 201, 0, 0, 39, 11, WS_TABSTOP, "", 0},
               {"BUTTON", 202, 0, 0, 39, 11, WS_TABSTOP, "", 0},
               {"BUTTON", 206, 0, 0, 39, 11, WS_TABSTOP, "", 0}};
    return t;
}

class DialogsTest : public forms::testing::ScriptedOperatorTest {
protected:
    // The base set-up comes first. The kind table is saved as a whole before two entries are
    // replaced, since a test may change further entries, as the cheque test does.
    void SetUp() override {
        ScriptedOperatorTest::SetUp();
        DeclareKestrelInterfaces();
        AddDialogResource(ServerModule(), kTestTemplate, TestTemplate());
        // Copies the entry; DialogKindOf gives access to the table itself, which is why the
        // assignments below change what the engine shows.
        for (int k = 0; k < static_cast<int>(DialogKind::Count); ++k) kept_[k] = DialogKindOf(static_cast<DialogKind>(k));
        DialogKindOf(DialogKind::Status).makeKst = [](const DialogParameters& p) {
            return std::make_unique<TestKstKind>(p.title, p.prompt, p.flags);
        };
        DialogKindOf(DialogKind::Input).makeAx = [](HINSTANCE m, DWORD id, const DialogParameters& p) {
            return std::make_unique<TestAxKind>(m, id, p);
        };
        engine_ = vb::Ref<CEFTInterface>(new CEFTInterface);
        object_ = vb::ObjectRef(engine_);
        // Two listeners are connected so that tests can check that each connection hears the
        // event, not just the first.
        for (auto& sink : sinks_) {
            sink = vb::Ref<DismissSink>(new DismissSink);
            std::uint32_t cookie = 0;
            ASSERT_EQ(com::FindConnectionPoint(object_, IID_IEFTEvent)->Advise(sink, &cookie), com::S_OK);
        }
    }
    // Runs after a failed assertion too, so it undoes what a test may have left switched on. The
    // sinks and the engine are released before the kind table is restored and the store deleted.
    void TearDown() override {
        // A test that stopped while creation was set to fail would otherwise make every later
        // dialog thread fail.
        kernel::SetThreadCreationFails(false);
        sinks_[0] = sinks_[1] = nullptr;
        object_ = nullptr;
        engine_ = nullptr;
        for (int k = 0; k < static_cast<int>(DialogKind::Count); ++k) DialogKindOf(static_cast<DialogKind>(k)) = kept_[k];
        // The next use makes a new store, so texts, numbers and product data of one test do not
        // reach the next.
        DeleteTransactionStore();
        ScriptedOperatorTest::TearDown();
    }

    // Calls an IEFT2 member by its number, which Eft2Slot turns into a slot. The numbers used here
    // are 29 to end the active dialog, 36 for status, 39 for input, 50 for the acquirer and 53 for
    // the cheque dialog.
    com::HRESULT Call(int number, std::vector<vb::Variant> args, vb::Variant* value = nullptr) {
        return com::InvokeSlotForStatus(object_, IID_IEFT2, Eft2Slot(number), args, value);
    }
    // The last argument asks for the progress gauge. The status dialog shows it only when the
    // WantProgressBar setting agrees, and the test kind ignores it.
    com::HRESULT ShowStatus(std::int32_t flags, const char* prompt = "Approved?") {
        return Call(36, {vb::Variant("Status Test"), vb::Variant(prompt), vb::Variant(static_cast<int>(flags)),
                         vb::Variant(true)});
    }
    // The last two arguments forbid a blank entry and set a maximum of 10 characters; TestAxKind
    // applies neither.
    com::HRESULT ShowInput() {
        return Call(39, {vb::Variant("Input Test"), vb::Variant("Enter it"), vb::Variant(false), vb::Variant(10)});
    }
    // A failed read is recorded under the member's name and the test goes on with an Empty value.
    vb::Variant Get(const char* name) {
        vb::Variant v;
        EXPECT_EQ(com::InvokeForStatus(object_, name, vb::InvokeKind::PropertyGet, {}, &v), com::S_OK) << name;
        return v;
    }
    std::int32_t ReturnCode() { return vb::CLng(Get("DialogReturnCode")); }
    // The store gives an empty text as the Empty value, so that case is mapped to "" before
    // GetString is called.
    std::string ResultText() {
        const vb::Variant v = Get("ResultText");
        return vb::IsEmpty(v) ? std::string() : v.GetString();
    }
    // The active dialog's window once it is shown.
    HWND WaitShown() {
        // The request returns before the window need exist, so this polls for up to 20 seconds of
        // real time. A result of 0 comes with a recorded failure; callers that use the window
        // assert on it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            if (TShowDialogThread* active = engine_->ActiveDialog()) {
                const HWND w = active->DialogWindow();
                if (w && IsWindowVisible(w)) return w;
            }
            std::this_thread::yield();
        }
        ADD_FAILURE() << "no dialog was shown";
        return 0;
    }
    // Until the dismiss thread has cleared the active dialog.
    bool WaitInactive() {
        // The event may be heard while the dialog still counts as active, and a request made then
        // is refused with "A dialog is still active". Tests therefore wait here before the next
        // one.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine_->ActiveDialog() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return engine_->ActiveDialog() == nullptr;
    }

    vb::Ref<CEFTInterface> engine_;
    vb::ObjectRef object_;
    vb::Ref<DismissSink> sinks_[2];
    DialogKindEntry kept_[static_cast<int>(DialogKind::Count)];
};

TEST_F(DialogsTest, ButtonsAndKeysEndTheDialogWithTheirReturnCodes) {
    struct Row {
        const char* id;
        bool textEntry;   // the CAxDialogImpl kind, else the TKstDialog one
        std::int32_t flags;
        std::function<void(HWND)> act;
        std::int32_t code;
        const char* caption206 = nullptr;   // a caption given to 206 first
    };
    // R works with Shift and Ctrl too, and F3 stands for the third button. Esc means No with three
    // buttons, but presses 201 when that is the single Cancel.
    const std::vector<Row> rows = {
        {"Reprint button", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::ClickItem(d, 206); }, DRC_REPRINT},
        {"R", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::PressDialogKey(d, "R"); }, DRC_REPRINT},
        {"Shift+R", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::PressDialogKey(d, "Shift+R"); }, DRC_REPRINT},
        {"Ctrl+R", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::PressDialogKey(d, "Ctrl+R"); }, DRC_REPRINT},
        {"F3", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::PressDialogKey(d, "F3"); }, DRC_REPRINT},
        {"Esc clicks No", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::PressDialogKey(d, "Esc"); }, DRC_NO},
        {"Enter presses the default Yes", false, DIALOG_YES_NO, [](HWND d) { act::PressDialogKey(d, "Enter"); },
         DRC_YES},
        {"single Cancel: Esc clicks 201", false, DIALOG_CANCEL, [](HWND d) { act::PressDialogKey(d, "Esc"); },
         DRC_CANCEL},
        {"caption changed to &Maybe", false, DIALOG_YES_NO_REPRINT, [](HWND d) { act::ClickItem(d, 206); }, DRC_ERROR,
         "&Maybe"},
        {"text entry: C is typed, Enter presses OK", true, 0,
         [](HWND d) {
             // In the text-entry kind C is a character and not the Cancel key, so Enter must end
             // the dialog with OK and DialogInput must then hold "C".
             act::PressDialogKey(d, "C");
             act::PressDialogKey(d, "Enter");
         },
         DRC_OK},
        {"text entry: Esc clicks Cancel", true, 0, [](HWND d) { act::PressDialogKey(d, "Esc"); }, DRC_CANCEL},
    };
    int dismissed = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        ASSERT_EQ(row.textEntry ? ShowInput() : ShowStatus(row.flags), com::S_OK);
        // This "OK" belongs to the accepted request. The dialog's end writes "Ok", and the
        // comparison is case-sensitive, so the two stages can be told apart.
        EXPECT_EQ(ResultText(), "OK");
        const HWND dialog = WaitShown();
        ASSERT_NE(dialog, 0u);
        // Done before the click, because the return code is taken from the caption when the button
        // is pressed; "&Maybe" matches no known caption and gives DRC_ERROR.
        if (row.caption206) SetDlgItemText(dialog, 206, row.caption206);
        WhileParked(dialog, [&] { row.act(dialog); });
        // The sinks are not reset between rows, so the expected count is a running total: after
        // the third row it is 3.
        ++dismissed;
        EXPECT_EQ(sinks_[0]->WaitHeard(dismissed), dismissed);
        EXPECT_EQ(sinks_[1]->WaitHeard(dismissed), dismissed);
        EXPECT_TRUE(WaitInactive());
        EXPECT_EQ(vb::CLng(Get("ResultCode")), 0);
        EXPECT_EQ(ResultText(), "Ok");
        EXPECT_EQ(ReturnCode(), row.code);
        if (row.textEntry && row.code == DRC_OK) {
            EXPECT_EQ(Get("DialogInput").GetString(), "C");
        }
    }
}

TEST_F(DialogsTest, ASecondRequestWhileOneIsShownIsRefusedAndDestroyingEndsItWithoutDismissal) {
    // Ending a dialog when none is active is not an error: the call answers S_OK and only the
    // result text tells the difference.
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(ResultText(), "There is no active dialog");
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    const HWND dialog = WaitShown();
    // The refusal must leave the first dialog alone, which the visibility check below confirms.
    EXPECT_EQ(ShowInput(), kRequestFailed);
    EXPECT_EQ(vb::CLng(Get("ResultCode")), EFTRC_INTERNAL_ERROR);
    EXPECT_EQ(ResultText(), "A dialog is still active");
    EXPECT_TRUE(IsWindowVisible(dialog));
    // Ending from outside is complete when the call returns: the window, the return code and the
    // active dialog are checked without any wait.
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(ResultText(), "OK");
    EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(engine_->ActiveDialog(), nullptr);
    // The next request is served at once, and no DialogDismissed was fired.
    ASSERT_EQ(ShowInput(), com::S_OK);
    WaitShown();
    // Also ends the second dialog from outside, so by now two destroyed showings have passed
    // without an event.
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(sinks_[0]->heard, 0);
    EXPECT_EQ(sinks_[1]->heard, 0);
}

TEST_F(DialogsTest, ALateEndOfADestroyedShowingNeitherDismissesNorClearsTheNextDialog) {
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    HWND dialog = WaitShown();
    // Ends the first dialog normally, so DRC_YES stays in the store as a code that does not mean
    // destroyed. A stale end could then be mistaken for a real one.
    WhileParked(dialog, [&] { act::PressDialogKey(dialog, "Y"); });
    ASSERT_EQ(sinks_[0]->WaitHeard(1), 1);
    ASSERT_TRUE(WaitInactive());
    // The store says DRC_YES while the next dialog is shown, when the end of
    // a destroyed showing reaches the dismiss thread.
    ASSERT_EQ(ShowInput(), com::S_OK);
    dialog = WaitShown();
    // Plays the late notice by posting it to the dismiss thread by hand while the second dialog is
    // open. It must neither fire the event nor clear that dialog.
    ASSERT_TRUE(PostThreadMessage(DismissThreadId(), UM_DIALOG_ENDED, 1, 0));
    WhileParked(dialog, [&] { act::PressDialogKey(dialog, "Enter"); });
    ASSERT_EQ(sinks_[0]->WaitHeard(2), 2);
    ASSERT_TRUE(WaitInactive());
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    WaitShown();
    EXPECT_EQ(Call(29, {}), com::S_OK);
    // "OK" here shows that the third dialog was still the active one; had a stale notice cleared
    // it, the text would be "There is no active dialog".
    EXPECT_EQ(ResultText(), "OK");
    EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    // Two dialogs ended normally and one was destroyed, so 2 is right; a dismissal fired for the
    // posted notice would show as a further one.
    EXPECT_EQ(sinks_[0]->heard, 2);
}

TEST_F(DialogsTest, TheDialogIsPlacedFromTheDisplaySettingsAndTopmost) {
    struct Row {
        const char* id;
        std::int32_t left, top;
        std::function<int(int)> x;   // from the window's width
        std::function<int(int)> y;   // from its height
    };
    // The screen is 1024 by 768. A window 300 wide would stand at 362 for -1, at 0 for -5 and at
    // 724 for 5000, so -1 is a special value and other positions are kept within the screen.
    const std::vector<Row> rows = {
        {"-1 centres", -1, 0, [](int w) { return (1024 - w) / 2; }, [](int) { return 0; }},
        {"-5 is the left edge", -5, 10, [](int) { return 0; }, [](int) { return 10; }},
        {"5000 ends at the right edge", 5000, 0, [](int w) { return 1024 - w; }, [](int) { return 0; }},
        {"top 900 ends at the bottom edge", 20, 900, [](int) { return 20; }, [](int h) { return 768 - h; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Changed between showings of the same engine, which shows that the position is taken from
        // the store anew for each dialog.
        TheTransactionStore().PutDisplayDialogLeft(row.left);
        TheTransactionStore().PutDisplayDialogTop(row.top);
        ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
        const HWND dialog = WaitShown();
        RECT r;
        GetWindowRect(dialog, &r);
        EXPECT_EQ(r.left, row.x(r.right - r.left));
        EXPECT_EQ(r.top, row.y(r.bottom - r.top));
        EXPECT_TRUE(GetWindowLongPtr(dialog, GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_EQ(GetWindowText(dialog, nullptr, 0) >= 0, true);
        EXPECT_EQ(WindowText(dialog), "Status Test");
        EXPECT_EQ(Call(29, {}), com::S_OK);
    }
}

TEST_F(DialogsTest, TheButtonRowAndThePaintFollowTheCommonLook) {
    for (const std::int32_t flags : {DIALOG_YES_NO | DIALOG_ICON_QUESTION, DIALOG_YES_NO_REPRINT | DIALOG_ICON_QUESTION}) {
        SCOPED_TRACE(flags);
        ASSERT_EQ(ShowStatus(flags, "Line one\nLine\ttwo"), com::S_OK);
        const HWND dialog = WaitShown();
        RECT client;
        GetClientRect(dialog, &client);
        const int W = client.right, H = client.bottom;
        // Gives a control's place in client coordinates, worked out from window rectangles because
        // the expected values below count from the client area.
        auto at = [&](int id) {
            RECT r;
            GetWindowRect(GetDlgItem(dialog, id), &r);
            RECT d;
            GetWindowRect(dialog, &d);
            RECT c;
            GetClientRect(dialog, &c);
            // Both side frames are equally wide and the lower frame is taken to be as thick. A
            // window of 306 by 200 with a client area of 300 by 172 has a frame of 3 and 25 pixels
            // above the client area.
            const int frameX = (d.right - d.left - c.right) / 2;
            const int caption = d.bottom - d.top - c.bottom - frameX;
            return POINT{r.left - d.left - frameX, r.top - d.top - caption};
        };
        RECT b;
        GetWindowRect(GetDlgItem(dialog, 201), &b);
        // 68 by 22 pixels fits the template's 39 by 11 dialog units with base units of 7 and 16:
        // 39 * 7 / 4 is 68 and 11 * 16 / 8 is 22.
        EXPECT_EQ(b.right - b.left, 68);
        EXPECT_EQ(b.bottom - b.top, 22);
        if (flags & DIALOG_YES_NO_REPRINT) {
            // Three buttons: the middle one is centred and its neighbours stand one button and a
            // gap away, 68 + 15 = 83. With W = 400 they start at 83, 166 and 249.
            EXPECT_EQ(at(201).x, (W - 68) / 2 - 83);
            EXPECT_EQ(at(202).x, (W - 68) / 2);
            EXPECT_EQ(at(206).x, (W + 68) / 2 + 15);
        } else {
            // Two buttons share the centre with a gap of 15 between them. With W = 400 they start
            // at 124 and 207, and 124 + 68 + 15 is 207.
            EXPECT_EQ(at(201).x, (W - 15) / 2 - 68);
            EXPECT_EQ(at(202).x, (W + 15) / 2);
        }
        // 51 is the button's height of 22, the band's 19 and a space of 10 between them.
        EXPECT_EQ(at(201).y, H - 51);

        // A whole repaint by the dialog's thread; read once it has drawn the
        // band (the list starts afresh with each whole repaint).
        std::vector<DrawOp> texts, bitmaps, rectangles;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            InvalidateRect(dialog, nullptr, TRUE);
            UpdateWindow(dialog);
            // Emptied on each turn, so an incomplete list from an earlier repaint is not counted
            // together with the next one.
            texts.clear();
            bitmaps.clear();
            rectangles.clear();
            for (const DrawOp& op : DisplayList(dialog)) {
                if (op.op == "text") texts.push_back(op);
                if (op.op == "bitmap") bitmaps.push_back(op);
                if (op.op == "rectangle") rectangles.push_back(op);
            }
        } while (rectangles.empty() && std::chrono::steady_clock::now() < deadline);
        ASSERT_EQ(bitmaps.size(), 3u);
        // The order of drawing is part of the check: first a bitmap centred as 166 by 117, then
        // the icon the flags ask for, then the bitmap at the right end of the band.
        EXPECT_EQ(bitmaps[0].resource, 204);
        EXPECT_EQ(bitmaps[0].rect.left, (W - 166) / 2);
        EXPECT_EQ(bitmaps[0].rect.top, (H - 117) / 2);
        EXPECT_EQ(bitmaps[1].resource, 220);
        EXPECT_EQ(bitmaps[1].rect.left, 15);
        EXPECT_EQ(bitmaps[1].rect.top, 15);
        EXPECT_EQ(bitmaps[2].resource, 207);
        EXPECT_EQ(bitmaps[2].rect.left, W - 88);
        EXPECT_EQ(bitmaps[2].rect.top, H - 19);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].text, "Line one");
        EXPECT_EQ(texts[1].text, "Line\ttwo");
        // The second line begins exactly where the first ends, without extra spacing.
        EXPECT_EQ(texts[1].rect.top, texts[0].rect.bottom);
        EXPECT_EQ(texts[0].font, "Tahoma -13 700");
        EXPECT_TRUE(texts[0].transparent);
        HDC dc = GetDC(dialog);
        HFONT bold = CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
        SelectObject(dc, bold);
        SIZE two;
        GetTextExtentPoint32(dc, "two", 3, &two);
        // The font is deleted after the context is released, since a font must not be deleted
        // while it is selected into a context.
        ReleaseDC(dialog, dc);
        DeleteObject(bold);
        // The tab moves "two" to a stop 240 pixels from the start of the line, so the width is 240
        // plus that of "two" in the bold font.
        EXPECT_EQ(texts[1].rect.right - texts[1].rect.left, 240 + two.cx);
        ASSERT_EQ(rectangles.size(), 1u);
        EXPECT_EQ(rectangles[0].rect.left, 0);
        EXPECT_EQ(rectangles[0].rect.top, H - 19);
        // The right edge is exclusive, so the last filled column is W - 88, the first column of
        // the band's bitmap. They share that column and no gap shows between them.
        EXPECT_EQ(rectangles[0].rect.right, W - 87);
        EXPECT_EQ(rectangles[0].rect.bottom, H);
        // Outline and fill have the same colour, so the band shows no border.
        EXPECT_EQ(rectangles[0].colour, RGB(196, 2, 4));
        EXPECT_EQ(rectangles[0].fillColour, RGB(196, 2, 4));
        EXPECT_EQ(Call(29, {}), com::S_OK);
    }
}

TEST_F(DialogsTest, AThreadThatCannotStartFailsTheRequestAndTheNextOneSucceeds) {
    // Affects threads made from here on, so the request reaches the point where its dialog thread
    // should start and fails there.
    kernel::SetThreadCreationFails(true);
    EXPECT_EQ(ShowStatus(DIALOG_YES_NO), kRequestFailed);
    EXPECT_EQ(vb::CLng(Get("ResultCode")), EFTRC_INTERNAL_ERROR);
    EXPECT_EQ(ResultText(), "Status dialog creation failed");
    EXPECT_EQ(engine_->ActiveDialog(), nullptr);
    // A second kind fails with its own text and not with "A dialog is still active", so the first
    // failure left nothing behind that blocks later requests.
    EXPECT_EQ(Call(50, {}), kRequestFailed);
    EXPECT_EQ(ResultText(), "Acquirer dialog creation failed");
    kernel::SetThreadCreationFails(false);
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    WaitShown();
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogsTest, AKindWithoutItsDialogEndsAtOnceWithAnErrorAndIsDismissed) {
    // The cheque kind has no dialog in this test.
    DialogKindOf(DialogKind::Cheque).makeAx = nullptr;
    // The request itself succeeds; the missing dialog shows only afterwards, through an ordinary
    // dismissal with DRC_ERROR. TearDown puts the table entry back.
    ASSERT_EQ(Call(53, {vb::Variant("Cheque"), vb::Variant("Details")}), com::S_OK);
    EXPECT_EQ(sinks_[0]->WaitHeard(1), 1);
    EXPECT_EQ(sinks_[1]->WaitHeard(1), 1);
    EXPECT_TRUE(WaitInactive());
    EXPECT_EQ(ReturnCode(), DRC_ERROR);
}

TEST_F(DialogsTest, ASecondShowingReusesTheThreadAndStartsWithItsResultsCleared) {
    // Taken before the first showing and compared during the second, to prove that the same thread
    // object serves both.
    TShowDialogThread* thread = &engine_->DialogThread(static_cast<int>(DialogKind::Input));
    ASSERT_EQ(ShowInput(), com::S_OK);
    act::TypeItem(WaitShown(), kTestEdit, "abc");
    act::ClickItem(WaitShown(), 201);
    ASSERT_EQ(sinks_[0]->WaitHeard(1), 1);
    ASSERT_TRUE(WaitInactive());
    EXPECT_EQ(Get("DialogInput").GetString(), "abc");
    ASSERT_EQ(ShowInput(), com::S_OK);
    WaitShown();
    EXPECT_EQ(engine_->ActiveDialog(), thread);
    // DialogInput is not one of the texts emptied by reading, so it is empty because the new
    // showing cleared it and not because of the Get above.
    EXPECT_TRUE(vb::IsEmpty(Get("DialogInput")));
    EXPECT_EQ(ReturnCode(), DRC_OK);   // the previous dialog's code until this one ends
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogsTest, DestroyingADialogThatDoesNotAnswerGivesUpAfterOneSecond) {
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    const HWND dialog = WaitShown();
    TShowDialogThread* thread = engine_->ActiveDialog();
    // Used directly instead of through WhileParked, because the thread has to stay held during the
    // whole destroy request.
    Gate gate;
    gate.Park(dialog);
    const std::int64_t start = forms::clock::NowMs();
    thread->DestroyFromOutside();
    // The difference can be compared exactly because this clock runs on virtual time, which moves
    // by the one second the request waits.
    EXPECT_EQ(forms::clock::NowMs() - start, 1000);
    // The caller gets the outcome of a destroyed dialog although the window still exists at this
    // point; its thread has not yet run again.
    EXPECT_EQ(ResultText(), "Dialog externally destroyed");
    EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    // Has to come before the wait below: while the gate is closed the thread cannot take the
    // messages that end it.
    gate.Open();
    // The thread then takes the destroy request and the quit message.
    thread->WaitNotRunning();
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

// Shows that dialogs work while the tracker has no window to report to: Window() is 0 before the
// showing and still 0 after it.
TEST_F(DialogsTest, TheTrackerHearsTheThreadsHandlesWithoutAWindow) {
    // The tracker's thread never runs: the reports are dropped harmlessly.
    EXPECT_FALSE(TheHandleTracker().IsRunning());
    EXPECT_EQ(TheHandleTracker().Window(), 0u);
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    WaitShown();
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(TheHandleTracker().Window(), 0u);
}


// --- The eight dialog kinds ----------------------------------------------------
//
// The same engine object with the kinds' own dialogs: each case shows a kind
// through its Show member, the operator types, clicks and presses keys, and
// the results are read through the engine's members once DialogDismissed is
// heard. A refused entry is awaited through its beep and the focus it leaves.

namespace dialogs {
// Control ids are unique only within one dialog: 213 is the month in the card and date dialogs and
// the list in the selection dialogs. Use each constant with its own kind.
constexpr int kPan = 212, kMonth = 213, kYear = 214;
constexpr int kSerial = 221, kBank = 222, kAccount = 223;
constexpr int kDay = 217, kDateMonth = 213, kDateYear = 215;
constexpr int kText = 225;
constexpr int kList = 213;
constexpr int kGauge = 216;
} // namespace dialogs

class DialogKindsTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // Undoes the replacement made by the base fixture, after the engine exists. This works
        // because the table is looked up when a dialog is shown, not when the engine is made.
        for (int k = 0; k < static_cast<int>(DialogKind::Count); ++k) DialogKindOf(static_cast<DialogKind>(k)) = kept_[k];
        // Puts each dialog in the upper left corner, so that the tests do not depend on position
        // settings read from the registry.
        TheTransactionStore().PutDisplayDialogLeft(0);
        TheTransactionStore().PutDisplayDialogTop(0);
    }

    // Polls in real time because the dialog works on a thread of its own; virtual time does not
    // pass here unless the predicate advances it. The predicate runs many times, so it must stand
    // being repeated.
    template <typename Pred>
    static bool Await(Pred pred) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Shows a kind and waits until it is shown with the focus on `focusId`.
    HWND Show(const char* member, std::vector<vb::Variant> args, int focusId) {
        EXPECT_EQ(com::InvokeForStatus(object_, member, vb::InvokeKind::Method, args, nullptr), com::S_OK) << member;
        const HWND dialog = WaitShown();
        // Waiting for the focus matters because typed keys go to the control that has it. A
        // focusId of 0 skips the wait, and a dialog that was not shown is returned as 0.
        if (dialog && focusId) {
            EXPECT_TRUE(AwaitFocus(dialog, focusId)) << "focus " << focusId;
        }
        return dialog;
    }
    static bool AwaitFocus(HWND dialog, int id) {
        return Await([&] { return FocusOf(dialog) == GetDlgItem(dialog, id); });
    }
    // Counts over the whole transcript, so the number keeps growing through a test; callers take
    // it before an action and wait for the increase.
    static int Beeps() {
        int n = 0;
        for (const forms::TranscriptEntry& e : forms::transcript::Entries())
            n += e.kind == "beep" && e.text == "MessageBeep 48";
        return n;
    }
    static bool AwaitBeeps(int count) { return Await([&] { return Beeps() >= count; }); }
    // Until the dialog has ended and been dismissed.
    bool AwaitDismissed() {
        // Call once for each dialog that ends by itself. Dialogs ended through member 29 fire no
        // event and must not be counted, or the next wait would expect one too many.
        ++dismissed_;
        const int heard = sinks_[0]->WaitHeard(dismissed_);
        EXPECT_EQ(heard, dismissed_) << "DialogDismissed heard";
        return heard == dismissed_ && WaitInactive();
    }
    std::string Text(const char* name) {
        const vb::Variant v = Get(name);
        return vb::IsEmpty(v) ? std::string() : v.GetString();
    }
    std::int32_t Number(const char* name) { return vb::CLng(Get(name)); }
    static SIZE ClientSize(HWND dialog) {
        RECT c;
        GetClientRect(dialog, &c);
        return {c.right, c.bottom};
    }
    // A control's rectangle in the dialog's client area.
    static RECT At(HWND dialog, int id) {
        RECT r, d, c;
        GetWindowRect(GetDlgItem(dialog, id), &r);
        GetWindowRect(dialog, &d);
        GetClientRect(dialog, &c);
        // The same frame arithmetic as in the button row test: half the width difference is the
        // side frame, and the rest of the height difference lies above the client area.
        const int frameX = (d.right - d.left - c.right) / 2;
        const int caption = d.bottom - d.top - c.bottom - frameX;
        const int x = r.left - d.left - frameX, y = r.top - d.top - caption;
        return {x, y, x + r.right - r.left, y + r.bottom - r.top};
    }
    static bool Shown(HWND dialog, int id) { return IsWindowVisible(GetDlgItem(dialog, id)) != FALSE; }
    // The dialog's own drawing of one whole repaint (once the band is drawn).
    static std::vector<DrawOp> Painted(HWND dialog) {
        std::vector<DrawOp> ops;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            InvalidateRect(dialog, nullptr, TRUE);
            UpdateWindow(dialog);
            ops = DisplayList(dialog);
        } while (std::none_of(ops.begin(), ops.end(), [](const DrawOp& op) { return op.op == "rectangle"; }) &&
                 std::chrono::steady_clock::now() < deadline);
        return ops;
    }
    // Keeps the order of drawing, so index 0 of the texts is the prompt's first line and the
    // bitmaps can be checked by position.
    static std::vector<DrawOp> Of(const std::vector<DrawOp>& ops, const std::string& kind) {
        std::vector<DrawOp> out;
        for (const DrawOp& op : ops)
            if (op.op == kind) out.push_back(op);
        return out;
    }
    // The pointer refers into `ops`, so the caller keeps that vector in a variable and does not
    // pass a temporary. Null means that the text was not drawn.
    static const DrawOp* TextOp(const std::vector<DrawOp>& ops, const std::string& text) {
        for (const DrawOp& op : ops)
            if (op.op == "text" && op.text == text) return &op;
        return nullptr;
    }
    // The prompt block's height as drawn (the first `lines` texts).
    static int DrawnHeight(const std::vector<DrawOp>& texts, std::size_t lines) {
        // The prompt is drawn before the labels, so the first texts are its lines; callers here
        // use one-line prompts and pass 1. A shorter list simply gives a smaller height.
        int h = 0;
        for (std::size_t i = 0; i < lines && i < texts.size(); ++i) h += texts[i].rect.bottom - texts[i].rect.top;
        return h;
    }
    // The width of `text` in the dialogs' bold font or the context's default.
    static int Width(HWND dialog, const std::string& text, bool bold) {
        HDC dc = GetDC(dialog);
        // Without the bold font the context's default font is measured, which is the one the list
        // boxes are sized by.
        HFONT font = bold ? CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma") : 0;
        if (font) SelectObject(dc, font);
        SIZE size;
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ReleaseDC(dialog, dc);
        if (font) DeleteObject(font);
        return size.cx;
    }
    static int Height(HWND dialog, const std::string& text) {
        HDC dc = GetDC(dialog);
        SIZE size;
        GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
        ReleaseDC(dialog, dc);
        return size.cy;
    }
    // Types the fields in turn (empty texts are skipped), clicks OK and waits
    // for `beeps` more beeps: field `bad` then has the focus with all its
    // text selected, nothing of `result` is stored, and the dialog is open.
    void ExpectRefusedOnOk(HWND dialog, const std::vector<std::pair<int, std::string>>& typed, int bad, int beeps,
                           const char* result) {
        for (const auto& [id, text] : typed)
            if (!text.empty()) act::TypeItem(dialog, id, text);
        // Taken after the typing, so only beeps caused by the click count. Fields that also check
        // themselves on losing the focus give 2, and fields checked on OK alone give 1.
        const int before = Beeps();
        act::ClickItem(dialog, 201);
        // A fatal assertion leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop their test as well.
        ASSERT_TRUE(AwaitBeeps(before + beeps));
        EXPECT_TRUE(AwaitFocus(dialog, bad));
        const WORD n = static_cast<WORD>(GetWindowTextLength(GetDlgItem(dialog, bad)));
        // EM_GETSEL answers with the start in the low word and the end in the high word. For a
        // refused card number of 20 digits that is 0 and 20, the whole text.
        EXPECT_EQ(SendDlgItemMessage(dialog, bad, EM_GETSEL, 0, 0), static_cast<LRESULT>(MAKELPARAM(0, n)));
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_EQ(Text(result), "");
    }
    // A key that may end the dialog: the whole keystroke is queued before
    // the dialog reacts (once per dialog: the gate keeps its procedure).
    static void Press(HWND dialog, const std::string& key) {
        // For this reason a dialog gets at most one Press; earlier keys that do not end it go
        // through act::PressDialogKey.
        WhileParked(dialog, [&] { act::PressDialogKey(dialog, key); });
    }
    HWND ShowCardSwipe(std::int32_t flags, const char* prompt = "Swipe Card") {
        return Show("ShowCardSwipeDialog",
                    {vb::Variant("Card Swipe"), vb::Variant(prompt), vb::Variant(static_cast<int>(flags))}, dialogs::kPan);
    }

    int dismissed_ = 0;
};

TEST_F(DialogKindsTest, CardSwipeLayoutsFollowTheFlags) {
    using namespace dialogs;
    struct Row {
        const char* id;
        std::int32_t flags;
        bool manual;
        int icon;          // 0: none
        int promptX;       // where the left-aligned prompt starts
        const char* endKey;
    };
    // DIALOG_OK hides the entry fields even when OK/Cancel is also set, and Yes/No shows them. The
    // prompt starts at 15 or, beside an icon, at 54, which is 15 + 24 + 15. The end keys all lead
    // to Cancel, Enter because 201 is the Cancel button there.
    const std::vector<Row> rows = {
        {"OK/Cancel with the question icon", DIALOG_OK_CANCEL | DIALOG_ICON_QUESTION, true, 220, 54, "F2"},
        {"the OK bit wins", DIALOG_OK | DIALOG_OK_CANCEL, false, 0, 15, "Enter"},
        {"no flags", 0, false, 0, 15, "C"},
        {"Yes/No asks for manual entry too", DIALOG_YES_NO, true, 0, 15, "Esc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const HWND dialog = ShowCardSwipe(row.flags);
        ASSERT_NE(dialog, 0u);
        const SIZE client = ClientSize(dialog);
        const int W = client.cx, H = client.cy;
        EXPECT_EQ(WindowText(dialog), "Card Swipe");
        EXPECT_FALSE(Shown(dialog, 206));
        const std::vector<DrawOp> ops = Painted(dialog);
        const std::vector<DrawOp> bitmaps = Of(ops, "bitmap");
        const std::vector<DrawOp> texts = Of(ops, "text");
        ASSERT_EQ(bitmaps.size(), row.icon ? 3u : 2u);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, "Swipe Card");
        EXPECT_EQ(texts[0].rect.left, row.promptX);
        // Heights and widths are measured from the drawing, so the formulas below hold for
        // whatever size the font comes out at.
        const int Th = DrawnHeight(texts, 1);
        const RECT pan = At(dialog, kPan), month = At(dialog, kMonth), year = At(dialog, kYear);
        const int Ew = pan.right - pan.left, Eh = pan.bottom - pan.top;
        const int Pw = Width(dialog, "Manual PAN", true);
        // The right edge of the centred block of label, gap of 15 and field. With W = 400, a label
        // of 80 and a field of 125 the block is 220 wide and runs from 90 to 310.
        const int xr = (W + Pw + Ew + 15) / 2;
        EXPECT_EQ(pan.left, xr - Ew);
        EXPECT_EQ(month.left, xr - Ew);
        EXPECT_EQ(year.right, xr);
        EXPECT_EQ(month.top, pan.top + Eh + 15);
        EXPECT_EQ(year.top, month.top);
        // Holds for each row, also for those whose fields are out of sight: the card number field
        // stays enabled and can keep the focus.
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kPan)));
        EXPECT_TRUE(GetWindowLongPtr(GetDlgItem(dialog, kPan), GWL_STYLE) & WS_TABSTOP);
        // An icon is 24 high. A prompt of 16 beside one makes the dialog 8 higher, and a prompt of
        // 24 or more adds nothing.
        const int extra = row.icon && Th < 24 ? 24 - Th : 0;
        if (row.manual) {
            EXPECT_EQ(WindowText(GetDlgItem(dialog, 201)), "&OK");
            EXPECT_EQ(WindowText(GetDlgItem(dialog, 202)), "&Cancel");
            EXPECT_TRUE(Shown(dialog, 201) && Shown(dialog, 202));
            // The prompt's height with 15 pixels above and 15 below; the extra height for an icon
            // does not move the field.
            EXPECT_EQ(pan.top, Th + 30);
            // Button 22, band 19, prompt and 40 of spacing, then two rows of fields with 30 more.
            // With a prompt of 16, fields of 20 and an extra of 8 this makes 175.
            EXPECT_EQ(H, 22 + 19 + Th + 40 + 2 * Eh + 30 + extra);
            EXPECT_EQ(At(dialog, 201).left, (W - 15) / 2 - 68);
            // The grey labels: "Manual PAN" 15 pixels left of the card number,
            // "MM" and "YY" centred over their fields.
            const DrawOp* label = TextOp(ops, "Manual PAN");
            ASSERT_NE(label, nullptr);
            const int xl = (W - Pw - Ew - 15) / 2;
            // Centres the label on the field's height: a label of 16 beside a field of 20 starts 2
            // pixels below the field's top.
            const int yl = Th + (Eh - (label->rect.bottom - label->rect.top)) / 2 + 30;
            EXPECT_EQ(label->rect.left, xl);
            EXPECT_EQ(label->rect.top, yl);
            EXPECT_EQ(label->colour, RGB(128, 128, 128));
            EXPECT_EQ(label->font, "Tahoma -13 700");
            const DrawOp* mm = TextOp(ops, "MM");
            const DrawOp* yy = TextOp(ops, "YY");
            const DrawOp* expiry = TextOp(ops, "Expiry Date");
            ASSERT_TRUE(mm && yy && expiry);
            EXPECT_EQ(mm->rect.left, month.left + (month.right - month.left - (mm->rect.right - mm->rect.left)) / 2);
            EXPECT_EQ(yy->rect.left, year.left + (year.right - year.left - (yy->rect.right - yy->rect.left)) / 2);
            EXPECT_EQ(mm->rect.top, yl + Eh - 5);
            EXPECT_EQ(expiry->rect.left, xl);
            // The same distance below "Manual PAN" as the expiry fields lie below the card number,
            // so both labels stand alike beside their fields.
            EXPECT_EQ(expiry->rect.top, yl + Eh + 15);
        } else {
            EXPECT_EQ(WindowText(GetDlgItem(dialog, 201)), "&Cancel");
            EXPECT_TRUE(Shown(dialog, 201));
            EXPECT_FALSE(Shown(dialog, 202));
            EXPECT_EQ(At(dialog, 201).left, (W - 68) / 2);
            // The fields lie below the client area, out of sight.
            EXPECT_EQ(pan.top, Th + 430);
            // The fields are 400 pixels lower than in the manual layout, Th + 430 instead of Th +
            // 30, and this confirms that the place is past the client area's lower edge.
            EXPECT_GT(pan.top, H);
            EXPECT_EQ(H, 22 + 19 + Th + 40 + extra);
            EXPECT_EQ(TextOp(ops, "Manual PAN"), nullptr);
        }
        if (row.icon) {
            EXPECT_EQ(bitmaps[1].resource, row.icon);
            EXPECT_EQ(bitmaps[1].rect.left, 15);
            EXPECT_EQ(bitmaps[1].rect.top, 15);
        }
        // In the rows without manual entry 201 is the Cancel button, so there Enter cancels.
        EXPECT_EQ(DefaultButtonOf(dialog), 201);
        Press(dialog, row.endKey);
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), DRC_CANCEL);
        EXPECT_EQ(Text("DialogManualPAN"), "");
    }
}

TEST_F(DialogKindsTest, CardSwipeManualEntryRefusesBadFieldsAndStoresGoodOnes) {
    using namespace dialogs;
    // Refused: the bad field is typed last, so that only leaving it and the
    // OK press beep.
    struct Refused {
        const char* id;
        std::vector<std::pair<int, std::string>> typed;
        int bad;
    };
    // The card number limit shows from both sides: 20 digits are refused here and 19 are stored
    // below. A month needs two digits and a value up to 12.
    const std::vector<Refused> refused = {
        {"PAN of 20 digits", {{kMonth, "07"}, {kYear, "26"}, {kPan, "41111111111111111111"}}, kPan},
        {"month of one digit", {{kPan, "4111111111111111"}, {kYear, "26"}, {kMonth, "1"}}, kMonth},
        {"month 13", {{kPan, "4111111111111111"}, {kYear, "26"}, {kMonth, "13"}}, kMonth},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.id);
        const HWND dialog = ShowCardSwipe(DIALOG_OK_CANCEL);
        ASSERT_NE(dialog, 0u);
        // Two beeps: the click on OK first takes the focus from the bad field, which complains,
        // and then the OK press itself is refused.
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnOk(dialog, row.typed, row.bad, 2, "DialogManualPAN"));
        // C cancels although a number field has the focus; in the input dialog the same key is
        // typed as text.
        Press(dialog, "C");
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), DRC_CANCEL);
        EXPECT_EQ(Text("DialogManualPAN"), "");
        EXPECT_EQ(Text("DialogExpiryDateMonth"), "");
        EXPECT_EQ(Text("DialogExpiryDateYear"), "");
    }

    // Stored: two digits in the month move to the year, two there to OK.
    struct Stored {
        const char* pan;
        const char* month;
        const char* year;
        const char* key;
    };
    // The second row tests the edges that are accepted: 19 digits, month 01 and year 00. The rows
    // end with different keys, Enter and O, that both mean OK.
    const std::vector<Stored> stored = {
        {"4111111111111111", "07", "26", "Enter"},
        {"1234567890123456789", "01", "00", "O"},
    };
    for (const Stored& row : stored) {
        SCOPED_TRACE(row.pan);
        const HWND dialog = ShowCardSwipe(DIALOG_OK_CANCEL | DIALOG_TEXT_CENTER);
        ASSERT_NE(dialog, 0u);
        act::TypeItem(dialog, kPan, row.pan);
        act::TypeItem(dialog, kMonth, row.month);
        // The keys below go to whichever control has the focus, so the move from month to year
        // must have happened before the first of them is sent.
        ASSERT_TRUE(AwaitFocus(dialog, kYear));
        act::PressDialogKey(dialog, std::string(1, row.year[0]));
        act::PressDialogKey(dialog, std::string(1, row.year[1]));
        ASSERT_TRUE(AwaitFocus(dialog, 201));
        Press(dialog, row.key);
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), DRC_OK);
        EXPECT_EQ(Text("DialogManualPAN"), row.pan);
        EXPECT_EQ(Text("DialogExpiryDateMonth"), row.month);
        EXPECT_EQ(Text("DialogExpiryDateYear"), row.year);
    }

    // A new showing starts cleared; the engine's destroy leaves all empty.
    const HWND dialog = ShowCardSwipe(DIALOG_OK_CANCEL);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(Text("DialogManualPAN"), "");
    // The digits are typed but not confirmed, so after the destroy the stored text must still be
    // empty: only OK stores an entry.
    act::TypeItem(dialog, kPan, "4111");
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    EXPECT_EQ(Text("DialogManualPAN"), "");
}

TEST_F(DialogKindsTest, ChequeDetailsAreCheckedOnOkAndStored) {
    using namespace dialogs;
    struct Row {
        const char* id;
        const char* serial;
        const char* bank;
        const char* account;
        int refused;   // 0: stored
    };
    // The rows bracket the lengths: a bank/branch of 6 digits passes while 5 and 7 are refused, an
    // account of 7 or 8 passes and 9 is refused, and a serial number may be empty or 8 long but
    // not 5.
    const std::vector<Row> rows = {
        {"serial of 5 digits", "12345", "654321", "12345678", kSerial},
        {"bank/branch of 7 digits", "", "1234567", "12345678", kBank},
        {"bank/branch of 5 digits", "", "12345", "12345678", kBank},
        {"account of 9 digits", "", "654321", "123456789", kAccount},
        {"empty serial number", "", "654321", "12345678", 0},
        {"serial of 8, account of 7", "12345678", "123456", "1234567", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const HWND dialog =
            Show("ShowChequeDialog", {vb::Variant("Cheque"), vb::Variant("Enter the cheque details")}, kSerial);
        ASSERT_NE(dialog, 0u);
        const std::vector<std::pair<int, std::string>> typed = {
            {kSerial, row.serial}, {kBank, row.bank}, {kAccount, row.account}};
        if (row.refused) {
            // One beep, since these fields are checked on OK only. In the first row the account is
            // valid and yet stays unstored, so nothing is kept unless all three fields pass.
            ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnOk(dialog, typed, row.refused, 1, "DialogChequeAccount"));
            Press(dialog, "Esc");
            ASSERT_TRUE(AwaitDismissed());
            EXPECT_EQ(ReturnCode(), DRC_CANCEL);
            EXPECT_EQ(Text("DialogChequeBankBranch"), "");
        } else {
            for (const auto& [id, text] : typed)
                if (!text.empty()) act::TypeItem(dialog, id, text);
            // Parked because this click ends the dialog: the whole click has to be queued before
            // the window can go.
            WhileParked(dialog, [&] { act::ClickItem(dialog, 201); });
            ASSERT_TRUE(AwaitDismissed());
            EXPECT_EQ(ReturnCode(), DRC_OK);
            EXPECT_EQ(Text("DialogChequeSerialNumber"), row.serial);
            EXPECT_EQ(Text("DialogChequeBankBranch"), row.bank);
            EXPECT_EQ(Text("DialogChequeAccount"), row.account);
        }
    }
}

TEST_F(DialogKindsTest, ChequeLabelsStandCentredOverTheirFields) {
    using namespace dialogs;
    const HWND dialog = Show("ShowChequeDialog", {vb::Variant("Cheque"), vb::Variant("Details")}, kSerial);
    ASSERT_NE(dialog, 0u);
    const std::vector<DrawOp> ops = Painted(dialog);
    const std::vector<DrawOp> texts = Of(ops, "text");
    ASSERT_FALSE(texts.empty());
    const int Th = DrawnHeight(texts, 1);
    const RECT serial = At(dialog, kSerial), bank = At(dialog, kBank), account = At(dialog, kAccount);
    const SIZE client = ClientSize(dialog);
    // Three fields with two gaps of 15 form one block that is centred in the client area.
    EXPECT_EQ(serial.left, (client.cx - (serial.right - serial.left) - (bank.right - bank.left) -
                            (account.right - account.left) - 30) / 2);
    EXPECT_EQ(bank.left, serial.right + 15);
    EXPECT_EQ(account.left, bank.right + 15);
    // The labels start at Th + 30 and the fields 17 pixels further down, which is the height given
    // to a line of labels.
    EXPECT_EQ(serial.top, Th + 47);
    struct Label {
        const char* text;
        RECT field;
        int y;
    };
    // The y of "(Optional)" comes to Th + 47 plus the field's height, the lower edge of the serial
    // number field, so it stands directly below it.
    for (const Label& l : {Label{"Serial Number", serial, Th + 30}, Label{"Bank/Branch", bank, Th + 30},
                           Label{"Account", account, Th + 30},
                           Label{"(Optional)", serial, Th + 30 + (serial.bottom - serial.top) + 17}}) {
        SCOPED_TRACE(l.text);
        const DrawOp* op = TextOp(ops, l.text);
        ASSERT_NE(op, nullptr);
        const int w = op->rect.right - op->rect.left;
        EXPECT_EQ(op->rect.left, l.field.left + (l.field.right - l.field.left - w) / 2);
        EXPECT_EQ(op->rect.top, l.y);
        EXPECT_EQ(op->colour, RGB(128, 128, 128));
    }
    // The prompt is centred between the icon's margin and the right one.
    EXPECT_EQ(texts[0].rect.left, 54 + (client.cx - (texts[0].rect.right - texts[0].rect.left) - 30 - 54) / 2);
    const std::vector<DrawOp> bitmaps = Of(ops, "bitmap");
    ASSERT_EQ(bitmaps.size(), 3u);
    // The request passes no flags, so this icon belongs to the cheque kind itself.
    EXPECT_EQ(bitmaps[1].resource, 220);
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogKindsTest, DateFieldsAreCheckedNormalisedAndStored) {
    using namespace dialogs;
    // Shows a fresh date dialog for each part of the test; the focus must be on the day before
    // anything is typed.
    auto show = [&] {
        const HWND d = Show("ShowDateDialog", {vb::Variant("Date"), vb::Variant("Enter the date"), vb::Variant("01/01/2000")},
                            kDay);
        // The default date is not shown: the fields start empty.
        for (int id : {kDay, kDateMonth, kDateYear}) EXPECT_EQ(WindowText(GetDlgItem(d, id)), "");
        return d;
    };

    // Leaving the day with one digit rewrites it with two.
    HWND dialog = show();
    ASSERT_NE(dialog, 0u);
    act::TypeItem(dialog, kDay, "7");
    // The click moves the focus away from the day, which triggers the rewriting. It happens on the
    // dialog's thread, hence the wait that follows.
    act::ClickItem(dialog, kDateYear);
    EXPECT_TRUE(Await([&] { return WindowText(GetDlgItem(dialog, kDay)) == "07"; }));
    // Ended from outside, so this dialog is not counted by AwaitDismissed.
    EXPECT_EQ(Call(29, {}), com::S_OK);

    // Refused with a beep on leaving the field and on OK; typed last.
    struct Refused {
        const char* id;
        std::vector<std::pair<int, std::string>> typed;
        int bad;
    };
    // In each row the bad field is typed last, so its first complaint comes with the click on OK
    // and the helper can expect exactly the two beeps of leaving and pressing.
    const std::vector<Refused> refused = {
        {"year 999", {{kDay, "05"}, {kDateMonth, "03"}, {kDateYear, "999"}}, kDateYear},
        {"day 0", {{kDateYear, "2024"}, {kDateMonth, "03"}, {kDay, "0"}}, kDay},
        {"month 13", {{kDay, "05"}, {kDateYear, "2024"}, {kDateMonth, "13"}}, kDateMonth},
    };
    for (const Refused& row : refused) {
        SCOPED_TRACE(row.id);
        dialog = show();
        ASSERT_NE(dialog, 0u);
        ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnOk(dialog, row.typed, row.bad, 2, "DialogDateDay"));
        Press(dialog, "F2");
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), DRC_CANCEL);
        EXPECT_EQ(Text("DialogDateYear"), "");
    }

    // Stored in two, two and four digits; the day is not checked against
    // the month.
    dialog = show();
    ASSERT_NE(dialog, 0u);
    // 31 February passes because each field is checked by itself. The month typed as "2" has to
    // come back as "02".
    act::TypeItem(dialog, kDay, "31");
    act::TypeItem(dialog, kDateMonth, "2");
    act::TypeItem(dialog, kDateYear, "2023");
    Press(dialog, "Enter");
    ASSERT_TRUE(AwaitDismissed());
    EXPECT_EQ(ReturnCode(), DRC_OK);
    EXPECT_EQ(Text("DialogDateDay"), "31");
    EXPECT_EQ(Text("DialogDateMonth"), "02");
    EXPECT_EQ(Text("DialogDateYear"), "2023");

    // Two digits move on to the month, two to the year, four to OK.
    dialog = show();
    ASSERT_NE(dialog, 0u);
    // Each entry pairs the keys with the control that has the focus once the field is full: 05
    // leads to the month, 03 to the year and 2024 to OK. The wait in the loop keeps the next keys
    // from reaching the old field.
    for (const auto& [keys, next] : {std::pair{"05", kDateMonth}, {"03", kDateYear}, {"2024", 201}}) {
        for (const char* k = keys; *k; ++k) act::PressDialogKey(dialog, std::string(1, *k));
        ASSERT_TRUE(AwaitFocus(dialog, next)) << keys;
    }
    Press(dialog, "O");
    ASSERT_TRUE(AwaitDismissed());
    EXPECT_EQ(ReturnCode(), DRC_OK);
    EXPECT_EQ(Text("DialogDateDay"), "05");
    EXPECT_EQ(Text("DialogDateMonth"), "03");
    EXPECT_EQ(Text("DialogDateYear"), "2024");
}

TEST_F(DialogKindsTest, DateLayoutPutsTheLabelsOverTheRow) {
    using namespace dialogs;
    const HWND dialog = Show("ShowDateDialog", {vb::Variant("Date"), vb::Variant("When?"), vb::Variant("")}, kDay);
    ASSERT_NE(dialog, 0u);
    const std::vector<DrawOp> ops = Painted(dialog);
    const std::vector<DrawOp> texts = Of(ops, "text");
    ASSERT_FALSE(texts.empty());
    const int Th = DrawnHeight(texts, 1);
    const RECT day = At(dialog, kDay), month = At(dialog, kDateMonth), year = At(dialog, kDateYear);
    // The fields start 17 pixels below their labels, which stand at Th + 28, the same step as in
    // the cheque dialog.
    EXPECT_EQ(day.top, Th + 45);
    EXPECT_EQ(month.left, day.right + 15);
    EXPECT_EQ(year.left, month.right + 15);
    const DrawOp* date = TextOp(ops, "Date");
    ASSERT_NE(date, nullptr);
    const int Lw = date->rect.right - date->rect.left;
    // The label, three fields and three gaps of 15 are centred as one block. With a client width
    // of 300, a label of 30 and fields of 25, 25 and 45 it starts at 65 and the day at 110.
    const int x0 = (ClientSize(dialog).cx - Lw - (year.right - year.left) - (month.right - month.left) -
                    (day.right - day.left) - 45) / 2;
    EXPECT_EQ(date->rect.left, x0);
    // Walks along the row as the layout does, so each label is checked against the place its field
    // should have.
    int left = x0 + Lw + 15;
    for (const auto& [text, field] : {std::pair{"DD", day}, {"MM", month}, {"YYYY", year}}) {
        SCOPED_TRACE(text);
        const DrawOp* op = TextOp(ops, text);
        ASSERT_NE(op, nullptr);
        const int w = field.right - field.left;
        EXPECT_EQ(op->rect.left, left + (w - (op->rect.right - op->rect.left)) / 2);
        EXPECT_EQ(op->rect.top, Th + 28);
        left += w + 15;
    }
    const std::vector<DrawOp> bitmaps = Of(ops, "bitmap");
    ASSERT_EQ(bitmaps.size(), 3u);
    // The date kind has its own icon, 219, while the cheque and utility kinds show 220.
    EXPECT_EQ(bitmaps[1].resource, 219);
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogKindsTest, InputChecksBlankAndMaximumAndStoresUpTo127Characters) {
    using namespace dialogs;
    const std::string long127(127, 'x'), long200 = std::string(150, 'a') + std::string(50, 'b');
    struct Row {
        const char* id;
        bool allowBlank;
        int maximum;
        std::string typed;
        int focusAfterTyping;
        bool refused;
        std::string stored;
        const char* endKey = nullptr;   // instead of a click on OK
    };
    // A maximum of 0 means none, but 127 characters are kept at most. Passing the maximum of 5
    // moves the focus to OK while all six characters stay in the field, so the refusal comes on
    // the press.
    const std::vector<Row> rows = {
        {"blank not allowed", false, 10, "", kText, true, ""},
        {"blank allowed", true, 10, "", kText, false, ""},
        {"longer than the maximum", false, 5, "abcdef", 201, true, ""},
        {"no maximum: 127 characters", false, 0, long127, kText, false, long127},
        {"200 characters keep their first 127", false, 0, long200, kText, false, long200.substr(0, 127)},
        {"C and O are typed", false, 0, "COco", kText, false, "COco"},
        {"Esc cancels", true, 0, "abc", kText, false, "", "Esc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const HWND dialog = Show("ShowInputDialog",
                                 {vb::Variant("Input"), vb::Variant("Reference"), vb::Variant(row.allowBlank),
                                  vb::Variant(row.maximum)},
                                 kText);
        ASSERT_NE(dialog, 0u);
        if (!row.typed.empty()) act::TypeItem(dialog, kText, row.typed);
        // Waits for the text and the focus together, since reaching the maximum moves the focus
        // only after the characters have arrived.
        ASSERT_TRUE(Await([&] {
            return WindowText(GetDlgItem(dialog, kText)) == row.typed && FocusOf(dialog) == GetDlgItem(dialog, row.focusAfterTyping);
        }));
        if (row.endKey) {
            // The typed "abc" must not be stored: cancelling leaves the result as the showing
            // cleared it.
            Press(dialog, row.endKey);
            ASSERT_TRUE(AwaitDismissed());
            EXPECT_EQ(ReturnCode(), DRC_CANCEL);
            EXPECT_EQ(Text("DialogInput"), "");
            continue;
        }
        if (row.refused) {
            // Nothing more is typed here because the entry is already in the field; the single
            // beep comes from the OK press.
            ASSERT_NO_FATAL_FAILURE(ExpectRefusedOnOk(dialog, {}, kText, 1, "DialogInput"));
            Press(dialog, "F2");
            ASSERT_TRUE(AwaitDismissed());
            EXPECT_EQ(ReturnCode(), DRC_CANCEL);
        } else {
            WhileParked(dialog, [&] { act::ClickItem(dialog, 201); });
            ASSERT_TRUE(AwaitDismissed());
            EXPECT_EQ(ReturnCode(), DRC_OK);
            EXPECT_EQ(Text("DialogInput"), row.stored);
        }
    }
}

TEST_F(DialogKindsTest, AcquirerAndMotoListTheirEntriesAndStoreTheChoice) {
    using namespace dialogs;
    struct Row {
        const char* id;
        bool moto;
        std::int32_t allowed, defaultType;
        std::vector<std::string> entries;
        int selected;   // -1: none
        std::function<void(HWND)> act;
        std::int32_t code, value;
    };
    const auto ok = [](HWND d) { act::ClickItem(d, 201); };
    // The allowed types are bits: 2 | 8 offers Recurring and Unknown, and a choice stores its bit
    // and not its position, so the second entry gives 8. The default 1 is not in that set and
    // selects nothing. The acquirers store 1 and 2.
    const std::vector<Row> rows = {
        {"MOTO 2|8, default 8", true, 2 | 8, 8, {"Recurring Mail Order", "Unknown Mail Order"}, 1, ok, DRC_OK, 8},
        {"MOTO default 1 not allowed: OK does nothing, a double click stores", true, 2 | 8, 1,
         {"Recurring Mail Order", "Unknown Mail Order"}, -1,
         [](HWND d) {
             // With nothing selected OK must leave the dialog open; otherwise the double click
             // after it would find no list.
             act::ClickItem(d, 201);
             act::DoubleClickItem(d, kList, 0);
         },
         DRC_OK, 2},
        {"MOTO 1|4|16, default 4", true, 1 | 4 | 16, 4, {"Single Mail Order", "Installment Mail Order", "E-Commerce"}, 1,
         [](HWND d) { act::PressDialogKey(d, "Enter"); }, DRC_OK, 4},
        {"MOTO cancelled", true, 16, 16, {"E-Commerce"}, 0, [](HWND d) { act::PressDialogKey(d, "C"); }, DRC_CANCEL, 0},
        {"acquirer", false, 0, 0, {"ETSL", "Transaction Exchange"}, 0, ok, DRC_OK, 1},
        {"acquirer double click", false, 0, 0, {"ETSL", "Transaction Exchange"}, 0,
         [](HWND d) { act::DoubleClickItem(d, kList, 1); }, DRC_OK, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const HWND dialog =
            row.moto ? Show("ShowMOTODialog", {vb::Variant(row.allowed), vb::Variant(row.defaultType)}, kList)
                     : Show("ShowAcquirerSelectionDialog", {}, kList);
        ASSERT_NE(dialog, 0u);
        EXPECT_EQ(WindowText(dialog), row.moto ? "MOTO Transaction Type Selection..." : "Aquirer Selection...");
        // Read while the dialog is open, so it also shows that the choice stored by an earlier row
        // has been cleared.
        EXPECT_EQ(Number(row.moto ? "DialogMOTOType" : "DialogAcquirerType"), 0);
        const HWND list = GetDlgItem(dialog, kList);
        EXPECT_EQ(ListItemsOf(list), row.entries);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), row.selected);
        // The list is measured over every entry of the kind, offered or not.
        const std::vector<std::string> all =
            row.moto ? std::vector<std::string>{"Single Mail Order", "Recurring Mail Order", "Installment Mail Order",
                                                "Unknown Mail Order", "E-Commerce"}
                     : std::vector<std::string>{"ETSL", "Transaction Exchange"};
        // Gathers the widest entry and the sum of all heights, which fix the size of the list for
        // both kinds.
        int widest = 0, heights = 0;
        for (const std::string& e : all) {
            widest = std::max(widest, Width(dialog, e, false));
            heights += Height(dialog, e);
        }
        const RECT at = At(dialog, kList);
        const SIZE client = ClientSize(dialog);
        // The list is 38 wider than its widest entry and 8 higher than its lines, and it is
        // centred in the client area.
        EXPECT_EQ(at.right - at.left, widest + 38);
        EXPECT_EQ(at.bottom - at.top, heights + 8);
        EXPECT_EQ(at.left, (client.cx - widest - 38) / 2);
        EXPECT_EQ(at.top, 24 + 30);
        const RECT button = At(dialog, 201);
        // Adds up the button, the band of 19, a prompt line of 24, the list and 55 of spacing.
        // Five entries of 16 give 22 + 19 + 24 + 80 + 8 + 55 = 208.
        EXPECT_EQ(client.cy, (button.bottom - button.top) + 19 + 24 + heights + 8 + 55);
        const std::vector<DrawOp> texts = Of(Painted(dialog), "text");
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, row.moto ? "SELECT MOTO TRANSACTION TYPE" : "SELECT ACQUIRER TYPE");
        // Some rows queue two inputs, and holding the thread makes sure both are queued before the
        // first takes effect.
        WhileParked(dialog, [&] { row.act(dialog); });
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), row.code);
        EXPECT_EQ(Number(row.moto ? "DialogMOTOType" : "DialogAcquirerType"), row.value);
    }
}

TEST_F(DialogKindsTest, StatusButtonsKeysAndIconFollowTheFlags) {
    using namespace dialogs;
    struct Row {
        const char* id;
        std::int32_t flags;
        std::vector<std::pair<int, const char*>> buttons;
        std::vector<const char*> keys;   // pressed in turn; the last ends it
        std::int32_t code;
    };
    // When several bits are set, OK wins over Yes/No/Reprint and Close over Yes/No. F1, F2 and F3
    // press the first, second and third button, so F1 is Cancel when that stands alone. A key
    // without its button, such as R in the first row, does nothing.
    const std::vector<Row> rows = {
        {"Yes/No/Reprint with OK: one OK, R does nothing", DIALOG_YES_NO_REPRINT | DIALOG_OK, {{201, "&OK"}},
         {"R", "O"}, DRC_OK},
        {"Yes/No/Reprint: F3 reprints", DIALOG_YES_NO_REPRINT, {{201, "&Yes"}, {202, "&No"}, {206, "&Reprint"}},
         {"F3"}, DRC_REPRINT},
        {"Close", DIALOG_CLOSE | DIALOG_YES_NO, {{201, "&Close"}}, {"Esc"}, DRC_CLOSE},
        {"Cancel", DIALOG_CANCEL, {{201, "&Cancel"}}, {"F1"}, DRC_CANCEL},
        {"OK/Cancel", DIALOG_OK_CANCEL, {{201, "&OK"}, {202, "&Cancel"}}, {"F2"}, DRC_CANCEL},
        {"Yes/No", DIALOG_YES_NO, {{201, "&Yes"}, {202, "&No"}}, {"N"}, DRC_NO},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // ShowStatus always asks for the gauge, so the setting is what keeps it out of these
        // layouts.
        TheTransactionStore().PutWantProgressBar(0);
        ASSERT_EQ(ShowStatus(row.flags), com::S_OK);
        const HWND dialog = WaitShown();
        ASSERT_NE(dialog, 0u);
        for (int id : {201, 202, 206}) {
            // A button missing from the row has to be hidden, so surplus buttons fail the test as
            // well as missing ones.
            const auto it = std::find_if(row.buttons.begin(), row.buttons.end(), [&](auto& b) { return b.first == id; });
            EXPECT_EQ(Shown(dialog, id), it != row.buttons.end()) << id;
            if (it != row.buttons.end()) {
                EXPECT_EQ(WindowText(GetDlgItem(dialog, id)), it->second);
            }
        }
        // The status dialog names no default button, unlike the card dialog, whose default is 201.
        EXPECT_EQ(DefaultButtonOf(dialog), 0);
        WhileParked(dialog, [&] {
            for (const char* key : row.keys) act::PressDialogKey(dialog, key);
        });
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), row.code);
    }

    // Without buttons: no icon unless asked, the prompt 20 pixels down, and
    // the dialog ends only from outside.
    struct Bare {
        std::int32_t flags;
        int icon;
    };
    // 219 is the information icon asked for by the flag. With flags of 0 there are neither buttons
    // nor an icon, and two bitmaps remain.
    for (const Bare& bare : {Bare{0, 0}, Bare{DIALOG_ICON_INFORMATION, 219}}) {
        SCOPED_TRACE(bare.flags);
        ASSERT_EQ(Call(36, {vb::Variant("Status Test"), vb::Variant("Working"), vb::Variant(static_cast<int>(bare.flags)),
                            vb::Variant(false)}),
                  com::S_OK);
        const HWND dialog = WaitShown();
        ASSERT_NE(dialog, 0u);
        for (int id : {201, 202, 206}) EXPECT_FALSE(Shown(dialog, id));
        EXPECT_EQ(DefaultButtonOf(dialog), 0);
        const std::vector<DrawOp> ops = Painted(dialog);
        const std::vector<DrawOp> bitmaps = Of(ops, "bitmap");
        const std::vector<DrawOp> texts = Of(ops, "text");
        ASSERT_EQ(bitmaps.size(), bare.icon ? 3u : 2u);
        ASSERT_EQ(texts.size(), 1u);
        const int Th = DrawnHeight(texts, 1);
        if (bare.icon) {
            EXPECT_EQ(bitmaps[1].resource, bare.icon);
            EXPECT_EQ(bitmaps[1].rect.left, 15);
            EXPECT_EQ(bitmaps[1].rect.top, 20);
            // A prompt lower than the icon is centred on its 24 pixels: a height of 16 starts at
            // 20 + 4 = 24, while one of 24 or more starts at 20.
            EXPECT_EQ(texts[0].rect.top, 20 + (Th < 24 ? (24 - Th) / 2 : 0));
        } else {
            EXPECT_EQ(texts[0].rect.top, 20);
            EXPECT_EQ(texts[0].rect.left, 15);
            // The height without buttons is the band of 19, the prompt and 45 of spacing, so a
            // prompt of 16 gives 80.
            EXPECT_EQ(ClientSize(dialog).cy, 19 + Th + 45);
        }
        EXPECT_EQ(Call(29, {}), com::S_OK);
        EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    }
}

TEST_F(DialogKindsTest, StatusGaugeIsShownOnlyWhenAskedAndWanted) {
    using namespace dialogs;
    struct Row {
        const char* id;
        std::int32_t flags;
        bool asked, wanted;
    };
    // The gauge needs both the request's argument and the stored setting. The last row repeats the
    // positive case without buttons, where the layout differs.
    const std::vector<Row> rows = {
        {"asked, not wanted", DIALOG_OK, true, false},
        {"asked and wanted", DIALOG_OK, true, true},
        {"wanted, not asked", DIALOG_OK, false, true},
        {"asked and wanted without buttons", 0, true, true},
    };
    int heightWithout[2] = {0, 0};   // client height without a gauge, by buttons
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        TheTransactionStore().PutWantProgressBar(row.wanted ? 1 : 0);
        ASSERT_EQ(Call(36, {vb::Variant("Status Test"), vb::Variant("Please wait"),
                            vb::Variant(static_cast<int>(row.flags)), vb::Variant(row.asked)}),
                  com::S_OK);
        const HWND dialog = WaitShown();
        ASSERT_NE(dialog, 0u);
        const SIZE client = ClientSize(dialog);
        const HWND gauge = GetDlgItem(dialog, kGauge);
        const bool buttons = row.flags != 0;
        const int Th = DrawnHeight(Of(Painted(dialog), "text"), 1);
        // The expected height if there were no gauge. For a prompt of 16 that is 97 with buttons
        // and 80 without.
        const int without = buttons ? 22 + 19 + Th + 40 : 19 + Th + 45;
        if (row.asked && row.wanted) {
            ASSERT_NE(gauge, 0u);
            const RECT at = At(dialog, kGauge);
            // The gauge consists of whole cells of 10 within margins of 15. A client width of 297
            // leaves 267, of which 260 are used, and centring puts the left edge at 18.
            const int used = (client.cx - 30) / 10 * 10;
            EXPECT_EQ(at.right - at.left, used);
            EXPECT_EQ(at.bottom - at.top, 10);
            EXPECT_EQ(at.left, (client.cx - used) / 2);
            // Counted from below: past the band and, where there are buttons, their 22 pixels,
            // then 30 or 20 of spacing and the gauge itself.
            EXPECT_EQ(at.top, client.cy - (buttons ? 22 : 0) - 19 - (buttons ? 30 : 20));
            // The gauge makes the dialog 15 pixels higher than the same dialog without one.
            EXPECT_EQ(client.cy, without + 15);
            // Animated: a cell takes colour.
            EXPECT_TRUE(Await([&] {
                // The animation runs on virtual time, so each try advances the clock by one tick
                // and looks again until a cell is no longer white.
                forms::clock::Advance(TNonstopGaugeWnd::kTickMs);
                const std::vector<DrawOp> cells = DisplayList(gauge);
                return std::any_of(cells.begin(), cells.end(), [](const DrawOp& op) {
                    return op.op == "fill" && op.colour != RGB(255, 255, 255);
                });
            }));
        } else {
            EXPECT_EQ(gauge, 0u);
            EXPECT_EQ(client.cy, without);
        }
        heightWithout[buttons] = without;
        if (buttons) {
            Press(dialog, "O");
            ASSERT_TRUE(AwaitDismissed());
        } else {
            EXPECT_EQ(Call(29, {}), com::S_OK);
        }
        // The gauge must go with its dialog; in the rows without one the handle is 0, for which
        // this holds as well.
        EXPECT_FALSE(IsWindow(gauge));
    }
    EXPECT_GT(heightWithout[1], 0);
}

TEST_F(DialogKindsTest, UtilityListsSortedUtilitiesAndStoresTheChoice) {
    using namespace dialogs;
    struct Row {
        const char* id;
        std::function<void(HWND)> act;
        std::int32_t code, value;
    };
    // Positions count from 0 in the sorted list: 13 is View Report, the last of 14, and one step
    // down from the first is Change Configuration. Cancel leaves UT_NONE.
    const std::vector<Row> rows = {
        {"OK takes the first", [](HWND d) { act::ClickItem(d, 201); }, DRC_OK, UT_ARCHIVE_JOURNAL},
        {"double click on View Report", [](HWND d) { act::DoubleClickItem(d, kList, 13); }, DRC_OK, UT_VIEW_REPORT},
        {"Down then O", [](HWND d) {
             act::PressDialogKey(d, "Down");
             act::PressDialogKey(d, "O");
         },
         DRC_OK, UT_CHANGE_CONFIGURATION},
        {"Cancel", [](HWND d) { act::ClickItem(d, 202); }, DRC_CANCEL, UT_NONE},
    };
    // Both the expected order of the list and the source of its measured size; a new utility
    // shifts the positions that the rows above rely on.
    const std::vector<std::string> sorted = {"Archive Journal",
                                             "Change Configuration",
                                             "Diagnostic Inquiry",
                                             "Display KVC",
                                             "Display PIN Pad Serial Number",
                                             "Display PIN Pad Software Version",
                                             "Display Terminal Software Version",
                                             "Download Card Table",
                                             "Download Terminal Settings",
                                             "Print Pending Receipts",
                                             "Reprint Receipt",
                                             "Reset Terminal",
                                             "View Journal",
                                             "View Report"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const HWND dialog = Show("ShowUtilityDialog", {}, kList);
        ASSERT_NE(dialog, 0u);
        EXPECT_EQ(WindowText(dialog), "Select A Utility...");
        // The showing resets the choice, so a utility stored by an earlier row is not mistaken for
        // this one's result.
        EXPECT_EQ(Number("DialogUtilityType"), UT_NONE);
        const HWND list = GetDlgItem(dialog, kList);
        EXPECT_EQ(ListItemsOf(list), sorted);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 0);
        const SIZE client = ClientSize(dialog);
        const int W = client.cx;
        const RECT ok = At(dialog, 201), cancel = At(dialog, 202), at = At(dialog, kList);
        // The gap here is 10 and not the 15 of the other dialogs: with W = 400 the buttons start
        // at 127 and 205, and 127 + 68 + 10 is 205.
        EXPECT_EQ(ok.left, (W - 10) / 2 - 68);
        EXPECT_EQ(cancel.left, (W + 10) / 2);
        EXPECT_EQ(ok.top, client.cy - 22 - 19 - 10);
        int widest = 0, heights = 0;
        for (const std::string& e : sorted) {
            widest = std::max(widest, Width(dialog, e, false));
            heights += Height(dialog, e);
        }
        EXPECT_EQ(at.right - at.left, widest + 8);
        EXPECT_EQ(at.bottom - at.top, heights + 8);
        // The list is aligned to the right with a margin of 30, not centred as in the other
        // selection dialogs.
        EXPECT_EQ(at.left, W - widest - 8 - 30);
        EXPECT_EQ(at.top, 15);
        const std::vector<DrawOp> ops = Painted(dialog);
        // This kind has no prompt, and the entries are drawn by the list box, so the dialog's own
        // drawing holds no text.
        EXPECT_TRUE(Of(ops, "text").empty());
        const std::vector<DrawOp> bitmaps = Of(ops, "bitmap");
        ASSERT_EQ(bitmaps.size(), 3u);
        EXPECT_EQ(bitmaps[1].resource, 220);
        WhileParked(dialog, [&] { row.act(dialog); });
        ASSERT_TRUE(AwaitDismissed());
        EXPECT_EQ(ReturnCode(), row.code);
        EXPECT_EQ(Number("DialogUtilityType"), row.value);
    }
}

} // namespace
} // namespace vx::kestrel
