// Timers.cpp - the timer controller, the controlled timers and the gauge.
#include "kestrel/Timers.h"

#include "kestrel/MessagePumps.h"
#include "platform/forms/MessageQueue.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <algorithm>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

// Guards gController alone. It is not recursive, and the controller's constructor and destructor
// take it themselves.
std::mutex gControllerLock;
TTimerController* gController = nullptr;

// The module the gauge's class belongs to.
char gGaugeModule;

constexpr COLORREF kWhite = RGB(255, 255, 255);
// Colours of the filled cells from left to right, one per sixth of the gauge.
constexpr COLORREF kBands[6] = {RGB(255, 0, 0),     RGB(255, 128, 128), RGB(255, 192, 192),
                                RGB(255, 224, 192), RGB(255, 192, 128), RGB(255, 128, 0)};

} // namespace

// --- Controller ---------------------------------------------------------

TTimerController* TheTimerController(HINSTANCE module) {
    {
        std::lock_guard lock(gControllerLock);
        if (gController || !module) return gController;
    }
    // Made outside the lock, since the constructor takes gControllerLock to publish itself and
    // would deadlock if it were still held here.
    return new TTimerController(module);
}

TTimerController::TTimerController(HINSTANCE module)
    : started_(kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr)),
      stopped_(kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr)),
      table_(kGrowthStep, nullptr),
      module_(module) {
    {
        std::lock_guard lock(gControllerLock);
        // Published before the thread starts, because WindowProc finds its object through
        // gController and not through the window.
        gController = this;
    }
    // The thread sets the started event as soon as its window exists (or
    // could not be made) and sends nothing meanwhile: the wait need not
    // pump, and so gives no idle turn to the caller's loop.
    if (Start()) AwaitStarted(started_);
}

TTimerController::~TTimerController() {
    // Set before the quit is posted, so that the loop drops the ticks it still meets on its way
    // out.
    stopping_ = true;
    if (IsRunning()) {
        PostMessage(window_, WM_QUIT, 0, 0);
        // The wait pumps because a gauge tick in progress may be inside UpdateWindow, waiting for
        // this thread to paint; a plain wait would then block both threads.
        PumpWaitForever(stopped_, kPumpWakeMask);
    }
    // The system thread still works in the process after Execute (its end
    // is recorded): it is waited for even when Execute has returned.
    if (m_hThread) kernel::WaitForSingleObject(m_hThread, kernel::INFINITE);
    {
        std::lock_guard lock(gControllerLock);
        // A controller made later has replaced the pointer and must stay published.
        if (gController == this) gController = nullptr;
    }
    kernel::CloseHandle(started_);
    kernel::CloseHandle(stopped_);
}

