// frmAUSPopupResult.cpp - the Australian popup's end of a transaction: the
// control's result into the popup's record, the reference counter's rollback
// after a failure, the result line (".out"), the transaction record (".in")
// in the data directory and the copy into the shared result record.
//
// Both files carry the full card number and expiry for the program outside
// the system that reads ".in" by its layout, so they are written as the UK
// exchange files are: owner-only, or to the exchange sharing group.
#include "eft/aus/frmAUSPopup.h"
#include "eft/aus/AUSTrace.h"
#include "eft/aus/AUSKeptApprovals.h"

#include <cstdlib>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/shared/clsTranslate.h"
#include "eft/shared/ExchangeFiles.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/Format.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

// The card number for the trace: from the 4th character on up to eleven
// characters become "X", so only the first three and the last ones show.
std::string MaskedPan(const std::string& pan) {
    if (vb::Trim(pan).empty() || pan.size() <= 3) return pan;
    std::string masked = pan;
    const std::size_t count = std::min<std::size_t>(11, pan.size() - 3);
    masked.replace(3, count, std::string(count, 'X'));
    return masked;
}

std::string Amount(vb::Currency value) {
    if (value < vb::Currency()) value = vb::Currency() - value;
    return vb::Format(vb::Variant(value), "########.00");
}

std::string ResultLine(const OutRecord& r) {
    const std::string* fields[] = {&r.Result, &r.TerminateLoop, &r.InvoiceErrorLine, &r.InvoiceErrorField,
                                   &r.Pan,    &r.Expiry,        &r.Issue,            &r.Start,
                                   &r.DateTime, &r.Merchant,    &r.TerminalID,       &r.Scheme,
                                   &r.FloorLimit, &r.EFTSequence, &r.AuthorisationCode, &r.Referral,
                                   &r.Message};
    std::string line;
    for (const std::string* f : fields) {
        if (!line.empty() || f != fields[0]) line += ",";
        line += *f;
    }
    return line;
}

} // namespace

std::string frmAUSPopup::TransactionFileBase() {
    return AUSFileBase(static_cast<std::int32_t>(gCardAuth.TillID));
}

void frmAUSPopup::VxQuillet_TransactionEvent() {
    const vb::ObjectRef control = VxQuillet.ComObject();
    auto text = [&control](const char* name) { return vb::CStr(com::Get(control, name)); };
    auto flag = [&control](const char* name) { return vb::CBool(com::Get(control, name)); };
    auto guarded = [](const char* what, const std::function<void()>& step) {
        // A failing step is reported and passed over: the transaction must
        // still end, or the entry's wait would never return.
        try {
            step();
        } catch (const vb::VbError& e) {
            AUSReportFault(e, "VxQuillet_TransactionEvent", what);
        }
    };
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "1");
        Caption(gobjTranslate ? gobjTranslate->TranslateString("Vx EFT") : "Vx EFT");
        AUSStep("VxQuillet_TransactionEvent", "2");
        m_DidItWork = flag("Success");
    });
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "3");
        if (!m_DidItWork) {
            const std::int32_t sent = vb::CLng(vb::Variant(text("TxnRef")));
            vb::SaveSetting("VxEFT_Australia", "Data", "TxnRef", std::to_string(sent - 1));
        }
    });
    if (!mobjOutRecord) mobjOutRecord = vb::MakeObject<OutRecord>();
    OutRecord& r = *mobjOutRecord;
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "4");
        r.Result = m_DidItWork ? "0" : "1";
        r.TerminateLoop = "1";
        r.InvoiceErrorLine = "0";
        r.InvoiceErrorField = "0";
        r.Pan = text("Pan");
        r.Expiry = text("DateExpiry");
        r.Issue.clear();
        r.Start.clear();
        r.DateTime = text("Date") + text("Time");
        r.Merchant = text("Caid");
        r.TerminalID = text("Catid");
        r.Scheme = text("CardType");
        r.FloorLimit.clear();
        r.EFTSequence = text("TxnRef");
        r.AuthorisationCode = text("AuthCode");
        r.Referral.clear();
        r.Message = text("ResponseText");
    });
    if (m_DidItWork && gLocalSettings.gintProgramActivateValue == kAustralianMode) {
        // Kept before anything else: a till stopped from here on finds it
        // at its next start unless the sale gets posted.
        guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------",
                [&] { KeepAUSApproval(r, gcurrAmount + gcurrCash, gCardAuth.TillID); });
    }
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "5");
        auto tf = [](bool v) { return std::string(v ? "True" : "False"); };
        AUSTrace("PAN = " + MaskedPan(r.Pan));
        AUSTrace("DateTime = " + r.DateTime);
        AUSTrace("Merchant = " + r.Merchant);
        AUSTrace("TerminalID = " + r.TerminalID);
        AUSTrace("EFTSequence = " + r.EFTSequence);
        AUSTrace("AuthorisationCode = " + r.AuthorisationCode);
        AUSTrace("Message = " + r.Message);
        AUSTrace("ResponseCode = " + text("ResponseCode"));
        AUSTrace("Success = " + tf(flag("Success")));
        AUSTrace("ConfigLocked = " + tf(flag("ConfigLocked")));
        AUSTrace("QvlReservedBool1 = " + tf(flag("QvlReservedBool1")));
        AUSTrace("Installed = " + tf(flag("Installed")));
        AUSTrace("LastTxnSuccess = " + tf(flag("LastTxnSuccess")));
        AUSTrace("Version = " + text("VersionMajor") + "." + text("VersionMinor") + "." + text("VersionRevision"));
        AUSTrace("Ready = " + tf(flag("Ready")));
    });
    AUSStep("VxQuillet_TransactionEvent", "6");
    AUSStep("VxQuillet_TransactionEvent", "7");
    try {
        WriteExchangeFileDirect(TransactionFileBase() + ".out", ResultLine(r), ExchangeShareGroup());
    } catch (const vb::VbError&) {
        m_State = Complete;
    }
    AUSTrace("---------------------- Inside VxQuillet_TransactionEvent Before Assign,  m_finished = " +
          std::string(m_finished ? "True" : "False") + " ---------------");
    m_finished = true;
    AUSTrace("---------------------- Inside VxQuillet_TransactionEvent After Assign, m_finished = " +
          std::string(m_finished ? "True" : "False") + " ---------------");
    AUSStep("VxQuillet_TransactionEvent", "9");
    Vx_EFT_Request(r);
    guarded("---------------------- Inside VxQuillet_TransactionEvent Error ---------------", [&] {
        AUSStep("VxQuillet_TransactionEvent", "10");
        for (forms::TextBox* box : {&txtVerificationNumber, &txtPAN, &txtExpiry, &txtIssue, &txtStart})
            box->Text("");
        lblinfo5.Caption("");
        fraManual.Visible(false);
        AUSStep("VxQuillet_TransactionEvent", "11");
        Hide();
        AUSStep("VxQuillet_TransactionEvent", "12");
        if (control) com::Call(control, "DoReset");
    });
}

