// CQuilletCtrl.cpp - the control object: construction, resets, the method
// table, the request life cycle, the error table and dialog, the about box.
#include "quillet/CQuilletCtrl.h"

#include "platform/com/HResult.h"
#include "platform/vb/Clock.h"
#include "platform/vb/Date.h"
#include "platform/vb/Strings.h"
#include "quillet/BridgeEnvelope.h"
#include "quillet/CMessageDialog.h"
#include "quillet/QuilletResources.h"
#include "quillet/QuilletServices.h"
#include "quillet/QuilletState.h"
#include "quillet/MethodTable.h"

#include <cmath>
#include <cstdio>

namespace vx::quillet {

using namespace forms::win32;

namespace {

constexpr const char* kOwnWindowClass = "QuilletCtrlWindow";

// Whole seconds of a moment, for the busy window.
std::int64_t Seconds(vb::Date at) { return static_cast<std::int64_t>(std::floor(at.Serial() * 86400.0 + 1e-6)); }

// The window handles nothing itself; it exists to give the link a parent handle when the host
// offers no window.
LRESULT OwnWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// LookUpError scans from the top and takes the first match, so a code must appear once. Response
// codes are two characters wide, blanks included, and do not identify an error by themselves: 120
// and 128 both give "B9".
const ErrorTableEntry kErrors[] = {
    {0, "00", "OK"},
    {100, "A2", "General Failure"},
    {101, "  ", "Internal Error 101"},
    {102, "A7", "Internal Buffer Exception"},
    {103, "A8", "Internal Error 103"},
    {104, "B3", "Client Offline"},
    {109, "A9", "Internal Error 109"},
    {110, "B2", "Unsupported Operation"},
    {112, "B1", "Invalid Timeout"},
    {113, "AA", "PINpad Already In Use"},
    {114, "B4", "Internal Buffer Exception"},
    {115, "B6", "Invalid Dialog Params"},
    {116, "B5", "Invalid Amount"},
    {117, "B7", "Invalid TxnType"},
    {118, "PF", "PINpad Offline"},
    {119, "B8", "Invalid TxnRef"},
    {120, "B9", "Invalid Branch"},
    {121, "C0", "Invalid SerialNum"},
    {122, "C1", "Invalid Account"},
    {123, "BY", "PINpad Busy"},
    {124, "  ", "Control Panel Active"},
    {125, "C2", "Invalid Pan Source"},
    {126, "C3", "Client Version Mismatch"},
    {127, "D0", "Invalid AuthCode"},
    {128, "B9", "Invalid RRN"},
    {129, "BX", ""},
    {200, "  ", "Merrow Failure"},
    {300, "A1", "Recursive Call"},
    {400, "A5", "Invalid Dialog"},
    {500, "A4", "Invalid Merchant"},
};

// The placements DialogPosition may name (upper-cased and trimmed).
const char* const kDialogPositions[] = {
    "CENTER", "CENTRE", "MIDCENTER", "MIDCENTRE", "", "TOPLEFT", "TOPCENTER", "TOPCENTRE",
    "TOPRIGHT", "MIDLEFT", "MIDRIGHT", "BOTTOMLEFT", "BOTTOMCENTER", "BOTTOMCENTRE", "BOTTOMRIGHT",
};

// The failure event of an outstanding request by its letters (null: none).
const char* PendingFailureEvent(const std::string& letters) {
    // Missing letters count as blanks, so both an empty string and the idle value of two blanks
    // find no event. The second letter matters only for some groups: "C1" gives
    // ReprintReceiptEvent and "C2" GetLastReceiptEvent, while "K0" is settled by its K.
    const char first = letters.empty() ? ' ' : letters[0];
    const char second = letters.size() > 1 ? letters[1] : ' ';
    switch (first) {
    case '/': return "GetLastReceiptEvent";
    case '5': return "ControlPanelEvent";
    case 'C': return second == '1' ? "ReprintReceiptEvent" : second == '2' ? "GetLastReceiptEvent" : nullptr;
    case 'G': return second == '1' ? nullptr : second == '2' ? "ConfigMerchantEvent" : "LogonEvent";
    case 'H': return "ChequeVerifyEvent";
    case 'J': return "QueryCardEvent";
    case 'K': return "StatusEvent";
    case 'M': return "TransactionEvent";
    case 'N': return "GetLastTransactionEvent";
    case 'P':
        return second == 'A' ? "SettlementCutoverEvent"
             : second == 'B' ? "SettlementEnquiryEvent"
             : second == 'C' ? "SettlementReconcileEvent"
                             : "SettlementEvent";
    case 'Q': return "DisplayStatusEvent";
    case 'Z': return "SelfTestEvent";
    case ']': return "CardSwipeEvent";
    default: return nullptr;
    }
}

// Gives the type a property shows to callers, used both for the getter's result and for the
// setter's argument, so the two cannot differ.
com::ArgType ArgTypeOf(PropertyKind kind) {
    switch (kind) {
    case PropertyKind::Text: return com::ArgType::String;
    case PropertyKind::Long: return com::ArgType::Long;
    case PropertyKind::Bool: return com::ArgType::Boolean;
    case PropertyKind::Currency: return com::ArgType::Currency;
    }
    return com::ArgType::Variant;
}

} // namespace

namespace {

using Row = CQuilletCtrl::MethodRow;

} // namespace

com::ClassRegistration QuilletRegistration() {
    com::ClassRegistration r;
    r.clsid = CLSID_QuilletCtrl;
    r.description = "Quillet Control";
    r.progId = std::string(kQuilletProgId);
    // In the apartment model COM delivers calls to an object on the thread that created it, so the
    // control's members are used without locks.
    r.threadingModel = "Apartment";
    r.typeLib = LIBID_QuilletLib;
    r.version = "1.0";
    r.control = true;   // also insertable
    r.miscStatus = kQuilletMiscStatus;
    return r;
}

ErrorTableEntry LookUpError(int code) {
    for (const ErrorTableEntry& e : kErrors) {
        if (e.code == code) return e;
    }
    // An unlisted code keeps its number and gets a general text, so SetError has something to show
    // for any value.
    return {code, "AX", "Unknown Error"};
}

// --- construction and resets --------------------------------------------------

CQuilletCtrl::CQuilletCtrl() : sinks_(IID_DQuilletEvents, &Events()), link_(MakeQuilletLink()) {
    // The reset comes first because it puts the properties back to their defaults; the values set
    // below would be lost if it ran after them.
    FullReset();
    released_ = false;
    const std::string module = QuilletModulePath();
    const std::string version = ModuleVersionText(module);
    int major = 0, minor = 0, third = 0, fourth = 0;
    if (std::sscanf(version.c_str(), "%d.%d.%d.%d", &major, &minor, &third, &fourth) == 4) {
        props_.SetLong(dispid::VersionMajor, major);
        props_.SetLong(dispid::VersionMinor, minor);
        props_.SetLong(dispid::VersionRevision, third);
    }
    // The about box shows this line.
    productLine_ = ModuleProductName(module) + " " + version;
    props_.SetBool(dispid::Ready, false);
    props_.SetText(dispid::DialogType, "Standard");
    props_.SetBool(dispid::Installed, true);
    props_.SetBool(dispid::EnableErrorDialog, true);
    props_.SetBool(dispid::EnableTopmost, true);
    // Nothing has told the control it is logged on.
    props_.SetBool(dispid::LoggedOn, false);
    linkConnected_ = false;
    baseName_ = "MERROW_BRIDGE_OCX";
    // A start long past means the busy window cannot hold back the first request.
    startSeconds_ = Seconds(vb::MakeDate(1990, 1, 1));
    // This state lives outside the object, so constructing another control starts these fields
    // afresh as well.
    QuilletModuleState& state = ModuleState();
    state.settlementCollecting = false;
    state.settlementText.clear();
    state.showDialogEnabled = true;
    state.reservedMethod1Enabled = true;
    // The link may be null, and its users here check for that. The callbacks capture this object,
    // so they must be taken off before it goes.
    if (link_) {
        QuilletLink::Callbacks callbacks;
        callbacks.data = [this](const std::string& text) { ReceiveMessage(text); };
        callbacks.peerLost = [this] { OnPeerLost(); };
        // A peer coming back changes nothing here.
        callbacks.peerFound = [] {};
        link_->SetCallbacks(std::move(callbacks));
    }
}

CQuilletCtrl::~CQuilletCtrl() {
    // Empty callbacks replace those that capture this object, so the link cannot call into it
    // during or after destruction.
    if (link_) link_->SetCallbacks({});
    // window_ is set only for a window EnsureLink created, so the host's window is left alone.
    if (window_) DestroyWindow(window_);
}

void CQuilletCtrl::Class_Terminate() {
    // A second call does nothing, so the link is disconnected once.
    if (released_) return;
    if (link_) link_->Disconnect();
    released_ = true;
}

void CQuilletCtrl::LoadProperties(const forms::PropertyBag& bag) {
    // Only the version stamp is exchanged; no property is persisted.
    (void)bag.ReadProperty("_Version", "1.0");
}

void CQuilletCtrl::OnResetState() { FullReset(); }

void CQuilletCtrl::ResetProperties() {
    props_.ResetToDefaults();
    // Clearing the flags after the defaults are in place keeps the reset itself from being sent:
    // the envelope carries changed properties only.
    ClearChangedFlags();
}

// Drops an outstanding request silently: unlike EndRequest, it fires no InProgress event. Two
// blanks are the idle letters, for which no failure event exists.
void CQuilletCtrl::FullReset() {
    ResetProperties();
    busy_ = false;
    letters_ = "  ";
}

// Only the start of the text has to match, so whatever follows the prefix leaves bridge mode on.
bool CQuilletCtrl::BridgeMode() const { return props_.Text(dispid::QvlReservedString2).starts_with(kMerrowBridge); }

// The names are compared whole and case-sensitively: "FUEL" counts, "Fuel" does not. Bridge mode
// counts as named too.
bool CQuilletCtrl::ApplicationNamed() const {
    static const char* const kApplications[] = {"AGENCY", "LOYALTY",  "APP_1", "APP_2",    "APP_3",      "LOYALTY2",
                                                "GIFT_CARD", "FUEL", "MEDICARE", "AMEX", "CHEQUE_AUTH"};
    const std::string& name = props_.Text(dispid::QvlReservedString2);
    for (const char* application : kApplications) {
        if (name == application) return true;
    }
    return BridgeMode();
}

// Without a named application the merchant falls back to 0, whatever the host has set.
void CQuilletCtrl::ApplyApplicationRule() {
    if (!ApplicationNamed()) props_.SetLong(dispid::Merchant, 0);
}

// --- properties ------------------------------------------------------------------

void CQuilletCtrl::WriteProperty(int d) {
    // Runs after each write by the host. Only rows marked marksModified make the control dirty for
    // its container, but the changed flag, which puts the property into the next envelope, is set
    // for all. Writes the control makes itself go straight to props_ and skip this.
    const PropertyRow* row = FindPropertyRow(d);
    if (row && row->marksModified) {
        modified_ = true;
        if (site_) site_->OnSetModified();
    }
    SetChangedFlag(d);
}

// --- events -----------------------------------------------------------------------

void CQuilletCtrl::FireEvent(std::string_view name, std::vector<vb::Variant> args) {
    // The flags go before the sinks run, so what a handler sets during the event stays marked for
    // the next request. InProgress must be exempt: Begin fires it before Send builds the envelope,
    // and clearing there would empty the request.
    if (name != "InProgress" && name != "SetFocusEvent") ClearChangedFlags();
    sinks_.Fire(name, args);
}

// --- errors and the dialogs --------------------------------------------------------

void CQuilletCtrl::SetError(int code) {
    // The details belong to one error; left over from a 118, they would change the layout of the
    // next dialog.
    detail1_.clear();
    detail2_.clear();
    const ErrorTableEntry e = LookUpError(code);
    // Code and text must be in place before the dialog, which reads the text back from the
    // properties.
    props_.SetText(dispid::ResponseCode, e.responseCode);
    props_.SetText(dispid::ResponseText, e.responseText);
    if (code == 118) {
        detail1_ = "Check PINPad and Cable";
        detail2_ = "at POS";
    }
    // The dialog is modal, so the lines below wait until the operator presses OK or it closes
    // itself after about 12 s. Turning EnableErrorDialog off makes the error silent and immediate.
    if (props_.Bool(dispid::EnableErrorDialog)) ShowErrorDialog();
    props_.SetBool(dispid::Success, false);
    // Changes made for the failed request are forgotten here and will not go out with the next
    // one.
    ClearChangedFlags();
}

void CQuilletCtrl::ShowErrorDialog() {
    CMessageDialog dialog;
    const QuilletModuleState& state = ModuleState();
    // The position is whatever DialogCheck or DoStatus stored last. Both coordinates at 0 leave
    // the dialog where its template puts it.
    dialog.SetPosition(state.boxX, state.boxY);
    // Error 104 shows "Merrow Error" above "(Client Offline)", as the dialog puts a message
    // without detail in parentheses. Error 118 has details, so its own text "PINpad Offline"
    // becomes the heading.
    if (detail1_.empty()) {
        dialog.SetHeading("Merrow Error");
        dialog.SetMessage(props_.Text(dispid::ResponseText));
    } else {
        dialog.SetHeading(props_.Text(dispid::ResponseText));
        dialog.SetMessage(detail1_);
        dialog.SetDetail(detail2_);
    }
    dialog.DoModal();
}

// Checks that DialogPosition is a known name, but the place itself comes from DialogX and DialogY.
// Case and outer blanks do not matter, so " TopLeft " passes, and an empty name is accepted.
bool CQuilletCtrl::DialogCheck() {
    const std::string position = vb::UCase(vb::Trim(props_.Text(dispid::DialogPosition)));
    for (const char* known : kDialogPositions) {
        if (position == known) {
            ModuleState().boxX = props_.Long(dispid::DialogX);
            ModuleState().boxY = props_.Long(dispid::DialogY);
            return true;
        }
    }
    // The box is stored only on success, so this error dialog still appears at the previous
    // position.
    SetError(115);
    return false;
}

namespace {

INT_PTR AboutProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (message == WM_INITDIALOG) return TRUE;
    // IDCANCEL is also what a dialog receives for Escape and for the caption's close button.
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dlg, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

} // namespace

void CQuilletCtrl::AboutBox() {
    LoadQuilletResources();
    DialogTemplate t;
    // DS_SETFONT is what makes the dialog use the font name and point size given below.
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
    t.cx = 217;
    t.cy = 80;
    t.caption = "About Quillet Control";
    t.fontName = "MS Sans Serif";
    t.pointSize = 8;
    // In an icon static the text "#208" names icon resource 208, which is why the resources are
    // loaded first.
    t.items = {
        {"STATIC", 100, 10, 10, 20, 20, SS_ICON, "#208"},
        {"STATIC", 101, 40, 10, 119, 8, SS_LEFT, productLine_},
        {"STATIC", 102, 40, 22, 119, 8, SS_LEFT, "Written for the Vx EFT project"},
        {"STATIC", 103, 40, 34, 119, 8, SS_LEFT, "by the Vx EFT engineers"},
        {"STATIC", 104, 40, 46, 119, 8, SS_LEFT, "All Rights Reserved"},
        {"BUTTON", IDOK, 176, 10, 32, 14, BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, "OK"},
    };
    DialogBoxIndirectParam(QuilletInstance(), t, 0, AboutProc, 0);
}

// --- the request life cycle ----------------------------------------------------------

void CQuilletCtrl::Trace(const MethodRow& method) {
    // Entries pile up until an envelope carries them off, so methods that send nothing still show
    // up in the next request, as in "Method = DoReset; Method = DoLogon; ".
    trace_ += std::string("Method = ") + method.traceName + "; ";
    // BuildEnvelope names the method's element after this, so Trace has to run before Send.
    ModuleState().lastMethod = method.traceName;
}

// For a call refused before it began: it leaves busy_ and the letters alone, so a request already
// outstanding goes on. The error is set first, so the event's handler can read the response
// properties.
void CQuilletCtrl::LocalFailure(int code, const MethodRow& method) {
    SetError(code);
    if (method.failureEvent) FireEvent(method.failureEvent);
}

bool CQuilletCtrl::Begin(const MethodRow& method, const std::string& letters) {
    const std::int64_t now = Seconds(vb::Now());
    // An outstanding request blocks others for kBusySeconds only. From that second on a new
    // request takes over, so a reply that does not come cannot lock the control for good.
    if (busy_ && now < startSeconds_ + kBusySeconds) {
        LocalFailure(300, method);
        return false;
    }
    startSeconds_ = now;
    busy_ = true;
    // Kept so that FailPendingRequest can tell which event to fire if the link is lost before the
    // reply.
    letters_ = letters;
    FireEvent("InProgress", {vb::Variant(true)});
    return true;
}

void CQuilletCtrl::EnsureLink() {
    // The host's window is preferred. Once either window has been found or made, the search is not
    // repeated.
    if (!windowCreated_ && site_ && site_->Window()) windowCreated_ = true;
    if (!windowCreated_) {
        WNDCLASS wc;
        wc.lpfnWndProc = OwnWindowProc;
        wc.hInstance = QuilletInstance();
        wc.lpszClassName = kOwnWindowClass;
        RegisterClass(wc);   // a second registration fails harmlessly
        window_ = CreateWindowEx(0, kOwnWindowClass, "", WS_CHILD, 0, 0, 0, 0, GetDesktopWindow(), kOwnWindowId,
                                 QuilletInstance(), nullptr);
        // Without a window the caller gets a COM error, and the link is not connected.
        if (!window_) com::RaiseHResult(com::MakeHResult(0x800A0064), "Quillet", "CWnd::Create");
        windowCreated_ = true;
    }
    const HWND parent = window_ ? window_ : site_ ? site_->Window() : 0;
    // A refused connect leaves linkConnected_ false, so the next send tries again.
    if (!linkConnected_ && link_ && link_->Connect(baseName_, parent)) linkConnected_ = true;
}

// True means only that the link took the text; replies come in later through the data callback. A
// caller that reports failures itself passes fireFailure as false.
bool CQuilletCtrl::Send(const MethodRow& method, bool fireFailure) {
    EnsureLink();
    // Building the envelope empties trace_, so after a failed send its entries are not repeated.
    const std::string envelope = BuildEnvelope(props_, trace_);
    if (link_ && link_->SendText(envelope)) return true;
    SetError(104);
    // The request ends before the failure event, so a handler may start the next one straight
    // away.
    EndRequest();
    if (fireFailure && method.failureEvent) FireEvent(method.failureEvent);
    return false;
}

// Sends the text as it is, without an envelope. A failure sets no error and fires nothing; the
// caller has to act on the result.
bool CQuilletCtrl::SendText(const std::string& text, bool connectFirst) {
    if (connectFirst) EnsureLink();
    return link_ && link_->SendText(text);
}

// The state is idle again before InProgress(false) fires, so a handler can begin a new request.
// The event fires even when nothing was outstanding, as after a failed send by a method that skips
// Begin.
void CQuilletCtrl::EndRequest() {
    if (busy_) {
        busy_ = false;
        letters_ = "  ";
    }
    props_.SetBool(dispid::EnableTopmost, true);
    FireEvent("InProgress", {vb::Variant(false)});
}

// Works from the letters, so it must use them before EndRequest blanks them. The failure event
// fires while busy_ is still set: a request begun inside that handler gets error 300 until the
// busy window has passed.
void CQuilletCtrl::FailPendingRequest() {
    // Letters starting with M mark a transaction; its failure switches automatic receipt printing
    // back on.
    if (letters_.starts_with("M")) props_.SetBool(dispid::ReceiptAutoPrint, true);
    if (const char* event = PendingFailureEvent(letters_)) FireEvent(event);
    EndRequest();
}

void CQuilletCtrl::OnPeerLost() {
    // With no request waiting, a lost peer is not reported; the next send shows whether the link
    // works.
    if (!busy_) return;
    SetError(200);
    FailPendingRequest();
}

void CQuilletCtrl::RunMethod(const MethodRow& method, std::span<vb::Variant> args) {
    // Handled before Trace, so showing the about box leaves neither a trace entry nor a new last
    // method.
    if (method.rule == MethodRule::About) {
        AboutBox();
        return;
    }
    Trace(method);
    switch (method.rule) {
    case MethodRule::Reset:
        FullReset();
        ResetProperties();
        return;
    // These methods send nothing; their trace entry leaves with the next envelope.
    case MethodRule::TraceOnly:
    case MethodRule::About:
        return;
    default:
        break;
    }
    // Refused before Begin, so error 110 does not disturb a request in progress.
    if (!BridgeMode() && method.bridgeOnly) {
        LocalFailure(110, method);
        return;
    }
    // Outside bridge mode every method that gets this far goes to RunOwnRequest, whatever its
    // rule. DoLogon, for example, is sent as an envelope with letters "G0" only in bridge mode.
    if (!BridgeMode() || method.rule == MethodRule::OwnRules) {
        RunOwnRequest(method, args);
        return;
    }
    // Only Request methods pass through Begin and hold the control busy. Those with the Send rule
    // go straight to Send, even while a request is outstanding.
    if (method.rule == MethodRule::Request) {
        // Stored before Begin, so a refusal as a recursive call already shows its dialog at the
        // new place.
        if (method.dispid == 140) {
            // DoStatus places the error dialog where DialogX and DialogY say.
            ModuleState().boxX = props_.Long(dispid::DialogX);
            ModuleState().boxY = props_.Long(dispid::DialogY);
        }
        if (!Begin(method, method.letters)) return;
    }
    Send(method);
    // A card query for a card read or removal does not hold the control.
    if (method.dispid == 132) {
        const std::string& type = props_.Text(dispid::TxnType);
        // With busy_ cleared, the next request is not refused, and a peer lost meanwhile raises no
        // failure for this one. No InProgress(false) is fired at this point.
        if (type.starts_with('7') || type.starts_with('8')) busy_ = false;
    }
}

// --- the dispatch interfaces ---------------------------------------------------------

namespace {

// The columns run from dispatch id, name and trace name to rule, bridge-only flag, letters,
// failure event and parameters. A Request row must have letters, because Begin turns them into a
// string. The vector is static because the member table keeps references to its rows.
const std::vector<Row>& MethodRows() {
    using R = MethodRule;
    using com::ArgType;
    static const std::vector<Row> rows = {
        {121, "DoReset", "DoReset", R::Reset, false, nullptr, nullptr},
        {122, "DoCardSwipe", "DoCardSwipe", R::Request, true, "P0", "CardSwipeEvent"},
        {123, "DoChequeVerify", "DoChequeVerify", R::Request, false, "H0", "ChequeVerifyEvent"},
        {124, "DoControlPanel", "DoControlPanel", R::OwnRules, false, nullptr, "ControlPanelEvent"},
        {125, "DoDisplayStatus", "DoDisplayStatus", R::OwnRules, false, nullptr, "DisplayStatusEvent"},
        {126, "DoGetLastReceipt", "DoGetLastReceipt", R::Request, false, "C2", "GetLastReceiptEvent"},
        {127, "DoGetLastTransaction", "DoGetLastTransaction", R::OwnRules, false, nullptr, "GetLastTransactionEvent"},
        {128, "QvlReservedMethod1", "DoQvlReservedMethod1", R::OwnRules, false, nullptr, "QvlReserved1"},
        {129, "QvlReservedMethod2", "DoQvlReservedMethod2", R::OwnRules, false, nullptr, "QvlReserved2"},
        {130, "DoInvokeApplet", "DoInvokeApplet", R::Send, true, nullptr, "InvokeAppletEvent",
         {com::ByVal(ArgType::String, "Applet")}},
        {131, "DoLogon", "DoLogon", R::Request, false, "G0", "LogonEvent"},
        {132, "DoQueryCard", "DoQueryCard", R::Request, false, "J0", "QueryCardEvent"},
        {133, "DoReprintReceipt", "DoReprintReceipt", R::Request, false, "C1", "ReprintReceiptEvent"},
        {134, "QvlReservedMethod3", "DoQvlReservedMethod3", R::OwnRules, false, nullptr, "QvlReserved3"},
        {135, "QvlReservedMethod4", "DoQvlReservedMethod4", R::TraceOnly, false, nullptr, nullptr},
        {136, "DoSelfTest", "DoSelfTest", R::OwnRules, false, nullptr, "SelfTestEvent"},
        {137, "DoSettlementCutover", "DoSettlementCutover", R::Request, true, "PA", "SettlementCutoverEvent"},
        {138, "DoSettlementEnquiry", "DoSettlementEnquiry", R::Request, true, "PB", "SettlementEnquiryEvent"},
        {139, "DoSettlementReconcile", "DoSettlementReconcile", R::Request, true, "PC", "SettlementReconcileEvent"},
        {140, "DoStatus", "DoStatus", R::Request, false, "K0", "StatusEvent"},
        {141, "DoTransaction", "DoTransaction", R::Request, false, "M0", "TransactionEvent"},
        {142, "QvlReservedMethod5", "DoQvlReservedMethod5", R::TraceOnly, false, nullptr, nullptr},
        {143, "QvlReservedMethod6", "DoQvlReservedMethod6", R::TraceOnly, false, nullptr, nullptr},
        {144, "DoSoftwareDownload", "DoSoftwareDownload", R::Send, true, nullptr, "SoftwareDownloadEvent"},
        {145, "DoSoftwareActivate", "DoSoftwareActivate", R::Send, true, nullptr, "SoftwareActivateEvent"},
        {146, "DoJournalViewer", "DoJournalViewer", R::OwnRules, false, nullptr, "JournalViewerEvent"},
        {147, "DoSetupPinPad", "DoSetupPinpad", R::OwnRules, false, nullptr, "SetupPinPadEvent"},
        {148, "DoShowDialog", "DoShowDialog", R::OwnRules, false, nullptr, "ShowDialogEvent",
         {com::ByVal(ArgType::Boolean, "Show")}},
        {149, "DoSettlement", "DoSettlement", R::Request, false, "P0", "SettlementEvent"},
        {150, "DoDisplaySettlement", "DoDisplaySettlement", R::OwnRules, false, nullptr, "DisplaySettlementEvent"},
        {151, "QvlReservedMethod7", "DoQvlReservedMethod7", R::TraceOnly, false, nullptr, nullptr},
        {152, "QvlReservedMethod8", "DoQvlReservedMethod8", R::TraceOnly, false, nullptr, nullptr},
        {153, "QvlReservedMethod9", "DoQvlReservedMethod9", R::TraceOnly, false, nullptr, nullptr},
        {154, "QvlReservedMethod10", "DoQvlReservedMethod10", R::TraceOnly, false, nullptr, nullptr},
        {155, "DoConfigMerchant", "DoConfigMerchant", R::Request, false, "G2", "ConfigMerchantEvent"},
        {156, "DoSetFocus", "DoSetFocus", R::OwnRules, false, nullptr, "SetFocusEvent",
         {com::ByVal(ArgType::Boolean, "EnableFocus")}},
        {157, "DoSetAutoLogonTime", "DoSetAutoLogonTime", R::Send, true, nullptr, "SetAutoLogonTimeEvent"},
        {158, "DoTestComms", "DoTestComms", R::Send, true, nullptr, "TestCommsEvent"},
        {159, "DoGetPending", "DoGetPending", R::Send, true, nullptr, "GetPendingEvent"},
        {com::DISPID_ABOUTBOX, "AboutBox", "AboutBox", R::About, false, nullptr, nullptr},
    };
    return rows;
}

} // namespace

// Built once, on first use, and shared by all controls: the handlers take the object as an
// argument and capture only ids, kinds and rows.
const com::MemberTable& CQuilletCtrl::Members() {
    static const com::MemberTable table = [] {
        com::MemberTableBuilder<CQuilletCtrl> b("_DQuillet");
        for (const PropertyRow& p : PropertyRows()) {
            const int d = p.dispid;
            const com::ArgType type = ArgTypeOf(p.kind);
            b.Get(p.name, {},
                  [d, kind = p.kind](CQuilletCtrl& self, std::span<vb::Variant>) -> vb::Variant {
                      switch (kind) {
                      case PropertyKind::Text: return vb::Variant(self.props_.Text(d));
                      case PropertyKind::Long: return vb::Variant(self.props_.Long(d));
                      case PropertyKind::Bool: return vb::Variant(self.props_.Bool(d));
                      case PropertyKind::Currency: return vb::Variant(self.props_.Cy(d));
                      }
                      return vb::Variant();
                  })
                .Id(d)
                .Returns(type);
            b.Let(p.name, {com::ByVal(type, "Value")}, [d, kind = p.kind](CQuilletCtrl& self, std::span<vb::Variant> a) {
                switch (kind) {
                case PropertyKind::Text: self.props_.SetText(d, a[0].GetString()); break;
                case PropertyKind::Long: self.props_.SetLong(d, a[0].GetLong()); break;
                // Reads the raw value, so any non-zero number counts as true, 1 as well as -1.
                case PropertyKind::Bool: self.props_.SetBool(d, a[0].GetBooleanRaw() != 0); break;
                case PropertyKind::Currency: self.props_.SetCy(d, a[0].GetCurrency()); break;
                }
                // Marks the property as changed; without this the new value would not reach the
                // next envelope.
                self.WriteProperty(d);
            });
            b.TypeLibName(p.name, d);
        }
        // Outside the type library: what the last reply carried for a
        // property, as its text (Empty when it carried none), for a host that
        // must not take the forgiving reading of a Boolean or an amount.
        b.Get("ReceivedText", {com::ByVal(com::ArgType::String, "Name")},
              [](CQuilletCtrl& self, std::span<vb::Variant> a) -> vb::Variant {
                  const std::string name = a[0].GetString();
                  for (const PropertyRow& p : PropertyRows()) {
                      // Names must match exactly, case included. An unknown name gives Empty, just
                      // like a property the last reply did not carry.
                      if (name != p.name) continue;
                      const auto& received = self.props_.Received(p.dispid);
                      return received ? vb::Variant(*received) : vb::Variant();
                  }
                  return vb::Variant();
              })
            .Id(kReceivedTextDispid)
            .Returns(com::ArgType::Variant);
        b.TypeLibName("ReceivedText", kReceivedTextDispid);
        for (const Row& m : MethodRows()) {
            // The handler keeps a reference to the row, which is valid because the rows live as
            // long as the program.
            b.Sub(m.name, m.params, [&m](CQuilletCtrl& self, std::span<vb::Variant> a) { self.RunMethod(m, a); }).Id(m.dispid);
            // The type library lacks member 153 and declares the ninth
            // reserved method at 154, so a call by that name reaches the tenth.
            if (m.dispid == 153) continue;
            if (m.dispid == 154) {
                b.TypeLibName("QvlReservedMethod9", 154);
                continue;
            }
            b.TypeLibName(m.name, m.dispid);
        }
        return b.Build();
    }();
    return table;
}

// Gives the event sinks the names, ids and argument types to fire with. The names used in the
// method table and in PendingFailureEvent must appear here, as events are fired by name.
const com::MemberTable& CQuilletCtrl::Events() {
    static const com::MemberTable table = [] {
        using com::ArgType;
        using com::ByVal;
        // Events are handled by the host, so the entries need a body but it does nothing.
        auto none = [](vb::Object&, std::span<vb::Variant>) {};
        com::MemberTableBuilder<vb::Object> b("_DQuilletEvents");
        // These events carry no arguments. Ids 15, 22, 28 and 31 are left out because they take
        // arguments and are added below; id 37 is not used.
        const std::pair<const char*, int> plain[] = {
            {"SelfTestEvent", 1}, {"SettlementCutoverEvent", 2}, {"SettlementEnquiryEvent", 3}, {"StatusEvent", 4},
            {"GetLastTransactionEvent", 5}, {"ChequeVerifyEvent", 6}, {"ConfigMerchantEvent", 7},
            {"DisplayStatusEvent", 8}, {"LogonEvent", 9}, {"QueryCardEvent", 10}, {"ReprintReceiptEvent", 11},
            {"TransactionEvent", 12}, {"CardSwipeEvent", 13}, {"DisplaySettlementEvent", 14}, {"QvlReserved1", 16},
            {"QvlReserved2", 17}, {"QvlReserved3", 18}, {"ControlPanelEvent", 19}, {"GetLastReceiptEvent", 20},
            {"InvokeAppletEvent", 21}, {"SettlementReconcileEvent", 23}, {"QvlReserved4", 24},
            {"SoftwareDownloadEvent", 25}, {"SoftwareActivateEvent", 26}, {"QvlReserved5", 27},
            {"JournalViewerEvent", 29}, {"SetupPinPadEvent", 30}, {"ShowDialogEvent", 32}, {"SettlementEvent", 33},
            {"QvlReserved6", 34}, {"QvlReserved7", 35}, {"DisplayEvent", 36}, {"CentralSettlementEvent", 38},
            {"SetFocusEvent", 39}, {"SetAutoLogonTimeEvent", 40}, {"CommsTestEvent", 41}, {"TestCommsEvent", 42},
            {"GetPendingEvent", 43},
        };
        for (const auto& [name, id] : plain) b.Sub(name, {}, none).Id(id);
        b.Sub("InProgress", {ByVal(ArgType::Boolean, "InProgress")}, none).Id(15);
        b.Sub("RequestCommsEvent", {ByVal(ArgType::String, "Port"), ByVal(ArgType::Boolean, "Requested")}, none).Id(22);
        b.Sub("PrintReceiptEvent", {ByVal(ArgType::String, "ReceiptType")}, none).Id(28);
        b.Sub("KeyDownEvent", {ByVal(ArgType::Long, "KeyCode"), ByVal(ArgType::Long, "KeyData")}, none).Id(31);
        return b.Build();
    }();
    return table;
}

} // namespace vx::quillet
