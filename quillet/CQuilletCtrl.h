// CQuilletCtrl.h - the Australian payment control `Quillet`: an ActiveX
// control, invisible at run time, whose properties carry each request and
// reply and whose methods send requests to the provider's client program.
//
// Exports: CQuilletCtrl, the registration data (kQuilletProgId,
// CLSID_QuilletCtrl, LIBID_QuilletLib, IID_DQuillet, IID_DQuilletEvents,
// kQuilletMiscStatus, QuilletRegistration), ErrorTableEntry,
// LookUpError, kMerrowBridge.
//
// Model. A host writes properties of `_DQuillet` (QuilletProperties.h) and
// calls one of its 40 methods (DISPIDs 121-159 and AboutBox -552). A method
// never answers with a result: every outcome comes back as an event of
// `_DQuilletEvents`. Each method first adds "Method = <name>; " to the debug
// trace and becomes the last method. Bridge mode (QvlReservedString2 begins
// with "MERROW_BRIDGE", case-sensitive): a request method opens its request
// with its bridge letters, or sends without opening one, and the control
// sends the bridge envelope over its link. A request is opened by begin
// (refused with error 300 while another began less than 300 seconds ago),
// stays outstanding until a reply, an error message, a lost peer or a reset
// ends it, and fires InProgress(TRUE) and, at its end, InProgress(FALSE). A
// local failure sets ResponseCode and ResponseText from the error table,
// clears Success and the changed flags, shows the error dialog when
// EnableErrorDialog is TRUE, and fires the method's failure event.
//
// Outside bridge mode the methods that work only in bridge mode fail with
// error 110; the other request methods check and normalise their own
// properties first (QuilletRequests.cpp) and derive their request letters
// from them. The normalisations write the fields directly and set no changed
// flag.
//
// The control reaches its link only through QuilletLink (QuilletLink.h).
// Before each send it makes sure of its own hidden window (a child of the
// desktop, id 1000, when the host gave none) and of the link's connection.
#pragma once

#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/MemberTable.h"
#include "platform/forms/Hosting.h"
#include "platform/forms/WinUser.h"
#include "quillet/QuilletLink.h"
#include "quillet/QuilletProperties.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vx::quillet {

inline constexpr std::string_view kQuilletProgId = "Quillet.QuilletCtrl.1";
inline constexpr com::Guid CLSID_QuilletCtrl{0xD548A364, 0x6579, 0x11D0, {0x91, 0x3C, 0x44, 0x45, 0x53, 0x54, 0, 0}};
inline constexpr com::Guid LIBID_QuilletLib{0xD548A361, 0x6579, 0x11D0, {0x91, 0x3C, 0x44, 0x45, 0x53, 0x54, 0, 0}};
inline constexpr com::Guid IID_DQuillet{0xD548A362, 0x6579, 0x11D0, {0x91, 0x3C, 0x44, 0x45, 0x53, 0x54, 0, 0}};
inline constexpr com::Guid IID_DQuilletEvents{0xD548A363, 0x6579, 0x11D0, {0x91, 0x3C, 0x44, 0x45, 0x53, 0x54, 0, 0}};
// Set client site first, invisible at run time, inside-out, cannot link
// inside, recompose on resize.
inline constexpr unsigned kQuilletMiscStatus = 0x20491;
inline constexpr std::string_view kMerrowBridge = "MERROW_BRIDGE";
inline constexpr int kOwnWindowId = 1000;
inline constexpr std::int64_t kBusySeconds = 300;
// The member ReceivedText(Name): the text the last reply carried for the
// property Name, before the control read it by the property's kind (Empty
// when none came since the last reset; QuilletProperties.h).
inline constexpr int kReceivedTextDispid = 200;

// The class's registration: in no component category (a container that
// trusts those would let any script drive payment requests).
com::ClassRegistration QuilletRegistration();

struct ErrorTableEntry {
    int code;
    const char* responseCode;
    const char* responseText;
};
// The entry of a local error code ("AX" "Unknown Error" for any other).
ErrorTableEntry LookUpError(int code);

