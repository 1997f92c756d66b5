// WinUser.cpp - Win32 classes, windows, window data, the retrieval calls and
// pumps, window timers, focus and placement.
#include "platform/forms/WinInternal.h"

#include "platform/forms/Gdi.h"
#include "platform/forms/Metrics.h"
#include "platform/forms/Window.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <set>

namespace vx::forms::win32 {

namespace detail {

namespace {

// Guarded, like the other plain tables and counters here, by Mutex(). That is a non-recursive
// std::mutex, so code looks windows up with Find first and locks afterwards, and lets go before it
// sends a message or tells the listener. The shared pointer keeps a record usable for a caller
// that still holds it after DestroyWindow has erased the entry.
std::map<HWND, std::shared_ptr<Window>> gWindows;
std::map<std::string, std::shared_ptr<ClassRecord>> gClasses;   // by lower-case name
// Focus is kept per thread, not per process; a value of 0 and a missing entry both mean that
// nothing has it.
std::map<std::thread::id, HWND> gFocus;
std::map<std::thread::id, HWND> gActive;
// One for the whole process, where gActive holds one window per thread.
HWND gForeground = 0;
int gFailCreations = 0;
bool gBuiltIns = false;

// Follows the key messages a thread has taken out of its queue, so GetKeyState answers for the
// message being handled and not for keys still waiting. It is thread_local and needs no lock.
thread_local std::set<int> tKeysDown;
// Atomic so that NotifyView can read it without Mutex().
std::atomic<Win32ViewListener*> gListener{nullptr};

std::string Lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char above 127 may have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

std::mutex& Mutex() {
    static std::mutex m;
    return m;
}

// Takes Mutex() itself, so the caller must not hold it. Null for an unknown handle, which the
// callers treat as "no such window".
std::shared_ptr<Window> Find(HWND hwnd) {
    std::lock_guard lock(Mutex());
    auto it = gWindows.find(hwnd);
    return it == gWindows.end() ? nullptr : it->second;
}

// Direct children only, in handle order. The WS_CHILD test matters because `parent` also holds the
// owner of a pop-up. The result is a copy, so the caller may destroy windows while walking it.
std::vector<std::shared_ptr<Window>> Children(HWND parent) {
    std::lock_guard lock(Mutex());
    std::vector<std::shared_ptr<Window>> out;
    for (auto& [h, w] : gWindows) {
        if (w->parent == parent && (w->style & WS_CHILD)) out.push_back(w);
    }
    return out;
}

std::vector<HWND> TopLevelWindows() {
    std::lock_guard lock(Mutex());
    std::vector<HWND> out;
    for (auto& [h, w] : gWindows) {
        if (!(w->style & WS_CHILD)) out.push_back(h);
    }
    return out;
}

std::string Text(HWND hwnd) { return vx::forms::GetWindowInfo(hwnd).caption; }

// Writes the caption straight away and sends no message; SetWindowText is the way that passes
// through the window procedure.
void SetText(HWND hwnd, const std::string& text) {
    vx::forms::SetWindowCaption(hwnd, text);
    NotifyView(hwnd, "text");
}

// Called with Mutex() released, since a listener may well ask for window state in its turn.
void NotifyView(HWND hwnd, std::string_view what) {
    if (Win32ViewListener* listener = gListener.load()) listener->WindowChanged(hwnd, what);
}

// Sends rather than posts, so the parent has handled the notification when this returns. The id
// goes in the low word and the code in the high word: id 5 with code 2 gives wParam 0x00020005. A
// control without a parent notifies nobody.
void Notify(HWND control, WORD code) {
    auto w = Find(control);
    if (!w || !w->parent) return;
    win32::SendMessage(w->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->id), code),
                       static_cast<LPARAM>(control));
}

// The result holds four edge widths, not a position: a window with only WS_BORDER gives {1, 1, 1,
// 1}. The caption adds to the top edge alone.
RECT FrameOf(DWORD style, bool dialog) {
    int b = 0;
    if ((style & (WS_THICKFRAME | WS_DLGFRAME)) || (dialog && (style & DS_MODALFRAME))) {
        b = metrics::kBorderPixels;
    } else if (style & WS_BORDER) {
        b = 1;
    }
    // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask has to match; a
    // simple non-zero test would give every bordered window a caption.
    int caption = (style & WS_CAPTION) == WS_CAPTION ? metrics::kCaptionPixels : 0;
    return RECT{b, b + caption, b, b};
}

// Called on entry by the functions that register, query or instantiate a class, so an application
// class named "Button" meets the built-in one and is refused as a duplicate.
void EnsureBuiltInClasses() {
    {
        std::lock_guard lock(Mutex());
        if (gBuiltIns) return;
        gBuiltIns = true;
    }
    struct BuiltIn {
        const char* name;
        WNDPROC proc;
        UINT style;
    };
    const BuiltIn builtIns[] = {
        {"BUTTON", ButtonProc, 0},
        {"EDIT", EditProc, CS_DBLCLKS},
        {"STATIC", StaticProc, 0},
        {"LISTBOX", ListBoxProc, CS_DBLCLKS},
        {"#32770", DialogClassProc, 0},
    };
    std::lock_guard lock(Mutex());
    for (auto& b : builtIns) {
        auto c = std::make_shared<ClassRecord>();
        c->name = b.name;
        c->wc.lpfnWndProc = b.proc;
        c->wc.style = b.style;
        // Only the dialog class gets extra slots. In a window marked as a dialog the three DWLP
        // indexes are answered from fields of their own, before these slots are looked at.
        c->wc.cbWndExtra = std::strcmp(b.name, "#32770") == 0 ? 32 : 0;
        c->builtIn = true;
        gClasses[Lower(b.name)] = c;
    }
}

std::vector<HWND> DialogControls(HWND dialog) {
    std::vector<HWND> out;
    for (auto& w : Children(dialog)) out.push_back(w->hwnd);
    return out;
}

// Called only for messages really removed from the queue. A set makes a repeated WM_KEYDOWN
// harmless: one WM_KEYUP still releases the key.
void NoteKey(const MSG& msg) {
    if (msg.message == WM_KEYDOWN) tKeysDown.insert(static_cast<int>(msg.wParam));
    if (msg.message == WM_KEYUP) tKeysDown.erase(static_cast<int>(msg.wParam));
}

bool KeyDown(int vk) { return tKeysDown.count(vk) != 0; }

// Hands out the table itself without locking, so the caller has to hold Mutex() for as long as it
// uses the reference.
std::map<std::thread::id, HWND>& FocusTable() { return gFocus; }

// Expects a top-level window; callers go through TopLevelOf or test WS_CHILD first. It changes the
// tables and tells the listener but sends no activation message, and a window already active and
// in the foreground is not reported again.
void Activate(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return;
    {
        std::lock_guard lock(Mutex());
        if (gActive[w->thread] == hwnd && gForeground == hwnd) return;
        gActive[w->thread] = hwnd;
        gForeground = hwnd;
    }
    NotifyView(hwnd, "active");
}

} // namespace detail

