// Timers.h - the server's timers and its endless progress gauge: one timer
// controller owns a hidden window on a thread of its own, every timer is
// registered there, and the controller turns that window's WM_TIMER into
// calls on the timer objects.
//
// Exports: TTimerController, TheTimerController, TControlledTimer,
// TGaugeTimer, TNonstopGaugeWnd, UM_ADD_TIMER, UM_DELETE_TIMER,
// kFirstTimerId.
//
// Model. A timer's id is 2000 + its slot in the controller's table, which
// starts with 10 slots and grows by 10 when full. Registration, the system
// timer, OnTimer and deletion all happen on the controller thread: a timer
// made on a dialog thread is registered through UM_ADD_TIMER, and a dialog
// thread deletes one with TTimerController::DeleteTimer, which posts
// UM_DELETE_TIMER and waits, pumping, until the controller has deleted it.
// Lookup, OnTimer and removal run under the controller's lock, so no tick
// reaches a timer being deleted. A gauge's Step runs on the controller thread
// and its paint on the dialog thread; both take the gauge's colour lock.
#pragma once

#include "kestrel/TThread.h"
#include "platform/forms/Gdi.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace vx::kestrel {

inline constexpr forms::win32::UINT UM_ADD_TIMER = forms::WM_USER + 430;      // 1454
inline constexpr forms::win32::UINT UM_DELETE_TIMER = forms::WM_USER + 431;   // 1455
inline constexpr int kFirstTimerId = 2000;

class TControlledTimer;

class TTimerController : public TThread {
public:
    // Becomes the process's controller, starts its thread and waits until
    // its window exists.
    explicit TTimerController(forms::win32::HINSTANCE module);
    // Stops the thread (timers still registered are deleted by it).
    ~TTimerController() override;

    // The timer's id (its current one when registered already), -1 for null.
    int Register(TControlledTimer* timer);
    TControlledTimer* FindById(int id);
    bool Unregister(TControlledTimer* timer);
    bool IsRegistered(TControlledTimer* timer);
    // Slots in the table.
    std::size_t SlotCount();
    forms::win32::HWND Window() const { return window_; }

    // Deletes `timer` on the controller thread: at once when called there,
    // else through UM_DELETE_TIMER, waiting (pumping) until it is gone; a
    // WM_QUIT met meanwhile is posted again once it is.
    void DeleteTimer(TControlledTimer* timer);

    static constexpr const char* kClassName = "TimerControllerWindow";
    static constexpr std::uint16_t kGrowthStep = 10;

protected:
    kernel::DWORD Execute() override;

private:
    static forms::win32::LRESULT WindowProc(forms::win32::HWND hwnd, forms::win32::UINT message,
                                            forms::win32::WPARAM wParam, forms::win32::LPARAM lParam);
    forms::win32::LRESULT Handle(forms::win32::UINT message, forms::win32::WPARAM wParam,
                                 forms::win32::LPARAM lParam);

    kernel::HANDLE started_;
    kernel::HANDLE stopped_;
    // Recursive: a timer deleted under the lock removes itself from the table.
    std::recursive_mutex lock_;
    std::vector<TControlledTimer*> table_;
    forms::win32::HWND window_ = 0;
    forms::win32::HINSTANCE module_;
    std::atomic<bool> stopping_{false};
};

// The process's controller; with a module instance and none made yet, makes
// it; with none, only answers the current one (null when none).
TTimerController* TheTimerController(forms::win32::HINSTANCE module = nullptr);

class TControlledTimer {
public:
    TControlledTimer(TTimerController* controller, forms::win32::UINT interval);
    // Stops the system timer and leaves the controller's table.
    virtual ~TControlledTimer();
    TControlledTimer(const TControlledTimer&) = delete;
    TControlledTimer& operator=(const TControlledTimer&) = delete;

    // Sets a new interval and restarts the system timer; false without a
    // window and id, or when the system timer cannot be set.
    virtual bool Restart(forms::win32::UINT interval);
    // Sets the system timer of (window, id); ignored for a window or id of 0.
    virtual void Start(forms::win32::HWND window, forms::win32::UINT_PTR id);
    // Kills a running system timer; false when none ran.
    virtual bool Stop();
    // A plain timer fires once: it stops and has the controller delete it.
    virtual void OnTimer();

    forms::win32::UINT_PTR Id() const { return id_; }
    bool IsRunning() const { return running_; }
    forms::win32::UINT Interval() const { return interval_; }

protected:
    forms::win32::UINT interval_;
    forms::win32::UINT_PTR id_ = 0;
    std::atomic<bool> running_{false};
    forms::win32::HWND window_ = 0;
    TTimerController* controller_;
};

class TNonstopGaugeWnd;

class TGaugeTimer : public TControlledTimer {
public:
    // Posts UM_ADD_TIMER: registration and the system timer follow on the
    // controller thread.
    TGaugeTimer(TTimerController* controller, forms::win32::UINT interval, TNonstopGaugeWnd* gauge);
    ~TGaugeTimer() override;
    void OnTimer() override;

private:
    TNonstopGaugeWnd* gauge_;
};

class TNonstopGaugeWnd {
public:
    TNonstopGaugeWnd() = default;
    virtual ~TNonstopGaugeWnd();
    TNonstopGaugeWnd(const TNonstopGaugeWnd&) = delete;
    TNonstopGaugeWnd& operator=(const TNonstopGaugeWnd&) = delete;

    // Makes the gauge child window of `parent` at (x, y); `width` comes back
    // as the used width (cells x cell size). False when no window is made.
    bool Create(int x, int y, int& width, int height, forms::win32::HWND parent, int controlId);
    // Starts the animation from empty with a 50 ms gauge timer.
    void Start();
    // Deletes the timer and empties every cell.
    void StopAnimation();
    // One tick of the animation (the controller thread).
    void Step();

    forms::win32::HWND Window() const { return window_; }
    int CellCount() const { return cells_; }
    int UsedWidth() const { return usedWidth_; }
    bool IsAnimating() const { return running_; }
    std::vector<forms::win32::COLORREF> CurrentColours();
    std::vector<forms::win32::COLORREF> TargetColours();

    static constexpr const char* kClassName = "NonstopGaugeWndClass";
    static constexpr forms::win32::UINT kTickMs = 50;

private:
    static forms::win32::LRESULT WindowProc(forms::win32::HWND hwnd, forms::win32::UINT message,
                                            forms::win32::WPARAM wParam, forms::win32::LPARAM lParam);
    void Paint();
    void Repaint();
    void DeleteGaugeTimer();

    forms::win32::HWND window_ = 0;
    int cells_ = 0;
    int usedWidth_ = 0;
    int height_ = 0;
    std::mutex colourLock_;   // Step (controller thread) against paint (dialog thread)
    std::vector<forms::win32::COLORREF> target_;
    std::vector<forms::win32::COLORREF> current_;
    int position_ = -1;
    int secondPosition_ = -1;
    bool forward_ = true;
    std::atomic<bool> running_{false};
    TGaugeTimer* timer_ = nullptr;
};

} // namespace vx::kestrel
