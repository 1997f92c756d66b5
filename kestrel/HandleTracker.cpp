// HandleTracker.cpp - the handle tracker and its window.
#include "kestrel/HandleTracker.h"

#include "kestrel/MessagePumps.h"

#include "platform/forms/Clock.h"
#include "platform/forms/Gdi.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

constexpr const char* kMainClass = "HandleTrackerWndClass";
constexpr const char* kListClass = "HandleTrackerListWndClass";
constexpr const char* kTitle = "Handle Tracker Window";
constexpr int kListWindowId = 1500;
constexpr int kListBoxId = 1000;
constexpr int kCaptionHeight = 20;
constexpr int kItemHeight = 14;
// The headings in WM_PAINT and the rows in WM_DRAWITEM share the column edges 150, 210 and 660, so
// a change here moves both.
constexpr int kDateWidth = 150;
constexpr int kHandleWidth = 60;
constexpr int kDescriptionWidth = 450;
// Rows reach the window's thread through sends, so that only it touches them.
constexpr UINT kAddRow = WM_USER + 1;
// Here lParam points to the sender's handle text, which is only borrowed; with kAddRow it is a Row
// that the window takes over.
constexpr UINT kRemoveRow = WM_USER + 2;
constexpr WPARAM kSizeMinimized = 1;
constexpr WPARAM kSizeMaximized = 2;

// The standard 24-character local date text and its line end.
std::string DateText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(forms::clock::WallNow());
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local);
    return text;
}

HFONT PointFont(const char* face, int points) {
    // A negative height asks for the character height without internal leading. 10 points at 96
    // dots per inch give MulDiv(10, 96, 72) = 13, so the height passed is -13.
    return CreateFont(-MulDiv(points, GetDeviceCaps(0, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                      0, 0, 0, 0, face);
}

void DrawCell(HDC dc, const std::string& text, int left, int right, const RECT& item, UINT align) {
    RECT cell{left, item.top, right, item.bottom};
    // DT_VCENTER takes effect only together with DT_SINGLELINE.
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &cell, align | DT_SINGLELINE | DT_VCENTER);
}

} // namespace

// The window, owned by the tracker's thread.
class THandleTrackerWnd {
public:
    struct Row {
        std::string date;
        std::string handle;
        std::string description;
    };

    // Registers both classes and makes the window with its list; false when
    // either window cannot be made.
    bool Create() {
        WNDCLASS main;
        main.lpfnWndProc = &THandleTrackerWnd::MainProc;
        main.lpszClassName = kMainClass;
        main.hInstance = this;
        main.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
        RegisterClass(main);
        WNDCLASS list;
        list.lpfnWndProc = &THandleTrackerWnd::ListProc;
        list.lpszClassName = kListClass;
        list.hInstance = this;
        list.hbrBackground = GetSysColorBrush(COLOR_3DFACE);
        RegisterClass(list);
        mainFont_ = PointFont("Tahoma", 10);
        listFont_ = PointFont("MS LineDraw", 8);
        // The window keeps 20 from the right and bottom edges: at a maximised width of 1936 it
        // starts at 1216 and its 700 end at 1916. The last argument comes back in WM_CREATE, where
        // Remember stores it.
        window_ = CreateWindowEx(0, kMainClass, kTitle, WS_OVERLAPPEDWINDOW, GetSystemMetrics(SM_CXMAXIMIZED) - 720,
                                 GetSystemMetrics(SM_CYMAXIMIZED) - 470, 700, 450, 0, 0, this, this);
        // With no main window, no WM_DESTROY comes to clean up, so Release is called directly. The
        // two later failures destroy the main window, and its WM_DESTROY handler does the release.
        if (!window_) {
            Release();
            return false;
        }
        RECT client;
        GetClientRect(window_, &client);
        listWindow_ = CreateWindowEx(0, kListClass, "", WS_CHILD | WS_VISIBLE, 5, 5, client.right - 10,
                                     client.bottom - 10, window_, kListWindowId, this, this);
        if (!listWindow_) {
            DestroyWindow(window_);
            return false;
        }
        RECT inner;
        GetClientRect(listWindow_, &inner);
        // Owner-drawn without LBS_HASSTRINGS, so the list box keeps the pointer from LB_ADDSTRING
        // as item data and hands it back in WM_DRAWITEM. Without LBS_SORT the rows stay in order
        // of arrival, on which RemoveRow relies.
        listBox_ = CreateWindowEx(0, "LISTBOX", "",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | LBS_OWNERDRAWFIXED, 0,
                                  kCaptionHeight, inner.right, inner.bottom - kCaptionHeight, listWindow_, kListBoxId,
                                  this, nullptr);
        if (!listBox_) {
            DestroyWindow(window_);
            return false;
        }
        SendMessage(listBox_, WM_SETFONT, static_cast<WPARAM>(listFont_), 0);
        return true;
    }