using namespace detail;

namespace {

// A handle with no Window record behind it, so Find gives null for it; the calls that accept the
// desktop compare with it explicitly.
constexpr HWND kDesktop = 0x10000;

// Climbs until it meets a window that is not WS_CHILD, so a pop-up is its own top level although
// it has an owner. An unknown handle comes back unchanged.
HWND TopLevelOf(HWND hwnd) {
    for (;;) {
        auto w = Find(hwnd);
        if (!w || !(w->style & WS_CHILD) || !w->parent || w->parent == kDesktop) return hwnd;
        hwnd = w->parent;
    }
}

// Screen position of the client area, adding up the frames on the way to the top-level window. A
// top-level window at (100, 50) with a one-pixel border has its origin at (101, 51); a frameless
// child at (10, 20) in it then has (111, 71).
POINT ClientOrigin(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return {};
    RECT f = FrameOf(w->style, w->dialog);
    POINT p{w->rect.left + f.left, w->rect.top + f.top};
    if ((w->style & WS_CHILD) && w->parent && w->parent != kDesktop) {
        POINT o = ClientOrigin(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

// Three cases: -1 takes only messages that belong to no window, 0 leaves the window test unset,
// and another handle takes that window and its descendants.
MsgFilter MakeFilter(HWND hwnd, UINT first, UINT last) {
    MsgFilter f;
    f.first = first;
    f.last = last;
    if (hwnd == static_cast<HWND>(-1)) {
        f.window = [](Hwnd h) { return h == 0; };
    } else if (hwnd) {
        f.window = [hwnd](Hwnd h) { return h == hwnd || (h != 0 && IsChild(hwnd, h)); };
    }
    return f;
}

bool OnOwnThread(const std::shared_ptr<Window>& w) { return w && w->thread == std::this_thread::get_id(); }

// A hidden child is skipped along with everything below it; ShowWindow invalidates that branch
// when it is shown.
void InvalidateTree(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, TRUE);
    for (auto& c : Children(hwnd)) {
        if (c->style & WS_VISIBLE) InvalidateTree(c->hwnd);
    }
}

} // namespace

// --- Classes -----------------------------------------------------------------

ATOM RegisterClass(const WNDCLASS& wc) {
    EnsureBuiltInClasses();
    if (!wc.lpszClassName || !*wc.lpszClassName || !wc.lpfnWndProc) return 0;
    std::lock_guard lock(Mutex());
    std::string key = Lower(wc.lpszClassName);
    // The key is in lower case, so "MyClass" and "MYCLASS" are the same class and the second
    // registration returns 0.
    if (gClasses.count(key)) return 0;
    auto c = std::make_shared<ClassRecord>();
    c->name = wc.lpszClassName;
    c->wc = wc;
    // The caller's strings may not outlive the call, so the pointers are dropped; the name lives
    // on in the record and GetClassInfo puts it back.
    c->wc.lpszClassName = nullptr;
    c->wc.lpszMenuName = nullptr;
    gClasses[key] = c;
    // Incremented under the lock held above, so two threads cannot get the same atom.
    static ATOM next = 0xC000;
    return next++;
}

BOOL UnregisterClass(const char* className, HINSTANCE hInstance) {
    if (!className) return FALSE;
    std::lock_guard lock(Mutex());
    auto it = gClasses.find(Lower(className));
    // A class can be removed only with the instance handle it was registered with, and a built-in
    // one not at all.
    if (it == gClasses.end() || it->second->builtIn || it->second->wc.hInstance != hInstance) return FALSE;
    for (auto& [h, w] : gWindows) {
        if (w->cls == it->second) return FALSE;   // windows of the class still exist
    }
    gClasses.erase(it);
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, const char* className, WNDCLASS* out) {
    EnsureBuiltInClasses();
    if (!className || !out) return FALSE;
    std::lock_guard lock(Mutex());
    auto it = gClasses.find(Lower(className));
    if (it == gClasses.end()) return FALSE;
    *out = it->second->wc;
    // Points into the class record, so the name is good only as long as the class stays
    // registered.
    out->lpszClassName = it->second->name.c_str();
    return TRUE;
}

// --- Windows -----------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    EnsureBuiltInClasses();
    std::shared_ptr<ClassRecord> cls;
    {
        std::lock_guard lock(Mutex());
        // Counted down before the arguments are looked at, so a call that would have failed anyway
        // uses up one of the requested failures too.
        if (gFailCreations > 0) {
            --gFailCreations;
            return 0;
        }
        if (!className) return 0;
        auto it = gClasses.find(Lower(className));
        if (it == gClasses.end()) return 0;
        cls = it->second;
    }
    if (parent && parent != kDesktop && !IsWindow(parent)) return 0;
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->style = style;
    w->exStyle = exStyle;
    // For a child window the menu argument carries the control id; other windows get id 0.
    w->id = (style & WS_CHILD) ? static_cast<int>(menu) : 0;
    w->parent = parent;
    // Relative to the parent's client area for a child and to the screen otherwise. A negative
    // size becomes an empty rectangle, so width -5 gives right == left.
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->proc = cls->wc.lpfnWndProc;
    w->instance = instance;
    w->extra.assign(static_cast<std::size_t>(std::max(0, cls->wc.cbWndExtra)), 0);
    w->thread = std::this_thread::get_id();
    // The handler given to the core window holds only a weak reference; the registry owns the
    // record. Once the record is gone, a late message gets 0 instead of reaching a dead window.
    std::weak_ptr<Window> weak = w;
    // The core window learns of a parent only for WS_CHILD. The owner of a pop-up is known to
    // `parent` alone, which is what DestroyWindow goes by.
    HWND coreParent = (style & WS_CHILD) ? parent : 0;
    HWND hwnd = CreateCoreWindow(cls->name, windowName ? windowName : "", coreParent, [weak](const Msg& m) -> LResult {
        auto self = weak.lock();
        if (!self || !self->proc) return 0;
        // A repaint asked for twice, or already done by UpdateWindow, is not repeated.
        if (m.message == WM_PAINT && !self->needsPaint) return 0;
        // The procedure is read at each message, so one replaced through GWLP_WNDPROC takes effect
        // from the next message on.
        return self->proc(self->hwnd, m.message, m.wParam, m.lParam);
    });
    w->hwnd = hwnd;
    {
        // The window has to be in the registry before WM_CREATE goes out: its handler may create
        // children or call functions that start with Find.
        std::lock_guard lock(Mutex());
        gWindows[hwnd] = w;
    }
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // `cs` is on the stack, so the handler may use the pointer only during WM_CREATE. An answer of
    // -1 cancels the creation, and the procedure then still receives WM_DESTROY.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return 0;
    }
    NotifyView(hwnd, "created");
    // A window created visible is only painted; it gets no WM_SHOWWINDOW and is not activated from
    // here.
    if (style & WS_VISIBLE) InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
}

