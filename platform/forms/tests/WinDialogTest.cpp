// Tests of Win32 dialogs on threads of their own, driven by the operator:
// a modeless dialog's keys and notifications under the dialog manager, the
// edit's focus notifications, list boxes, and a modal message dialog with
// its timer, placement and beep.
#include "platform/forms/Clock.h"
#include "platform/forms/Form.h"
#include "platform/forms/Gdi.h"
#include "platform/forms/Resources.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/forms/Transcript.h"
#include "platform/forms/WinOperator.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/testing/DialogThread.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vx::forms::win32 {
namespace {

using vx::forms::testing::RunOnDialogThread;

// Runs dialogs and controls through the Win32-style calls and checks the messages, focus, text and
// drawing that result. Most tests queue their operator steps with Script first, then create the
// dialog inside RunOnDialogThread and pump messages, so the steps act while the dialog waits.
// TestDialogProc routes messages to the test's Dialog, whose handler and the steps leave their
// findings in locals that are compared after the thread function returns. The button, sorting and
// owner-drawn tests need no loop of that kind and work on the test's own thread.
class WinDialogTest : public vx::forms::testing::ScriptedOperatorTest {};

// What a test's dialog saw; its procedure keeps it in the user data and
// hands every message to `handle` first.
struct Dialog {
    // Stays 0 until WM_INITDIALOG delivers the creation parameter, which is the address of this
    // very struct.
    LPARAM initParam = 0;
    std::vector<std::string> commands;   // "id code"
    // May be left empty; the procedure then answers TRUE to WM_INITDIALOG and 0 to the rest.
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> handle;
};

// The dialog being made: messages that come before WM_INITDIALOG
// (WM_MEASUREITEM of an owner-drawn list) go to it.
Dialog* gCreating = nullptr;

INT_PTR TestDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Stored before anything else is done with the message, so the lookup just below already
        // finds the Dialog, as do the messages that follow.
        SetWindowLongPtr(dlg, GWLP_USERDATA, lParam);
        reinterpret_cast<Dialog*>(lParam)->initParam = lParam;
    }
    auto* d = reinterpret_cast<Dialog*>(GetWindowLongPtr(dlg, GWLP_USERDATA));
    if (!d) d = gCreating;
    // With neither user data nor a dialog being made there is nobody to ask, and 0 leaves the
    // message to default handling.
    if (!d) return 0;
    if (message == WM_COMMAND) {
        // Recorded before the handler runs, so a command whose handler destroys the dialog is
        // still listed. The low word is the control's id and the high word the code: 301 with
        // EN_SETFOCUS becomes "301 256".
        d->commands.push_back(std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
    }
    return d->handle ? d->handle(dlg, message, wParam, lParam) : (message == WM_INITDIALOG);
}

// Positions and sizes are in dialog units, not pixels. The order of the items is also the tab
// order, 301, 201, 202, 302, and one test replaces items[1] by index, so moving an item changes
// more than the layout.
DialogTemplate AmountTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
    t.cx = 200;
    t.cy = 120;
    t.caption = "Amount";
    t.fontName = "Tahoma";
    t.pointSize = 10;
    t.items = {
        {"EDIT", 301, 10, 10, 80, 14, ES_NUMBER | ES_CENTER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, ""},
        {"BUTTON", 201, 10, 90, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, "&OK"},
        {"BUTTON", 202, 70, 90, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, "&Cancel"},
        {"LISTBOX", 302, 100, 10, 90, 60, LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, ""},
    };
    return t;
}

