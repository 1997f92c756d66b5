// frmTenderInformation.cpp - the "Tender Entry" window.
#include "eft/session/frmTenderInformation.h"

#include "eft/EftModule.h"
#include "eft/data/PreparedCommands.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/ado/Parameters.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/Versions.h"
#include "platform/forms/Dispatch.h"
#include "platform/vb/Format.h"
#include "platform/vb/Strings.h"

#include <array>
#include <vector>

namespace vx::eft {

namespace {

// Shows one tender row as caption and value labels, adds the signature picture, and lays the label
// texts out again on a report control for printing. The captions, the column names and the two
// label arrays run in parallel: the same index means the same row in each. ShowTenderDetails fills
// the value labels and the picture control, and cmdPrint_Click later reads those controls rather
// than a recordset, so it prints what the window holds at that moment. The helpers in between wrap
// late-bound calls by dispatch identifier.
constexpr const char* kCaptions[frmTenderInformation::kRows] = {
    "Transaction:",   "Description:",   "Amount:",         "AccountNumber:", "Approval Code:", "Bank Number:",
    "Transit Number:", "Serial Number:", "Account Holder:", "License",        "State:",         "Birthdate:"};

// The columns behind the values, in label order; the amount (2) and the
// birth date (11) are shown in their own way.
constexpr const char* kColumns[frmTenderInformation::kRows] = {
    "TransactionNumber", "Description",    "Amount",         "CreditCardNumber", "CreditCardApprovalCode",
    "BankNumber",        "TransitNumber",  "SerialNumber",   "AccountHolder",    "License",
    "State",             "BirthDate"};

// Index 2 is Amount and index 11 is BirthDate in both tables above; inserting a row earlier means
// moving these two and the entries of kGroupEnds with it.
constexpr int kAmountRow = 2;
constexpr int kBirthDateRow = 11;
// After these rows the printed detail table has an empty row.
constexpr int kGroupEnds[] = {2, 5, 7, 11};

// These two texts belong to no control, so translating the form does not reach them;
// cmdPrint_Click passes both through Translated when it prints.
constexpr const char* kPrintTitle = "Dozez Ezezezedud Manager Tender Record";
constexpr const char* kSignatureCaption = "Signature:";

// The report control's members used by identifier.
namespace report {
constexpr std::int32_t FontSize = 3;
constexpr std::int32_t FontBold = 4;
constexpr std::int32_t Device = 27;
constexpr std::int32_t PageWidth = 31;
constexpr std::int32_t PageHeight = 32;
constexpr std::int32_t MarginLeft = 49;
constexpr std::int32_t MarginRight = 51;
constexpr std::int32_t StartDocument = 65;
constexpr std::int32_t EndDocument = 66;
constexpr std::int32_t PrintDocument = 70;
constexpr std::int32_t DrawPicture = 87;
constexpr std::int32_t TableBorder = 108;
constexpr std::int32_t TableShade = 132;
constexpr std::int32_t AddTable = 134;
constexpr std::int32_t StartTable = 159;
constexpr std::int32_t EndTable = 160;
} // namespace report

// The argument list is taken by value, so the wrappers below can build one in the call; a property
// read needs none.
vb::Variant Invoke(const vb::ObjectRef& control, std::int32_t dispid, vb::InvokeKind kind,
                   std::vector<vb::Variant> args = {}) {
    return com::InvokeById(control, dispid, kind, args);
}
vb::Variant GetId(const vb::ObjectRef& control, std::int32_t dispid) {
    return Invoke(control, dispid, vb::InvokeKind::PropertyGet);
}
void LetId(const vb::ObjectRef& control, std::int32_t dispid, vb::Variant value) {
    Invoke(control, dispid, vb::InvokeKind::PropertyPut, {std::move(value)});
}
void CallId(const vb::ObjectRef& control, std::int32_t dispid, std::vector<vb::Variant> args = {}) {
    Invoke(control, dispid, vb::InvokeKind::Method, std::move(args));
}

// The 91 raised without a translation object is caught in cmdPrint_Click and shown with the step
// that was running, 3 for the title or 4 for the signature caption.
std::string Translated(const std::string& text) {
    if (!gobjTranslate) vb::Raise(91);
    return gobjTranslate->TranslateString(text);
}

} // namespace

// Both "C:\App" and "C:\App\" give "C:\App\VxImageFile.bmp"; an empty folder gives
// "\VxImageFile.bmp".
std::string SignatureImageFile(const std::string& folder) {
    if (vb::Right(folder, 1) == "\\") return folder + kSignatureImageFile;
    return folder + "\\" + kSignatureImageFile;
}

frmTenderInformation::frmTenderInformation() : forms::Form("frmTenderInformation") {}

void frmTenderInformation::Design() {
    Caption("Tender Entry");
    Width(9000);
    Height(6300);
    fraTender.Caption("Tender Information");
    fraTender.Move(120, 120, 4800, 5100);
    for (int i = 0; i < kRows; ++i) {
        forms::Label& caption = lblTenderCaption[i];
        // The frame becomes the container before Move, so the positions count from the frame's
        // corner and not from the window's.
        caption.Container(&fraTender);
        caption.Caption(kCaptions[i]);
        // Rows are 390 apart: row 11 starts at 300 + 11 * 390 = 4590 and ends at 4845, within the
        // frame's height of 5100. A thirteenth row would end at 5235, below the frame.
        caption.Move(120, 300 + i * 390, 1575, 255);
        forms::Label& value = lblTenderDetails[i];
        value.Container(&fraTender);
        value.Caption("");
        value.Move(1800, 300 + i * 390, 2880, 255);
    }
    PVPicture1.Move(5040, 120, 3735, 2295);
    VSPrinter1.Move(5040, 2520, 3735, 2295);
    cmdOk.Caption("&Ok");
    cmdOk.Move(6300, 5340, 1215, 375);
    cmdOk.Default(true);
    cmdPrint.Caption("&Print");
    cmdPrint.Move(7560, 5340, 1215, 375);
    cmdOk.Click = [this] { cmdOk_Click(); };
    cmdPrint.Click = [this] { cmdPrint_Click(); };
}

void frmTenderInformation::Form_Load() {
    if (!gobjTranslate) vb::Raise(91);
    gobjTranslate->Translate(*this);
    VSPrinter1.Visible(false);
}

void frmTenderInformation::ShowTenderDetails(vb::Ref<ado::Recordset>& rsTender) {
    // Clearing comes before the first check and the first read, so a failure part way cannot leave
    // values of the previous entry beside those of the new one.
    for (int i = 0; i < kRows; ++i) lblTenderDetails[i].Caption("");
    if (!rsTender) vb::Raise(91);
    // This refers to the caller's recordset itself and is meant for use only until rsTender is
    // given the signature recordset further down.
    ado::Recordset& rs = *rsTender;
    for (int i = 0; i < kRows; ++i) {
        const vb::Variant value = rs.Field(vb::Variant(kColumns[i]));
        if (i == kAmountRow) {
            lblTenderDetails[i].Caption(vb::FormatCurrency(value));
        } else if (i == kBirthDateRow && vb::IsNull(value)) {
            // CStr raises 94 on Null, so a missing birth date is caught here and shown as blank.
            lblTenderDetails[i].Caption("");
        } else {
            lblTenderDetails[i].Caption(vb::CStr(value));
        }
    }

    if (!gcmdGetSignature) vb::Raise(91);
    ado::Command& signature = *gcmdGetSignature;
    // The transaction number is read while the details recordset is still held; the next statement
    // replaces the caller's reference to it.
    signature.Parameters()->Item(vb::Variant(0))->SetValue(rs.Field(vb::Variant("TransactionNumber")));
    rsTender = signature.Execute();
    // Without a signature row the work ends here, with the values filled in and no driver object
    // created.
    if (rsTender->EOF()) return;

    vb::ObjectRef sigCap = com::CreateObject("EFT.clsORLSigCap");
    const std::string fileName = SignatureImageFile(files::ApplicationFolderOf(kEftModule));
    // The driver's answer is not looked at: when it could not write, the
    // file a previous display left is shown, as the original did.
    com::Call(sigCap, "SaveSigAs", vb::CStr(rsTender->Field(vb::Variant("Signature"))), fileName);
    // The picture is read back from disk, so this has to follow the SaveSigAs call that writes the
    // file.
    const forms::Picture picture = forms::LoadPicture(fileName);
    // A picture is an object, so it is assigned by reference (PropertyPutRef) and not as a plain
    // value.
    Invoke(forms::DispatchOf(PVPicture1), forms::kPictureControlPicture, vb::InvokeKind::PropertyPutRef,
           {vb::Variant(forms::PictureObject(picture))});
    sigCap = vb::ObjectRef();
}

void frmTenderInformation::cmdOk_Click() { forms::Unload(*this); }

// The step number is raised before each stage and handed to the error box as the failing
// statement: 1 printer and page size, 2 document start, 3 title, 4 details, 5 signature, 6
// printing.
void frmTenderInformation::cmdPrint_Click() {
    int step = 1;
    try {
        const vb::ObjectRef printer = forms::DispatchOf(VSPrinter1);
        // The printer is chosen first, so the page size read next is what the control reports with
        // that printer selected.
        LetId(printer, report::Device, vb::Variant(mstrDevice_));
        // The width between the margins: a page of 12240 with margins of 1440 on both sides leaves
        // 9360, which the title and the two detail columns share.
        const double dblWidth = vb::CDbl(GetId(printer, report::PageWidth)) -
                                vb::CDbl(GetId(printer, report::MarginLeft)) -
                                vb::CDbl(GetId(printer, report::MarginRight));
        const double dblHeight = vb::CDbl(GetId(printer, report::PageHeight));
        step = 2;
        CallId(printer, report::StartDocument);

        step = 3;
        LetId(printer, report::TableBorder, vb::Variant(7));
        CallId(printer, report::StartTable);
        LetId(printer, report::TableShade, vb::Variant(0));
        // The title table is one column of the full text width, with the title as its header and a
        // body of empty rows as spacing.
        CallId(printer, report::AddTable,
               {vb::Variant("<" + vb::CStr(vb::Variant(dblWidth))), vb::Variant(Translated(kPrintTitle)),
                vb::Variant(";;")});
        LetId(printer, report::FontSize, vb::Variant(15));
        LetId(printer, report::FontBold, vb::Variant(true));
        CallId(printer, report::EndTable);

        step = 4;
        const std::string half = vb::CStr(vb::Variant(dblWidth / 2));
        // Two columns of equal width: a text width of 9360 gives "<4680|<4680".
        const std::string format = "<" + half + "|<" + half;
        std::string body;
        for (int i = lblTenderCaption.LBound(); i <= lblTenderCaption.UBound(); ++i) {
            // A bar parts the two cells and a semicolon ends the row, so an amount of $10.00 adds
            // "Amount:|$10.00;". The captions are taken from the labels and so appear as
            // translated on screen.
            body += lblTenderCaption[i].Caption() + "|" + lblTenderDetails[i].Caption() + ";";
            for (int end : kGroupEnds) {
                // A second semicolon right after a row's own makes the empty row that closes a
                // group.
                if (i == end) body += ";";
            }
        }
        body += Translated(kSignatureCaption);
        LetId(printer, report::TableBorder, vb::Variant(7));
        CallId(printer, report::StartTable);
        LetId(printer, report::TableShade, vb::Variant(0));
        CallId(printer, report::AddTable, {vb::Variant(format), vb::Variant(""), vb::Variant(body)});
        // Size and weight are set again because the title's 15 and bold would otherwise still be
        // in force for the details.
        LetId(printer, report::FontSize, vb::Variant(12));
        LetId(printer, report::FontBold, vb::Variant(false));
        CallId(printer, report::EndTable);

        step = 5;
        const vb::Variant picture = GetId(forms::DispatchOf(PVPicture1), forms::kPictureControlPicture);
        // The picture starts at the left margin, at a height taken from the page and not from the
        // table's end: a page height of 15840 gives 0.45 * 15840 + 20 = 7148. Adding detail rows
        // means checking this position.
        CallId(printer, report::DrawPicture,
               {picture, GetId(printer, report::MarginLeft), vb::Variant(0.45 * dblHeight + 20)});

        step = 6;
        // The document is closed before it is printed, so the tables and the picture have to be in
        // place by now.
        CallId(printer, report::EndDocument);
        CallId(printer, report::PrintDocument);
    } catch (const vb::VbError& e) {
        msgError(e, "", step);
    }
}

} // namespace vx::eft
