// DialogThreads.cpp - the dialog threads.
#include "kestrel/DialogThreads.h"

#include "kestrel/CEFTInterface.h"
#include "kestrel/DialogKinds.h"
#include "kestrel/HandleTracker.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/MessagePumps.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/TransactionStore.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/Resources.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

#include <array>
#include <atomic>
#include <vector>

namespace vx::kestrel {

using namespace forms::win32;

namespace {

// Runs each operator dialog on a thread of its own, from making the window to reporting its end.
// Execute makes the dialog through the kind table, pumps its messages, deletes it, posts
// UM_DIALOG_ENDED to the registered dismiss thread and then sets m_hNotRunning. Parameters must be
// set before Start, since the dialog thread reads them without a lock. To end a dialog from
// another thread, DestroyFromOutside asks the loop to quit and WaitNotRunning then waits for it.
// The threads share the destroyed_ flag, the two events and the return code in the store.
std::atomic<DWORD> gDismissThread{0};

std::array<DialogKindEntry, static_cast<std::size_t>(DialogKind::Count)>& KindTable() {
    // Each kind gets one maker, either makeKst or makeAx. A new kind needs its template id and
    // maker here, and its thread object at the same position in StartDialogs.
    static std::array<DialogKindEntry, static_cast<std::size_t>(DialogKind::Count)> table = [] {
        std::array<DialogKindEntry, static_cast<std::size_t>(DialogKind::Count)> t;
        t[static_cast<std::size_t>(DialogKind::Status)].templateId = 205;
        t[static_cast<std::size_t>(DialogKind::CardSwipe)].templateId = 206;
        t[static_cast<std::size_t>(DialogKind::Utility)].templateId = 207;
        t[static_cast<std::size_t>(DialogKind::Date)].templateId = 208;
        t[static_cast<std::size_t>(DialogKind::Input)].templateId = 225;
        t[static_cast<std::size_t>(DialogKind::MOTO)].templateId = 209;
        t[static_cast<std::size_t>(DialogKind::Acquirer)].templateId = 223;
        t[static_cast<std::size_t>(DialogKind::Cheque)].templateId = 224;
        t[static_cast<std::size_t>(DialogKind::Status)].makeKst = MakeStatusDialog;
        t[static_cast<std::size_t>(DialogKind::MOTO)].makeKst = MakeMOTODialog;
        t[static_cast<std::size_t>(DialogKind::Acquirer)].makeKst = MakeAcquirerDialog;
        t[static_cast<std::size_t>(DialogKind::CardSwipe)].makeAx = MakeCardSwipeDialog;
        t[static_cast<std::size_t>(DialogKind::Utility)].makeAx = MakeUtilityDialog;
        t[static_cast<std::size_t>(DialogKind::Date)].makeAx = MakeDateDialog;
        t[static_cast<std::size_t>(DialogKind::Input)].makeAx = MakeInputDialog;
        t[static_cast<std::size_t>(DialogKind::Cheque)].makeAx = MakeChequeDialog;
        return t;
    }();
    return table;
}

// Waits for the system thread to end once Execute has: the thread still
// records its end in the process after its object says it has stopped.
void WaitThreadEnded(kernel::HANDLE handle) {
    // No handle means that there is no system thread to wait for.
    if (handle) kernel::WaitForSingleObject(handle, kernel::INFINITE);
}

} // namespace

// The index is not checked, so Count must not be passed.
DialogKindEntry& DialogKindOf(DialogKind kind) { return KindTable()[static_cast<std::size_t>(kind)]; }

void SetDismissThreadId(DWORD threadId) { gDismissThread = threadId; }
DWORD DismissThreadId() { return gDismissThread; }

// Both events are manual-reset, so one end releases several waiters and stays visible until it is
// reset. They start unset: WaitNotRunning on an object that has never been started would not
// return.
TShowDialogThread::TShowDialogThread(DialogKind kind)
    : module_(ServerModule()),
      m_hNotRunning(kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr)),
      m_hDestroyed(kernel::CreateEvent(nullptr, kernel::TRUE, kernel::FALSE, nullptr)),
      kind_(kind) {
    TheHandleTracker().Add(m_hNotRunning, "TShowDialogThread::m_hNotRunning - Line 58");
}