HWND CreateWindow(const char* className, const char* windowName, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    return CreateWindowEx(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = Find(hwnd);
    // Only the thread that created a window may destroy it; a call from another thread changes
    // nothing and returns FALSE.
    if (!w || !OnOwnThread(w)) return FALSE;
    // A WM_DESTROY handler may call DestroyWindow on the same window again; the flag ends that
    // recursion.
    if (w->destroying) return TRUE;
    w->destroying = true;
    {
        std::lock_guard lock(Mutex());
        auto f = gFocus.find(w->thread);
        if (f != gFocus.end() && (f->second == hwnd)) f->second = 0;
    }
    // The focus may also sit on a descendant. This has to be settled while the parent chain is
    // still registered, because IsChild walks it. The focus is dropped without a WM_KILLFOCUS.
    if (GetFocus() && IsChild(hwnd, GetFocus())) {
        std::lock_guard lock(Mutex());
        gFocus[w->thread] = 0;
    }
    // Calls the procedure directly, and before any child is destroyed, so the handler can still
    // read its controls.
    w->proc ? (void)w->proc(hwnd, WM_DESTROY, 0, 0) : (void)0;
    // Children, then owned pop-ups, go with it.
    std::vector<HWND> dependants;
    {
        // The handles are collected first because each recursive call takes Mutex() and erases
        // from gWindows, which would deadlock or spoil this loop.
        std::lock_guard lock(Mutex());
        for (auto& [h, o] : gWindows) {
            if (o->parent == hwnd) dependants.push_back(h);
        }
    }
    for (HWND d : dependants) DestroyWindow(d);
    DestroyCoreWindow(hwnd);
    {
        std::lock_guard lock(Mutex());
        // From here on Find no longer knows the handle, so a listener told "destroyed" below
        // cannot look the window up; `w` keeps the record alive until the return.
        gWindows.erase(hwnd);
        if (gForeground == hwnd) gForeground = 0;
        for (auto& [t, a] : gActive) {
            if (a == hwnd) a = 0;
        }
    }
    ForgetDrawing(hwnd);
    NotifyView(hwnd, "destroyed");
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return hwnd == kDesktop || vx::forms::IsWindow(hwnd) ? TRUE : FALSE; }

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto w = Find(hwnd);
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SETTEXT:
        SetText(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "");
        return TRUE;
    case WM_GETTEXT: {
        if (!lParam || wParam == 0) return 0;
        std::string t = Text(hwnd);
        // wParam counts the terminator: "Hello" with wParam 4 stores "Hel" and a zero byte and
        // returns 3.
        std::size_t n = std::min<std::size_t>(t.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), t.data(), n);
        reinterpret_cast<char*>(lParam)[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(Text(hwnd).size());
    case WM_SETFONT:
        if (w) w->font = static_cast<HFONT>(wParam);
        // The low word of lParam says whether to redraw; without it the new font shows at the next
        // repaint.
        if (w && LOWORD(static_cast<std::uintptr_t>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return w ? static_cast<LRESULT>(w->font) : 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // Returns 0 when the class has no brush, which tells the sender that the background was
        // not erased.
        if (!w || !w->cls->wc.hbrBackground) return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(static_cast<HDC>(wParam), &r, w->cls->wc.hbrBackground);
        return 1;
    }
    default:
        return 0;
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
    auto w = Find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(Mutex());
    // The dialog indexes share the non-negative range with the extra slots, so they are tested
    // first, and only for dialogs. In other windows the same index reads an ordinary slot. An
    // unknown index gives 0, which cannot be told from a stored 0.
    if (w->dialog && index >= 0) {
        if (index == DWLP_MSGRESULT) return w->msgResult;
        if (index == DWLP_DLGPROC) return reinterpret_cast<LONG_PTR>(w->dlgProc);
        if (index == DWLP_USER) return w->dlgUser;
    }
    switch (index) {
    case GWLP_USERDATA: return w->userData;
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    default:
        if (index >= 0 && static_cast<std::size_t>(index) < w->extra.size()) return w->extra[static_cast<std::size_t>(index)];
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
    auto w = Find(hwnd);
    if (!w) return 0;
    // A unique_lock, because the style branch must release it before telling the listener.
    std::unique_lock lock(Mutex());
    // Stores the value in the slot's own type and returns what was there, which is the result the
    // caller gets.
    auto swap = [&](auto& slot) {
        LONG_PTR old = static_cast<LONG_PTR>(slot);
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(value);
        return old;
    };
    if (w->dialog && index >= 0) {
        if (index == DWLP_MSGRESULT) return swap(w->msgResult);
        if (index == DWLP_USER) return swap(w->dlgUser);
        if (index == DWLP_DLGPROC) {
            LONG_PTR old = reinterpret_cast<LONG_PTR>(w->dlgProc);
            w->dlgProc = reinterpret_cast<DLGPROC>(value);
            return old;
        }
    }
    switch (index) {
    case GWLP_USERDATA: return swap(w->userData);
    case GWLP_ID: return swap(w->id);
    // Only the bits change and the listener is told: no WM_SHOWWINDOW, WM_ENABLE or repaint
    // follows. Callers who need those go through ShowWindow or EnableWindow. The client area
    // follows new frame bits at once, since FrameOf works from the style on each call.
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        LONG_PTR old = index == GWL_STYLE ? swap(w->style) : swap(w->exStyle);
        lock.unlock();
        NotifyView(hwnd, "style");
        return old;
    }
    // The old procedure is returned so that a subclassing one can pass messages on to it with
    // CallWindowProc.
    case GWLP_WNDPROC: {
        LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
    }
    default:
        if (index >= 0 && static_cast<std::size_t>(index) < w->extra.size()) return swap(w->extra[static_cast<std::size_t>(index)]);
        return 0;
    }
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    // For a pop-up this is its owner, as both are kept in the same field.
    return w ? w->parent : 0;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    // Climbs only through WS_CHILD windows, so an owned pop-up is not a child of its owner, and a
    // window is not a child of itself.
    for (auto w = Find(hwnd); w && (w->style & WS_CHILD); w = Find(w->parent)) {
        if (w->parent == parent) return TRUE;
    }
    return FALSE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
    auto q = WindowOwner(hwnd);
    if (!q) return 0;
    if (processId) *processId = static_cast<DWORD>(::getpid());
    return q->SystemThreadId();
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::gettid()); }

HWND FindWindow(const char* className, const char* windowName) {
    return vx::forms::FindWindow(className ? className : "", windowName ? windowName : "");
}

// --- Messages and pumps ------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return vx::forms::SendMessage(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a window the message goes to the calling thread's own queue, and DispatchMessage
    // will not deliver it: the loop has to deal with it.
    if (hwnd == 0) {
        ThreadQueue::Current().PostMsg(Msg{0, message, wParam, lParam});
        return TRUE;
    }
    return vx::forms::PostMessage(hwnd, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    auto q = ThreadQueue::ForSystemThread(threadId);
    return q && q->PostMsg(Msg{0, message, wParam, lParam}) ? TRUE : FALSE;
}

void PostQuitMessage(int exitCode) { ThreadQueue::Current().PostQuit(exitCode); }

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    ThreadQueue& q = ThreadQueue::Current();
    const bool oneWindow = hwnd != 0 && hwnd != static_cast<HWND>(-1);
    MsgFilter filter = MakeFilter(hwnd, first, last);
    for (;;) {
        // Tested on every round because the window can be destroyed between two waits. The -1
        // counts as true, so a loop of the form while (GetMessage(...)) does not stop on it.
        if (oneWindow && !IsWindow(hwnd)) return -1;
        if (q.PeekMsg(msg, filter, true)) {
            NoteKey(*msg);
            return msg->message == WM_QUIT ? 0 : 1;
        }
        q.WaitForWork(filter, "GetMessage");
    }
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
    ThreadQueue& q = ThreadQueue::Current();
    if (hwnd != 0 && hwnd != static_cast<HWND>(-1) && !IsWindow(hwnd)) return FALSE;
    const bool remove = (flags & PM_REMOVE) != 0;
    if (!q.PeekMsg(msg, MakeFilter(hwnd, first, last), remove)) return FALSE;
    // A message only looked at stays in the queue, so its key must not count as pressed or
    // released yet.
    if (remove) NoteKey(*msg);
    return TRUE;
}

