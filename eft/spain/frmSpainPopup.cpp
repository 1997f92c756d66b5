// frmSpainPopup.cpp - the Spanish popup's controls with their design values,
// its automation face, its load and unload (the plug-in session), the
// plug-in settings, the OPOS receipt printer, Cancel and Manual, the layout
// by state and the clearing of the inputs.
#include "eft/spain/frmSpainPopup.h"

#include <initializer_list>

#include "eft/EftModule.h"
#include "eft/shared/clsRegistry.h"
#include "eft/data/modSessionRows.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Metrics.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr const char* kPluginFamilyKey = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";
constexpr const char* kPluginSharedKey = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE\\All Users";

com::ClassInfo DescribePopup() {
    return DescribeForm<frmSpainPopup>(kSpainPopupProgId, "{5d0f3b6e-2c41-4e8a-9b57-1a6e0c9d7f32}");
}

VX_EFT_CLASS(DescribePopup);

std::string Tr(const std::string& text) { return gobjTranslate ? gobjTranslate->TranslateString(text) : text; }

// Moves the focus to `control` when it can take it now; before the form is
// shown there is nothing to focus, which is not an error.
void FocusWhenUsable(forms::Control& control) {
    if (!control.Parent().Visible()) return;
    if (control.Enabled() && control.Visible()) control.SetFocus();
}

} // namespace

frmSpainPopup::frmSpainPopup() : forms::Form("frmSpainPopup") {
    mPluginEvents.On("TransactionComplete", [this](std::span<vb::Variant>) { Plugin1_TransactionComplete(); });
}

frmSpainPopup::~frmSpainPopup() = default;

const com::MemberTable& frmSpainPopup::Members() {
    static const com::MemberTable table =
        com::MemberTableBuilder<frmSpainPopup>("frmSpainPopup")
            .Method("Automatic", &frmSpainPopup::Automatic)
            .Method("PreRecorded", &frmSpainPopup::PreRecorded)
            .Sub("Form_Resize", {}, [](frmSpainPopup& f, auto) { f.Form_Resize(); })
            .Method("ValidateBasicOriginalInfo", {},
                    [](frmSpainPopup& f, auto) { return vb::Variant(f.ValidateBasicOriginalInfo()); })
            .Build();
    return table;
}

const vb::ObjectRef& frmSpainPopup::Plugin() const {
    const vb::ObjectRef& control = Plugin1.ComObject();
    if (!control) vb::Raise(91, "frmSpainPopup", "Object variable or With block variable not set");
    return control;
}

std::string frmSpainPopup::PluginText(const char* name) const { return vb::CStr(com::Get(Plugin(), name)); }

std::string frmSpainPopup::PluginResult() const { return PluginText("ResultCode"); }