TShowDialogThread::~TShowDialogThread() {
    // Taken off the tracker before closing, so that it doesn't list a closed handle.
    TheHandleTracker().Remove(m_hNotRunning);
    kernel::CloseHandle(m_hNotRunning);
    kernel::CloseHandle(m_hDestroyed);
}

void TShowDialogThread::SetTitle(SharedText title) { parameters_.title = std::move(title); }

// At most one of kst_ and ax_ is set. With neither, the table is empty.
KeyTable TShowDialogThread::KeyTableOfDialog() const {
    if (kst_) return kst_->Keys();
    if (ax_) return ax_->Keys();
    return {};
}

HWND TShowDialogThread::DialogWindow() const {
    if (kst_) return kst_->Window();
    if (ax_) return ax_->Window();
    return 0;
}

// Runs on the dialog's own thread, so the id passed to makeAx is that of the thread that will own
// the window. After a failure a half-made object may remain in kst_ or ax_; Execute deletes it.
bool TShowDialogThread::CreateDialogObject() {
    const DialogKindEntry& entry = DialogKindOf(kind_);
    HWND window = 0;
    if (entry.makeKst) {
        kst_ = entry.makeKst(parameters_);
        if (kst_ && kst_->CreateFromTemplate(0)) window = kst_->Window();
    } else if (entry.makeAx) {
        ax_ = entry.makeAx(module_, GetCurrentThreadId(), parameters_);
        if (ax_) window = ax_->Create(0);
    }
    if (!window) return false;
    SetForegroundWindow(window);
    return true;
}

// Must run on the dialog's thread, because Windows doesn't let one thread destroy another's
// window.
void TShowDialogThread::DestroyDialogWindow(HWND window) {
    if (kst_) kst_->Destroy();
    else if (window) DestroyWindow(window);
}

void TShowDialogThread::DeleteDialogObject() {
    // The window belongs to this thread: one still there when the loop has
    // ended (it ended by WM_QUIT alone) is destroyed here, since nothing
    // else could.
    if (HWND window = DialogWindow()) DestroyDialogWindow(window);
    // Released only after the window is gone, since destroying a window still sends it messages
    // that its object may handle.
    kst_.reset();
    ax_.reset();
}