BOOL TranslateMessage(const MSG* msg) {
    // The operator queues the character of a key itself.
    return msg && msg->message == WM_KEYDOWN ? TRUE : FALSE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || msg->hwnd == 0) return 0;
    auto owner = WindowOwner(msg->hwnd);
    // A message is delivered only on the thread that owns the window; elsewhere it is dropped with
    // 0.
    if (!owner || !owner->OnOwnerThread()) return 0;
    bool found = false;
    return DispatchToWindow(*msg, &found);
}

// Sets just the top bit, which makes the short negative (-32768), so callers can test for < 0. The
// toggle state of keys such as Caps Lock is not reported.
short GetKeyState(int virtualKey) { return KeyDown(virtualKey) ? static_cast<short>(0x8000) : 0; }

// --- Timers ------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms) {
    ThreadQueue& q = ThreadQueue::Current();
    // Without a window the id passed in is ignored, and the caller must keep the returned value to
    // stop the timer with KillTimer.
    if (hwnd == 0) return q.SetTimer(0, 0, ms, {});
    auto owner = WindowOwner(hwnd);
    // The timer is kept in the calling thread's queue, so the window has to belong to that thread.
    if (!owner || !owner->OnOwnerThread()) return 0;
    return q.SetTimer(hwnd, id, ms, {});
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    auto& q = ThreadQueue::Current();
    if (hwnd != 0) {
        auto owner = WindowOwner(hwnd);
        if (!owner || !owner->OnOwnerThread()) return FALSE;
    }
    return q.KillTimer(hwnd, id) ? TRUE : FALSE;
}

