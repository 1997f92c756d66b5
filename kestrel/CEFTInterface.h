// CEFTInterface.h - the server's engine-side object, created as
// `EFTInterface` by the EFTPOS engine: the engine advises its `IEFTIF` sink
// here so that the POS's requests reach it, reads the POS's input, writes its
// results into the transaction data store and has the server fire the POS's
// events.
//
// Exports: CEFTInterface, TheEngineObject.
//
// Interfaces (all derived from IUnknown, called by slot; no IDispatch):
// `IEFT` and `IEFT2` (members 1 to 59), `IEFTProductData`, `IDialogData`, and
// `IConnectionPointContainer` with the points for `IEFTEvent` and `IEFTIF`.
// The dialog members (29, 35 to 39, 48, 50, 53) keep their slots in the
// function table and are served by the engine dialog requests.
//
// Event requests start a one-shot thread that fires one `IPOSEvent` on the
// POS object; the list of those threads deletes each once it has ended. A
// print-banner request waits, pumping messages, until the POS's handler has
// returned, the POS calls `ContinuePrinting` or 30000 ms have passed, and
// answers S_OK (0xFFFFFFFF when its thread did not start). A status or
// transaction event whose thread does not start is lost without a report.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "kestrel/Connections.h"
#include "kestrel/TThreadList.h"
#include "platform/com/MemberTable.h"
#include "platform/kernel/WinBase.h"

namespace vx::kestrel {

class TShowDialogThread;
class TTimerController;
class TDismissDialogThread;

class CEFTInterface : public com::Dispatchable<CEFTInterface>,
                      public com::ConnectionPointContainer,
                      public ConnectionOwner {
public:
    // Makes the print-wait event and the store and registers the object as
    // the process's engine object.
    CEFTInterface();
    ~CEFTInterface() override;

    static const com::MemberTable& Members();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&dialogEvents_, &engineSinks_}; }

    static bool Gives(const com::Guid& iid);

    // The engine-sink call of IEFTIF member `slot` (Connections.h).
    com::HRESULT CallEngine(int slot, std::vector<vb::Variant> args, vb::Variant* value = nullptr);
    // Sets the result code and text, under the result lock.
    void SetResult(std::int32_t code, std::string text);
    // Ends a print-banner request's wait.
    void SetPrintWait();
    // How many of its event threads still run (those that ended are deleted
    // first).
    std::size_t RunningEventThreads();

    // How long a print-banner request waits for the POS.
    static constexpr std::uint32_t kPrintWaitMs = 30000;

    // The dialog shown now, null when none.
    TShowDialogThread* ActiveDialog();
    // The dialog thread object of kind `kind` (DialogThreads.h).
    TShowDialogThread& DialogThread(int kind);

private:
    friend class TDismissDialogThread;
    // The engine dialog requests (DialogRequests.cpp).
    static void AddDialogMembers(com::MemberTableBuilder<CEFTInterface>& b);
    void StartDialogs();
    void StopDialogs();
    // Makes `thread` the active dialog, lets `setParameters` hand it its
    // parameters and starts it; `failure` is the result text when it does
    // not start.
    com::HRESULT ShowDialog(int kind, const char* failure, const std::function<void(TShowDialogThread&)>& setParameters);
    com::HRESULT DestroyActiveDialog();
    // UM_DIALOG_ENDED on the dismiss thread.
    void OnDialogEnded(bool destroyed);

    com::HRESULT PrintBanner(std::int32_t dispid, std::int32_t receiptType);
    // Starts `work` on a one-shot thread kept by the thread list; false when
    // the thread did not start.
    bool OnEventThread(std::function<void()> work);

    std::mutex resultLock_;
    std::int32_t resultCode_ = 0;
    std::shared_ptr<const std::string> resultText_;
    // The print-wait event, shared with the print-banner threads so that
    // none of them keeps the object alive.
    struct PrintWaitEvent {
        PrintWaitEvent();
        ~PrintWaitEvent();
        kernel::HANDLE handle;
    };
    std::shared_ptr<PrintWaitEvent> printWait_;
    TThreadList threads_;
    EventPoint dialogEvents_;
    EventPoint engineSinks_;
    // Guarded by resultLock_.
    TShowDialogThread* activeDialog_ = nullptr;
    std::unique_ptr<TTimerController> timerController_;
    std::vector<std::unique_ptr<TShowDialogThread>> dialogThreads_;
    std::unique_ptr<TDismissDialogThread> dismissThread_;
};

// The process's engine object (null when none is made).
vb::Ref<CEFTInterface> TheEngineObject();

} // namespace vx::kestrel