kernel::DWORD TTimerController::Execute() {
    {
        std::lock_guard lock(lock_);
        std::fill(table_.begin(), table_.end(), nullptr);
    }
    WNDCLASS wc;
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = &TTimerController::WindowProc;
    wc.hInstance = module_;
    wc.lpszClassName = kClassName;
    RegisterClass(wc);
    window_ = CreateWindowEx(0, kClassName, kClassName, WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, 0, 0, module_, nullptr);
    // Signalled even when no window was made, as the constructor waits for it. window_ is then 0,
    // the loop is skipped and the thread goes straight to its clean-up.
    kernel::SetEvent(started_);
    {
        // Timers are added and deleted from the dialog threads: the loop
        // waits for them.
        forms::ThreadQueue::ExternalWork dialogThreads = ServeOtherThreads();
        // No operator works here: the loop gives the operator no idle turns.
        forms::ThreadQueue::InputHold noOperator(forms::ThreadQueue::Current());
        MSG msg;
        // GetMessage answers 0 for WM_QUIT and -1 for an error; both end the loop.
        while (window_ && GetMessage(&msg, window_, 0, 0) > 0) {
            if (stopping_ && msg.message == WM_TIMER) continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
    if (window_) DestroyWindow(window_);
    UnregisterClass(kClassName, module_);
    {
        std::lock_guard lock(lock_);
        // Each slot is emptied before its timer is deleted: the timer's destructor calls
        // Unregister, which takes the same recursive lock and then finds nothing to clear.
        for (TControlledTimer*& slot : table_) {
            TControlledTimer* timer = slot;
            slot = nullptr;
            delete timer;
        }
    }
    kernel::SetEvent(stopped_);
    return 0;
}

LRESULT TTimerController::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TTimerController* self = TheTimerController();
    // WM_TIMER is 275 and the two posted messages are 1454 and 1455, so everything Handle acts on
    // passes this test, while the window's creation messages take the default path.
    if (!self || message < WM_TIMER) return DefWindowProc(hwnd, message, wParam, lParam);
    return self->Handle(message, wParam, lParam) ? 0 : DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT TTimerController::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    // Meaningful for the two posted messages only; a tick names its timer by the id in wParam.
    auto* timer = reinterpret_cast<TControlledTimer*>(lParam);
    switch (message) {
    case UM_ADD_TIMER: {
        const int id = Register(timer);
        // The system timer is set here because SetTimer needs the thread that owns the window. A
        // null timer got -1 and is skipped.
        if (id >= 0) timer->Start(window_, static_cast<UINT_PTR>(id));
        return 1;
    }
    case UM_DELETE_TIMER: {
        // wParam, when set, is the deleting thread's confirmation event: that
        // thread owns the timer and waits until it is gone.
        const auto confirm = reinterpret_cast<kernel::HANDLE>(wParam);
        {
            std::lock_guard lock(lock_);
            // Without an event the request comes from a timer's own OnTimer, and the timer may
            // have been deleted since; the table lookup compares the pointer without dereferencing
            // it, so a stale request does nothing.
            if (confirm || IsRegistered(timer)) delete timer;
        }
        // This is the last use of the event: the waiting thread closes it once it wakes.
        if (confirm) kernel::SetEvent(confirm);
        return 1;
    }
    case WM_TIMER: {
        if (wParam == 0) return 1;
        std::lock_guard lock(lock_);
        // A tick already queued when its timer was removed can find an empty slot and is then
        // dropped. FindById takes the lock a second time, which the recursive mutex allows.
        if (TControlledTimer* found = FindById(static_cast<int>(wParam))) found->OnTimer();
        return 1;
    }
    default:
        return 0;
    }
}

int TTimerController::Register(TControlledTimer* timer) {
    if (!timer) return -1;
    std::lock_guard lock(lock_);
    auto it = std::find(table_.begin(), table_.end(), timer);
    // A timer already in the table keeps its slot; otherwise the first free slot is reused, and
    // the table grows only when there is none.
    if (it == table_.end()) it = std::find(table_.begin(), table_.end(), nullptr);
    if (it == table_.end()) {
        const std::size_t first = table_.size();
        table_.resize(first + kGrowthStep, nullptr);
        // resize invalidates iterators, so the slot is found again by index. With ten slots taken,
        // the eleventh timer gets slot 10 of 20 and the id 2010.
        it = table_.begin() + static_cast<std::ptrdiff_t>(first);
    }
    *it = timer;
    return kFirstTimerId + static_cast<int>(it - table_.begin());
}

TControlledTimer* TTimerController::FindById(int id) {
    std::lock_guard lock(lock_);
    // Id 2003 is slot 3; an id below 2000 or past the table answers null, as does a free slot.
    const int slot = id - kFirstTimerId;
    if (slot < 0 || slot >= static_cast<int>(table_.size())) return nullptr;
    return table_[static_cast<std::size_t>(slot)];
}

bool TTimerController::Unregister(TControlledTimer* timer) {
    std::lock_guard lock(lock_);
    auto it = std::find(table_.begin(), table_.end(), timer);
    // Null is tested apart because free slots hold null, so the search would find one. Slots are
    // emptied and not erased, which keeps the ids of the other timers valid.
    if (!timer || it == table_.end()) return false;
    *it = nullptr;
    return true;
}

bool TTimerController::IsRegistered(TControlledTimer* timer) {
    std::lock_guard lock(lock_);
    return timer && std::find(table_.begin(), table_.end(), timer) != table_.end();
}

std::size_t TTimerController::SlotCount() {
    std::lock_guard lock(lock_);
    return table_.size();
}

void TTimerController::DeleteTimer(TControlledTimer* timer) {
    if (!timer) return;
    // A direct delete is possible when no controller thread runs or when this is that thread. From
    // another thread, taking lock_ could deadlock: a gauge tick holds it while UpdateWindow waits
    // for the gauge's own thread to paint. Hence the posted request and the pumping wait below.
    if (!IsRunning() || GetCurrentThreadId() == ThreadId()) {
        std::lock_guard lock(lock_);
        delete timer;
        return;
    }
    kernel::HANDLE confirm = kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr);
    if (PostMessage(window_, UM_DELETE_TIMER, reinterpret_cast<WPARAM>(confirm), reinterpret_cast<LPARAM>(timer))) {
        // Until the controller confirms, the timer may still tick into its
        // gauge, and the controller still holds the event: the wait lasts
        // that long. A quit posted to this thread meanwhile (a dialog ended
        // from outside) is its loop's, and is posted again for it.
        PumpWaitKeepingQuit(confirm, kPumpWakeMask);
    } else {
        // The controller's window is gone: nothing of its thread runs timers.
        std::lock_guard lock(lock_);
        delete timer;
    }
    kernel::CloseHandle(confirm);
}