// --- Window calls --------------------------------------------------------------

int GetWindowText(HWND hwnd, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::string t = Text(hwnd);
    // size includes the terminator: a buffer of size 1 receives only the zero byte and the result
    // is 0.
    std::size_t n = std::min<std::size_t>(t.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, t.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n);
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(Text(hwnd).size()); }

BOOL SetWindowText(HWND hwnd, const char* text) {
    if (!IsWindow(hwnd)) return FALSE;
    // Goes by message so that the window's procedure sees the new text and can react to it; a null
    // text is sent as an empty one.
    SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
    return TRUE;
}

std::string WindowText(HWND hwnd) { return Text(hwnd); }

HWND SetFocus(HWND hwnd) {
    const auto me = std::this_thread::get_id();
    if (hwnd) {
        auto w = Find(hwnd);
        // A thread can give the focus only to its own windows.
        if (!w || w->thread != me) return 0;
    }
    HWND old;
    // Worked out before locking, because TopLevelOf calls Find, which takes the same mutex.
    const HWND top = hwnd ? TopLevelOf(hwnd) : 0;
    bool activated = false;
    {
        std::lock_guard lock(Mutex());
        old = gFocus[me];
        // Setting the focus where it already is sends no messages and tells the listener nothing.
        if (old == hwnd) return old;
        gFocus[me] = hwnd;
        if (hwnd && gActive[me] != top) {
            gActive[me] = top;
            activated = true;
        }
    }
    if (activated) NotifyView(top, "active");
    // Sent after the table has changed, so GetFocus inside the handler already gives the new
    // window. WM_KILLFOCUS carries the window gaining the focus, WM_SETFOCUS the one losing it.
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, hwnd, 0);
    {
        // A lost-focus handler that moved the focus elsewhere has the last word.
        std::lock_guard lock(Mutex());
        if (gFocus[me] != hwnd) return old;
    }
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, old, 0);
    // One of the two handles is non-zero here, since equal ones returned above; when the focus is
    // cleared, the report names the window that lost it.
    NotifyView(hwnd ? hwnd : old, "focus");
    return old;
}

