// DialogThreads.h - the UI threads of the operator dialogs: one thread
// object per dialog kind, made with the engine object and reused for every
// showing. A showing hands the object its parameters and starts its thread;
// the thread makes the dialog object and window, runs the window's loop with
// the dialog's keys, deletes the dialog object and posts UM_DIALOG_ENDED to
// the dismiss thread.
//
// Exports: DialogKind, DialogParameters, DialogKindEntry, DialogKindOf,
// TShowDialogThread, TShowStatusDialogThread, TShowCardSwipeDialogThread,
// TShowUtilityDialogThread, TShowDateDialogThread, TShowInputDialogThread,
// TShowMOTODialogThread, TShowAcquirerDialogThread, TShowChequeDialogThread,
// TDismissDialogThread, SetDismissThreadId, DismissThreadId,
// UM_DESTROY_DIALOG, UM_DIALOG_ENDED.
//
// The kind table. Each kind's entry names its template and the maker of its
// dialog object (a TKstDialog for status, MOTO and acquirer, a CAxDialogImpl
// for the others). A kind whose maker is missing, or whose object or window
// cannot be made, ends its thread at once with DRC_ERROR as the dialog's
// return code and still posts UM_DIALOG_ENDED, so the engine hears that the
// dialog is gone.
#pragma once

#include "kestrel/DialogBase.h"
#include "kestrel/TThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace vx::kestrel {

inline constexpr forms::win32::UINT UM_DESTROY_DIALOG = forms::WM_USER + 123;   // 1147
inline constexpr forms::win32::UINT UM_DIALOG_ENDED = forms::WM_USER + 232;     // 1256

enum class DialogKind { Status, CardSwipe, Utility, Date, Input, MOTO, Acquirer, Cheque, Count };

using SharedText = std::shared_ptr<const std::string>;

// What a thread keeps for its dialog between showings.
struct DialogParameters {
    SharedText title = std::make_shared<const std::string>();
    SharedText prompt = std::make_shared<const std::string>();
    std::int32_t flags = 4;           // status and card swipe
    bool showProgress = true;         // status
    SharedText defaultDate = std::make_shared<const std::string>();
    bool allowBlank = false;          // input
    std::int32_t maxLength = 0;       // input
    std::int32_t allowedTypes = 0;    // MOTO
    std::int32_t defaultType = 0;     // MOTO
};

struct DialogKindEntry {
    int templateId = 0;
    // For status, MOTO and acquirer.
    std::function<std::unique_ptr<TKstDialog>(const DialogParameters&)> makeKst;
    // For the other five: (module, the dialog thread's id, parameters).
    std::function<std::unique_ptr<CAxDialogImpl>(forms::win32::HINSTANCE, forms::win32::DWORD,
                                                 const DialogParameters&)>
        makeAx;
};

// The process's entry for `kind` (the dialog kinds fill in their makers).
DialogKindEntry& DialogKindOf(DialogKind kind);

// The thread that receives UM_DIALOG_ENDED (0: none).
void SetDismissThreadId(forms::win32::DWORD threadId);
forms::win32::DWORD DismissThreadId();

class TShowDialogThread : public TThread {
public:
    explicit TShowDialogThread(DialogKind kind);
    ~TShowDialogThread() override;

    // Ends the running dialog as destroyed: DRC_DESTROYED, the engine's
    // result 0 / "Dialog externally destroyed", UM_DESTROY_DIALOG to the
    // thread, up to 1000 ms (pumping) for its answer, then WM_QUIT all the
    // same.
    virtual void DestroyFromOutside();
    virtual KeyTable KeyTableOfDialog() const;
    virtual forms::win32::HWND DialogWindow() const;
    virtual void SetTitle(SharedText title);
    // Returns when the thread has ended, pumping meanwhile.
    void WaitNotRunning();
    // Called before each Start: the showing is not destroyed (yet).
    void BeginShowing() { destroyed_ = false; }