// The loop of a server dialog thread: its key table first (Esc clicks 202
// through a posted BM_CLICK), then the dialog manager.
std::vector<UINT> RunDialogLoop(HWND dlg) {
    std::vector<UINT> managerSaw;
    MSG msg;
    // GetMessage gives 0 for WM_QUIT, so the dialog's handler has to call PostQuitMessage, or this
    // loop does not end.
    while (GetMessage(&msg, 0, 0, 0) != 0) {
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
            // Posted, not sent: the click is handled on a later round of the loop, and the key
            // itself goes no further.
            PostMessage(GetDlgItem(dlg, 202), BM_CLICK, 0, 0);
            continue;
        }
        if (msg.message == WM_KEYDOWN) managerSaw.push_back(static_cast<UINT>(msg.wParam));
        // After the dialog is destroyed, messages may still be queued before WM_QUIT; they skip
        // the dialog manager and take the plain path.
        if (!IsWindow(dlg) || !IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    return managerSaw;
}

TEST_F(WinDialogTest, AModelessDialogTakesTheOperatorsKeysThroughTheDialogManager) {
    Dialog d;
    std::vector<HWND> focus;
    auto focusNow = [&] { focus.push_back(GetDlgCtrlID(GetFocus())); };
    d.handle = [&](HWND dlg, UINT m, WPARAM wParam, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            // Both buttons in the template are plain push buttons, so the default is named here.
            // Without it Enter would have no 201 to click.
            SendMessage(dlg, DM_SETDEFID, 201, 0);
            for (const char* s : {"Visa", "Amex", "Diners"}) SendDlgItemMessage(dlg, 302, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            // TRUE lets the dialog manager set the first focus, which goes to the first tab stop,
            // 301.
            return TRUE;
        }
        // MAKEWPARAM packs id and code the way WM_COMMAND carries them, so one comparison picks
        // out the click on 202 from its other notifications.
        if (m == WM_COMMAND && wParam == MAKEWPARAM(202, BN_CLICKED)) {
            DestroyWindow(dlg);
            PostQuitMessage(0);
        }
        return 0;
    };
    std::string typed;
    // Queued before the dialog exists; the steps find it by its caption once it is up. The letter
    // in "12a3" is there to be refused by ES_NUMBER, which is why three changes, not four, are
    // expected below.
    Script({
        step::TypeItem("Amount", 301, "12a3"),
        step::Call("focus", focusNow),
        step::DialogKey("Amount", "Tab"),
        step::Call("focus", focusNow),
        step::DialogKey("Amount", "Shift+Tab"),
        step::Call("focus", focusNow),
        step::DialogKey("Amount", "Enter"),
        step::DoubleClickItem("Amount", 302, 1),
        step::Call("read the edit", [&] { typed = WindowText(GetDlgItem(act::FindDialog("Amount"), 301)); }),
        step::DialogKey("Amount", "Esc"),
    });
    std::vector<UINT> managerSaw;
    RunOnDialogThread([&] {
        HWND dlg = CreateDialogIndirectParam(nullptr, AmountTemplate(), 0, TestDialogProc, reinterpret_cast<LPARAM>(&d));
        // Inside the lambda a failed ASSERT returns from the lambda alone; the checks after
        // RunOnDialogThread still run.
        ASSERT_NE(dlg, 0u);
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), 301);   // WM_INITDIALOG answered TRUE
        EXPECT_EQ(DefaultButtonOf(dlg), 201);
        managerSaw = RunDialogLoop(dlg);
    });
    EXPECT_EQ(d.initParam, reinterpret_cast<LPARAM>(&d));
    EXPECT_EQ(typed, "123");   // the letter refused, Enter typed nothing
    EXPECT_EQ(focus, (std::vector<HWND>{301, 201, 301}));
    const std::vector<std::string> expected{
        "301 256",                       // EN_SETFOCUS
        "301 768", "301 768", "301 768", // EN_CHANGE for 1, 2 and 3
        "301 512",                       // EN_KILLFOCUS: Tab to OK
        "301 256",                       // back with Shift+Tab
        "201 0",                         // Enter: the default button
        "301 512", "302 4",              // the list takes the focus,
        "302 1", "302 2",                // then its selection and double click
        "302 5", "202 0",                // Esc through the loop's BM_CLICK
    };
    EXPECT_EQ(d.commands, expected);
    // Esc never reached the dialog manager (it would have sent IDCANCEL).
    EXPECT_EQ(std::count(managerSaw.begin(), managerSaw.end(), static_cast<UINT>(VK_ESCAPE)), 0);
}