class CQuilletCtrl : public com::Dispatchable<CQuilletCtrl>,
                     public com::ConnectionPointContainer,
                     public forms::HostedControl {
public:
    CQuilletCtrl();
    ~CQuilletCtrl() override;

    static const com::MemberTable& Members();
    // The event interface `_DQuilletEvents`.
    static const com::MemberTable& Events();

    // --- what the host sees of a control ---
    unsigned MiscStatus() const override { return kQuilletMiscStatus; }
    void SetClientSite(forms::ControlSite* site) override { site_ = site; }
    // The property exchange carries the version stamp 1.0 only.
    void LoadProperties(const forms::PropertyBag& bag) override;
    // The full reset.
    void OnResetState() override;
    vb::ObjectRef Dispatch() override { return vb::ObjectRef(this); }
    std::vector<com::ConnectionPoint*> ConnectionPoints() override { return {&sinks_}; }

    // --- the request life cycle, for the request builders and the replies ---
    QuilletProperties& Properties() { return props_; }
    bool BridgeMode() const;
    // The application rule of the request builders: an application is named
    // when QvlReservedString2 is one of the known application names, or in
    // bridge mode; when none is, Merchant becomes 0.
    bool ApplicationNamed() const;
    void ApplyApplicationRule();
    bool Busy() const { return busy_; }
    const std::string& PendingLetters() const { return letters_; }
    const std::string& DebugTrace() const { return trace_; }
    bool Modified() const { return modified_; }
    // The control's own hidden window (0 until a send made it).
    forms::win32::HWND OwnWindow() const { return window_; }

    // Sets ResponseCode and ResponseText of `code`, shows the error dialog
    // when enabled (and waits for it), clears Success and the changed flags.
    void SetError(int code);
    // DialogPosition must name a known placement: else error 115 and false.
    // A pass copies DialogX and DialogY to the error dialog's position.
    bool DialogCheck();
    // Ends the outstanding request (if any), sets EnableTopmost TRUE and
    // fires InProgress(FALSE).
    void EndRequest();
    // The plain send of replies: `text` to the link as it stands; true when
    // the link took it. Sets no error and ends nothing.
    bool SendText(const std::string& text, bool connectFirst);
    // Fires the failure event of the outstanding request by its letters,
    // then ends it.
    void FailPendingRequest();
    // Fires event `name` of `_DQuilletEvents`, clearing the changed flags
    // first (except for InProgress and SetFocusEvent).
    void FireEvent(std::string_view name, std::vector<vb::Variant> args = {});
    // The link reported its peer gone: a busy control fails its request
    // with error 200; an idle one does nothing.
    void OnPeerLost();
    // A message the link delivered (IncomingMessage.h): a bridge message by
    // its elements, a classic one by its first character; empty ones are
    // ignored.
    void ReceiveMessage(const std::string& text);

    // The property reset and the full reset (the property reset, then idle).
    void ResetProperties();
    void FullReset();

    // One method of the table (defined with the table).
    struct MethodRow;

protected:
    void Class_Terminate() override;

private:

    void Trace(const MethodRow& method);
    void RunMethod(const MethodRow& method, std::span<vb::Variant> args);
    void LocalFailure(int code, const MethodRow& method);
    bool Begin(const MethodRow& method, const std::string& letters);
    // The envelope to the link; a refusal sets error 104, ends the request
    // and fires the method's failure event (unless `fireFailure` is false).
    bool Send(const MethodRow& method, bool fireFailure = true);

    // The request builders outside bridge mode, and the methods that follow
    // their own rules in both modes (QuilletRequests.cpp).
    void RunOwnRequest(const MethodRow& method, std::span<vb::Variant> args);
    void DoTransaction(const MethodRow& method);
    void DoReservedMethod3(const MethodRow& method);
    // Begins with `letters` and sends; false when either failed.
    bool BeginAndSend(const MethodRow& method, const std::string& letters);
    // A check that failed: its error and the method's failure event.
    bool Fails(int code, const MethodRow& method);
    bool MerchantOutside(std::int32_t highest, const MethodRow& method);
    void EnsureLink();
    void ShowErrorDialog();
    void AboutBox();
    void WriteProperty(int dispid);

    QuilletProperties props_;
    com::SinkList sinks_;
    forms::ControlSite* site_ = nullptr;
    std::shared_ptr<QuilletLink> link_;
    bool modified_ = false;
    bool busy_ = false;
    std::string letters_ = "  ";
    std::int64_t startSeconds_ = 0;   // request start, whole seconds
    bool windowCreated_ = false;
    forms::win32::HWND window_ = 0;
    bool linkConnected_ = false;
    bool released_ = false;
    std::string detail1_, detail2_;
    std::string trace_;
    std::string baseName_;
    std::string productLine_;
};

} // namespace vx::quillet
