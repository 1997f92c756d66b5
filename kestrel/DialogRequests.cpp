// DialogRequests.cpp - the engine object's dialog requests: the active
// dialog under the result lock, the eight dialog thread objects and the timer
// controller it owns, the Show members, DestroyActiveDialog and the dismiss
// thread that fires DialogDismissed.
#include "kestrel/CEFTInterface.h"

#include "kestrel/DialogThreads.h"
#include "kestrel/KestrelInterfaces.h"
#include "kestrel/MessagePumps.h"
#include "kestrel/ServerStatus.h"
#include "kestrel/StoreEnums.h"
#include "kestrel/Timers.h"
#include "kestrel/TransactionStore.h"
#include "platform/forms/MessageQueue.h"
#include "platform/kernel/Handles.h"
#include "platform/kernel/Synchronization.h"

namespace vx::kestrel {

using namespace forms::win32;
using com::ArgType;
using com::ByVal;

// Runs the engine's dialog requests, one active dialog at a time. ShowDialog claims activeDialog_
// under resultLock_, hands over the parameters and starts that kind's thread. When the dialog
// ends, its thread posts to the dismiss loop, which calls OnDialogEnded to clear the pointer and
// fire the event. DestroyActiveDialog goes the other way: it ends the thread from the caller's
// side and clears the pointer itself. StartDialogs has to come before the first ShowDialog, and
// StopDialogs takes things down in reverse order.
TDismissDialogThread::TDismissDialogThread(CEFTInterface& engine)
    : engine_(engine),
      started_(kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr)),
      stopped_(kernel::CreateEvent(nullptr, kernel::FALSE, kernel::FALSE, nullptr)) {}

TDismissDialogThread::~TDismissDialogThread() {
    // Only Execute sets stopped_, so a wait on it for a thread that never ran would not return.
    if (IsRunning()) {
        PostThreadMessage(ThreadId(), WM_QUIT, 0, 0);
        PumpWaitForever(stopped_, kPumpWakeMask);
    }
    // The system thread's own end comes after Execute: waited for as well.
    if (m_hThread) kernel::WaitForSingleObject(m_hThread, kernel::INFINITE);
    // Cleared only while it still names this thread, so that another dismiss thread registered
    // since keeps its place.
    if (DismissThreadId() == ThreadId()) SetDismissThreadId(0);
    kernel::CloseHandle(started_);
    kernel::CloseHandle(stopped_);
}

void TDismissDialogThread::Begin() {
    if (!Start()) return;
    // The id is known only once the thread has started. After a failed Start the registration
    // stays as it was.
    SetDismissThreadId(ThreadId());
    // The thread sets the event first thing and sends nothing: the wait
    // need not pump, and so gives no idle turn to the caller's loop.
    AwaitStarted(started_);
}