    HWND Window() const { return window_; }

    void Show() {
        ShowWindow(window_, SW_SHOW);
        UpdateWindow(window_);
    }

private:
    // Gives null before WM_CREATE has been handled and after WM_DESTROY has cleared the slot; both
    // window procedures then leave the message to DefWindowProc.
    static THandleTrackerWnd* Of(HWND hwnd) {
        return reinterpret_cast<THandleTrackerWnd*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    }
    static void Remember(HWND hwnd, LPARAM lParam) {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }

    static LRESULT MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CREATE) Remember(hwnd, lParam);
        THandleTrackerWnd* self = Of(hwnd);
        if (!self) return DefWindowProc(hwnd, message, wParam, lParam);
        switch (message) {
        case kAddRow:
            // The unique_ptr owns the row from here on, even if AddRow drops it for want of a list
            // box. The answer 1 tells the sender not to delete it.
            self->AddRow(std::unique_ptr<Row>(reinterpret_cast<Row*>(lParam)));
            return 1;
        case kRemoveRow:
            self->RemoveRow(reinterpret_cast<const std::string*>(lParam));
            return 0;
        case WM_SIZE:
            if (wParam == kSizeMaximized) ShowWindow(hwnd, SW_RESTORE);
            // WM_SIZE can arrive while the window is being created, before the list window exists;
            // a minimised window has no useful client area to fit.
            if (wParam != kSizeMinimized && self->listWindow_) {
                RECT client;
                GetClientRect(hwnd, &client);
                MoveWindow(self->listWindow_, 5, 5, client.right - 10, client.bottom - 10, TRUE);
            }
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            // Clearing the pointer first sends later messages, a late kAddRow among them, to
            // DefWindowProc, so the sender gets 0 and keeps its row. The local self stays usable
            // for the release, and the quit message ends the loop in Execute.
            SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
            self->window_ = 0;
            self->Release();
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
    }

    static LRESULT ListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_CREATE) Remember(hwnd, lParam);
        THandleTrackerWnd* self = Of(hwnd);
        if (!self) return DefWindowProc(hwnd, message, wParam, lParam);
        switch (message) {
        case WM_MEASUREITEM:
            reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemHeight = kItemHeight;
            return TRUE;
        case WM_DRAWITEM: {
            const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            const auto* row = reinterpret_cast<const Row*>(di->itemData);
            if (!row) return TRUE;
            SelectObject(di->hDC, self->listFont_);
            SetBkMode(di->hDC, TRANSPARENT);
            // Cuts off the line end that DateText adds after the 24 characters.
            const std::string date = row->date.substr(0, 24);
            DrawCell(di->hDC, date, 5, kDateWidth, di->rcItem, DT_CENTER);
            DrawCell(di->hDC, row->handle, kDateWidth, kDateWidth + kHandleWidth, di->rcItem, DT_CENTER);
            DrawCell(di->hDC, row->description, kDateWidth + kHandleWidth,
                     kDateWidth + kHandleWidth + kDescriptionWidth, di->rcItem, DT_LEFT);
            return TRUE;
        }
        case WM_KEYDOWN:
            // Page and line keys scroll the list wherever they are pressed.
            return SendMessage(self->listBox_, WM_KEYDOWN, wParam, lParam);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            SelectObject(dc, self->mainFont_);
            SetBkMode(dc, TRANSPARENT);
            const RECT band{0, 0, kDateWidth + kHandleWidth + kDescriptionWidth, kCaptionHeight};
            DrawCell(dc, "Date/Time", 0, kDateWidth, band, DT_CENTER);
            DrawCell(dc, "Handle", kDateWidth, kDateWidth + kHandleWidth, band, DT_CENTER);
            DrawCell(dc, "Description", kDateWidth + kHandleWidth, kDateWidth + kHandleWidth + kDescriptionWidth,
                     band, DT_CENTER);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_DESTROY:
            SetWindowLongPtr(hwnd, GWLP_USERDATA, 0);
            return 0;
        default:
            return DefWindowProc(hwnd, message, wParam, lParam);
        }
    }

    void AddRow(std::unique_ptr<Row> row) {
        if (!listBox_) return;
        // The list box holds only the raw pointer; rows_ owns the row. Growth of the vector moves
        // the unique_ptrs but not the rows, so the pointer stays good.
        SendMessage(listBox_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.get()));
        rows_.push_back(std::move(row));
    }

    void RemoveRow(const std::string* handle) {
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            // The first match goes and the search ends, so a handle reported twice loses its
            // oldest row and keeps the other. No match changes nothing.
            if (rows_[i]->handle != *handle) continue;
            // Index i is the same in the list box and in rows_. The item goes first, so the list
            // box has dropped the pointer when the row is freed.
            SendMessage(listBox_, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
            rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }

    // Frees the rows, the fonts and both classes.
    void Release() {
        listBox_ = 0;
        listWindow_ = 0;
        rows_.clear();
        if (mainFont_) DeleteObject(mainFont_);
        if (listFont_) DeleteObject(listFont_);
        mainFont_ = listFont_ = 0;
        UnregisterClass(kMainClass, this);
        UnregisterClass(kListClass, this);
    }

    HWND window_ = 0;
    HWND listWindow_ = 0;
    HWND listBox_ = 0;
    HFONT mainFont_ = 0;
    HFONT listFont_ = 0;
    std::vector<std::unique_ptr<Row>> rows_;
};