void frmSpainPopup::Design() {
    Caption("Electronic Funds Transfer - Spain");
    // The client area is 8595 x 5280; the window adds its border and caption.
    Width(8595 + forms::metrics::PixelsToTwips(2 * forms::metrics::kBorderPixels));
    Height(5280 + forms::metrics::PixelsToTwips(2 * forms::metrics::kBorderPixels + forms::metrics::kCaptionPixels));

    struct FrameDesign {
        forms::Frame* frame;
        const char* caption;
        int height;
    };
    for (const FrameDesign& f : {FrameDesign{&fraAutomatic, "Automatic", 4485}, FrameDesign{&fraManual, "Manual", 4515},
                                 FrameDesign{&fraAuthorising, "Authorising", 4515},
                                 FrameDesign{&fraVoidRefund, "", 4515}, FrameDesign{&fraFinalising, "Result", 4515}}) {
        f.frame->Caption(f.caption);
        f.frame->Move(120, 120, 8355, f.height);
    }

    // Automatic: the swipe wait.
    prbProgress.Move(360, 1320, 7635, 495);
    prbProgress.Min(0);
    prbProgress.Max(100);
    lblMessage.Caption("Please Swipe Card ...");
    lblMessage.Move(360, 480, 7635, 495);
    lblTimeLeft.Caption("Time Left: 00:00 Minute(s)");
    lblTimeLeft.Move(360, 2160, 7635, 375);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&prbProgress, &lblMessage, &lblTimeLeft})
        c->Container(&fraAutomatic);

    // Manual: the keyed card.
    lblCardNumber.Caption("Card Number");
    lblCardNumber.Move(2160, 960, 1800, 315);
    txtPAN.Move(4080, 960, 3000, 315);
    lblExpiry.Caption("Expiry Date (MMYY)");
    lblExpiry.Move(2160, 1440, 1800, 315);
    txtExpiry.Move(4080, 1440, 1005, 315);
    imgLogoManual.Move(240, 480, 1305, 1785);
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&lblCardNumber, &txtPAN, &lblExpiry, &txtExpiry, &imgLogoManual})
        c->Container(&fraManual);

    // Authorising.
    lblAuthorisingMessage.Caption("Waiting For Result ...");
    lblAuthorisingMessage.Move(2160, 1440, 5000, 495);
    imgLogoAuthorising.Move(240, 480, 1305, 1785);
    lblAuthorisingMessage.Container(&fraAuthorising);
    imgLogoAuthorising.Container(&fraAuthorising);

    // Void / refund: the original transaction at the left, the card at the right.
    fraVoidRefundOriginalInfo.Caption("Refund / Void / Void Refund Transaction");
    fraVoidRefundOriginalInfo.Move(0, 0, 5055, 4515);
    fraVoidRefundOriginalInfo.Container(&fraVoidRefund);
    lblVoidRefundOriginalInfo.Caption("Original Transaction Informatiom");
    lblVoidRefundOriginalInfo.Move(120, 240, 4800, 255);
    lblVoidRefundOriginalInfo.Container(&fraVoidRefundOriginalInfo);
    struct FieldDesign {
        forms::Label* label;
        const char* caption;
        forms::Control* field;
        int maxLength;   // 0: not a text box
    };
    const FieldDesign original[] = {
        {&lblOriginalStoreID, "Store ID", &txtOriginalStoreID, 10},
        {&lblOriginalPOSID, "POS ID", &txtOriginalPOSID, 10},
        {&lblOriginalTicketNo, "Ticket Number", &txtOriginalTicketNo, 30},
        {&lblOriginalApprovalCode, "Approval Code", &txtOriginalApprovalCode, 20},
        {&lblOriginalAmount, "Amount", &txtOriginalAmount, 20},
        {&lblOriginalTransactionDate, "Transaction Date", &dtpOriginalTransactionDate, 0},
        {&lblOriginalConversionRate, "ConversionRate", &txtOriginalConversionRate, 10},
        {&lblOriginalCustCurrNumericCode, "Customer Currency Numeric Code", &txtOriginalCustCurrNumericCode, 3},
    };
    int top = 600;
    for (const FieldDesign& f : original) {
        f.label->Caption(f.caption);
        f.label->Move(120, top, 2400, 315);
        f.label->Container(&fraVoidRefundOriginalInfo);
        f.field->Move(2640, top, 2280, 315);
        f.field->Container(&fraVoidRefundOriginalInfo);
        if (auto* box = dynamic_cast<forms::TextBox*>(f.field)) box->MaxLength(f.maxLength);
        top += 420;
    }
    // The date as text lies under the picker.
    txtOriginalTransactionDate.Move(2640, 600 + 5 * 420, 2280, 315);
    txtOriginalTransactionDate.MaxLength(8);
    txtOriginalTransactionDate.Visible(false);
    txtOriginalTransactionDate.Container(&fraVoidRefundOriginalInfo);

    fraVoidRefundCreditCardInfo.Caption("Credit Card Information");
    fraVoidRefundCreditCardInfo.Move(5175, 0, 3180, 3255);
    fraVoidRefundCreditCardInfo.Container(&fraVoidRefund);
    lblPanC.Caption("Credit Card Number");
    lblPanC.Move(120, 360, 2900, 255);
    txtRField1.Move(120, 720, 2900, 315);
    lblExpiryC.Caption("Expiry Date (MMYY)");
    lblExpiryC.Move(120, 1200, 2900, 255);
    txtRField2.Move(120, 1560, 2900, 315);
    for (forms::Control* c : std::initializer_list<forms::Control*>{&lblPanC, &txtRField1, &lblExpiryC, &txtRField2})
        c->Container(&fraVoidRefundCreditCardInfo);
    cmdVoidRefundSwipe.Caption("&Swipe");
    cmdVoidRefundSwipe.Move(5295, 3480, 1275, 375);
    cmdVoidRefundManual.Caption("&Manual");
    cmdVoidRefundManual.Move(6840, 3480, 1275, 375);
    cmdVoidRefundSwipe.Container(&fraVoidRefund);
    cmdVoidRefundManual.Container(&fraVoidRefund);

    // Result.
    struct ValueDesign {
        forms::Label* caption;
        const char* text;
        forms::Label* value;
    };
    // Caption labels and their empty value labels, one row each, in `frame`.
    auto placeValues = [](const auto& rows, forms::Frame& frame, int top, int captionLeft, int captionWidth,
                          int valueLeft, int valueWidth, int rowHeight) {
        for (const ValueDesign& v : rows) {
            v.caption->Caption(v.text);
            v.caption->Move(captionLeft, top, captionWidth, 255);
            v.value->Caption("");
            v.value->Move(valueLeft, top, valueWidth, 255);
            v.caption->Container(&frame);
            v.value->Container(&frame);
            top += rowHeight;
        }
    };
    const ValueDesign results[] = {
        {&lblTenderTypeCaption, "Tender Type", &lblTenderType},
        {&lblTenderVarietyCaption, "Tender Variety", &lblTenderVariety},
        {&lblAmountCaption, "Amount", &lblAmount},
        {&lblCashBackCaption, "CashBack", &lblCashBack},
        {&lblGratuityCaption, "Gratuity/Tips", &lblGratuity},
        {&lblApprovalCodeCaption, "Approval Code", &lblApprovalCode},
        {&lblApprovalTypeCaption, "Approval Type", &lblApprovalType},
        {&lblHostProcessorCaption, "Host Processor", &lblHostProcessor},
        {&lblCompletionCodeDescCaption, "Completion Code and Description", &lblCompletionCodeDesc},
    };
    // Rows 270 apart hold the 255-high labels apart; the inner frames below
    // them leave the question its own row at the foot of the frame.
    placeValues(results, fraFinalising, 300, 1560, 2400, 3960, 4200, 270);
    imgLogoFinalising.Move(120, 360, 1305, 1785);
    imgLogoFinalising.Container(&fraFinalising);
    fraBIDInformation.Caption("BID Information");
    fraBIDInformation.Move(120, 2790, 3960, 1350);
    fraBIDInformation.Container(&fraFinalising);
    const ValueDesign bid[] = {{&lblBIDStoreCaption, "Store", &lblBIDStore},
                               {&lblBIDPOSCaption, "POS", &lblBIDPOS},
                               {&lblBIDSessionCaption, "Session", &lblBIDSession},
                               {&lblBIDTransactionCaption, "Transaction", &lblBIDTransaction}};
    placeValues(bid, fraBIDInformation, 240, 120, 1200, 1440, 2400, 270);
    fraDCC.Caption("Customer Currency DCC Information");
    fraDCC.Move(4200, 2790, 4035, 1080);
    fraDCC.Container(&fraFinalising);
    const ValueDesign dcc[] = {{&lblCustCurrAmountCaption, "Amount", &lblCustCurrAmount},
                               {&lblCustCurrAlphaNumCodeCaption, "ISO Code", &lblCustCurrAlphaNumCode},
                               {&lblConversionRateCaption, "Conversion Rate", &lblConversionRate}};
    placeValues(dcc, fraDCC, 240, 120, 1500, 1680, 2235, 270);
    lblQuestion.Caption("Conversion Rate Accepted By Customer? [ Y / N]");
    lblQuestion.Move(120, 4200, 8115, 255);
    lblQuestion.Container(&fraFinalising);

    // The button row; OK comes first in the tab order, Cancel answers Escape.
    struct ButtonDesign {
        forms::CommandButton* button;
        const char* caption;
        int left;
    };
    cmdok.TabIndex(0);
    for (const ButtonDesign& b : {ButtonDesign{&cmdHelp, "&Help", 120}, ButtonDesign{&cmdReprint, "&Reprint", 1560},
                                  ButtonDesign{&cmdNew, "&Manual", 4320}, ButtonDesign{&cmdok, "&OK", 5760},
                                  ButtonDesign{&cmdCancel, "&Cancel", 7200}}) {
        b.button->Caption(b.caption);
        b.button->Move(b.left, 4800, 1275, 375);
    }
    cmdCancel.Cancel(true);
    // The plug-in's own face sits in the gap of the button row; the blank
    // box only takes the focus while the screen waits, and has no face.
    Plugin1.Move(2880, 4800, 1335, 375);
    txtBlank.Move(6240, 4800, 0, 0);

    // Every input starts empty; the hidden tracks too.
    for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtOriginalStoreID, &txtOriginalPOSID, &txtOriginalTicketNo,
                                &txtOriginalApprovalCode, &txtOriginalAmount, &txtOriginalTransactionDate,
                                &txtOriginalConversionRate, &txtOriginalCustCurrNumericCode, &txtRField1,
                                &txtRField2, &txtBlank, &txtRawTrack1, &txtRawTrack2})
        box->Text("");
    txtPAN.MaxLength(20);
    txtExpiry.MaxLength(4);
    txtRField1.MaxLength(100);
    txtRField2.MaxLength(100);
    txtRawTrack1.Visible(false);
    txtRawTrack2.Visible(false);
    txtRawTrack1.Move(0, 5400, 100, 100);
    txtRawTrack2.Move(0, 5400, 100, 100);

    tmrWait.Interval(1000);
    tmrWait.Enabled(false);

    // Handlers.
    tmrWait.Tick = [this] { tmrWait_Timer(); };
    cmdok.Click = [this] { cmdok_Click(); };
    cmdok.KeyPress = [this](int& k) { cmdok_KeyPress(k); };
    cmdok.KeyUp = [this](int& k, int shift) { cmdok_KeyUp(k, shift); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
    cmdNew.Click = [this] { cmdNew_Click(); };
    cmdReprint.Click = [this] { cmdReprint_Click(); };
    cmdVoidRefundSwipe.Click = [this] { cmdVoidRefundSwipe_Click(); };
    cmdVoidRefundManual.Click = [this] { cmdVoidRefundManual_Click(); };
    txtPAN.KeyPress = [this](int& k) { txtPAN_KeyPress(k); };
    txtExpiry.KeyPress = [this](int& k) { txtExpiry_KeyPress(k); };
    txtExpiry.LostFocus = [this] { txtExpiry_LostFocus(); };
    txtOriginalTicketNo.KeyPress = [this](int& k) { txtOriginalTicketNo_KeyPress(k); };
    txtOriginalTicketNo.LostFocus = [this] { txtOriginalTicketNo_LostFocus(); };
    txtOriginalConversionRate.KeyPress = [this](int& k) { txtOriginalConversionRate_KeyPress(k); };
}