TEST_F(WinDialogTest, AnEditsLostFocusHandlerCanRewriteItsTextOrTakeTheFocusBack) {
    DialogTemplate t = AmountTemplate();
    t.caption = "Date";
    t.items[1].className = "EDIT";   // 201 is a second edit here
    // The button's style is replaced as a whole, since its bits would mean something else to an
    // edit.
    t.items[1].style = WS_TABSTOP | WS_BORDER;
    Dialog d;
    d.handle = [&](HWND dlg, UINT m, WPARAM wParam, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) return TRUE;
        // The handler runs while the focus is on its way out of 301, so what it does here decides
        // where the focus ends up.
        if (m == WM_COMMAND && wParam == MAKEWPARAM(301, EN_KILLFOCUS)) {
            std::string day = WindowText(GetDlgItem(dlg, 301));
            // The text was copied before either test, so an empty field takes the focus back and
            // is not padded as well.
            if (day.empty()) SetFocus(GetDlgItem(dlg, 301));
            // A single digit gets a leading zero, "7" becoming "07"; text of two or more
            // characters is left as it is, so the long text at the end passes through unchanged.
            if (day.size() == 1) SetDlgItemText(dlg, 301, ("0" + day).c_str());
        }
        if (m == WM_COMMAND && wParam == MAKEWPARAM(202, BN_CLICKED)) {
            DestroyWindow(dlg);
            PostQuitMessage(0);
        }
        return 0;
    };
    std::vector<std::string> seen;
    auto look = [&] {
        HWND dlg = act::FindDialog("Date");
        // One string holds the focused control and the text of 301, for example "201:07", so both
        // are compared for the same moment.
        seen.push_back(std::to_string(GetDlgCtrlID(FocusOf(dlg))) + ":" + WindowText(GetDlgItem(dlg, 301)));
    };
    const std::string longText(200, '5');
    // The first click on 201 leaves an empty 301 and is sent back. After "7" the same click
    // succeeds, and the long text is then typed behind the "07". The click on 202 ends the loop.
    Script({
        step::ClickItem("Date", 201), step::Call("look", look),
        step::TypeItem("Date", 301, "7"), step::ClickItem("Date", 201), step::Call("look", look),
        step::TypeItem("Date", 301, longText), step::Call("look", look),
        step::ClickItem("Date", 202),
    });
    RunOnDialogThread([&] {
        HWND dlg = CreateDialogIndirectParam(nullptr, t, 0, TestDialogProc, reinterpret_cast<LPARAM>(&d));
        RunDialogLoop(dlg);
    });
    // ASSERT, because the lines below index into the list and a missing look would read past its
    // end.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], "301:");     // the empty field took the focus back
    EXPECT_EQ(seen[1], "201:07");   // "7" became "07" on leaving
    // A click puts the caret at the end; 200 more characters fit (the edit
    // has no limit of its own).
    EXPECT_EQ(seen[2], "301:07" + longText);
}

TEST_F(WinDialogTest, AButtonIsShownHiddenEnabledAndReadBackAsTheOperatorSeesIt) {
    Dialog d;
    d.handle = [](HWND, UINT m, WPARAM, LPARAM) -> INT_PTR { return m == WM_INITDIALOG; };
    HWND dlg = CreateDialogIndirectParam(nullptr, AmountTemplate(), 0, TestDialogProc, reinterpret_cast<LPARAM>(&d));
    HWND ok = GetDlgItem(dlg, 201);
    const std::string caption(120, 'Y');
    SetWindowText(ok, caption.c_str());
    char buffer[100];
    // The buffer has room for 99 characters and the terminating null. The return value counts the
    // characters without the null, and the rest of the 120 is cut off.
    EXPECT_EQ(GetWindowText(ok, buffer, sizeof buffer), 99);
    EXPECT_EQ(std::string(buffer), caption.substr(0, 99));

    struct Row {
        const char* id;
        std::function<void()> change;
        // Whether the operator's own click is accepted in this state; BM_CLICK follows a different
        // rule, checked further down.
        bool clicks;
    };
    const Row rows[] = {
        {"shown and enabled", [] {}, true},
        {"hidden", [&] { ShowWindow(ok, SW_HIDE); }, false},
        {"disabled", [&] { EnableWindow(ok, FALSE); }, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Puts the button back to shown and enabled, so the hidden state of one row does not carry
        // over into the disabled row.
        ShowWindow(ok, SW_SHOW);
        EnableWindow(ok, TRUE);
        row.change();
        // The style bit and IsWindowVisible must agree after ShowWindow, since callers may ask
        // either way.
        EXPECT_EQ((GetWindowLongPtr(ok, GWL_STYLE) & WS_VISIBLE) != 0, IsWindowVisible(ok) != 0);
        d.commands.clear();
        bool refused = false;
        try {
            act::ClickItem(dlg, 201);
        } catch (const OperatorError&) {
            refused = true;
        }
        // Sent directly, so its notification is recorded before the next line, ahead of the
        // operator's click that still waits in the queue.
        SendMessage(ok, BM_CLICK, 0, 0);
        EXPECT_EQ(refused, !row.clicks);
        // BM_CLICK clicks a hidden button as the mouse would, never a disabled one;
        // the operator's own click arrives when the thread pumps.
        const bool hidden = std::string(row.id) == "hidden";
        auto clicks = [&] { return std::count(d.commands.begin(), d.commands.end(), std::string("201 0")); };
        // The condition groups as (clicks or hidden) ? 1 : 0. Shown gives 1 now and 2 after
        // pumping, hidden stays at 1, disabled at 0.
        EXPECT_EQ(clicks(), row.clicks || hidden ? 1 : 0);
        MSG msg;
        // PeekMessage returns at once when the queue is empty, so this drains what is waiting
        // without needing a WM_QUIT.
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
            if (!IsDialogMessage(dlg, &msg)) DispatchMessage(&msg);
        }
        EXPECT_EQ(clicks(), row.clicks ? 2 : (hidden ? 1 : 0));
    }
    DestroyWindow(dlg);
}