THandleTrackerWndThread::THandleTrackerWndThread()
    : notRunning_(kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr)),
      ready_(kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr)) {}

THandleTrackerWndThread::~THandleTrackerWndThread() {
    kernel::CloseHandle(notRunning_);
    kernel::CloseHandle(ready_);
}

kernel::DWORD THandleTrackerWndThread::Execute() {
    kernel::ResetEvent(notRunning_);
    auto window = std::make_unique<THandleTrackerWnd>();
    if (!window->Create()) {
        // Ready is set on failure too, so that a waiter does not hang; it must ask Window()
        // whether there is one.
        kernel::SetEvent(ready_);
        kernel::SetEvent(notRunning_);
        return kHandleTrackerNoWindow;
    }
    {
        // The pointer is published only after Create has succeeded, so until then Add and Remove
        // in other threads find no window and do nothing.
        std::lock_guard lock(lock_);
        window_ = window.get();
    }
    window->Show();
    kernel::SetEvent(ready_);
    // Rows arrive from the reporting threads: the loop waits for them.
    forms::ThreadQueue::ExternalWork reporters = ServeOtherThreads();
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    {
        // Withdrawn under the lock before the object is deleted, so that Window() cannot reach it
        // afterwards.
        std::lock_guard lock(lock_);
        window_ = nullptr;
    }
    window.reset();
    kernel::SetEvent(notRunning_);
    return 0;
}

// The lock covers only the lookup. Add and Remove send after it is released, so a thread waiting
// for the tracker's answer does not hold the lock that the tracker takes at its end.
HWND THandleTrackerWndThread::Window() {
    std::lock_guard lock(lock_);
    return window_ ? window_->Window() : 0;
}

void THandleTrackerWndThread::Add(std::intptr_t handle, const std::string& description) {
    const HWND window = Window();
    if (!window) return;
    auto row = std::make_unique<THandleTrackerWnd::Row>();
    row->date = DateText();
    row->handle = std::to_string(handle);
    row->description = description;
    // The window takes the row and answers 1; a window gone in between
    // answers 0 and the row is freed here.
    THandleTrackerWnd::Row* raw = row.release();
    if (SendMessage(window, kAddRow, 0, reinterpret_cast<LPARAM>(raw)) != 1) delete raw;
}

void THandleTrackerWndThread::Remove(std::intptr_t handle) {
    const HWND window = Window();
    if (!window) return;
    // The same conversion as in Add, so that the texts compare equal. The string may live on this
    // stack because SendMessage returns only after the window has handled it.
    const std::string text = std::to_string(handle);
    SendMessage(window, kRemoveRow, 0, reinterpret_cast<LPARAM>(&text));
}

namespace {
std::mutex gTrackerLock;
THandleTrackerWndThread* gTracker = nullptr;
} // namespace

THandleTrackerWndThread& TheHandleTracker() {
    std::lock_guard lock(gTrackerLock);
    // Test and creation are under one lock, so two threads calling at once get the same object.
    // The reference is good until DeleteHandleTracker deletes it.
    if (!gTracker) gTracker = new THandleTrackerWndThread();
    return *gTracker;
}

void DeleteHandleTracker() {
    std::lock_guard lock(gTrackerLock);
    // A tracker still running is left in place and gTracker with it, so a later call can try
    // again. After a deletion, the next TheHandleTracker call makes a new one.
    if (gTracker && !gTracker->IsRunning()) {
        delete gTracker;
        gTracker = nullptr;
    }
}

} // namespace vx::kestrel