    DialogKind Kind() const { return kind_; }
    const DialogParameters& Parameters() const { return parameters_; }
    kernel::HANDLE NotRunningEvent() const { return m_hNotRunning; }
    // How long DestroyFromOutside waits for the dialog thread's answer.
    static constexpr kernel::DWORD kDestroyWaitMs = 1000;

protected:
    kernel::DWORD Execute() override;
    // Makes the dialog object and its window; false when either fails.
    virtual bool CreateDialogObject();
    virtual void DeleteDialogObject();
    virtual void DestroyDialogWindow(forms::win32::HWND window);

    DialogParameters parameters_;
    forms::win32::HINSTANCE module_;
    kernel::HANDLE m_hNotRunning;
    kernel::HANDLE m_hDestroyed;

private:
    DialogKind kind_;
    // Set by DestroyFromOutside; UM_DIALOG_ENDED carries it (wParam 1), so
    // that the dismiss thread tells a destroyed showing from one that ended
    // however late it handles the message.
    std::atomic<bool> destroyed_{false};
    std::unique_ptr<TKstDialog> kst_;
    std::unique_ptr<CAxDialogImpl> ax_;
};

class TShowStatusDialogThread : public TShowDialogThread {
public:
    TShowStatusDialogThread() : TShowDialogThread(DialogKind::Status) {}
    void SetParameters(SharedText title, SharedText prompt, std::int32_t flags, bool showProgress);
};
class TShowCardSwipeDialogThread : public TShowDialogThread {
public:
    TShowCardSwipeDialogThread() : TShowDialogThread(DialogKind::CardSwipe) {}
    void SetParameters(SharedText title, SharedText prompt, std::int32_t flags);
};
class TShowUtilityDialogThread : public TShowDialogThread {
public:
    TShowUtilityDialogThread() : TShowDialogThread(DialogKind::Utility) {}
    void SetTitle(SharedText title) override;
};
class TShowDateDialogThread : public TShowDialogThread {
public:
    TShowDateDialogThread() : TShowDialogThread(DialogKind::Date) {}
    void SetParameters(SharedText title, SharedText prompt, SharedText defaultDate);
};
class TShowInputDialogThread : public TShowDialogThread {
public:
    TShowInputDialogThread() : TShowDialogThread(DialogKind::Input) {}
    void SetParameters(SharedText title, SharedText prompt, bool allowBlank, std::int32_t maxLength);
};
class TShowMOTODialogThread : public TShowDialogThread {
public:
    TShowMOTODialogThread() : TShowDialogThread(DialogKind::MOTO) {}
    void SetParameters(SharedText title, SharedText prompt, std::int32_t allowedTypes, std::int32_t defaultType);
};
class TShowAcquirerDialogThread : public TShowDialogThread {
public:
    TShowAcquirerDialogThread() : TShowDialogThread(DialogKind::Acquirer) {}
    void SetParameters(SharedText title, SharedText prompt);
};
class TShowChequeDialogThread : public TShowDialogThread {
public:
    TShowChequeDialogThread() : TShowDialogThread(DialogKind::Cheque) {}
    void SetParameters(SharedText title, SharedText prompt);
};

class CEFTInterface;

// The engine object's dismiss thread: receives UM_DIALOG_ENDED from the
// dialog threads; for a dialog that was not destroyed from outside it waits
// for the dialog's thread to end, clears the active dialog and fires
// DialogDismissed to every IEFTEvent sink.
class TDismissDialogThread : public TThread {
public:
    explicit TDismissDialogThread(CEFTInterface& engine);
    // Posts the quit message and waits, pumping, until the thread has ended.
    ~TDismissDialogThread() override;
    // Starts the thread as the process's dismiss thread and waits until it
    // runs.
    void Begin();

protected:
    kernel::DWORD Execute() override;

private:
    CEFTInterface& engine_;
    kernel::HANDLE started_;
    kernel::HANDLE stopped_;
};

} // namespace vx::kestrel
