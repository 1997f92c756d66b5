// CPluginCtrl.h - the payment plug-in control: a thin COM surface over the
// plug-in, placed on a form by its container and driven through its
// dispatch interface `_DPlugin`.
//
// Exports: CPluginCtrl, kMsgTransactionComplete, kCompletionFailureFile.
//
// Every property reads or writes one attribute of the current operation
// through the attribute store (AttributeStore.h): a text property that
// holds no value, or whose read is refused, reads "NO DISPONIBLE"; the two
// Booleans (AutoCommit, TrainingMode) read false then. The methods open and
// close the plug-in, begin, perform and end the operation, and open and
// close the accounting period, through the interpreter front
// (InterpreterFront.h); each leaves its outcome in ResultCode. Each "Zevo"
// method is its plain twin under a second dispatch identifier.
// CancelTransaction (0x51, this build's own) ends a finished operation whose
// answer the container refuses, voiding an approval it holds.
//
// PerformTransaction runs the operation on a detached worker thread, which
// then posts 0x465 to the control's window; the window's handler fires
// `TransactionComplete` (DISPID 1 of `_DPluginEvents`) on the thread that
// owns the control. A post that fails (no window, or one already destroyed)
// is recorded as one line of "C:\vedarad.txt" and no event is fired.
//
// All plug-in state is module-wide: every instance of a process shares one
// plug-in. An instance owns only its window (given by its site) and its
// event connections. Apartment-threaded: methods and properties run on the
// owner's thread; while a worker runs, the caller waits for the event.
#pragma once

#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Hosting.h"

#include <cstdint>
#include <string>

namespace vx::vove {

inline constexpr std::uint32_t kMsgTransactionComplete = 0x465;   // WM_USER + 101
inline constexpr const char* kCompletionFailureFile = "C:\\vedarad.txt";

class CPluginCtrl : public com::Dispatchable<CPluginCtrl>,
                    public com::ConnectionPointContainer,
                    public forms::HostedControl {
public:
    CPluginCtrl();
    ~CPluginCtrl() override;

    static const com::MemberTable& Members();
    static const com::MemberTable& EventMembers();
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&sinks_}; }

    // HostedControl: visible at run time, so the form gives it a window.
    unsigned MiscStatus() const override { return 0x20191; }
    void SetClientSite(forms::ControlSite* site) override { site_ = site; }
    // The property exchange keeps only the version ("1.0").
    void LoadProperties(const forms::PropertyBag& bag) override;
    forms::LResult OnWindowMessage(const forms::Msg& msg) override;
    vb::ObjectRef Dispatch() override { return vb::ObjectRef(this); }

    // Properties, by attribute name and the getter's limit.
    std::string GetText(const char* name, int limit);
    bool GetBoolean(const char* name);
    void SetText(const char* name, const std::string& value);
    void SetBoolean(const char* name, bool value);

    // Methods.
    void Open();
    void Close();
    void BeginTransaction();
    void EndTransaction();
    // Ends the current operation refusing its answer: an approval it holds
    // is voided first (PaymentInterpreter::CancelTransaction). ResultCode
    // RQST_SUCCESS when the void was answered or registered for sending,
    // RQST_FAILURE when nothing was voided.
    void CancelTransaction();
    void PerformTransaction();
    void Reprint();
    std::int16_t ChangeAccPeriod();
    std::int16_t ChangeAccPeriodComplete();
    void OnFireTransactionComplete();
    void AboutBox();

private:
    forms::ControlSite* site_ = nullptr;
    com::SinkList sinks_;
};

} // namespace vx::vove