kernel::DWORD TDismissDialogThread::Execute() {
    // The dialog threads post to this loop.
    forms::ThreadQueue::ExternalWork dialogs = ServeOtherThreads();
    // No operator works here: the loop gives the operator no idle turns.
    forms::ThreadQueue::InputHold noOperator(forms::ThreadQueue::Current());
    MSG msg;
    // Peeking makes the system create this thread's message queue. It must come before started_ is
    // set, because a post to a thread without a queue fails.
    PeekMessage(&msg, 0, WM_USER, WM_USER, PM_NOREMOVE);
    kernel::SetEvent(started_);
    // The comparison ends the loop on WM_QUIT (0) and on an error (-1) alike.
    while (GetMessage(&msg, 0, 0, 0) > 0) {
        // A thread message has no window, so DispatchMessage would drop it. The test for hwnd 0
        // also keeps a window's own message numbered 1256 from being taken for it.
        if (msg.hwnd == 0 && msg.message == UM_DIALOG_ENDED) {
            engine_.OnDialogEnded(msg.wParam != 0);
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    kernel::SetEvent(stopped_);
    return 0;
}

void CEFTInterface::StartDialogs() {
    timerController_ = std::make_unique<TTimerController>(ServerModule());
    // The order of these pushes must follow DialogKind, since the enum value is the index: Date is
    // 3 and finds the fourth object. ShowDialog's callers cast to the concrete class on the
    // strength of this.
    dialogThreads_.push_back(std::make_unique<TShowStatusDialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowCardSwipeDialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowUtilityDialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowDateDialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowInputDialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowMOTODialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowAcquirerDialogThread>());
    dialogThreads_.push_back(std::make_unique<TShowChequeDialogThread>());
    dismissThread_ = std::make_unique<TDismissDialogThread>(*this);
    dismissThread_->Begin();
}

void CEFTInterface::StopDialogs() {
    // The waits below pump for the threads that send to this one while they
    // end, but give no idle turn to an operator: its steps belong to the
    // caller's own waits, not to the end of the engine object.
    forms::ThreadQueue::InputHold noOperator(forms::ThreadQueue::Current());
    // The dismiss thread goes first, so that OnDialogEnded can no longer run or fire an event
    // while the dialog threads are taken down.
    dismissThread_.reset();
    // A dialog still shown is ended first: its thread object must outlive it.
    if (TShowDialogThread* active = ActiveDialog()) {
        active->DestroyFromOutside();
        active->WaitNotRunning();
    }
    {
        std::lock_guard lock(resultLock_);
        // Cleared before the objects are deleted, so that ActiveDialog cannot hand out a dangling
        // pointer.
        activeDialog_ = nullptr;
    }
    dialogThreads_.clear();
    timerController_.reset();
}

// The lock covers only the reading of the pointer. The object behind it stays valid afterwards
// because the thread objects live until StopDialogs.
TShowDialogThread* CEFTInterface::ActiveDialog() {
    std::lock_guard lock(resultLock_);
    return activeDialog_;
}

// at() throws for an index outside the list, which includes each kind before StartDialogs has
// filled it.
TShowDialogThread& CEFTInterface::DialogThread(int kind) { return *dialogThreads_.at(static_cast<std::size_t>(kind)); }

// Returns as soon as the thread has started. S_OK therefore doesn't say that a window was made: a
// failure there is reported later, as DRC_ERROR in the store followed by DialogDismissed.
com::HRESULT CEFTInterface::ShowDialog(int kind, const char* failure,
                                       const std::function<void(TShowDialogThread&)>& setParameters) {
    TShowDialogThread& thread = DialogThread(kind);
    {
        std::lock_guard lock(resultLock_);
        // Test and claim happen under one lock, so two callers cannot both find the place free. A
        // dialog that has closed still counts as active until OnDialogEnded has cleared it.
        if (activeDialog_) {
            resultCode_ = EFTRC_INTERNAL_ERROR;
            resultText_ = std::make_shared<const std::string>("A dialog is still active");
            return kRequestFailed;
        }
        activeDialog_ = &thread;
    }
    // The object's thread is not running here, because the pointer is cleared only after
    // WaitNotRunning or a failed Start. The parameters can thus be written without a lock.
    setParameters(thread);
    thread.BeginShowing();
    if (thread.Start()) {
        SetResult(EFTRC_OK, "OK");
        return com::S_OK;
    }
    // No thread runs, so no end message will come. The claim is undone here, or later requests
    // would be refused for good.
    std::lock_guard lock(resultLock_);
    activeDialog_ = nullptr;
    resultCode_ = EFTRC_INTERNAL_ERROR;
    resultText_ = std::make_shared<const std::string>(failure);
    return kRequestFailed;
}

com::HRESULT CEFTInterface::DestroyActiveDialog() {
    TShowDialogThread* active = ActiveDialog();
    if (!active) {
        SetResult(EFTRC_OK, "There is no active dialog");
        return com::S_OK;
    }
    active->DestroyFromOutside();
    // DestroyFromOutside gives up waiting after a second; this call waits for the real end of the
    // thread.
    active->WaitNotRunning();
    {
        std::lock_guard lock(resultLock_);
        // OnDialogEnded returns early for a destroyed showing, so the pointer has to be cleared
        // here.
        activeDialog_ = nullptr;
    }
    // Replaces the "Dialog externally destroyed" text that DestroyFromOutside has just set.
    SetResult(EFTRC_OK, "OK");
    return com::S_OK;
}

void CEFTInterface::OnDialogEnded(bool destroyed) {
    // A destroyed showing fires nothing. Its message may come after the next
    // dialog has begun, or even ended: the store's code is then that dialog's.
    if (destroyed) return;
    std::int32_t code = DRC_ERROR;
    TheTransactionStore().GetNumber(NumberField::DialogReturnCode, &code);
    // Catches a destroy request that came after the thread had posted its message with wParam 0.
    // DestroyActiveDialog then does the clearing.
    if (code == DRC_DESTROYED) return;
    // The thread posts its message before it sets m_hNotRunning, so it may still be finishing.
    if (TShowDialogThread* active = ActiveDialog()) active->WaitNotRunning();
    {
        std::lock_guard lock(resultLock_);
        // Cleared before the event fires, so that a sink asking for the next dialog from its
        // handler is not told that one is still active.
        activeDialog_ = nullptr;
    }
    std::vector<vb::Variant> none;
    FireEvent(dialogEvents_, kDialogDismissed, none);
}

namespace {

// Makes a string of its own, so the text outlives the call's arguments while the dialog thread
// uses it.
SharedText TextOf(const vb::Variant& v) { return std::make_shared<const std::string>(v.GetString()); }
SharedText Fixed(const char* text) { return std::make_shared<const std::string>(text); }
constexpr int K(DialogKind kind) { return static_cast<int>(kind); }

} // namespace

// The setters may capture the arguments by reference because ShowDialog runs them before it
// returns, on the caller's thread.
void CEFTInterface::AddDialogMembers(com::MemberTableBuilder<CEFTInterface>& b) {
    const auto S = ByVal(ArgType::String);
    const auto L = ByVal(ArgType::Long);
    const auto B = ByVal(ArgType::Boolean);
    b.Sub("DestroyActiveDialog", {}, [](CEFTInterface& self, auto) { Check(self.DestroyActiveDialog()); });
    b.Sub("ShowCardSwipeDialog", {S, S, L}, [](CEFTInterface& self, auto a) {
        Check(self.ShowDialog(K(DialogKind::CardSwipe), "Card Swipe dialog creation failed", [&](TShowDialogThread& t) {
            static_cast<TShowCardSwipeDialogThread&>(t).SetParameters(TextOf(a[0]), TextOf(a[1]), a[2].GetLong());
        }));
    });
    b.Sub("ShowStatusDialog", {S, S, L, B}, [](CEFTInterface& self, auto a) {
        Check(self.ShowDialog(K(DialogKind::Status), "Status dialog creation failed", [&](TShowDialogThread& t) {
            static_cast<TShowStatusDialogThread&>(t).SetParameters(TextOf(a[0]), TextOf(a[1]), a[2].GetLong(),
                                                                   vb::CBool(a[3]));
        }));
    });
    b.Sub("ShowUtilityDialog", {}, [](CEFTInterface& self, auto) {
        Check(self.ShowDialog(K(DialogKind::Utility), "Utility dialog creation failed",
                              [](TShowDialogThread& t) { t.SetTitle(Fixed("Select A Utility...")); }));
    });
    b.Sub("ShowDateDialog", {S, S, S}, [](CEFTInterface& self, auto a) {
        Check(self.ShowDialog(K(DialogKind::Date), "Date dialog creation failed", [&](TShowDialogThread& t) {
            static_cast<TShowDateDialogThread&>(t).SetParameters(TextOf(a[0]), TextOf(a[1]), TextOf(a[2]));
        }));
    });
    // The Boolean comes third and the Long fourth here, the reverse of ShowStatusDialog.
    b.Sub("ShowInputDialog", {S, S, B, L}, [](CEFTInterface& self, auto a) {
        Check(self.ShowDialog(K(DialogKind::Input), "Input dialog creation failed", [&](TShowDialogThread& t) {
            static_cast<TShowInputDialogThread&>(t).SetParameters(TextOf(a[0]), TextOf(a[1]), vb::CBool(a[2]),
                                                                  a[3].GetLong());
        }));
    });
    // The first Long is the allowed types and the second the default type.
    b.Sub("ShowMOTODialog", {L, L}, [](CEFTInterface& self, auto a) {
        Check(self.ShowDialog(K(DialogKind::MOTO), "MOTO dialog creation failed", [&](TShowDialogThread& t) {
            static_cast<TShowMOTODialogThread&>(t).SetParameters(Fixed("MOTO Transaction Type Selection..."),
                                                                 Fixed("SELECT MOTO TRANSACTION TYPE"),
                                                                 a[0].GetLong(), a[1].GetLong());
        }));
    });
    b.Sub("ShowAcquirerSelectionDialog", {}, [](CEFTInterface& self, auto) {
        Check(self.ShowDialog(K(DialogKind::Acquirer), "Acquirer dialog creation failed", [](TShowDialogThread& t) {
            static_cast<TShowAcquirerDialogThread&>(t).SetParameters(Fixed("Aquirer Selection..."),
                                                                     Fixed("SELECT ACQUIRER TYPE"));
        }));
    });
    b.Sub("ShowChequeDialog", {S, S}, [](CEFTInterface& self, auto a) {
        Check(self.ShowDialog(K(DialogKind::Cheque), "Cheque dialog creation failed", [&](TShowDialogThread& t) {
            static_cast<TShowChequeDialogThread&>(t).SetParameters(TextOf(a[0]), TextOf(a[1]));
        }));
    });
}

} // namespace vx::kestrel
