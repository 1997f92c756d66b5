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

constexpr int kTestTemplate = 901;
constexpr int kTestEdit = 210;

// Counts DialogDismissed.
class DismissSink : public com::Dispatchable<DismissSink> {
public:
    static const com::MemberTable& Members() {
        static const com::MemberTable table = [] {
            com::MemberTableBuilder<DismissSink> b("DismissSink");
            b.Sub("DialogDismissed", {}, [](DismissSink& self, auto) {
                 std::lock_guard lock(self.mutex);
                 ++self.heard;
                 self.changed.notify_all();
             }).Id(kDialogDismissed);
            b.FreeThreaded();
            return b.Build();
        }();
        return table;
    }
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

    void SetUp(std::int32_t flags) override {
        SetButton(201, kStrYes, false);
        SetButton(202, kStrNo, false);
        SetButton(206, kStrReprint, false);
        if (flags & DIALOG_CANCEL) {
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
        GetWindowRect(window_, &r);
        DialogLook::PlaceWindow(window_, r.right - r.left, r.bottom - r.top);
        SendMessage(window_, DM_SETDEFID, 201, 0);
        handled_ = true;
        return 1;
    }
    LRESULT OnCommand(WORD code, WPARAM wParam, LPARAM) override {
        const int id = LOWORD(wParam);
        if (code != BN_CLICKED || (id != 201 && id != 202 && id != 206)) return 0;
        handled_ = true;
        FinishDialog(id);
        return 0;
    }
    LRESULT OnPaint() override {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        look_.PaintBody(dc, clientWidth_, clientHeight_, AlignmentOf(flags_), 15, 15);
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
            result = 0;
            return true;
        }
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == 201) {
                TheTransactionStore().PutText(TextField::DialogInput, WindowText(GetDlgItem(hwnd, kTestEdit)));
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
struct Gate {
    kernel::HANDLE parked = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr);
    kernel::HANDLE open = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr);
    kernel::HANDLE left = kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr);
    ~Gate() {
        kernel::CloseHandle(parked);
        kernel::CloseHandle(open);
        kernel::CloseHandle(left);
    }
    // Parks the thread of `dialog` (whose procedure it takes over for good).
    void Park(HWND dialog);
    // Lets it go and waits until it has left the gate.
    void Open() {
        kernel::SetEvent(open);
        kernel::WaitForSingleObject(left, kernel::INFINITE);
    }
};
Gate* gGate = nullptr;
LONG_PTR gDialogProc = 0;

LRESULT GateProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kGateMessage) {
        Gate* gate = gGate;
        kernel::SetEvent(gate->parked);
        kernel::WaitForSingleObject(gate->open, kernel::INFINITE);
        kernel::SetEvent(gate->left);
        return 0;
    }
    return CallWindowProc(reinterpret_cast<WNDPROC>(gDialogProc), hwnd, message, wParam, lParam);
}

void Gate::Park(HWND dialog) {
    gGate = this;
    gDialogProc = SetWindowLongPtr(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GateProc));
    PostMessage(dialog, kGateMessage, 0, 0);
    kernel::WaitForSingleObject(parked, kernel::INFINITE);
}