// --- Controlled timer ---------------------------------------------------

TControlledTimer::TControlledTimer(TTimerController* controller, UINT interval)
    : interval_(interval), controller_(controller) {}

TControlledTimer::~TControlledTimer() {
    Stop();
    // Runs for an unregistered timer too, where Unregister just answers false.
    if (controller_) controller_->Unregister(this);
}

bool TControlledTimer::Restart(UINT interval) {
    if (!window_ || !id_) return false;
    interval_ = interval;
    if (running_) Stop();
    const UINT_PTR id = SetTimer(window_, id_, interval_);
    // On failure the timer is left stopped but keeps its window and id, so Restart can be tried
    // again.
    if (!id) return false;
    id_ = id;
    running_ = true;
    return true;
}

void TControlledTimer::Start(HWND window, UINT_PTR id) {
    if (!window || !id) return;
    // The old timer is killed before window_ and id_ are overwritten, since Stop identifies it by
    // them.
    if (running_) Stop();
    window_ = window;
    // SetTimer answers 0 on failure; id_ is then 0 and a later Restart refuses.
    id_ = SetTimer(window, id, interval_);
    running_ = id_ != 0;
}

bool TControlledTimer::Stop() {
    if (!running_) return false;
    running_ = false;
    return KillTimer(window_, id_) != FALSE;
}

void TControlledTimer::OnTimer() {
    // The object cannot delete itself inside its own tick, so it stops and posts the request,
    // which is handled after this call has returned. The zero wParam means that nobody waits for
    // it.
    Stop();
    if (controller_ && controller_->Window())
        PostMessage(controller_->Window(), UM_DELETE_TIMER, 0, reinterpret_cast<LPARAM>(this));
}

// --- Gauge timer --------------------------------------------------------

TGaugeTimer::TGaugeTimer(TTimerController* controller, UINT interval, TNonstopGaugeWnd* gauge)
    : TControlledTimer(controller, interval), gauge_(gauge) {
    // Posted from the body, after gauge_ is set, because the controller thread may handle the
    // message before this constructor returns. Without a controller window the timer is never
    // started.
    if (controller_ && controller_->Window())
        PostMessage(controller_->Window(), UM_ADD_TIMER, 0, reinterpret_cast<LPARAM>(this));
}

TGaugeTimer::~TGaugeTimer() { Stop(); }

void TGaugeTimer::OnTimer() {
    // Unlike the base version this neither stops nor deletes the timer, so the system timer keeps
    // ticking.
    if (gauge_) gauge_->Step();
}

// --- Gauge --------------------------------------------------------------

