// Forms: instances and the touch rule, the event order of Show and Unload,
// activation, modality, control arrays, focus and keys.
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Window.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/vb/VbError.h"

#include <gtest/gtest.h>

namespace vx::forms {
namespace {

using FormTest = testing::ScriptedOperatorTest;

// Gives the number of the VbError that f raises, or 0 when f returns normally, so an error can be
// compared like a value. Only VbError is caught: an exception of another type passes through to
// the test.
int ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

// Records its events; its first control can be disabled to move the focus on.
class frmLog : public Form {
public:
    // The name is what script steps address, as in "frmOther.cmdOK", so a test with two of these
    // forms has to give the second its own.
    explicit frmLog(std::string name = "frmLog") : Form(std::move(name)) {}
    Label lblInfo{this, "lblInfo"};
    // The declaration order is the order the tab test relies on: txtFirst, cmdOK, then txtInFrame,
    // wrapping round at either end.
    TextBox txtFirst{this, "txtFirst"};
    CommandButton cmdOK{this, "cmdOK"};
    Frame fraMore{this, "fraMore"};
    TextBox txtInFrame{this, "txtInFrame"};
    std::vector<std::string> log;
    // Read only in Design(), so it has to be set before the form is initialized and shown.
    bool controlsEnabled = true;
    // Form_QueryUnload copies this into Cancel; any value but 0 keeps the form loaded.
    int cancelQueryUnload = 0;
    int publicValue = 0;   // a form-level variable
    std::function<void()> onLoad;

protected:
    // These are the values a reload goes back to: text put into txtFirst is gone after Unload,
    // because the next load finds "" here again.
    void Design() override {
        txtFirst.Text("");
        txtInFrame.Text("");
        // Being inside fraMore makes the frame's state count too: with the frame disabled,
        // SetFocus on this box raises error 5 although its own Enabled stays True.
        txtInFrame.Container(&fraMore);
        // These three are the controls here that can take the focus. With all of them disabled the
        // label and the frame do not step in, so the form itself gets it.
        txtFirst.Enabled(controlsEnabled);
        cmdOK.Enabled(controlsEnabled);
        txtInFrame.Enabled(controlsEnabled);
        txtFirst.GotFocus = [this] { log.push_back("txtFirst_GotFocus"); };
        txtFirst.LostFocus = [this] { log.push_back("txtFirst_LostFocus"); };
        cmdOK.GotFocus = [this] { log.push_back("cmdOK_GotFocus"); };
        // The click also closes the form, which ends a modal Show; scripts use it as the way out.
        // The entry is logged first so that it stands before the unload events.
        cmdOK.Click = [this] { log.push_back("cmdOK_Click"); Unload(*this); };
        txtInFrame.GotFocus = [this] { log.push_back("txtInFrame_GotFocus"); };
    }
    void Form_Initialize() override { log.push_back("Initialize"); }
    void Form_Load() override {
        log.push_back("Load");
        if (onLoad) onLoad();
    }
    void Form_Resize() override { log.push_back("Resize"); }
    void Form_Activate() override { log.push_back("Activate"); }
    void Form_Deactivate() override { log.push_back("Deactivate"); }
    void Form_GotFocus() override { log.push_back("Form_GotFocus"); }
    void Form_Paint() override { log.push_back("Paint"); }
    void Form_QueryUnload(int& Cancel, int UnloadMode) override {
        // The mode is part of the entry because it tells the two ways of closing apart: 0 when the
        // operator closes the window, 1 when code calls Unload.
        log.push_back("QueryUnload " + std::to_string(UnloadMode));
        Cancel = cancelQueryUnload;
    }
    // Cancel is left alone here, so only Form_QueryUnload can stop this form from closing.
    void Form_Unload(int&) override { log.push_back("Unload"); }
};

// The whole log is compared, so an extra or missing event fails the row just as a wrong order
// does. The two rows differ only in who receives the focus between Activate and Paint.
TEST_F(FormTest, ShowRunsTheEventsInOrderAndTheFormGetsFocusOnlyWithoutControls) {
    struct Row {
        const char* id;
        bool controlsEnabled;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"focus-to-first-control", true, {"Initialize", "Load", "Resize", "Activate", "txtFirst_GotFocus", "Paint"}},
        {"form-gets-focus", false, {"Initialize", "Load", "Resize", "Activate", "Form_GotFocus", "Paint"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Built by hand instead of through NewInstance, which would already have run Initialize
        // before controlsEnabled could be set.
        auto f = std::make_shared<frmLog>();
        f->controlsEnabled = row.controlsEnabled;
        f->Initialize();
        f->Show();
        // Pumps the queue so that a pending paint is in the log before it is compared.
        DoEvents();
        EXPECT_EQ(f->log, row.expected);
        Unload(*f);
    }
}

// A form loads when one of its controls is used, not when a plain member is. Unload drops the
// control values but not the object, so publicValue stays 7 while txtFirst returns to its design
// text.
TEST_F(FormTest, TouchLoadsAndReloadRestoresDesignValuesButKeepsVariables) {
    auto f = NewInstance<frmLog>();
    f->publicValue = 7;
    EXPECT_FALSE(f->IsLoaded());       // a public variable only made the instance
    // Setting a control's property is the touch that loads the form.
    f->txtFirst.Text("typed");
    EXPECT_TRUE(f->IsLoaded());
    Unload(*f);
    EXPECT_FALSE(f->IsLoaded());
    // Reading the text is a touch as well: it loads the form a second time, which puts the last
    // "Load" in the log below.
    EXPECT_EQ(f->txtFirst.Text(), "");   // reloaded with the design value
    EXPECT_EQ(f->publicValue, 7);
    // One "Initialize" but two "Load" entries, since the instance was never replaced. Resize,
    // Activate and Paint are missing because the form was never shown.
    EXPECT_EQ(f->log, (std::vector<std::string>{"Initialize", "Load", "QueryUnload 1", "Unload", "Load"}));

    // The default instance is made once and released by name.
    DefaultInstance<frmLog>().publicValue = 3;
    EXPECT_EQ(DefaultInstance<frmLog>().publicValue, 3);
    ReleaseDefaultInstance<frmLog>();
    // After the release the next call makes a new object, so the variable is back at its initial 0
    // instead of 3.
    EXPECT_EQ(DefaultInstance<frmLog>().publicValue, 0);
}

TEST_F(FormTest, QueryUnloadSeesTheModeAndCancelKeepsTheForm) {
    auto f = NewInstance<frmLog>();
    f->cancelQueryUnload = 1;
    // The first close is refused because cancelQueryUnload is 1, the call clears it, and the
    // second close goes through. The script has to be in place before Show, which does not return
    // while the form is open modally.
    Script({step::Close("frmLog"), step::Call("allow", [&] { f->cancelQueryUnload = 0; }), step::Close("frmLog")});
    f->Show(vbModal);
    std::vector<std::string> closing;
    for (auto& e : f->log) {
        // rfind with position 0 is a prefix test, so QueryUnload entries are kept whatever mode
        // they carry.
        if (e.rfind("QueryUnload", 0) == 0 || e == "Unload") closing.push_back(e);
    }
    // The refused attempt leaves a "QueryUnload 0" with no "Unload" after it.
    EXPECT_EQ(closing, (std::vector<std::string>{"QueryUnload 0", "QueryUnload 0", "Unload"}));
    EXPECT_FALSE(f->IsLoaded());
}

TEST_F(FormTest, ActivateFiresOnReturnFromAnotherFormButNotAfterAMessageBox) {
    auto a = NewInstance<frmLog>();
    auto b = std::make_shared<frmLog>("frmOther");
    b->Initialize();
    // The message box comes and goes first and must add nothing to a's log. Showing frmOther then
    // deactivates a, closing it activates a again, and the last click ends a's own modal Show.
    Script({step::Call("box", [&] { MsgBox("Note", vbOKOnly); }), step::Answer(vbOK),
            step::Call("other", [&] { b->Show(vbModal); }), step::Click("frmOther.cmdOK"),
            step::Click("frmLog.cmdOK")});
    a->Show(vbModal);
    int activations = static_cast<int>(std::count(a->log.begin(), a->log.end(), "Activate"));
    EXPECT_EQ(activations, 2);   // the show and the return from frmOther
    // The single deactivation belongs to frmOther; neither the message box nor closing a adds one.
    EXPECT_EQ(std::count(a->log.begin(), a->log.end(), "Deactivate"), 1);
}

TEST_F(FormTest, ModalityRefusesInputBehindAndRaises400And401) {
    auto a = NewInstance<frmLog>();
    auto b = std::make_shared<frmLog>("frmOther");
    b->Initialize();
    // The form a is shown modeless first, so it is already open behind b when b becomes modal.
    a->Show();
    int modalAgain = 0, modelessWhileModal = 0;
    auto c = std::make_shared<frmLog>("frmThird");
    // This step runs inside b's modal loop. Showing b modally once more raises 400, and showing
    // another form modeless raises 401. The numbers are kept in locals and compared once the loop
    // is gone.
    Script({step::Call("errors", [&] {
                modalAgain = ErrorOf([&] { b->Show(vbModal); });
                modelessWhileModal = ErrorOf([&] { c->Show(); });
            }),
            step::Click("frmLog.cmdOK")});
    ExpectOperatorFailure();
    try {
        // The script's click on frmLog.cmdOK is refused, and the refusal leaves this call as an
        // OperatorError instead of a normal return.
        b->Show(vbModal);
        ADD_FAILURE() << "the click behind the modal form was not refused";
    } catch (const OperatorError& e) {
        EXPECT_NE(std::string(e.what()).find("behind a modal form"), std::string::npos) << e.what();
    }
    // Both values are set by now, because the step that records them comes before the refused
    // click.
    EXPECT_EQ(modalAgain, 400);
    EXPECT_EQ(modelessWhileModal, 401);
}

TEST_F(FormTest, ControlArraysLoadCopiesAndUnloadRefusesDesignElements) {
    class frmArr : public Form {
    public:
        frmArr() : Form("frmArr") {}
        // The design elements are 0 and 3: indexes need not be consecutive.
        ControlArray<Label> lbl{this, "lbl", {0, 3}};
        TextBox txt{this, "txt"};
        int clicks = 0;
        int lastIndex = -1;

    protected:
        void Design() override {
            lbl[0].Caption("first");
            lbl[0].Left(100);
            // The handler is set through element 0 but serves the array. A click on lbl(5) arrives
            // here with Index 5, though element 5 never got a handler of its own.
            lbl[0].Click = [this](int Index) {
                ++clicks;
                lastIndex = Index;
            };
        }
    } f;
    f.Initialize();
    // The new element takes Caption "first" and Left 100 from element 0. Two things are not
    // copied: it starts hidden, and it goes behind txt in the tab order.
    f.lbl.Load(5);
    EXPECT_EQ(f.lbl[5].Caption(), "first");
    EXPECT_EQ(f.lbl[5].Left(), 100);
    EXPECT_FALSE(f.lbl[5].Visible());
    EXPECT_GT(f.lbl[5].TabIndex(), f.txt.TabIndex());
    // A loaded element stays hidden until code shows it, so this has to come before the operator's
    // click.
    f.lbl[5].Visible(true);
    f.Show();
    act::Click("frmArr.lbl(5)");
    DoEvents();
    EXPECT_EQ(f.lastIndex, 5);
    // Element 3 belongs to the design and cannot be unloaded, which is error 362. The next line
    // gets 360 because 5 is still loaded at that point, so it must stay ahead of Unload(5).
    EXPECT_EQ(ErrorOf([&] { f.lbl.Unload(3); }), 362);
    EXPECT_EQ(ErrorOf([&] { f.lbl.Load(5); }), 360);
    f.lbl.Unload(5);
    // Indexing alone raises 340 for a missing element; it does not create one.
    EXPECT_EQ(ErrorOf([&] { f.lbl[5]; }), 340);
    EXPECT_EQ(f.lbl.Indexes(), (std::vector<int>{0, 3}));
    f.lbl.Load(7);
    Unload(f);
    EXPECT_FALSE(f.lbl.Exists(7));   // run-time elements go with the unload
}

TEST_F(FormTest, FocusRulesAndTabOrderSkipWhatCannotTakeTheFocus) {
    auto f = NewInstance<frmLog>();
    f->Show();
    struct Row {
        const char* id;
        std::function<void()> act;
        int error;
    };
    // The rows share one form and each leaves its changes to the next, so their order matters.
    // txtFirst and fraMore stay disabled after their rows, and the last row has to show the form
    // again after "hidden-form" hid it.
    const Row rows[] = {
        {"disabled-control", [&] { f->txtFirst.Enabled(false); f->txtFirst.SetFocus(); }, 5},
        {"label", [&] { f->lblInfo.SetFocus(); }, 5},
        {"disabled-frame", [&] { f->fraMore.Enabled(false); f->txtInFrame.SetFocus(); }, 5},
        {"hidden-form", [&] { f->Hide(); f->cmdOK.SetFocus(); }, 5},
        {"enabled-control", [&] { f->Show(); f->cmdOK.SetFocus(); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(ErrorOf(row.act), row.error);
    }
    // The disabled frame keeps its child's own Enabled but hides it from Tab.
    EXPECT_TRUE(f->txtInFrame.Enabled());
    f->txtFirst.Enabled(true);
    // Forward from cmdOK the next candidate is txtInFrame, but its frame is still disabled from
    // the rows above, so the search wraps round to txtFirst. The label is passed over on the way.
    EXPECT_EQ(f->NextInTabOrder(&f->cmdOK, false), &f->txtFirst);
    f->fraMore.Enabled(true);
    EXPECT_EQ(f->NextInTabOrder(&f->cmdOK, false), &f->txtInFrame);
    // With true the search runs backwards: txtFirst is the first stop, so it wraps to the last
    // one, txtInFrame.
    EXPECT_EQ(f->NextInTabOrder(&f->txtFirst, true), &f->txtInFrame);
}

TEST_F(FormTest, KeyPreviewSeesKeysFirstAndZeroCancelsTheControlsHandling) {
    class frmKeys : public Form {
    public:
        frmKeys() : Form("frmKeys") {}
        TextBox txtCode{this, "txtCode"};
        CommandButton cmdSwipe{this, "cmdSwipe"};
        std::vector<std::string> log;
        std::string captured;

    protected:
        void Design() override {
            // Without this the form would not see the keys ahead of the focused control, and the
            // Form_KeyDown entries expected below would be missing.
            KeyPreview(true);
            txtCode.Text("");
            txtCode.KeyDown = [this](int& KeyCode, int) {
                // Logged before KeyCode is zeroed, so the log shows 36 for Home and not 0.
                log.push_back("txt_KeyDown " + std::to_string(KeyCode));
                // KeyCode is passed by reference; leaving 0 in it stops the box from acting on the
                // key. KeyUp still arrives with the real code.
                if (KeyCode == vbKeyHome) KeyCode = 0;
            };
            txtCode.KeyPress = [this](int& KeyAscii) { log.push_back("txt_KeyPress " + std::to_string(KeyAscii)); };
            txtCode.KeyUp = [this](int& KeyCode, int) { log.push_back("txt_KeyUp " + std::to_string(KeyCode)); };
            // A swipe reaches the focused control as ordinary key presses, one character at a
            // time, so appending them rebuilds the card string.
            cmdSwipe.KeyPress = [this](int& KeyAscii) { captured.push_back(static_cast<char>(KeyAscii)); };
        }
        void Form_KeyDown(int& KeyCode, int) override { log.push_back("Form_KeyDown " + std::to_string(KeyCode)); }
    } f;
    f.Initialize();
    f.Show();
    // Typing "ab" leaves the caret at 2. The cancelled Home keeps it there and Left moves it to 1.
    // Had Home worked, the caret would be at 0 and Left could not bring it to 1. The click then
    // moves the focus so that the swipe lands on cmdSwipe.
    Script({step::Type("frmKeys.txtCode", "ab"), step::Key("Home"), step::Key("Left"),
            step::Call("note caret", [&] { f.log.push_back("caret " + std::to_string(f.txtCode.SelStart())); }),
            step::Click("frmKeys.cmdSwipe"), step::Swipe(";4000=1?")});
    // The form is shown modeless, so Show returned at once and the test has to pump the queue
    // itself until the script has no steps left.
    f.Queue().PumpUntil([&] { return Operator().RemainingCount() == 0; }, "the script");
    DoEvents();
    // KeyDown and KeyUp carry the key's code, 65 for the A key, while KeyPress carries the
    // character, 97 for a small a. Home (36) and Left (37) produce no character and so no
    // KeyPress.
    std::vector<std::string> expected{"Form_KeyDown 65", "txt_KeyDown 65", "txt_KeyPress 97", "txt_KeyUp 65",
                                      "Form_KeyDown 66", "txt_KeyDown 66", "txt_KeyPress 98", "txt_KeyUp 66",
                                      "Form_KeyDown 36", "txt_KeyDown 36", "txt_KeyUp 36",
                                      "Form_KeyDown 37", "txt_KeyDown 37", "txt_KeyUp 37", "caret 1"};
    // The swipe's keys follow; the form sees them first too.
    ASSERT_GE(f.log.size(), expected.size());
    // Cuts off the entries the swipe added. The size check above makes sure this only shortens the
    // log and never pads it with empty strings.
    f.log.resize(expected.size());
    EXPECT_EQ(f.log, expected);   // Home was cancelled: the caret moved left from the end only
    EXPECT_EQ(f.captured, ";4000=1?");
}

TEST_F(FormTest, TextTypedIntoAPasswordBoxReachesItButTheTranscriptKeepsOnlyItsMask) {
    class frmLogin : public Form {
    public:
        frmLogin() : Form("frmLogin") {}
        TextBox txtUser{this, "txtUser"};
        TextBox txtPassword{this, "txtPassword"};

    protected:
        void Design() override {
            txtUser.Text("");
            txtPassword.Text("");
            // The mask affects what is shown, not what is stored: Text() still returns the typed
            // characters.
            txtPassword.PasswordChar("*");
        }
    } f;
    f.Initialize();
    f.Show();
    // Empties the transcript first, so the searches below see only what this script does.
    transcript::Clear();
    Script({step::Type("frmLogin.txtUser", "anna"), step::Type("frmLogin.txtPassword", "s3cret")});
    f.Queue().PumpUntil([&] { return Operator().RemainingCount() == 0; }, "the script");
    DoEvents();
    EXPECT_EQ(f.txtPassword.Text(), "s3cret");
    std::string actions;
    // Entries are joined so that the password is looked for in everything recorded, not just in
    // the line of the typing step.
    for (const auto& entry : transcript::Entries()) actions += entry.text + "\n";
    EXPECT_NE(actions.find("type \"anna\" into frmLogin.txtUser"), std::string::npos) << actions;
    // Six asterisks for the six characters of "s3cret": the mask keeps the length.
    EXPECT_NE(actions.find("type \"******\" into frmLogin.txtPassword"), std::string::npos) << actions;
    EXPECT_EQ(actions.find("s3cret"), std::string::npos) << actions;
}

TEST_F(FormTest, WindowCallsAreRecordedAndFindWindowLooksAtTopLevelWindows) {
    auto f = NewInstance<frmLog>();
    f->Caption("Vx EFT Console");
    // An empty class name matches a window of whatever class; the next line finds the same window
    // with the class given as well.
    EXPECT_EQ(FindWindow("", "Vx EFT Console"), f->hWnd());
    EXPECT_EQ(FindWindow("ThunderRT6FormDC", "Vx EFT Console"), f->hWnd());
    EXPECT_EQ(FindWindow("", "No such window"), 0u);
    Hwnd foreign = 0x7000;   // another process's window
    // SetParent returns the previous parent. The first call gives 0 because the form had none, the
    // second gives the handle that the first one set.
    EXPECT_EQ(SetParent(f->hWnd(), foreign), 0u);
    EXPECT_EQ(SetParent(f->hWnd(), 0), foreign);
    SetWindowPos(f->hWnd(), static_cast<Hwnd>(-1), 0, 0, 0, 0, 3);
    auto calls = WindowCalls();
    // Two SetParent calls and one SetWindowPos make three, so the last is at index 2; the
    // FindWindow calls are not recorded. The assertion also protects the indexing below.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].call, "SetWindowPos");
    EXPECT_EQ(calls[2].other, static_cast<Hwnd>(-1));
    EXPECT_EQ(calls[2].flags, 3u);
}

} // namespace
} // namespace vx::forms