// Sorting ignores case and passes over the hyphen: "a-c" is placed as if it were "ac", behind
// "ab". A plain byte comparison would put "C" before "ab" and "a-c" before "ab", so the sorted row
// tells the two apart.
TEST_F(WinDialogTest, AListBoxSortsAsWindowsDoesAndKeepsItsSelection) {
    struct Row {
        const char* id;
        DWORD style;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"sorted", LBS_SORT | LBS_NOTIFY, {"A", "ab", "a-c", "b", "C"}},
        {"unsorted", LBS_NOTIFY, {"b", "A", "a-c", "ab", "C"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A bare popup serves as the parent; destroying it at the end of the row takes the list
        // with it.
        HWND parent = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 200, 200, 0, 0, nullptr, nullptr);
        HWND list = CreateWindowEx(0, "LISTBOX", "", WS_CHILD | row.style, 0, 0, 100, 80, parent, 9, nullptr, nullptr);
        for (const char* s : {"b", "A", "a-c", "ab", "C"}) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        EXPECT_EQ(ListItemsOf(list), row.expected);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
        EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
        char text[16];
        // Index 2 is "a-c" in both rows, so the length is 3 for both; the null is written but not
        // counted.
        EXPECT_EQ(SendMessage(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 3);
        EXPECT_EQ(std::string(text), row.expected[2]);
        // Setting -1 clears the selection. LB_ERR is the normal return value for that, not a sign
        // of failure, and the next line confirms that nothing is selected.
        EXPECT_EQ(SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), LB_ERR);
        DestroyWindow(parent);
    }
}