// Parks the dialog's thread, runs `action`, then lets the thread go on.
void WhileParked(HWND dialog, const std::function<void()>& action) {
    Gate gate;
    gate.Park(dialog);
    action();
    gate.Open();
}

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
    void SetUp() override {
        ScriptedOperatorTest::SetUp();
        DeclareKestrelInterfaces();
        AddDialogResource(ServerModule(), kTestTemplate, TestTemplate());
        DialogKindOf(DialogKind::Status).makeKst = [](const DialogParameters& p) {
            return std::make_unique<TestKstKind>(p.title, p.prompt, p.flags);
        };
        DialogKindOf(DialogKind::Input).makeAx = [](HINSTANCE m, DWORD id, const DialogParameters& p) {
            return std::make_unique<TestAxKind>(m, id, p);
        };
        engine_ = vb::Ref<CEFTInterface>(new CEFTInterface);
        object_ = vb::ObjectRef(engine_);
        for (auto& sink : sinks_) {
            sink = vb::Ref<DismissSink>(new DismissSink);
            std::uint32_t cookie = 0;
            ASSERT_EQ(com::FindConnectionPoint(object_, IID_IEFTEvent)->Advise(sink, &cookie), com::S_OK);
        }
    }
    void TearDown() override {
        kernel::SetThreadCreationFails(false);
        sinks_[0] = sinks_[1] = nullptr;
        object_ = nullptr;
        engine_ = nullptr;
        DialogKindOf(DialogKind::Status).makeKst = nullptr;
        DialogKindOf(DialogKind::Input).makeAx = nullptr;
        DeleteTransactionStore();
        ScriptedOperatorTest::TearDown();
    }

    com::HRESULT Call(int number, std::vector<vb::Variant> args, vb::Variant* value = nullptr) {
        return com::InvokeSlotForStatus(object_, IID_IEFT2, Eft2Slot(number), args, value);
    }
    com::HRESULT ShowStatus(std::int32_t flags, const char* prompt = "Approved?") {
        return Call(36, {vb::Variant("Status Test"), vb::Variant(prompt), vb::Variant(static_cast<int>(flags)),
                         vb::Variant(true)});
    }
    com::HRESULT ShowInput() {
        return Call(39, {vb::Variant("Input Test"), vb::Variant("Enter it"), vb::Variant(false), vb::Variant(10)});
    }
    vb::Variant Get(const char* name) {
        vb::Variant v;
        EXPECT_EQ(com::InvokeForStatus(object_, name, vb::InvokeKind::PropertyGet, {}, &v), com::S_OK) << name;
        return v;
    }
    std::int32_t ReturnCode() { return vb::CLng(Get("DialogReturnCode")); }
    std::string ResultText() {
        const vb::Variant v = Get("ResultText");
        return vb::IsEmpty(v) ? std::string() : v.GetString();
    }
    // The active dialog's window once it is shown.
    HWND WaitShown() {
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (engine_->ActiveDialog() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return engine_->ActiveDialog() == nullptr;
    }

    vb::Ref<CEFTInterface> engine_;
    vb::ObjectRef object_;
    vb::Ref<DismissSink> sinks_[2];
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
        EXPECT_EQ(ResultText(), "OK");
        const HWND dialog = WaitShown();
        ASSERT_NE(dialog, 0u);
        if (row.caption206) SetDlgItemText(dialog, 206, row.caption206);
        WhileParked(dialog, [&] { row.act(dialog); });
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
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(ResultText(), "There is no active dialog");
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    const HWND dialog = WaitShown();
    EXPECT_EQ(ShowInput(), kRequestFailed);
    EXPECT_EQ(vb::CLng(Get("ResultCode")), EFTRC_INTERNAL_ERROR);
    EXPECT_EQ(ResultText(), "A dialog is still active");
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(ResultText(), "OK");
    EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(engine_->ActiveDialog(), nullptr);
    // The next request is served at once, and no DialogDismissed was fired.
    ASSERT_EQ(ShowInput(), com::S_OK);
    WaitShown();
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(sinks_[0]->heard, 0);
    EXPECT_EQ(sinks_[1]->heard, 0);
}

