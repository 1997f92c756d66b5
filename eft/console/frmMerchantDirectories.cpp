// frmMerchantDirectories.cpp - the merchant directories list and edit
// windows and the list's registration.
#include "eft/console/frmMerchantDirectories.h"

#include <string>

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "platform/ado/Command.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Parameters.h"
#include "platform/files/FileSystemObject.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/forms/PlainLayout.h"

namespace vx::eft {
namespace {

// Lists merchant codes with their request folders and lets an operator add, change or delete them.
// The list window takes the current row's identifier, hands it to a shared modal edit window and
// reads the rows again once that window has closed. The edit window uses its stored identifier to
// choose between update and insert, and unloading resets it, so the next New starts from 0. Typed
// texts travel through parameter helpers whose append order must match the markers in the
// statements supplied by gobjSQL. Run-time errors in the handlers end in a message box.
constexpr int kCodeLength = 50;
// Both lengths limit what the edit boxes accept and also size the statement parameters, so a box
// and its parameter have to change together.
constexpr int kFolderLength = 100;
constexpr const char* kCodeTaken = "The specified merchant name has already been added";

com::ClassInfo Describe() {
    return DescribeForm<frmMerchantDirectories>(kMerchantDirectoriesProgId, "{c2a7e5d9-3b14-4f86-9d2e-71b0a6c84f35}");
}

// Raises 91, the Visual Basic error for an object variable that is not set, before a null session
// object can be dereferenced. The handlers catch it as a VbError and show it.
void CheckDatabase() {
    if (!gobjDatabase || !gobjDatabase->Connection() || !gobjSQL) vb::Raise(91);
}

// The next marker's value: a text of at most `size` characters, or the row
// identifier.
void AppendText(ado::Command& command, const std::string& value, int size) {
    // The parameter has no name because values are matched to markers by position: the order of
    // the Append calls is what binds them.
    command.Parameters()->Append(
        command.CreateParameter("", ado::adVarWChar, ado::adParamInput, size, vb::Variant(value)));
}

void AppendID(ado::Command& command, std::int32_t rowId) {
    command.Parameters()->Append(
        command.CreateParameter("ID", ado::adInteger, ado::adParamInput, 4, vb::Variant(rowId)));
}

// A command on the add-in's connection with `text` and its text parameters
// in marker order, then the row identifier when `rowId` is given.
vb::Ref<ado::Command> Command(const std::string& text, std::initializer_list<std::pair<std::string, int>> texts,
                              const std::int32_t* rowId = nullptr) {
    CheckDatabase();
    vb::Ref<ado::Command> command = vb::MakeObject<ado::Command>();
    command->SetActiveConnection(gobjDatabase->Connection());
    command->SetCommandType(ado::adCmdText);
    command->SetCommandText(text);
    // Texts go in first and the identifier last. A statement with further markers after the
    // identifier needs more appends by the caller, as cmdOk_Click does for the update.
    for (const auto& [value, size] : texts) AppendText(*command, value, size);
    if (rowId) AppendID(*command, *rowId);
    return command;
}

// Null is turned into an empty string before the conversion, since CStr raises an error on Null.
std::string FieldText(ado::Recordset& rs, const char* column) {
    const vb::Variant value = rs.Field(vb::Variant(column));
    return vb::IsNull(value) ? std::string() : vb::CStr(value);
}

// ADO raises an error when Close is called on a recordset that is not open, so a null or closed
// one is passed over.
void CloseOpen(const vb::Ref<ado::Recordset>& rs) {
    if (rs && rs->State() == ado::adStateOpen) rs->Close();
}

// The ID of the row that holds `code`, 0 when none does.
std::int32_t RowHolding(const std::string& code) {
    const vb::Ref<ado::Recordset> rs = Command(gobjSQL->CheckMerchantExists(), {{code, kCodeLength}})->Execute();
    std::int32_t existing = 0;
    // The state is tested before EOF because reading EOF on a closed recordset is itself an error.
    // Only the first row is read.
    if (rs && rs->State() == ado::adStateOpen && !rs->EOF()) existing = vb::CLng(rs->Field(vb::Variant("ID")));
    CloseOpen(rs);
    return existing;
}

} // namespace

VX_EFT_CLASS(Describe);

// --- Edit window ----------------------------------------------------------------

void frmMerchantDirectory::Design() {
    Caption("Merchant Information");
    lblMerchantCode.Caption("Merchant Code");
    lblRequestDir.Caption("Merchant Directory");
    // The labels and boxes have different types, so each pointer is cast to the common base to
    // give the braced list one element type.
    for (forms::Control* c : {static_cast<forms::Control*>(&lblMerchantCode), static_cast<forms::Control*>(&txtMerchantCode),
                              static_cast<forms::Control*>(&lblRequestDir), static_cast<forms::Control*>(&txtRequestDir)}) {
        c->Container(&fraMerchant);
    }
    txtMerchantCode.Text("");
    txtMerchantCode.MaxLength(kCodeLength);
    txtRequestDir.Text("");
    txtRequestDir.MaxLength(kFolderLength);
    txtMerchantCode.TabIndex(0);
    txtRequestDir.TabIndex(1);
    cmdOk.TabIndex(2);
    cmdCancel.TabIndex(3);
    cmdHelp.TabIndex(4);
    cmdOk.Caption("&OK");
    cmdCancel.Caption("&Cancel");
    cmdHelp.Caption("&Help");
    forms::PlainLayout(*this)
        .Frame(fraMerchant)
        .Field(lblMerchantCode, txtMerchantCode)
        .Field(lblRequestDir, txtRequestDir, 3600)
        .End()
        .Buttons({&cmdOk, &cmdCancel, &cmdHelp})
        .Apply();
    // OK goes through validation and the write, while Cancel unloads directly and leaves the table
    // untouched.
    cmdOk.Click = [this] { cmdOk_Click(); };
    cmdCancel.Click = [this] { forms::Unload(*this); };
}

void frmMerchantDirectory::Form_Load() {
    if (gobjTranslate) gobjTranslate->Translate(*this);
}

void frmMerchantDirectory::Form_Unload(int& Cancel) {
    (void)Cancel;
    // The instance is reused, so a leftover identifier would make the next New update the row
    // edited last instead of inserting one.
    m_lngID = 0;
}

// Called before Show, so the window opens with the row's texts in place. The identifier is kept
// even when no row is found; OK then runs the update path, not an insert.
void frmMerchantDirectory::ShowMerchantDetails(std::int32_t& lngID) {
    m_lngID = lngID;
    CheckDatabase();
    const vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->GetMerchantDirectory(lngID));
    if (rs && rs->State() == ado::adStateOpen && !rs->EOF()) {
        txtMerchantCode.Text(FieldText(*rs, "MerchantCode"));
        txtRequestDir.Text(FieldText(*rs, "RequestDirectory"));
    }
    CloseOpen(rs);
}