HWND GetFocus() {
    std::lock_guard lock(Mutex());
    auto it = gFocus.find(std::this_thread::get_id());
    return it == gFocus.end() ? 0 : it->second;
}

// Answers for the thread that owns `hwnd`, so it can be used from another thread; the result may
// lie in a different window of that thread.
HWND FocusOf(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return 0;
    std::lock_guard lock(Mutex());
    auto it = gFocus.find(w->thread);
    return it == gFocus.end() ? 0 : it->second;
}

BOOL SetForegroundWindow(HWND hwnd) {
    if (!Find(hwnd)) return FALSE;
    Activate(TopLevelOf(hwnd));
    return TRUE;
}

HWND GetForegroundWindow() {
    std::lock_guard lock(Mutex());
    return gForeground;
}

HWND GetActiveWindow() {
    std::lock_guard lock(Mutex());
    auto it = gActive.find(std::this_thread::get_id());
    return it == gActive.end() ? 0 : it->second;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    vx::forms::SetWindowPos(hwnd, insertAfter, x, y, cx, cy, flags);
    auto w = Find(hwnd);
    if (!w) return vx::forms::IsWindow(hwnd) ? TRUE : FALSE;
    bool moved = false, sized = false, restacked = false;
    {
        std::lock_guard lock(Mutex());
        RECT& r = w->rect;
        if (!(flags & SWP_NOMOVE) && (r.left != x || r.top != y)) {
            // Moving keeps the size: {10, 10, 110, 60} moved to (30, 5) becomes {30, 5, 130, 55}.
            // It comes before the resize, which measures from the new left and top.
            r = RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)};
            moved = true;
        }
        if (!(flags & SWP_NOSIZE) && (r.right - r.left != cx || r.bottom - r.top != cy)) {
            r.right = r.left + std::max(0, cx);
            r.bottom = r.top + std::max(0, cy);
            sized = true;
        }
        // Of the stacking order the record keeps only the topmost bit.
        if (!(flags & SWP_NOZORDER)) {
            const DWORD was = w->exStyle;
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
            restacked = was != w->exStyle;
        }
    }
    if (moved || sized || restacked) NotifyView(hwnd, "placed");
    // Sent after the lock is released, as the handler may move windows itself. Each coordinate is
    // cut to 16 bits: x = -5 travels as 0xFFFB, and the receiver has to sign-extend it.
    if (moved) SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (sized) {
        RECT c;
        GetClientRect(hwnd, &c);
        // WM_SIZE carries the client size, without frame and caption, not the cx and cy passed in.
        SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
    // Comes after placement so that the window appears at its new position; SWP_NOACTIVATE is
    // turned into a show command that does not activate.
    if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (!(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD) && (w->style & WS_VISIBLE)) Activate(hwnd);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    if (!SetWindowPos(hwnd, 0, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return FALSE;
    if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    if (hwnd == kDesktop) {
        *rect = RECT{0, 0, metrics::kScreenWidthPixels, metrics::kScreenHeightPixels};
        return TRUE;
    }
    auto w = Find(hwnd);
    if (!w) return FALSE;
    RECT r = w->rect;
    if ((w->style & WS_CHILD) && w->parent && w->parent != kDesktop) {
        POINT o = ClientOrigin(w->parent);
        r = RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
    }
    *rect = r;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    if (!rect) return FALSE;
    if (hwnd == kDesktop) return GetWindowRect(hwnd, rect);
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // The origin is always (0, 0). A window of 100 by 60 with a one-pixel border gives 98 by 58,
    // and one smaller than its frame gives 0 rather than a negative size.
    RECT f = FrameOf(w->style, w->dialog);
    *rect = RECT{0, 0, std::max<LONG>(0, w->rect.right - w->rect.left - f.left - f.right),
                 std::max<LONG>(0, w->rect.bottom - w->rect.top - f.top - f.bottom)};
    return TRUE;
}

int GetSystemMetrics(int index) {
    switch (index) {
    case SM_CXSCREEN:
    case SM_CXMAXIMIZED: return metrics::kScreenWidthPixels;
    case SM_CYSCREEN:
    case SM_CYMAXIMIZED: return metrics::kScreenHeightPixels;
    default: return 0;
    }
}

BOOL ShowWindow(HWND hwnd, int command) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    const bool was = (w->style & WS_VISIBLE) != 0;
    bool show = command != SW_HIDE;
    bool activate = command == SW_SHOWNORMAL || command == SW_SHOW || command == SW_MAXIMIZE || command == SW_RESTORE;
    bool resized = false;
    {
        std::lock_guard lock(Mutex());
        // Skipped for a window already maximised; otherwise the screen rectangle would overwrite
        // the saved one and SW_RESTORE could not bring the old placement back.
        if (command == SW_MAXIMIZE && !w->maximised) {
            w->restore = w->rect;
            w->rect = RECT{0, 0, metrics::kScreenWidthPixels, metrics::kScreenHeightPixels};
            w->maximised = true;
            w->style |= WS_MAXIMIZE;
            resized = true;
        } else if (command == SW_RESTORE && w->maximised) {
            w->rect = w->restore;
            w->maximised = false;
            w->style &= ~WS_MAXIMIZE;
            resized = true;
        }
        if (show) {
            w->style |= WS_VISIBLE;
        } else {
            w->style &= ~WS_VISIBLE;
        }
    }
    if (was != show) SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (was != show) NotifyView(hwnd, "shown");
    if (resized) NotifyView(hwnd, "placed");
    if (resized) {
        RECT c;
        GetClientRect(hwnd, &c);
        SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    }
    // The children are invalidated too, because InvalidateRect queues no repaint for a window that
    // is hidden, be it through its own style or a parent's.
    if (show && (!was || resized)) InvalidateTree(hwnd);
    if (show && activate && !(w->style & WS_CHILD)) Activate(hwnd);
    if (!show) {
        bool wasForeground;
        {
            std::lock_guard lock(Mutex());
            wasForeground = gForeground == hwnd;
            // Hiding the foreground window leaves none in front; no other window is chosen.
            if (wasForeground) gForeground = 0;
        }
        if (wasForeground) NotifyView(hwnd, "active");
    }
    return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
    // A child is visible only if it and each window above it up to the top level have WS_VISIBLE.
    for (auto w = Find(hwnd); w; w = (w->style & WS_CHILD) ? Find(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!(w->style & WS_CHILD)) return TRUE;
    }
    // Reached when the climb ends without meeting a top-level window, as for a child of the
    // desktop, and for an unknown handle, which gives FALSE.
    return Find(hwnd) ? TRUE : FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard lock(Mutex());
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable) {
            w->style &= ~WS_DISABLED;
        } else {
            w->style |= WS_DISABLED;
        }
    }
    // Equal means the window is already in the state asked for: disabled and asked to disable, or
    // enabled and asked to enable. The result is the earlier state, TRUE if it was disabled.
    if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
    SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    NotifyView(hwnd, "enabled");
    InvalidateRect(hwnd, nullptr, TRUE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Find(hwnd);
    // Looks at the window's own bit only; a control in a disabled dialog still counts as enabled.
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    {
        std::lock_guard lock(Mutex());
        // The flags are set even for a hidden window, but the owner's queue hears of it only if
        // the window is visible. The rectangle itself is not kept: a partial request just leaves
        // wholeInvalid as it was.
        w->needsPaint = true;
        if (erase) w->erase = true;
        if (!rect) w->wholeInvalid = true;
    }
    if (IsWindowVisible(hwnd)) {
        if (auto owner = WindowOwner(hwnd)) owner->Invalidate(hwnd);
    }
    return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    if (!IsWindowVisible(hwnd)) return TRUE;
    // Another thread's window may be in the middle of a paint that has taken
    // the update already: the owner looks at the request once that paint is
    // done, so what is drawn is whole when this returns.
    bool needsPaint;
    {
        std::lock_guard lock(Mutex());
        needsPaint = w->needsPaint;
    }
    // On the window's own thread nothing is sent when no update is pending.
    if (needsPaint || !OnOwnThread(w)) SendMessage(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

// --- Change notifications ------------------------------------------------------

void SetWin32ViewListener(Win32ViewListener* listener) { gListener.store(listener); }

// --- Test control --------------------------------------------------------------

void FailWindowCreations(int count) {
    std::lock_guard lock(Mutex());
    // Replaces any count still left over, and 0 ends the failures.
    gFailCreations = count;
}

void ResetWin32State() {
    // Windows whose thread has ended go with it.
    std::vector<HWND> orphans;
    {
        std::lock_guard lock(Mutex());
        for (auto& [h, w] : gWindows) {
            // Only windows whose thread no longer has a queue are taken. DestroyWindow could not
            // do this, as it refuses other threads' windows, so these go without a WM_DESTROY.
            if (!WindowOwner(h)) orphans.push_back(h);
        }
    }
    for (HWND h : orphans) {
        DestroyCoreWindow(h);
        ForgetDrawing(h);
    }
    std::lock_guard lock(Mutex());
    for (HWND h : orphans) gWindows.erase(h);
    gFailCreations = 0;
    gForeground = 0;
    gActive.clear();
    // The focus of threads still running is kept, as their windows stay too.
    std::erase_if(gFocus, [](auto& kv) { return !ThreadQueue::ForThread(kv.first); });
    // The built-in classes have to stay: gBuiltIns remains true, so EnsureBuiltInClasses would not
    // register them again. A surviving window of an erased class keeps its class record through
    // its own shared pointer.
    std::erase_if(gClasses, [](auto& kv) { return !kv.second->builtIn; });
}

} // namespace vx::forms::win32