// --- Form life ---------------------------------------------------------------------

void frmSpainPopup::Form_Initialize() { m_State = Swipe; }

void frmSpainPopup::Form_Load() {
    try {
        ReadPluginSettings();
        if (gobjTranslate) gobjTranslate->Translate(*this);
        m_State = Swipe;
        mPluginEvents.Set(Plugin());
        com::Call(Plugin(), "Open");
        if (PluginResult() == "RQST_FAILURE") msgResponse("The PLUG-IN has not been initialized correctly.", 0);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::Form_Unload(int& Cancel) {
    (void)Cancel;
    try {
        tmrWait.Enabled(false);
        if (Plugin1.ComObject()) com::Call(Plugin1.ComObject(), "Close");
        mPluginEvents.Set(vb::ObjectRef());
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    // An entry still waiting ends with what the transaction left.
    gblnTransactionDone = true;
}

void frmSpainPopup::Form_QueryUnload(int& Cancel, int UnloadMode) {
    // Only the window's close box is steered; the code's own unloads pass.
    if (UnloadMode != forms::vbFormControlMenu) return;
    Cancel = 1;
    if (cmdCancel.Enabled() && cmdCancel.Visible()) cmdCancel_Click();
}

bool frmSpainPopup::ReadPluginSettings() {
    try {
        PlugInSettings s;
        if (gobjRegistry) {
            gobjRegistry->GetData(2, kPluginFamilyKey, "AutoCommit", s.AutoCommit);
            gobjRegistry->GetData(2, kPluginSharedKey, "EnterpriseCode", s.EnterpriseCode);
            gobjRegistry->GetData(2, kPluginSharedKey, "Operator_ID", s.Operator_ID);
            gobjRegistry->GetData(2, kPluginSharedKey, "POS_ID", s.POS_ID);
            gobjRegistry->GetData(2, kPluginSharedKey, "Store_ID", s.Store_ID);
            gobjRegistry->GetData(2, kPluginSharedKey, "TrainingMode", s.TrainingMode);
        }
        mudtPlugInSettings = s;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
    return true;
}

bool frmSpainPopup::SetOPOSProperties() {
    try {
        OPOSPOSPrinter1.Open(gstrActivePrinterName);
        const bool claimed = OPOSPOSPrinter1.ClaimDevice(1000) == 0;
        OPOSPOSPrinter1.SetMapMode(4);
        OPOSPOSPrinter1.SetDeviceEnabled(true);
        OPOSPOSPrinter1.SetRecLetterQuality(true);
        OPOSPOSPrinter1.SetRecLineChars(45);
        return claimed;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
        return false;
    }
}

void frmSpainPopup::ResetPrinter() {
    try {
        OPOSPOSPrinter1.SetDeviceEnabled(false);
        OPOSPOSPrinter1.ReleaseDevice();
        OPOSPOSPrinter1.Close();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- Cancel and Manual ------------------------------------------------------------------

void frmSpainPopup::cmdCancel_Click() {
    try {
        auto closeUnapproved = [this] {
            m_DidItWork = false;
            m_State = Finalising;
            Hide();
            gblnTransactionDone = true;
        };
        switch (m_State) {
            case Swipe:
            case Manual:
                tmrWait.Enabled(false);
                if (!mblnVoidRefund) {
                    closeUnapproved();
                } else if (gLocalSettings.gintRecallType == 3) {
                    m_State = Void;
                } else if (gLocalSettings.gintRecallType == 1 || gLocalSettings.gintRecallType == 999) {
                    m_State = Refund;
                }
                break;
            case Void:
            case Refund:
                tmrWait.Enabled(false);
                closeUnapproved();
                break;
            case Dcc:
                m_State = authorising;
                Form_Resize();
                Start_Processing(true);
                return;
            default:
                return;
        }
        Form_Resize();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmSpainPopup::cmdNew_Click() {
    try {
        mblnManualEntry = true;
        gstrMotsValue = "True";
        cmdok_Click();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- Layout by state -----------------------------------------------------------------------

void frmSpainPopup::Form_Resize() {
    struct Row {
        enmState state;
        bool frames[8];   // fraAutomatic, fraManual, fraAuthorising, fraFinalising, fraVoidRefund,
                          // fraVoidRefundOriginalInfo, fraVoidRefundCreditCardInfo, fraDCC
        int ok;           // 1 on, 0 off, -1 by card data
        const char* okCaption;
        bool cancel;
        const char* cancelCaption;
        bool reprint;
        bool question;
        forms::Control* focus;
    };
    const Row rows[] = {
        {Swipe, {1, 0, 0, 0, 0, 0, 0, 0}, 1, "&OK", true, "&Cancel", false, false, &cmdok},
        {Manual, {0, 1, 0, 0, 0, 0, 0, 0}, 1, "&OK", true, "&Cancel", false, false, &txtPAN},
        {authorising, {0, 0, 1, 0, 0, 0, 0, 0}, 0, "&OK", false, "&Cancel", false, false, &txtBlank},
        {Finalising, {0, 0, 0, 1, 0, 0, 0, 0}, 1, "&Close", false, "&Cancel", true, false, &txtBlank},
        {Void, {0, 0, 0, 0, 1, 1, 1, 0}, -1, "&OK", true, "&Cancel", false, false, &cmdVoidRefundManual},
        {Refund, {0, 0, 0, 0, 1, 1, 1, 0}, -1, "&OK", true, "&Cancel", false, false, &cmdVoidRefundManual},
        {Dcc, {0, 0, 0, 1, 0, 0, 0, 1}, 1, "&Yes", true, "&No", false, true, &txtBlank},
        {postdcc, {0, 0, 0, 1, 0, 0, 0, 1}, 1, "&Close", false, "&Cancel", true, true, &cmdok},
    };
    try {
        const Row* row = nullptr;
        for (const Row& r : rows) {
            if (r.state == m_State) row = &r;
        }
        if (row) {
            forms::Frame* frames[8] = {&fraAutomatic, &fraManual, &fraAuthorising, &fraFinalising,
                                       &fraVoidRefund, &fraVoidRefundOriginalInfo, &fraVoidRefundCreditCardInfo,
                                       &fraDCC};
            for (int i = 0; i < 8; ++i) frames[i]->Visible(row->frames[i]);
            if (m_State == Refund) {
                fraVoidRefundOriginalInfo.Caption("Refund Transaction");
            } else if (m_State == Void) {
                fraVoidRefundOriginalInfo.Caption(mcurAmount < vb::Currency() ? "Void Transaction"
                                                                              : "Void Refund Transaction");
            }
            tmrWait.Enabled(m_State == Swipe);
            const bool okOn = row->ok == 1 ||
                              (row->ok == -1 && ((!txtPAN.Text().empty() && !txtExpiry.Text().empty()) ||
                                                 gCardReadState == DataRead));
            cmdok.Enabled(okOn);
            cmdCancel.Enabled(row->cancel);
            cmdReprint.Enabled(row->reprint);
            lblQuestion.Visible(row->question);
            cmdok.Caption(Tr(row->okCaption));
            cmdCancel.Caption(Tr(row->cancelCaption));
            if (m_State == Swipe) cmdNew.Caption(Tr("&Manual"));
            FocusWhenUsable(*row->focus);
            cmdNew.Visible(m_State == Swipe);
            cmdNew.Enabled(m_State == Swipe);
        }
        Refresh();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- Clearing the inputs ---------------------------------------------------------------------

void frmSpainPopup::ClearInputs() {
    try {
        fraVoidRefundCreditCardInfo.Enabled(false);
        txtOriginalConversionRate.Enabled(true);
        txtOriginalCustCurrNumericCode.Enabled(true);
        txtRField1.MaxLength(100);
        txtRField2.MaxLength(100);
        if (gobjDCCRecord) {
            clsDCCRecord& r = *gobjDCCRecord;
            for (std::string* field : {&r.TransactionNo, &r.EPSReferenceNumber, &r.ApprovalCode, &r.TxnDate,
                                       &r.POS_ID, &r.Store_ID, &r.Amount, &r.ConversionRate, &r.Field1, &r.Field2})
                field->clear();
        }
        for (forms::TextBox* box : {&txtPAN, &txtExpiry, &txtRawTrack1, &txtRawTrack2, &txtOriginalTicketNo,
                                    &txtOriginalApprovalCode, &txtOriginalTransactionDate, &txtOriginalAmount,
                                    &txtOriginalPOSID, &txtOriginalStoreID, &txtRField1, &txtRField2})
            box->Text("");
        txtOriginalConversionRate.Text("0");
        txtOriginalCustCurrNumericCode.Text("0");
        for (forms::Label* label :
             {&lblAmount, &lblApprovalCode, &lblApprovalType, &lblBIDPOS, &lblBIDSession, &lblBIDStore,
              &lblBIDTransaction, &lblCashBack, &lblCompletionCodeDesc, &lblConversionRate, &lblCustCurrAlphaNumCode,
              &lblCustCurrAmount, &lblGratuity, &lblHostProcessor, &lblTenderType, &lblTenderVariety})
            label->Caption("");
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

opos::Printer& frmSpainPopup::WindowsPrinter() {
    if (!mobjPrinter) mobjPrinter = std::make_unique<opos::Printer>();
    return *mobjPrinter;
}

} // namespace vx::eft