// Checks run in a fixed order and stop at the first failure, so the operator sees one message at a
// time. Both texts are trimmed first, so a box holding only spaces counts as empty.
bool frmMerchantDirectory::ValidateInput() {
    const std::string code = vb::Trim(txtMerchantCode.Text());
    const std::string folder = vb::Trim(txtRequestDir.Text());
    if (code.empty()) {
        msgResponse("Please specify merchant code", 0);
        return false;
    }
    if (folder.empty()) {
        msgResponse("Please specify merchant directory", 0);
        return false;
    }
    // The code is checked by the guarded insert or update (cmdOk_Click), in
    // the write that stores it.
    if (!files::FileSystemObject().FolderExists(folder)) {
        msgResponse("The specified folder does not exist", 0);
        return false;
    }
    return true;
}

// Validation sits inside the try block, so an error raised while checking the folder also reaches
// the message box. Each early return leaves the window open with the typed texts for correction.
void frmMerchantDirectory::cmdOk_Click() {
    try {
        if (!ValidateInput()) return;
        const std::string code = vb::Trim(txtMerchantCode.Text());
        const std::string folder = vb::Trim(txtRequestDir.Text());
        // A stored identifier other than 0 means an existing row. The helper supplies the first
        // two markers, code and ID, and the three appends below supply the rest in order.
        if (m_lngID != 0) {
            // Markers: code, ID, code, folder, ID.
            const vb::Ref<ado::Command> update = Command(gobjSQL->UpdateMerchants(), {{code, kCodeLength}}, &m_lngID);
            AppendText(*update, code, kCodeLength);
            AppendText(*update, folder, kFolderLength);
            AppendID(*update, m_lngID);
            std::int64_t updated = 0;
            update->Execute(&updated);
            // Nothing updated: another row holds the code (perhaps given it
            // just now by another back office), or the row is gone, which
            // closes the window as before.
            if (updated == 0) {
                // The count alone cannot tell the two causes apart, so the code is looked up
                // again. With row 7 being edited, a holder of 3 means the code is taken and the
                // window stays open; a holder of 0 means no row has it, and the window closes.
                const std::int32_t holder = RowHolding(code);
                if (holder >= 1 && holder != m_lngID) {
                    msgResponse(kCodeTaken, 0);
                    return;
                }
            }
        } else {
            std::int64_t added = 0;
            // The code is passed twice because the statement has two markers for it, followed by
            // the folder. An added count of 0 is read as the code being taken already.
            Command(gobjSQL->InsertMerchants(), {{code, kCodeLength}, {code, kCodeLength}, {folder, kFolderLength}})
                ->Execute(&added);
            if (added == 0) {
                // Another back office holds the code (perhaps added just now).
                msgResponse(kCodeTaken, 0);
                return;
            }
        }
        forms::Unload(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// --- List window ----------------------------------------------------------------

const com::MemberTable& frmMerchantDirectories::Members() {
    // Built on the first call and shared by later ones; being static, it outlives the returned
    // reference.
    static const com::MemberTable table =
        com::MemberTableBuilder<frmMerchantDirectories>("frmMerchantDirectories").Build();
    return table;
}

void frmMerchantDirectories::Design() {
    Caption("Merchant Directories");
    // The row identifiers stay hidden: the operator picks by code.
    grdDirectories.DisplayFirstColumn(false);
    cmdNew.Caption("&New");
    cmdProperties.Caption("&Properties");
    cmdDelete.Caption("&Delete");
    cmdClose.Caption("&Close");
    cmdHelp.Caption("&Help");
    cmdNew.Click = [this] { cmdNew_Click(); };
    cmdProperties.Click = [this] { cmdProperties_Click(); };
    forms::PlainLayout(*this)
        .Line(grdDirectories, 6600, 2400)
        .Buttons({&cmdNew, &cmdProperties, &cmdDelete, &cmdClose, &cmdHelp})
        .Apply();
    // Opening a record from the list runs the same handler as the Properties button, so both
    // routes behave alike.
    grdDirectories.ShowRecord = [this] { cmdProperties_Click(); };
    cmdDelete.Click = [this] { cmdDelete_Click(); };
    cmdClose.Click = [this] { forms::Unload(*this); };
}

void frmMerchantDirectories::Form_Load() {
    try {
        // Loading the rows comes first; if it raises, the translation is skipped and the error is
        // shown.
        LoadList();
        if (gobjTranslate) gobjTranslate->Translate(*this);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmMerchantDirectories::LoadList() {
    CheckDatabase();
    // Replaces the list's data source with a fresh recordset, so changes made by other back
    // offices appear too.
    grdDirectories.DataSource(gobjDatabase->GetRecordset(gobjSQL->GetMerchantDirectories()));
}

void frmMerchantDirectories::cmdNew_Click() {
    try {
        // The modal Show returns only after the edit window has gone, so the reload below sees its
        // result. The reload also runs after Cancel.
        forms::DefaultInstance<frmMerchantDirectory>().Show(forms::vbModal);
        LoadList();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmMerchantDirectories::cmdProperties_Click() {
    try {
        // Not const, because ShowMerchantDetails takes its argument by non-const reference. An
        // identifier below 1 means there is no current row.
        std::int32_t id = grdDirectories.ID();
        if (id < 1) return;
        frmMerchantDirectory& edit = forms::DefaultInstance<frmMerchantDirectory>();
        edit.ShowMerchantDetails(id);
        edit.Show(forms::vbModal);
        LoadList();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

void frmMerchantDirectories::cmdDelete_Click() {
    try {
        const std::int32_t id = grdDirectories.ID();
        if (id < 1) return;
        // The confirmation comes before any database work, so declining leaves both the table and
        // the list as they were.
        if (!msgConfirm("Do you wish to delete? This process cannnot be undone.", 0)) return;
        CheckDatabase();
        std::int32_t affected = 0;
        // The affected count is required by the call but not examined: a row already removed
        // elsewhere gives no message, and the reload shows the current state.
        gobjDatabase->Execute(gobjSQL->DeleteMerchantDirectories(id), affected);
        LoadList();
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

} // namespace vx::eft