kernel::DWORD TShowDialogThread::Execute() {
    // On a reused object the event is still set from the last showing.
    kernel::ResetEvent(m_hNotRunning);
    // The engine may end the dialog from another thread: the loop waits for
    // that as well as for the operator.
    forms::ThreadQueue::ExternalWork engine = ServeOtherThreads();
    MSG msg;
    // Creates the message queue before the window is made, so that a destroy request arriving
    // meanwhile can already be posted.
    PeekMessage(&msg, 0, WM_USER, WM_USER, PM_NOREMOVE);
    if (!CreateDialogObject()) {
        DeleteDialogObject();
        // Written before the end message is posted, because OnDialogEnded reads the code on
        // receiving it.
        TheTransactionStore().PutNumber(NumberField::DialogReturnCode, DRC_ERROR);
    } else {
        const KeyTable keys = KeyTableOfDialog();
        const HWND window = DialogWindow();
        std::vector<ACCEL> entries;
        for (const KeyEntry& k : keys) entries.push_back({k.modifiers, k.key, k.control});
        // Kept for the record only: the keys are handled in the loop below.
        const HACCEL accelerators = CreateAcceleratorTable(entries.data(), static_cast<int>(entries.size()));
        TheHandleTracker().Add(static_cast<std::intptr_t>(accelerators), "TShowDialogThread::Execute - hAcc - Line 113");
        for (;;) {
            const BOOL got = GetMessage(&msg, 0, 0, 0);
            if (got == 0) break;
            if (got == -1) continue;
            if (msg.hwnd == 0 && msg.message == UM_DESTROY_DIALOG) {
                // Set before the window is destroyed, so the answer means that the request has
                // arrived, not that the dialog is gone. The loop then runs on until WM_QUIT.
                kernel::SetEvent(m_hDestroyed);
                DestroyDialogWindow(window);
                TheHandleTracker().Remove(static_cast<std::intptr_t>(window));
                continue;
            }
            // The dialog's keys are looked up before IsDialogMessage, which would otherwise take
            // keys such as Enter and Escape for itself.
            if (msg.message == WM_KEYDOWN) {
                const KeyEntry* hit = nullptr;
                for (const KeyEntry& k : keys) {
                    // Only the key code is compared, and the first matching entry wins.
                    if (k.key == static_cast<std::uint16_t>(msg.wParam)) {
                        hit = &k;
                        break;
                    }
                }
                if (hit) {
                    // Works the button as a click would. It is posted, so the click is handled in
                    // a later turn of this loop.
                    PostMessage(GetDlgItem(window, hit->control), BM_CLICK, 0, 0);
                    continue;
                }
            }
            // A message that IsDialogMessage has processed must not be dispatched a second time.
            if (IsDialogMessage(window, &msg)) continue;
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        DestroyAcceleratorTable(accelerators);
        TheHandleTracker().Remove(static_cast<std::intptr_t>(accelerators));
        DeleteDialogObject();
    }
    // Posted before m_hNotRunning is set, so whoever sees the event knows that the message has
    // been sent. With id 0 nobody is told.
    if (const DWORD dismiss = DismissThreadId()) PostThreadMessage(dismiss, UM_DIALOG_ENDED, destroyed_ ? 1 : 0, 0);
    kernel::SetEvent(m_hNotRunning);
    return 0;
}

void TShowDialogThread::DestroyFromOutside() {
    // Set before the requests are posted, so that the thread finds it true when it reports its
    // end.
    destroyed_ = true;
    TheTransactionStore().PutNumber(NumberField::DialogReturnCode, DRC_DESTROYED);
    if (vb::Ref<CEFTInterface> engine = TheEngineObject()) engine->SetResult(EFTRC_OK, "Dialog externally destroyed");
    // Has to come between the flag's last use and the post: without it an earlier answer would end
    // the wait at once, and after the post it could wipe out the new answer and cost the full 1000
    // ms.
    kernel::ResetEvent(m_hDestroyed);
    PostThreadMessage(ThreadId(), UM_DESTROY_DIALOG, 0, 0);
    PumpWait(m_hDestroyed, kDestroyWaitMs, kPumpWakeMask);
    // Sent whether or not an answer came. If the window still exists when the loop ends,
    // DeleteDialogObject destroys it.
    PostThreadMessage(ThreadId(), WM_QUIT, 0, 0);
}

void TShowDialogThread::WaitNotRunning() {
    // Must not be called on the dialog's own thread, which would then wait for itself. This wait
    // pumps; the one for the system thread below does not, as Execute has by then only to return.
    PumpWaitForever(m_hNotRunning, kPumpWakeMask);
    WaitThreadEnded(m_hThread);
}

// The values stay in parameters_ after the showing, until the next call replaces them.
void TShowStatusDialogThread::SetParameters(SharedText title, SharedText prompt, std::int32_t flags,
                                            bool showProgress) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
    parameters_.flags = flags;
    parameters_.showProgress = showProgress;
}

// Fields this dialog doesn't set, such as showProgress, keep their defaults.
void TShowCardSwipeDialogThread::SetParameters(SharedText title, SharedText prompt, std::int32_t flags) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
    parameters_.flags = flags;
}

void TShowUtilityDialogThread::SetTitle(SharedText title) { parameters_.title = std::move(title); }

// The date is passed on as text, without being parsed here.
void TShowDateDialogThread::SetParameters(SharedText title, SharedText prompt, SharedText defaultDate) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
    parameters_.defaultDate = std::move(defaultDate);
}

void TShowInputDialogThread::SetParameters(SharedText title, SharedText prompt, bool allowBlank,
                                           std::int32_t maxLength) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
    parameters_.allowBlank = allowBlank;
    // Stored as given, zero and negative values included.
    parameters_.maxLength = maxLength;
}

void TShowMOTODialogThread::SetParameters(SharedText title, SharedText prompt, std::int32_t allowedTypes,
                                          std::int32_t defaultType) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
    // Neither value is checked, nor is the default compared with the allowed types.
    parameters_.allowedTypes = allowedTypes;
    parameters_.defaultType = defaultType;
}

void TShowAcquirerDialogThread::SetParameters(SharedText title, SharedText prompt) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
}

void TShowChequeDialogThread::SetParameters(SharedText title, SharedText prompt) {
    parameters_.title = std::move(title);
    parameters_.prompt = std::move(prompt);
}

} // namespace vx::kestrel