TEST_F(DialogsTest, TheDialogIsPlacedFromTheDisplaySettingsAndTopmost) {
    struct Row {
        const char* id;
        std::int32_t left, top;
        std::function<int(int)> x;   // from the window's width
        std::function<int(int)> y;   // from its height
    };
    const std::vector<Row> rows = {
        {"-1 centres", -1, 0, [](int w) { return (1024 - w) / 2; }, [](int) { return 0; }},
        {"-5 is the left edge", -5, 10, [](int) { return 0; }, [](int) { return 10; }},
        {"5000 ends at the right edge", 5000, 0, [](int w) { return 1024 - w; }, [](int) { return 0; }},
        {"top 900 ends at the bottom edge", 20, 900, [](int) { return 20; }, [](int h) { return 768 - h; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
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
        auto at = [&](int id) {
            RECT r;
            GetWindowRect(GetDlgItem(dialog, id), &r);
            RECT d;
            GetWindowRect(dialog, &d);
            RECT c;
            GetClientRect(dialog, &c);
            const int frameX = (d.right - d.left - c.right) / 2;
            const int caption = d.bottom - d.top - c.bottom - frameX;
            return POINT{r.left - d.left - frameX, r.top - d.top - caption};
        };
        RECT b;
        GetWindowRect(GetDlgItem(dialog, 201), &b);
        EXPECT_EQ(b.right - b.left, 68);
        EXPECT_EQ(b.bottom - b.top, 22);
        if (flags & DIALOG_YES_NO_REPRINT) {
            EXPECT_EQ(at(201).x, (W - 68) / 2 - 83);
            EXPECT_EQ(at(202).x, (W - 68) / 2);
            EXPECT_EQ(at(206).x, (W + 68) / 2 + 15);
        } else {
            EXPECT_EQ(at(201).x, (W - 15) / 2 - 68);
            EXPECT_EQ(at(202).x, (W + 15) / 2);
        }
        EXPECT_EQ(at(201).y, H - 51);

        // A whole repaint by the dialog's thread; read once it has drawn the
        // band (the list starts afresh with each whole repaint).
        std::vector<DrawOp> texts, bitmaps, rectangles;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            InvalidateRect(dialog, nullptr, TRUE);
            UpdateWindow(dialog);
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
        EXPECT_EQ(texts[1].rect.top, texts[0].rect.bottom);
        EXPECT_EQ(texts[0].font, "Tahoma -13 700");
        EXPECT_TRUE(texts[0].transparent);
        HDC dc = GetDC(dialog);
        HFONT bold = CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
        SelectObject(dc, bold);
        SIZE two;
        GetTextExtentPoint32(dc, "two", 3, &two);
        ReleaseDC(dialog, dc);
        DeleteObject(bold);
        EXPECT_EQ(texts[1].rect.right - texts[1].rect.left, 240 + two.cx);
        ASSERT_EQ(rectangles.size(), 1u);
        EXPECT_EQ(rectangles[0].rect.left, 0);
        EXPECT_EQ(rectangles[0].rect.top, H - 19);
        EXPECT_EQ(rectangles[0].rect.right, W - 87);
        EXPECT_EQ(rectangles[0].rect.bottom, H);
        EXPECT_EQ(rectangles[0].colour, RGB(196, 2, 4));
        EXPECT_EQ(rectangles[0].fillColour, RGB(196, 2, 4));
        EXPECT_EQ(Call(29, {}), com::S_OK);
    }
}

TEST_F(DialogsTest, AThreadThatCannotStartFailsTheRequestAndTheNextOneSucceeds) {
    kernel::SetThreadCreationFails(true);
    EXPECT_EQ(ShowStatus(DIALOG_YES_NO), kRequestFailed);
    EXPECT_EQ(vb::CLng(Get("ResultCode")), EFTRC_INTERNAL_ERROR);
    EXPECT_EQ(ResultText(), "Status dialog creation failed");
    EXPECT_EQ(engine_->ActiveDialog(), nullptr);
    EXPECT_EQ(Call(50, {}), kRequestFailed);
    EXPECT_EQ(ResultText(), "Acquirer dialog creation failed");
    kernel::SetThreadCreationFails(false);
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    WaitShown();
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogsTest, AKindWithoutItsDialogEndsAtOnceWithAnErrorAndIsDismissed) {
    // The cheque kind has no dialog in this test.
    ASSERT_EQ(Call(53, {vb::Variant("Cheque"), vb::Variant("Details")}), com::S_OK);
    EXPECT_EQ(sinks_[0]->WaitHeard(1), 1);
    EXPECT_EQ(sinks_[1]->WaitHeard(1), 1);
    EXPECT_TRUE(WaitInactive());
    EXPECT_EQ(ReturnCode(), DRC_ERROR);
}

TEST_F(DialogsTest, ASecondShowingReusesTheThreadAndStartsWithItsResultsCleared) {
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
    EXPECT_TRUE(vb::IsEmpty(Get("DialogInput")));
    EXPECT_EQ(ReturnCode(), DRC_OK);   // the previous dialog's code until this one ends
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogsTest, DestroyingADialogThatDoesNotAnswerGivesUpAfterOneSecond) {
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    const HWND dialog = WaitShown();
    TShowDialogThread* thread = engine_->ActiveDialog();
    Gate gate;
    gate.Park(dialog);
    const std::int64_t start = forms::clock::NowMs();
    thread->DestroyFromOutside();
    EXPECT_EQ(forms::clock::NowMs() - start, 1000);
    EXPECT_EQ(ResultText(), "Dialog externally destroyed");
    EXPECT_EQ(ReturnCode(), DRC_DESTROYED);
    gate.Open();
    // The thread then takes the destroy request and the quit message.
    thread->WaitNotRunning();
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(Call(29, {}), com::S_OK);
}

TEST_F(DialogsTest, TheTrackerHearsTheThreadsHandlesWithoutAWindow) {
    // The tracker's thread never runs: the reports are dropped harmlessly.
    EXPECT_FALSE(TheHandleTracker().IsRunning());
    EXPECT_EQ(TheHandleTracker().Window(), 0u);
    ASSERT_EQ(ShowStatus(DIALOG_YES_NO), com::S_OK);
    WaitShown();
    EXPECT_EQ(Call(29, {}), com::S_OK);
    EXPECT_EQ(TheHandleTracker().Window(), 0u);
}

} // namespace
} // namespace vx::kestrel