LRESULT TNonstopGaugeWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The object passed to CreateWindowEx is kept in the window's extra bytes. Messages before
        // WM_CREATE or after WM_DESTROY find no object and get default handling.
        SetWindowLongPtr(hwnd, 0,
                         reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams));
        break;
    case WM_DESTROY:
        SetWindowLongPtr(hwnd, 0, 0);
        break;
    case WM_PAINT:
        if (auto* self = reinterpret_cast<TNonstopGaugeWnd*>(GetWindowLongPtr(hwnd, 0))) {
            self->Paint();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

bool TNonstopGaugeWnd::Create(int x, int y, int& width, int height, HWND parent, int controlId) {
    WNDCLASS wc;
    wc.style = CS_BYTEALIGNCLIENT;
    wc.lpfnWndProc = &TNonstopGaugeWnd::WindowProc;
    wc.cbWndExtra = 4;
    wc.hInstance = &gGaugeModule;
    // A system colour index plus one stands for its brush in a window class.
    wc.hbrBackground = static_cast<HBRUSH>(COLOR_SCROLLBAR + 1);
    wc.lpszClassName = kClassName;
    RegisterClass(wc);   // a second registration fails harmlessly
    window_ = CreateWindowEx(0, kClassName, "", WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                             static_cast<HMENU>(controlId), &gGaugeModule, this);
    if (!window_) return false;
    height_ = height;
    // Cells are squares of the gauge's height, and the rest of the width is left over. A width of
    // 230 and height of 16 give 14 cells and a used width of 224; a height of 0 gives no cells.
    cells_ = height > 0 ? width / height : 0;
    usedWidth_ = cells_ * height;
    width = usedWidth_;
    {
        std::lock_guard lock(colourLock_);
        // The last colour fills every cell first, so those the bands do not reach keep it. With 14
        // cells a band is 2 wide, the six bands cover cells 0 to 11, and 12 and 13 stay in the
        // last colour. Below 6 cells the bands are empty.
        target_.assign(static_cast<std::size_t>(cells_), kBands[5]);
        const int band = cells_ / 6;
        for (int k = 0; k < 6; ++k) {
            for (int i = k * band; i < (k + 1) * band; ++i) target_[static_cast<std::size_t>(i)] = kBands[k];
        }
        current_.assign(static_cast<std::size_t>(cells_), kWhite);
    }
    Repaint();
    return true;
}

TNonstopGaugeWnd::~TNonstopGaugeWnd() {
    if (!window_) return;
    // Must come before the window goes: it waits until the timer is deleted, so no Step can reach
    // this object afterwards.
    StopAnimation();
    DestroyWindow(window_);
    // Fails while another gauge window of the class exists, so the class lasts until the last one
    // is gone.
    UnregisterClass(kClassName, &gGaugeModule);
}

void TNonstopGaugeWnd::DeleteGaugeTimer() {
    TGaugeTimer* timer = timer_;
    // Cleared first because DeleteTimer pumps messages: a nested call on this thread then finds no
    // timer and does not delete it twice.
    timer_ = nullptr;
    if (!timer) return;
    if (TTimerController* controller = TheTimerController()) controller->DeleteTimer(timer);
    else delete timer;
}

void TNonstopGaugeWnd::Start() {
    DeleteGaugeTimer();
    {
        std::lock_guard lock(colourLock_);
        // Both positions start one before the first cell, as Step increments before it draws.
        position_ = secondPosition_ = -1;
        forward_ = true;
        std::fill(current_.begin(), current_.end(), kWhite);
    }
    // Done after the lock is released, since UpdateWindow leads to Paint, which takes colourLock_
    // itself.
    Repaint();
    // Set before the timer exists, because Step ignores ticks while it is clear.
    running_ = true;
    timer_ = new TGaugeTimer(TheTimerController(), kTickMs, this);
}

void TNonstopGaugeWnd::StopAnimation() {
    DeleteGaugeTimer();
    running_ = false;
    {
        std::lock_guard lock(colourLock_);
        position_ = secondPosition_ = -1;
        forward_ = true;
        std::fill(current_.begin(), current_.end(), kWhite);
    }
    Repaint();
}

void TNonstopGaugeWnd::Step() {
    // No cells would also mean a division by zero below.
    if (!running_ || cells_ == 0) return;
    const int n = cells_;
    int changed;
    {
        std::lock_guard lock(colourLock_);
        auto cell = [&](int i) -> COLORREF& { return current_[static_cast<std::size_t>(i)]; };
        auto targetOf = [&](int i) { return target_[static_cast<std::size_t>(i)]; };
        // With 3 cells, ticks 1 to 3 colour cells 0, 1, 2 and ticks 4 to 6 whiten them in the same
        // order, with position_ held at 2 so that this branch is entered again. Tick 7 colours
        // cell 2 and turns the direction.
        if (forward_) {
            ++position_;
            if (position_ > n - 1) {
                ++secondPosition_;
                position_ = n - 1;
                if (secondPosition_ > n - 1) {
                    cell(n - 1) = targetOf(n - 1);
                    forward_ = false;
                    changed = n - 1;
                } else {
                    cell(secondPosition_) = kWhite;
                    changed = secondPosition_;
                }
            } else {
                cell(position_) = targetOf(position_);
                changed = position_;
            }
        } else {
            // The mirror image, continuing the 3 cells: ticks 8 and 9 colour cells 1 and 0, ticks
            // 10 to 12 whiten 2, 1, 0, and tick 13 colours cell 0 and turns again. That is the
            // state after tick 1, so a cycle takes four ticks per cell.
            --position_;
            if (position_ >= 0) {
                cell(position_) = targetOf(position_);
                changed = position_;
            } else {
                --secondPosition_;
                position_ = 0;
                if (secondPosition_ < 0) {
                    cell(0) = targetOf(0);
                    forward_ = true;
                    changed = 0;
                } else {
                    cell(secondPosition_) = kWhite;
                    changed = secondPosition_;
                }
            }
        }
    }
    // Each path above changed exactly one cell, so only its square is redrawn: at size 16, cell 3
    // spans x 48 to 64. The lock is already released, because UpdateWindow waits for the window's
    // thread, whose Paint needs it.
    const int s = usedWidth_ / n;
    const RECT r{changed * s, 0, (changed + 1) * s, height_};
    InvalidateRect(window_, &r, TRUE);
    UpdateWindow(window_);
}

void TNonstopGaugeWnd::Repaint() {
    InvalidateRect(window_, nullptr, TRUE);
    UpdateWindow(window_);
}

void TNonstopGaugeWnd::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window_, &ps);
    std::vector<COLORREF> colours;
    {
        std::lock_guard lock(colourLock_);
        // Copied so that the lock is not held while drawing.
        colours = current_;
    }
    const int s = cells_ ? usedWidth_ / cells_ : 0;
    const int h = height_;
    for (int i = 0; i < cells_; ++i) {
        const int x = i * s;
        const COLORREF colour = colours[static_cast<std::size_t>(i)];
        HBRUSH brush = CreateSolidBrush(colour);
        HPEN pen = CreatePen(PS_SOLID, 0, colour);
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        // FillRect leaves out the right and bottom edges: at size 16, cell 1 fills x 16 to 30, and
        // the grey lines then cover column 31 and the bottom row.
        const RECT cell{x, 0, x + s - 1, h - 1};
        FillRect(dc, &cell, brush);
        HPEN black = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
        SelectObject(dc, black);
        // One pen path goes round the cell: black up the left side and along the top, then grey
        // from that corner down the right side and back along the bottom.
        MoveToEx(dc, x, h - 1, nullptr);
        LineTo(dc, x, 0);
        LineTo(dc, x + s - 1, 0);
        HPEN grey = CreatePen(PS_SOLID, 0, RGB(192, 192, 192));
        SelectObject(dc, grey);
        LineTo(dc, x + s - 1, h - 1);
        LineTo(dc, x, h - 1);
        // The former brush and pen go back first, as a GDI object must not be deleted while
        // selected into a device context.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(grey);
        DeleteObject(black);
        DeleteObject(pen);
        DeleteObject(brush);
    }
    EndPaint(window_, &ps);
}

std::vector<COLORREF> TNonstopGaugeWnd::CurrentColours() {
    // The copy is made under the lock, as Step may be changing a cell on the controller thread.
    std::lock_guard lock(colourLock_);
    return current_;
}

std::vector<COLORREF> TNonstopGaugeWnd::TargetColours() {
    std::lock_guard lock(colourLock_);
    return target_;
}

} // namespace vx::kestrel
