// frmCorvaneAdmin.cpp - the New Zealand admin window and its custom button
// (see frmCorvaneAdmin.h).
#include "eft/nz_mpsb/frmCorvaneAdmin.h"

#include <chrono>

#include "eft/EftModule.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/nz_mpsb/CorvaneEvents.h"
#include "eft/nz_mpsb/CorvaneKeptApprovals.h"
#include "eft/nz_mpsb/clsCorvaneExch.h"
#include "eft/session/clsOPOS.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "kestrel/KestrelInterfaces.h"
#include "platform/com/CallTimeLimit.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/opos/OposControls.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

using vb::Variant;

constexpr const char* kCrLf = "\r\n";

// The OPOS POS printer control's members by dispatch identifier.
constexpr std::int32_t kDeviceEnabled = 17;
constexpr std::int32_t kClaimDevice = 32;
constexpr std::int32_t kClose = 35;
constexpr std::int32_t kOpen = 37;
constexpr std::int32_t kReleaseDevice = 38;
constexpr std::int32_t kMapMode = 116;
constexpr std::int32_t kRecLetterQuality = 119;
constexpr std::int32_t kRecLineChars = 120;
constexpr std::int32_t kCutPaper = 162;
constexpr std::int32_t kPrintNormal = 168;

// The admin types of the options, by index.
constexpr std::int32_t kAdminTypes[] = {kestrel::ADMIN_SETTLEMENT_CUTOVER, kestrel::ADMIN_SETTLEMENT_INQUIRY,
                                        kestrel::ADMIN_PRINT_LOCAL_TERMINAL_TOTALS,
                                        kestrel::ADMIN_RESET_LOCAL_TERMINAL_TOTALS, kestrel::ADMIN_LOGON};

// The one route to the printer control: CallId and PutId both come through here, and they differ
// only in the invoke kind and in how the arguments are packed.
Variant Invoke(const vb::ObjectRef& control, std::int32_t dispid, vb::InvokeKind kind, std::vector<Variant> args) {
    return com::InvokeById(control, dispid, kind, args);
}
Variant CallId(const vb::ObjectRef& control, std::int32_t dispid, std::vector<Variant> args = {}) {
    return Invoke(control, dispid, vb::InvokeKind::Method, std::move(args));
}
// A property put carries the new value as its single argument.
void PutId(const vb::ObjectRef& control, std::int32_t dispid, Variant value) {
    Invoke(control, dispid, vb::InvokeKind::PropertyPut, {std::move(value)});
}

// Null and Empty become "", so a result the engine has not filled reads as blank text; in VB, CStr
// raises an error on Null.
std::string Text(const Variant& value) { return vb::IsNull(value) || vb::IsEmpty(value) ? std::string() : vb::CStr(value); }

// Makes the exchange record on first use and keeps it in the global, so later calls share it. The
// cast is unchecked: gobjCorvaneExch must hold a clsCorvaneExch and nothing else.
clsCorvaneExch& Exch() {
    if (!gobjCorvaneExch) gobjCorvaneExch = vb::ObjectRef(vb::MakeObject<clsCorvaneExch>());
    return static_cast<clsCorvaneExch&>(*gobjCorvaneExch.Get());
}

com::ClassInfo DescribeShow() {
    return com::DescribeClass<clsShowNzAdminTasks>(
        EftRegistration(kShowNzAdminTasksProgId, "{7B2E4F19-6C3A-4D85-9E07-1A3C5B8D2F64}"),
        {com::GuidOf("{2C9D5A71-4E08-4B3F-A6D2-8F1E0B7C3A95}")});
}

} // namespace

VX_EFT_CLASS(DescribeShow);

frmCorvaneAdmin::frmCorvaneAdmin() : forms::Form("frmCorvaneAdmin") {}

// Maps an index to its button, so that Design and cmdOk_Click can loop over them. There is no
// range check: index must be 0 to 4.
forms::OptionButton& frmCorvaneAdmin::Option(int index) {
    forms::OptionButton* options[] = {&optSelectAdminFunction0, &optSelectAdminFunction1, &optSelectAdminFunction2,
                                      &optSelectAdminFunction3, &optSelectAdminFunction4};
    return *options[index];
}

// Creates the control on first use. Code that only wants to know whether a printer was used must
// test OPOSPOSPrinter1 itself, because calling this would create one.
vb::ObjectRef& frmCorvaneAdmin::Printer() {
    if (!OPOSPOSPrinter1) OPOSPOSPrinter1 = com::CreateObject(opos::kPosPrinterProgId);
    return OPOSPOSPrinter1;
}

