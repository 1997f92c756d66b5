// Tests of the Win32 drawing stand-in and of module resources: fixed text
// metrics, display lists read back, a repaint asked for by another thread,
// string tables, bitmaps and accelerator tables.
#include "platform/forms/Gdi.h"
#include "platform/forms/Resources.h"
#include "platform/forms/WinUser.h"
#include "platform/forms/testing/DialogThread.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace vx::forms::win32 {
namespace {

class WinGdiTest : public vx::forms::testing::ScriptedOperatorTest {};

TEST_F(WinGdiTest, TextIsMeasuredWithFixedMetrics) {
    HWND w = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    // MulDiv rounds to the nearest whole number, so at 96 dots per inch 10 points give 10 * 96 /
    // 72 = 13.33, hence 13. The minus sign asks CreateFont for a character height rather than a
    // cell height.
    const int bold10 = -MulDiv(10, GetDeviceCaps(0, LOGPIXELSY), 72);
    EXPECT_EQ(bold10, -13);
    HFONT tahoma = CreateFont(bold10, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    const int tabStop = 240;
    struct Row {
        const char* id;
        HFONT font;   // 0: the context's first font, the system font
        const char* text;
        bool tabbed;
        int width, height;
    };
    // A tabbed width is the place where the last piece starts plus that piece's own width. "Total"
    // ends before 240, so "12.00" starts there and ends at 269. The 45 letters run past 240, and
    // since a single stop given to Win32 repeats, "x" starts at 480 and ends at 485.
    const Row rows[] = {
        {"system font", 0, "Item", false, 29, 16},
        {"Tahoma 10 bold", tahoma, "Swipe card", false, 59, 13},
        {"tab to the stop", tahoma, "Total\t12.00", true, 240 + 29, 13},
        {"past the stop", tahoma, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRS\tx", true, 480 + 5, 13},
        {"empty line", tahoma, " ", true, 5, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        for (int run = 0; run < 2; ++run) {   // the same every time
            // A new context starts with the system font, so nothing selected in an earlier run or
            // row can affect this measurement.
            HDC dc = GetDC(w);
            if (row.font) SelectObject(dc, row.font);
            int width, height;
            if (row.tabbed) {
                DWORD e = GetTabbedTextExtent(dc, row.text, static_cast<int>(std::strlen(row.text)), 1, &tabStop);
                width = LOWORD(e);
                height = HIWORD(e);
            } else {
                SIZE s;
                ASSERT_TRUE(GetTextExtentPoint32(dc, row.text, static_cast<int>(std::strlen(row.text)), &s));
                width = s.cx;
                height = s.cy;
            }
            EXPECT_EQ(width, row.width);
            EXPECT_EQ(height, row.height);
            ReleaseDC(w, dc);
        }
    }
    DeleteObject(tahoma);
    DestroyWindow(w);
}

TEST_F(WinGdiTest, DrawnTextKeepsWhetherItsAmpersandsMarkUnderlinesAndWhereItsTabbedPiecesStart) {
    HWND w = CreateWindowEx(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    HDC dc = GetDC(w);
    RECT r{0, 0, 100, 20};
    // The three calls below differ in how they treat an ampersand: DrawText takes it as an
    // underline mark unless DT_NOPREFIX is given, and TextOut draws it as plain text. The prefix
    // flag of each entry keeps that difference, which the text alone would not show.
    DrawText(dc, "&OK", 3, &r, DT_LEFT | DT_SINGLELINE);
    DrawText(dc, "R&D", 3, &r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
    TextOut(dc, 0, 0, "&Close", 6);
    const int stop = 240;
    // The string is 5 + 1 + 5 + 1 + 3 = 15 characters long. Start and tab origin are both at 15,
    // so the recorded 240 and 480 are offsets from there, not the client positions 255 and 495.
    // The first piece, at offset 0, is not listed.
    TabbedTextOut(dc, 15, 30, "Total\t12.00\tGBP", 15, 1, &stop, 15);
    ReleaseDC(w, dc);
    const std::vector<DrawOp> list = DisplayList(w);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[0].prefix);
    EXPECT_FALSE(list[1].prefix);
    EXPECT_FALSE(list[2].prefix);
    EXPECT_TRUE(list[2].pieces.empty());
    EXPECT_EQ(list[3].pieces, (std::vector<int>{240, 480}));
    DestroyWindow(w);
}

// The address of this variable serves as the module handle and its value is never read. The tests
// that add resources under it call ClearResources at their end, so the next one starts without
// them.
int gModule;

// Draws five operations in a fixed order: fill, rectangle, line, text, bitmap. The test reads them
// back by index, so a call added, dropped or moved here changes the indexes and the counts 6 and
// 11 expected there.
LRESULT PaintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH red = CreateSolidBrush(RGB(196, 2, 4));
    HPEN pen = CreatePen(PS_SOLID, 0, RGB(196, 2, 4));
    RECT band{0, 80, 60, 100};
    FillRect(dc, &band, red);
    SelectObject(dc, red);
    SelectObject(dc, pen);
    Rectangle(dc, 0, 80, 61, 100);
    MoveToEx(dc, 0, 9, nullptr);
    LineTo(dc, 0, 0);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 255));
    TextOut(dc, 15, 15, "Approved", 8);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP logo = LoadBitmap(&gModule, 207);
    SelectObject(memory, logo);
    BITMAP bm;
    GetObject(logo, sizeof bm, &bm);
    // Puts the bitmap in the bottom right corner of the 100 by 100 window: for 88 by 19 pixels,
    // left is 100 - 88 = 12 and top is 100 - 19 = 81.
    BitBlt(dc, 100 - bm.bmWidth, 100 - bm.bmHeight, bm.bmWidth, bm.bmHeight, memory, 0, 0, SRCCOPY);
    // The memory context goes before the bitmap, because Win32 does not delete a bitmap that is
    // still selected into a context.
    DeleteDC(memory);
    DeleteObject(logo);
    DeleteObject(pen);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    // The user data is zero until the test stores its vector there, so a paint before that point
    // is drawn but its thread is not recorded.
    auto* painters = reinterpret_cast<std::vector<std::thread::id>*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (painters) painters->push_back(std::this_thread::get_id());
    return 0;
}

TEST_F(WinGdiTest, AWindowsDrawingIsKeptAsADisplayListAndRepaintedByItsOwnThread) {
    AddBitmapResource(&gModule, 207, 88, 19);
    WNDCLASS wc;
    wc.lpfnWndProc = PaintingProc;
    wc.lpszClassName = "Painting";
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    RegisterClass(wc);
    std::vector<std::thread::id> painters;
    HWND w = CreateWindowEx(0, "Painting", "", WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&painters));
    ShowWindow(w, SW_SHOW);
    UpdateWindow(w);
    std::vector<DrawOp> list = DisplayList(w);
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].op, "fill");   // the class background
    EXPECT_EQ(list[0].colour, RGB(255, 255, 255));
    EXPECT_EQ(list[1].op, "fill");
    EXPECT_EQ(list[1].colour, RGB(196, 2, 4));
    EXPECT_EQ(list[2].op, "rectangle");
    EXPECT_EQ(list[2].rect.right, 61);
    EXPECT_EQ(list[3].op, "line");
    EXPECT_EQ(list[3].rect.top, 9);
    EXPECT_EQ(list[4].text, "Approved");
    EXPECT_TRUE(list[4].transparent);
    EXPECT_EQ(list[4].colour, RGB(0, 0, 255));
    EXPECT_EQ(list[5].op, "bitmap");
    EXPECT_EQ(list[5].resource, 207);
    EXPECT_EQ(list[5].rect.left, 12);
    EXPECT_EQ(list[5].rect.top, 81);

    // A part repainted appends; the whole repainted starts afresh.
    RECT cell{0, 0, 10, 10};
    // The procedure draws its five operations whatever part is invalid, and FALSE leaves out the
    // background fill, so the list grows from 6 to 6 + 5 = 11.
    InvalidateRect(w, &cell, FALSE);
    UpdateWindow(w);
    EXPECT_EQ(DisplayList(w).size(), 11u);
    InvalidateRect(w, nullptr, TRUE);

    // An update asked for by another thread is painted by the owner's thread,
    // when it pumps.
    std::thread other([&] { UpdateWindow(w); });
    while (!(ThreadQueue::Current().Status() & QS_SENDMESSAGE)) std::this_thread::yield();
    MSG msg;
    // Although it removes nothing, PeekMessage first serves what other threads have sent, so the
    // paint runs inside this call. It has to come before the join: the other thread stays blocked
    // in UpdateWindow until its request is served.
    PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
    other.join();
    EXPECT_EQ(DisplayList(w).size(), 6u);
    EXPECT_EQ(painters, std::vector<std::thread::id>(3, std::this_thread::get_id()));
    DestroyWindow(w);
    EXPECT_TRUE(DisplayList(w).empty());
    ClearResources(&gModule);
}