void frmAUSPopup::Vx_EFT_Request(OutRecord& objOutRecord) {
    std::string base;
    try {
        AUSStep("Vx_EFT_Request", "1");
        if (gcurrAmount < vb::Currency()) {
            gintTransactionKind = 2;
        } else if (gcurrCash == vb::Currency()) {
            gintTransactionKind = 1;
        } else if (gcurrAmount == vb::Currency()) {
            gintTransactionKind = 4;
            gcurrAmount = gcurrCash;
            gcurrCash = vb::Currency();
        } else {
            gintTransactionKind = 5;
        }
        AUSStep("Vx_EFT_Request", "2");
        base = TransactionFileBase();
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "", "---------------------- Vx _EFT_Request Error ---------------");
        return;
    }
    AUSStep("Vx_EFT_Request", "3");
    for (const char* ext : {".in", ".out", ".cnf"}) DeleteExchangeFile(base + ext);
    AUSStep("Vx_EFT_Request", "4");
    std::string line = "T,001," + vb::Format(vb::Variant(static_cast<std::int32_t>(gintTransactionKind)), "00") + "," +
                       (gCardAuth.CardHolderPresent ? "0000" : "0008") + ",," + objOutRecord.Pan + ",," +
                       objOutRecord.Expiry + "," + objOutRecord.Issue + "," + objOutRecord.Start + "," +
                       Amount(gcurrAmount) + "," + Amount(gcurrCash) + ",";
    line += std::string(10, ',');
    AUSStep("Vx_EFT_Request", "5");
    // The card always comes from the result record: the reader's track box is
    // never filled, so copying it would hand back an empty card.
    OutRecord& shared = WorkingOutRecord();
    shared.Result = objOutRecord.Result;
    shared.TerminateLoop = "1";
    shared.InvoiceErrorLine = "0";
    shared.InvoiceErrorField = "0";
    shared.Pan = objOutRecord.Pan;
    shared.Expiry = objOutRecord.Expiry;
    shared.Issue.clear();
    shared.Start.clear();
    shared.AuthorisationCode = objOutRecord.AuthorisationCode;
    shared.Message = objOutRecord.Merchant;
    AUSStep("Vx_EFT_Request", "6");
    try {
        WriteExchangeFileDirect(base + ".in", line, ExchangeShareGroup());
    } catch (const vb::VbError& e) {
        AUSReportFault(e, "Vx_EFT_Request", "---------------------- Vx _EFT_Request Error ---------------");
    }
    AUSStep("Vx_EFT_Request", "11");
}

} // namespace vx::eft