TEST_F(WinDialogTest, AClickOnAListEntrySelectsItAndAnEntryThatIsNotThereIsRefused) {
    Dialog d;
    // Starts as "nothing selected", so the 2 expected later can only come from the notification.
    LRESULT selected = LB_ERR;
    d.handle = [&](HWND dlg, UINT m, WPARAM wParam, LPARAM) -> INT_PTR {
        if (m == WM_INITDIALOG) {
            for (const char* s : {"Visa", "Amex", "Diners"}) SendDlgItemMessage(dlg, 302, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            return TRUE;
        }
        // The list has already changed its selection when LBN_SELCHANGE arrives, so asking it here
        // gives the new index.
        if (m == WM_COMMAND && wParam == MAKEWPARAM(302, LBN_SELCHANGE)) selected = SendDlgItemMessage(dlg, 302, LB_GETCURSEL, 0, 0);
        if (m == WM_COMMAND && wParam == MAKEWPARAM(202, BN_CLICKED)) {
            DestroyWindow(dlg);
            PostQuitMessage(0);
        }
        return 0;
    };
    std::string refused;
    // Entries count from 0: 2 is Diners, the last of three, and 3 is the first index past the end.
    // The refusal is caught within its step so that the script goes on to Esc, which closes the
    // dialog and ends the loop.
    Script({
        step::Call("click the last entry", [] { act::ClickEntry(act::FindDialog("Amount"), 302, 2); }),
        step::Call("click past the entries",
                   [&] {
                       try {
                           act::ClickEntry(act::FindDialog("Amount"), 302, 3);
                       } catch (const OperatorError& e) {
                           refused = e.what();
                       }
                   }),
        step::DialogKey("Amount", "Esc"),
    });
    RunOnDialogThread([&] {
        HWND dlg = CreateDialogIndirectParam(nullptr, AmountTemplate(), 0, TestDialogProc, reinterpret_cast<LPARAM>(&d));
        ASSERT_NE(dlg, 0u);
        RunDialogLoop(dlg);
    });
    EXPECT_EQ(selected, 2);
    EXPECT_NE(refused.find("no such entry"), std::string::npos) << refused;
    // In this entry 302 is the id of the list, not a number of entries.
    EXPECT_NE(transcript::Text().find("click entry 2 of 302 of \"Amount\""), std::string::npos);
}

TEST_F(WinDialogTest, AnOwnerDrawnListPagesWithTheKeysAndAsksItsParentToDraw) {
    Dialog d;
    std::vector<UINT> drawn;
    d.handle = [&](HWND, UINT m, WPARAM, LPARAM lParam) -> INT_PTR {
        // The answer sets the height of a row. It is asked for while the list is being created,
        // before WM_INITDIALOG has stored the Dialog, which is why gCreating has to be set around
        // the creation.
        if (m == WM_MEASUREITEM) reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = 20;
        if (m == WM_DRAWITEM) drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->itemID);
        return m == WM_INITDIALOG;
    };
    DialogTemplate t;
    // Without WS_VISIBLE the dialog stays hidden, so selecting and scrolling below draw nothing
    // until it is shown.
    t.style = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
    t.cx = 100;
    t.cy = 60;
    t.caption = "Handles";
    // 100 pixels high: five rows of 20.
    t.items = {{"LISTBOX", 1, 0, 0, 80, 50, LBS_OWNERDRAWFIXED | LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP, ""}};
    gCreating = &d;
    HWND dlg = CreateDialogIndirectParam(nullptr, t, 0, TestDialogProc, reinterpret_cast<LPARAM>(&d));
    // Reset right after creation, so that messages of another window without user data do not end
    // up in this test's Dialog.
    gCreating = nullptr;
    HWND list = GetDlgItem(dlg, 1);
    EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 20);
    // The list is owner-drawn and has no LBS_HASSTRINGS, so the last argument is stored as the
    // item's value and not read as a string.
    for (int i = 0; i < 12; ++i) SendMessage(list, LB_ADDSTRING, 0, 100 + i);
    SendMessage(list, LB_SETCURSEL, 0, 0);
    struct Key {
        int vk;
        LRESULT selection;
    };
    // A page key moves by four, the five visible rows less one: from 0 to 4, then Down to 5, on to
    // 9 and back to 5. End goes to the last of the twelve, 11, and Up to 10. The keys build on
    // each other, so their order matters.
    for (const Key& k : {Key{VK_NEXT, 4}, Key{VK_DOWN, 5}, Key{VK_NEXT, 9}, Key{VK_PRIOR, 5}, Key{VK_END, 11}, Key{VK_UP, 10}}) {
        SendMessage(list, WM_KEYDOWN, static_cast<WPARAM>(k.vk), 0);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), k.selection) << k.vk;
    }
    ShowWindow(dlg, SW_SHOW);
    UpdateWindow(list);
    // End scrolled the list until 11 was the bottom row, which puts 7 at the top, and Up to 10
    // needed no scrolling. Just the five visible rows are drawn, once.
    EXPECT_EQ(drawn, (std::vector<UINT>{7, 8, 9, 10, 11}));
    // Maximised to the screen and restored.
    RECT before, r;
    GetWindowRect(dlg, &before);
    ShowWindow(dlg, SW_MAXIMIZE);
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXMAXIMIZED));
    ShowWindow(dlg, SW_RESTORE);
    GetWindowRect(dlg, &r);
    EXPECT_EQ(r.right - r.left, before.right - before.left);
    DestroyWindow(dlg);
}