// A window whose paint, half drawn, has another thread ask for an update and
// read what is drawn; the paint goes on once that thread has either sent its
// request or already read.
struct HalfwayPaint {
    std::thread other;
    // Set last, once the texts are stored. The owner's thread polls it while the other thread may
    // be writing, hence the atomic; the plain vector below is read by the test after the join.
    std::atomic<bool> otherDone{false};
    std::vector<std::string> seen;   // the texts the other thread read
};

LRESULT HalfwayPaintProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
    auto* state = reinterpret_cast<HalfwayPaint*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    TextOut(dc, 0, 0, "first", 5);
    // A thread that is already joinable has been started, so a later paint just draws its two
    // texts and starts no second one.
    if (state && !state->other.joinable()) {
        state->other = std::thread([hwnd, state] {
            UpdateWindow(hwnd);
            for (const DrawOp& op : DisplayList(hwnd)) {
                if (op.op == "text") state->seen.push_back(op.text);
            }
            state->otherDone = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The loop looks at the queue's status and retrieves nothing, so the request stays
        // unanswered while the paint is half done. The time limit keeps the paint from waiting
        // forever if neither event comes.
        while (!state->otherDone && !(ThreadQueue::Current().Status() & QS_SENDMESSAGE) &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
    }
    // Drawn after the other thread has made its request. If UpdateWindow returned there before
    // this paint ended, that thread could read "first" alone.
    TextOut(dc, 0, 20, "second", 6);
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(WinGdiTest, AnUpdateAskedForDuringTheOwnersPaintReturnsOnceThatPaintIsDone) {
    WNDCLASS wc;
    wc.lpfnWndProc = HalfwayPaintProc;
    wc.lpszClassName = "HalfwayPaint";
    wc.hbrBackground = 0;
    RegisterClass(wc);
    HalfwayPaint state;
    HWND w = CreateWindowEx(0, "HalfwayPaint", "", WS_POPUP, 0, 0, 100, 100, 0, 0, nullptr, nullptr);
    ShowWindow(w, SW_SHOW);
    // Stored after ShowWindow, so a paint caused by the showing finds no state and starts no
    // thread.
    SetWindowLongPtr(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The other thread may still be blocked in UpdateWindow when the paint returns, and each
    // PeekMessage gives its request a chance to be served. Joining without this loop could wait
    // forever.
    while (!state.otherDone && std::chrono::steady_clock::now() < deadline) {
        MSG msg;
        PeekMessage(&msg, 0, 0, 0, PM_NOREMOVE);
        std::this_thread::yield();
    }
    ASSERT_TRUE(state.other.joinable());
    state.other.join();
    EXPECT_EQ(state.seen, (std::vector<std::string>{"first", "second"}));
    DestroyWindow(w);
    UnregisterClass("HalfwayPaint", nullptr);
}

TEST_F(WinGdiTest, ModuleResourcesAreReadUpToTheBufferGiven) {
    AddStringResource(&gModule, 1, "Quillet Control");
    AddBitmapResource(&gModule, 204, 166, 117);
    // The icon and the dialog template below share the number 100 without a clash, since each kind
    // of resource is numbered separately.
    AddIconResource(&gModule, 100);
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 150;
    t.cy = 60;
    t.caption = "About Quillet Control";
    t.items = {{"STATIC", 10, 5, 5, 20, 20, SS_ICON, "#100"},
               {"STATIC", 11, 30, 5, 110, 10, SS_LEFT, "Quillet Control"},
               {"BUTTON", IDOK, 50, 40, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, "OK"}};
    AddDialogResource(&gModule, 100, t);
    char buffer[8];
    // The size counts the terminator: eight bytes hold seven characters and a zero, so the string
    // is cut after "Quillet" and 7 is returned.
    EXPECT_EQ(LoadString(&gModule, 1, buffer, sizeof buffer), 7);
    EXPECT_STREQ(buffer, "Quillet");
    // A missing string gives length 0 and also empties the buffer, so the text of the earlier call
    // does not remain in it.
    EXPECT_EQ(LoadString(&gModule, 2, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    static int other;
    EXPECT_EQ(LoadString(&other, 1, buffer, sizeof buffer), 0);   // resources are per module

    HBITMAP watermark = LoadBitmap(&gModule, 204);
    BITMAP bm;
    ASSERT_EQ(GetObject(watermark, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 166);
    EXPECT_EQ(bm.bmHeight, 117);
    EXPECT_EQ(LoadBitmap(&gModule, 999), 0u);
    EXPECT_NE(LoadIcon(&gModule, 100), 0u);
    EXPECT_EQ(FindDialogResource(&gModule, 100)->caption, "About Quillet Control");
    EXPECT_FALSE(FindDialogResource(&gModule, 101));
    EXPECT_EQ(CreateDialogParam(&gModule, 101, 0, nullptr, 0), 0u);
    // The about box draws its icon from the module's resources.
    HWND about = CreateDialogParam(&gModule, 100, 0, nullptr, 0);
    ASSERT_NE(about, 0u);
    HWND icon = GetDlgItem(about, 10);
    UpdateWindow(icon);
    std::vector<DrawOp> drawn = DisplayList(icon);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].op, "icon");
    EXPECT_EQ(drawn[0].resource, 100);
    // The right edge is at 32, the usual Win32 icon width, and not at the 20 units the template
    // gives the item.
    EXPECT_EQ(drawn[0].rect.right, 32);
    DestroyWindow(about);

    const ACCEL keys[] = {{3, VK_ESCAPE, 202}, {3, 'O', 201}};
    HACCEL table = CreateAcceleratorTable(keys, 2);
    ASSERT_NE(table, 0u);
    EXPECT_EQ(AcceleratorEntries(table).size(), 2u);
    EXPECT_TRUE(DestroyAcceleratorTable(table));
    EXPECT_FALSE(DestroyAcceleratorTable(table));
    DeleteObject(watermark);
    ClearResources(&gModule);
}

} // namespace
} // namespace vx::forms::win32
