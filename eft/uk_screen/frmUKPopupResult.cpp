// frmUKPopupResult.cpp - what the UK popup hands to the rest of the add-in
// and takes from it: the stored card shown in the card-entry view
// (DisplayVxCDetails), the approved result recorded as an account-history
// row (Save_Result) and the register's receipt options published to the
// host session's variables (Set_Session_Flags).
//
// The stored card comes from gobjTrackData (filled by the stored-card
// loader); the row goes to gobjAccountHistories with a fresh
// gobjAccountHistory marker, which the print-receipt hook stores later.
#include "eft/data/modSessionSettings.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/session/modSessionChecks.h"
#include "eft/data/modSessionStartup.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

std::string Text(const vb::Variant& value) { return vb::CStr(vb::Concat(value, vb::Variant(""))); }

bool IsLinkOrTerminalMode(std::int32_t mode) {
    return mode == cActivateSelvanePortwayfile || mode == cActivateSelvanePortwaysocket ||
           mode == cActivateSelvanePellam;
}

bool IsUKMode(std::int32_t mode) {
    return (mode >= cActivateSelvaneFile && mode <= cActivateSelvanePortwaysocket) || mode == cActivateSelvanePellam;
}

} // namespace

void frmUKPopup::DisplayVxCDetails() {
    Trace("------------start DisplayVxCDetails     -------------");
    const vb::ObjectRef& card = gobjTrackData;
    txtPAN.Text(Text(com::Get(card, "Card")));
    txtExpiry.Text(Text(com::Get(card, "ExpiryDate")));
    if (IsLinkOrTerminalMode(Mode())) {
        txtCityPin.Text(Text(com::Get(card, "PIN")));
        txtHouseNo.Text(Text(com::Get(card, "Address")));
        // The stored security code is never shown: card rules forbid keeping
        // it after authorisation, so the operator asks for it every time.
        txtVerify.Text("");
        txtStart.Text(Text(com::Get(card, "StDate")));
        txtIssue.Text(Text(com::Get(card, "IssueNo")));
    }
    const bool notPresent = gstrMotsValue == "True";
    optCustomer[0].Value(!notPresent);
    optCustomer[1].Value(notPresent);
    Trace("------------ End DisplayVxCDetails      -------------");
}

bool frmUKPopup::Save_Result() {
    std::int32_t step = 1;
    try {
        Trace("-----------------------------In Save_Result ---------------------------");
        step = 2;
        OutRecord& out = WorkingOutRecord();
        out.Result = out.AuthorisationCode;

        step = 3;
        std::int32_t cashier = 0;
        std::int32_t customer = 0;
        std::int32_t number = 0;
        vb::Date time;
        std::string account;
        if (gflagPOS2009) {
            if (!gobjTransInfo) vb::Raise(91);
            cashier = gobjTransInfo->CashierID;
            customer = gobjTransInfo->CustomerID;
            number = gobjTransInfo->TransactionNumber;
            time = vb::CDate(vb::Variant(gobjTransInfo->Time));
        } else {
            cashier = vb::CLng(com::GetPath(gobjSession, "Cashier.ID"));
            customer = vb::CLng(com::GetPath(gobjSession, "Transaction.Customer.ID"));
            number = vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionNumber"));
            time = vb::CDate(com::GetPath(gobjSession, "Transaction.TransactionTime"));
        }
        // Add codes the number for storage. It gets the plain number on both
        // hosts: coded a second time, most card numbers would pass the
        // cipher's range and be stored empty.
        account = out.Pan;

        step = 4;
        const vb::Ref<clsAccountHistory> row = AccountHistories()->Add(
            cashier, customer, number, gintTransactionKind, time, account, out.Expiry, eft::gcurrAmount,
            vb::Currency(), eft::gcurrCash, "", "", out.Result, "", "", out.AuthorisationCode, "", "", "", "", 0, 0,
            0, 0, 0, 0, "");
        // Add reports its own failure in the log and answers Nothing; no
        // marker is set then, so nothing claims a row that is not there.
        if (!row) {
            Trace("-----------------------------In Save_Result - no row added---------------------------");
            return false;
        }

        step = 5;
        gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
        gobjAccountHistory->SaveToDB = true;
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "Save_Result in UKPopUp", step);
        Trace("-----------------------------In Save_Result - ErrorHandler---------------------------");
        return false;
    }
}

void frmUKPopup::Set_Session_Flags() {
    GetSessionVariables();
    if (!gobjSession || !IsUKMode(Mode())) return;
    const auto publish = [](std::size_t slot, const std::string& option) {
        const std::int32_t variable = gintSessionVariables[slot];
        // A slot without a host variable has nothing to write to.
        if (variable == 0) return;
        com::Let(gobjSession, "Variable", vb::Variant(variable),
                 vb::Variant(static_cast<std::int16_t>(option == "True" ? 1 : 0)));
    };
    publish(1, gstrPCRValue);
    publish(2, gstrMotsValue);
    publish(3, gstrCCSCNPValue);
}

} // namespace vx::eft