void frmCorvaneAdmin::Design() {
    Caption("EFTPOS - Administration Functions");
    Width(5400);
    Height(4200);
    imgLogo.Move(120, 120, 1200, 600);
    fraSelect.Caption("Select Administration Functions");
    fraSelect.Move(120, 840, 5055, 2295);
    // The order must match kAdminTypes, since cmdOk_Click uses the same index to pick the admin
    // type. A caption moved on its own would run another function than the one it names.
    const char* captions[] = {"Settlement Cutover", "Settlement Inquiry", "Print Local Terminal Totals",
                              "Reset Local Terminal Totals", "Logon"};
    for (int i = 0; i < 5; ++i) {
        Option(i).Caption(captions[i]);
        Option(i).Container(&fraSelect);
        // The tops run 300, 660, 1020, 1380 and 1740, so the last button ends at 2055, inside the
        // frame's height of 2295.
        Option(i).Move(240, 300 + i * 360, 4500, 315);
    }
    cmdOk.Caption("&OK");
    cmdOk.Move(1440, 3240, 1095, 375);
    cmdHelp.Caption("&Help");
    cmdHelp.Move(2640, 3240, 1095, 375);
    cmdCancel.Caption("&Close");
    // Makes the Esc key act as this button.
    cmdCancel.Cancel(true);
    cmdCancel.Move(3840, 3240, 1095, 375);
    cmdOk.Click = [this] { cmdOk_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmCorvaneAdmin::InitialiseAdmin() {
    try {
        m_objKestrel = NewCorvanePOS();
        mstrAdminType.clear();
        // "Logon" is preselected, so OK finds a chosen option even when the operator touches
        // nothing.
        Option(4).Value(true);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvaneAdmin::Form_Load() {
    if (gobjTranslate) gobjTranslate->Translate(*this);
    InitialiseAdmin();
    // Inside a session the flag is cleared, so cmdOk_Click leaves out the print on the window's
    // own printer. Without a session the flag keeps the value it already had.
    if (gobjSession) Exch().blnIsBackOffice = false;
}

void frmCorvaneAdmin::Form_Unload(int& Cancel) {
    (void)Cancel;
    // Tests the member and not Printer(), so closing a window that never printed does not create a
    // control just to release it.
    if (OPOSPOSPrinter1) ReleasePOSPrinter();
    m_objKestrel = nullptr;
}

// Takes a fresh identifier from the server and starts the function named by mstrAdminType, which
// the caller must have set to a number. A failed request is shown here and not raised, so the
// caller carries on after it.
void frmCorvaneAdmin::StartAdmin() {
    // An engine that hangs in the request fails it, and the reading of its
    // result after it, at the till's device time-out.
    com::CallTimeLimit limit{std::chrono::seconds(DeviceTimeOutSeconds())};
    try {
        Variant id(std::int32_t{0});
        com::Call(m_objKestrel, "GetUniqueID", Variant::ByRef(id));
        mlngUniqueID = vb::CLng(id);
        com::Call(m_objKestrel, "StartAdminFunction", vb::CLng(Variant(mstrAdminType)), mlngUniqueID, std::int32_t{0});
        cmdCancel.SetFocus();
    } catch (const vb::VbError& e) {
        // Stays 0 if the result cannot be read below, which selects the error's own text.
        std::int32_t code = 0;
        std::string text;
        try {
            code = vb::CLng(com::Get(m_objKestrel, "ResultCode"));
            text = Text(com::Get(m_objKestrel, "ResultText"));
        } catch (const vb::VbError&) {
            // No engine answer to show: the error itself is shown.
        }
        // A code other than 0 means the engine gave a reason, and its text is shown. 0 is ACCEPTED
        // and explains no failure, so the caught error is shown instead.
        if (code != 0)
            msgResponse(text, 0);
        else
            msgError(e, "", 0);
    }
}

// Turns the chosen option into an admin type, runs it through StartAdmin and then prints the
// receipt the server holds. The steps run in sequence on the calling thread, so the receipt is
// read only after the request has returned or failed.
void frmCorvaneAdmin::cmdOk_Click() {
    try {
        clsCorvaneExch& x = Exch();
        x.intAdminType = 0;
        for (int i = 0; i < 5; ++i) {
            if (Option(i).Value()) {
                // Kept as decimal text and turned back into a number both here below and in
                // StartAdmin. With "Settlement Cutover" chosen, i is 0 and the text is that of
                // ADMIN_SETTLEMENT_CUTOVER.
                mstrAdminType = std::to_string(kAdminTypes[i]);
                break;
            }
        }
        x.intAdminType = static_cast<std::int16_t>(vb::CLng(Variant(mstrAdminType)));
        StartAdmin();
        // Each press of OK allows one new print; without this reset PrintAdminReceipt would return
        // at once after the first receipt.
        mblnPrinted = false;
        const std::string receipt = Text(com::Get(m_objKestrel, "ReceiptData"));
        x.Print_Rct(receipt);
        // The exchange record has printed already; in the back office the receipt also goes to the
        // window's own OPOS printer.
        if (x.blnIsBackOffice) PrintAdminReceipt(Text(com::Get(m_objKestrel, "ReceiptData")), false);
        com::Let(m_objKestrel, "EnablePrintMerchantDetails", std::int32_t{0});
        mstrAdminType.clear();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Follows the OPOS order: open by device name, claim, then enable, since a printer must be claimed
// before it can be enabled. The answer reflects the claim alone, and the caller must call
// ReleasePOSPrinter when it is false.
bool frmCorvaneAdmin::OpenPOSPrinter() {
    try {
        const vb::ObjectRef& control = Printer();
        CallId(control, kOpen, {Variant(gstrActivePrinterName)});
        // Waits up to 1000 milliseconds for another holder to let go; OPOS answers 0 when the
        // claim succeeds.
        const bool claimed = vb::CLng(CallId(control, kClaimDevice, {Variant(std::int32_t{1000})})) == 0;
        PutId(control, kMapMode, Variant(std::int32_t{4}));
        PutId(control, kDeviceEnabled, Variant(true));
        PutId(control, kRecLetterQuality, Variant(true));
        PutId(control, kRecLineChars, Variant(std::int32_t{45}));
        return claimed;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

// Undoes OpenPOSPrinter in reverse: disable, release, close. An error is shown and not raised, so
// it cannot stop the window from unloading.
void frmCorvaneAdmin::ReleasePOSPrinter() {
    try {
        const vb::ObjectRef& control = Printer();
        PutId(control, kDeviceEnabled, Variant(false));
        CallId(control, kReleaseDevice);
        CallId(control, kClose);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvaneAdmin::PrintAdminReceipt(const std::string& text, bool flagInvokeByVeRovuda) {
    if (mblnPrinted) return;
    try {
        vb::ObjectRef auth = com::CreateObject("EFT.CardAuth");
        Variant flag(flagInvokeByVeRovuda);
        com::Call(auth, "SetPrinterProperties", Variant::ByRef(flag));
        // Another printer type ends here with nothing printed and mblnPrinted still false.
        if (gintActivePrinterType != kOPOSPrinter) return;
        LoadRegisterPCRFlag();
        if (!OpenPOSPrinter()) {
            msgResponse("Error Initialising Printer", 0);
            ReleasePOSPrinter();
            return;
        }
        if (!gobjOPOS) gobjOPOS = std::make_shared<clsOPOS>();
        // gobjOPOS is shared, so it is pointed at this window's control before it formats the
        // text.
        gobjOPOS->SetPrinter(Printer());
        std::string page = Exch().SplitRctBackOff(GetStoreAddressText(text));
        // Five line ends follow the receipt text, so blank lines come between its last line and
        // the cut.
        for (int i = 0; i < 5; ++i) page += kCrLf;
        gobjOPOS->FormatOPOSString(page, false, false, 0, "L", false);
        CallId(Printer(), kPrintNormal, {Variant(std::int32_t{2}), Variant(page)});
        // Set before the cut: if cutting fails, the text is already on paper and must not print a
        // second time.
        mblnPrinted = true;
        CallId(Printer(), kCutPaper, {Variant(std::int32_t{100})});
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmCorvaneAdmin::cmdCancel_Click() { forms::Unload(*this); }

const com::MemberTable& clsShowNzAdminTasks::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<clsShowNzAdminTasks>("clsShowNzAdminTasks")
            .Method("Process", {com::ByVal(com::ArgType::Object, "objSession")},
                    [](clsShowNzAdminTasks& self, auto a) {
                        const vb::ObjectRef session = vb::IsObject(a[0]) ? a[0].GetObject() : vb::ObjectRef();
                        return Variant(self.Process(session));
                    })
            .Build();
    return table;
}

bool clsShowNzAdminTasks::Process(const vb::ObjectRef& objSession) {
    if (!objSession) return false;
    try {
        // Set before Show, because loading the window runs Form_Load, which tests gobjSession.
        gobjSession = objSession;
        // Modeless, so Show returns while the window is still open: true means that it was shown,
        // not that a function has run.
        forms::DefaultInstance<frmCorvaneAdmin>().Show(forms::vbModeless);
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return false;
}

} // namespace vx::eft