// --- the modal message dialog ----------------------------------------------

int gModule;
// What matters is the address, which serves as a unique handle: the template is registered under
// it and looked up under the same one.
HINSTANCE Module() { return &gModule; }

// Has to run before DialogBoxParam asks for resource 205. The template has no caption, so the test
// finds the dialog by its thread, and the three texts are empty until WM_INITDIALOG fills them.
void AddMessageTemplate() {
    DialogTemplate t;
    t.style = WS_POPUP | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.cx = 136;
    t.cy = 87;
    t.fontName = "Arial";
    t.pointSize = 14;
    t.items = {
        {"BUTTON", 1, 45, 61, 45, 18, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"},
        {"STATIC", 206, 7, 8, 122, 12, SS_CENTER, ""},
        {"STATIC", 207, 7, 24, 122, 12, SS_CENTER, ""},
        {"STATIC", 208, 7, 42, 122, 13, SS_CENTER, ""},
    };
    AddDialogResource(Module(), 205, t);
}

struct MessageDialog {
    // Set by the test before the dialog starts; both 0 means that the dialog stays where DS_CENTER
    // put it.
    int x = 0, y = 0;
    int ticks = 0;
    HFONT font = 0;
    HWND activeBefore = 0, activeAfter = 0;
};

INT_PTR MessageDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until WM_INITDIALOG has stored the pointer, hence the second assignment in that case.
    auto* m = reinterpret_cast<MessageDialog*>(GetWindowLongPtr(dlg, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dlg, DWLP_USER, lParam);
        m = reinterpret_cast<MessageDialog*>(lParam);
        m->font = CreateFont(30, 0, 0, 0, FW_EXTRABOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        // The controls use the font without owning it, so it has to live as long as the dialog;
        // the test deletes it afterwards.
        for (int id : {206, 207, 208}) SendDlgItemMessage(dlg, id, WM_SETFONT, m->font, 0);
        m->activeBefore = GetActiveWindow();
        // One coordinate other than 0 is enough, so (0, 200) does move the dialog. SWP_NOSIZE
        // makes the two zero sizes irrelevant, and SWP_NOACTIVATE keeps the active window as it
        // was, which the readings before and after compare.
        if (m->x || m->y) SetWindowPos(dlg, HWND_TOPMOST, m->x, m->y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        m->activeAfter = GetActiveWindow();
        SetDlgItemText(dlg, 206, "Declined");
        SetDlgItemText(dlg, 207, "(Card expired)");
        SetTimer(dlg, 2000, 1000);
        vx::forms::MessageBeep(0x30);   // the exclamation sound
        return TRUE;
    case WM_TIMER:
        if (wParam != 2000) return FALSE;
        // The count is compared before it goes up: the first tick sees 0, the eleventh sees 10 and
        // the twelfth sees 11, which ends the dialog. At 1000 ms a tick that is 12000 ms.
        if (m->ticks++ > 10) {
            KillTimer(dlg, 2000);
            // 0 means the dialog timed out, while OK ends it with 1, so the caller can tell the
            // two apart.
            EndDialog(dlg, 0);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) EndDialog(dlg, 1);
        return TRUE;
    default:
        return FALSE;
    }
}

TEST_F(WinDialogTest, TheModalMessageDialogEndsItselfAtTheTwelfthTickOrWithOk) {
    AddMessageTemplate();
    struct Row {
        const char* id;
        int x, y;
        bool pressOk;
        INT_PTR result;
        std::int64_t elapsed;
    };
    const Row rows[] = {
        {"left alone, placed at (0, 200)", 0, 200, false, 0, 12000},
        {"OK after three seconds, centred", 0, 0, true, 1, 3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this the beep of the first row would satisfy the check for the second.
        transcript::Clear();
        RECT placed{};
        bool topmost = false;
        int defaultButton = 0;
        std::vector<DrawOp> drawn;
        std::string refused;
        // Filled in by the dialog's thread before it creates a window, and read by the steps
        // later, when the dialog is up.
        std::thread::id dialogThread;
        auto observe = [&] {
            HWND dlg = act::FindDialog(dialogThread);
            GetWindowRect(dlg, &placed);
            topmost = (GetWindowLongPtr(dlg, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
            defaultButton = DefaultButtonOf(dlg);
            drawn = DisplayList(GetDlgItem(dlg, 207));
            try {
                // The owner window is disabled while the modal dialog runs, so a click on its Pay
                // button must be refused. The error is kept for the check at the end of the row.
                act::ClickItem(FindWindow(nullptr, "Till"), 10);
            } catch (const OperatorError& e) {
                refused = e.what();
            }
        };
        if (row.pressOk) {
            // Pressing OK after 3000 ms of waiting is what makes the expected elapsed time exactly
            // 3000.
            Script({step::Wait(3000), step::Call("observe", observe),
                    step::Call("OK", [&] { act::ClickItem(act::FindDialog(dialogThread), IDOK); })});
        } else {
            // Looks once at 500 ms, before the first tick, and then waits longer than the 12000 ms
            // the dialog needs to end by itself.
            Script({step::Wait(500), step::Call("observe", observe), step::Wait(20000)});
        }
        MessageDialog m;
        m.x = row.x;
        m.y = row.y;
        // Differs from both expected results and from the -1 with which DialogBoxParam reports a
        // failure, so a call that did not happen is noticed.
        INT_PTR result = -2;
        std::int64_t elapsed = 0;
        HWND active = 0;
        RunOnDialogThread([&] {
            dialogThread = std::this_thread::get_id();
            HWND till = CreateWindowEx(0, "STATIC", "Till", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, 0, 0, nullptr, nullptr);
            CreateWindowEx(0, "BUTTON", "Pay", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, till, 10, nullptr, nullptr);
            SetForegroundWindow(till);
            active = GetActiveWindow();
            // Taken from the forms' clock and compared exactly below, so the waits of the script
            // count and not the time the test really takes.
            const std::int64_t start = clock::NowMs();
            result = DialogBoxParam(Module(), 205, till, MessageDialogProc, reinterpret_cast<LPARAM>(&m));
            elapsed = clock::NowMs() - start;
            // The modal call disabled its owner and has to enable it again before it returns.
            EXPECT_TRUE(IsWindowEnabled(till));
            DestroyWindow(till);
        });
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(elapsed, row.elapsed);
        EXPECT_EQ(m.activeAfter, m.activeBefore);   // placed without activation
        EXPECT_EQ(m.activeBefore, active);
        // HWND_TOPMOST is passed just when the dialog is placed by hand, so the centred row makes
        // no demand here.
        EXPECT_TRUE(topmost || (row.x == 0 && row.y == 0));
        // Dialog units to pixels: 4 units across make 7 pixels and 8 units down make 16. That
        // gives 238 + 8 = 246 wide and 174 + 8 = 182 high, so on a 1024 by 768 screen the centred
        // dialog sits at (389, 293).
        const int width = 136 * 7 / 4 + 8, height = 87 * 16 / 8 + 8;
        if (row.y) {
            EXPECT_EQ(placed.left, 0);
            EXPECT_EQ(placed.top, 200);
        } else {
            EXPECT_EQ(placed.left, (1024 - width) / 2);
            EXPECT_EQ(placed.top, (768 - height) / 2);
        }
        EXPECT_EQ(defaultButton, IDOK);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn.back().text, "(Card expired)");
        // Face, height and weight as passed to CreateFont, FW_EXTRABOLD being 800; this shows that
        // WM_SETFONT reached the control.
        EXPECT_EQ(drawn.back().font, "Arial 30 800");
        EXPECT_NE(refused.find("behind a modal dialog"), std::string::npos) << refused;
        bool beeped = false;
        // The transcript writes the sound in decimal: 0x30 is 48.
        for (auto& e : transcript::Entries()) beeped |= e.kind == "beep" && e.text == "MessageBeep 48";
        EXPECT_TRUE(beeped);
        // The dialog has ended by now, so no control still uses the font.
        DeleteObject(m.font);
    }
}

} // namespace
} // namespace vx::forms::win32
