// frmUKPopupComms.cpp - the popup's session with the UK comms library in the
// Kittock mode: the merchant configuration database, the merchant user, its
// first account with the card ranges, the TLS channel with its GUID check,
// the channel's events and the display of a library error list.
//
// Every library call reports its failures as entries of the called object's
// Errors list; a list with one entry or more is shown entry by entry, the
// session is closed and the window goes. Passwords reach the library only:
// they are never logged or shown.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "eft/data/PreparedCommands.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/com/WithEvents.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

vb::ObjectRef ErrorsOf(const vb::ObjectRef& owner) {
    return owner ? com::Get(owner, "Errors").GetObject() : vb::ObjectRef();
}

bool HasErrors(const vb::ObjectRef& owner) {
    const vb::ObjectRef errors = ErrorsOf(owner);
    return errors && vb::CLng(com::Get(errors, "NumOfErrors")) >= 1;
}

void ResetErrors(const vb::ObjectRef& owner) {
    if (const vb::ObjectRef errors = ErrorsOf(owner)) com::Call(errors, "Reset");
}

} // namespace

// The merchant configuration database: server, login and password of the
// till's settings, each value quoted when it holds ";" or a quote so that no
// setting can add attributes of its own to the string.
std::string frmUKPopup::CommsConnectionString() {
    return "Provider=SQLOLEDB.1;Persist Security Info=False; User ID=" + ConnectionValue(gLocalSettings.gstrEFT_UserName) +
           ";Password=" + ConnectionValue(gLocalSettings.gstrEFT_PassWord) + ";Initial Catalog=EFTInfo;" +
           "Data Source=" + ConnectionValue(gLocalSettings.gstrEFT_DSN);
}

// Closes the session and the window after a library failure of `owner`.
bool frmUKPopup::CommsFailed(const vb::ObjectRef& owner, bool disconnectFirst) {
    Display_Error_Sendrix(ErrorsOf(owner));
    if (disconnectFirst) Disconnect_All();
    UnloadWindow();
    return false;
}

bool frmUKPopup::Configure_DataBase() {
    try {
        Trace("------------ Configure_DataBase -------------");
        mobjDataBaseComms = com::CreateObject("Sendrix.Database");
        ResetErrors(mobjDataBaseComms);
        com::Call(mobjDataBaseComms, "Connect", vb::Variant(CommsConnectionString()), vb::Variant(std::string()),
                  vb::Variant(std::string()));
        if (HasErrors(mobjDataBaseComms)) return CommsFailed(mobjDataBaseComms, true);
        Trace("------------ End Configure_DataBase -------------");
        return true;
    } catch (const vb::VbError& e) {
        msgError(e, "Configure_DataBase in UKPopUp", 0);
        return false;
    }
}

bool frmUKPopup::Validate_User() {
    mobjUser = com::CreateObject("Sendrix.User");
    com::Let(mobjUser, "UserName", vb::Variant(gLocalSettings.gstrEFT_AccUserName));
    com::Let(mobjUser, "PassWord", vb::Variant(gLocalSettings.gstrEFT_AccPassWord));
    ResetErrors(mobjUser);
    com::Call(mobjUser, "ValidateUser", vb::Variant(mobjDataBaseComms));
    if (HasErrors(mobjUser)) return CommsFailed(mobjUser, true);
    return true;
}

bool frmUKPopup::GetAccountList() {
    ResetErrors(mobjUser);
    vb::Variant list{vb::VbArray()};
    com::Call(mobjUser, "GetUserAccountList", vb::Variant(mobjDataBaseComms), vb::Variant::ByRef(list));
    if (HasErrors(mobjUser)) return CommsFailed(mobjUser, false);
    // Kept as the library lists them: column (AccountID, AccountName,
    // AccountNumber), then row.
    mstrAccountList.assign(3, {});
    if (vb::IsArray(list) && list.GetArray().Dimensions() == 2) {
        vb::VbArray& rows = list.GetArray();
        for (std::int32_t k = rows.LBound(2); k <= rows.UBound(2); ++k) {
            for (std::int32_t c = 0; c < 3; ++c) mstrAccountList[c].push_back(vb::CStr(rows.At(c, k)));
        }
    }
    return true;
}

bool frmUKPopup::GetAccountDetails() {
    if (mstrAccountList.size() < 3 || mstrAccountList[2].empty())
        vb::Raise(9, "frmUKPopup", "The merchant user has no account (no first row in the account list)");
    mobjAccount = com::CreateObject("Sendrix.Account");
    com::Let(mobjAccount, "AccountNumber", vb::Variant(mstrAccountList[2][0]));
    ResetErrors(mobjAccount);
    com::Call(mobjAccount, "GetAccountDetails", vb::Variant(mobjDataBaseComms));
    if (HasErrors(mobjAccount)) return CommsFailed(mobjAccount, false);
    com::Call(mobjAccount, "BuildIINTable", vb::Variant(mobjDataBaseComms));
    if (HasErrors(mobjAccount)) return CommsFailed(mobjAccount, false);
    return true;
}

bool frmUKPopup::Connect_Kittock() {
    try {
        Trace("------------ Connect_Kittock -------------");
        BindChannelEvents();
        mobjSSL = com::CreateObject("Sendrix.SSL");
        mobjSSLEvents.Set(mobjSSL);
        com::Let(mobjSSL, "TestMode", vb::Variant(false));
        com::Let(mobjSSL, "LogTransactions", vb::Variant(true));
        com::Let(mobjSSL, "UpdateDatabaseAccounts", vb::Variant(false));
        const std::int16_t port = vb::CInt(vb::Variant(gLocalSettings.gstrKittockPortNo));
        ResetErrors(mobjSSL);
        com::Call(mobjSSL, "Connect", vb::Variant(gLocalSettings.gstrKittockIPAddress), vb::Variant(port));
        if (HasErrors(mobjSSL)) return CommsFailed(mobjSSL, false);
        return true;
    } catch (const vb::VbError& e) {
        msgResponse(e.Description(), 0);
        return false;
    }
}

bool frmUKPopup::Check_GUID() {
    Trace("------------Check_GUID  -------------");
    ResetErrors(mobjSSL);
    vb::Variant text(std::string("GUID,") + vb::CStr(com::Call(mobjSSL, "GetGUID")));
    com::Call(mobjSSL, "SendString", vb::Variant::ByRef(text));
    if (HasErrors(mobjSSL)) return CommsFailed(mobjSSL, false);
    return true;
}

// The confirmation's own failures: the transaction's list.
void frmUKPopup::Display_Error_Sendrix() { Display_Error_Sendrix(ErrorsOf(mobjTransactionSSL)); }

void frmUKPopup::Display_Error_Sendrix(const vb::ObjectRef& errors) {
    if (errors) {
        const std::int32_t count = vb::CLng(com::Get(errors, "NumOfErrors"));
        for (std::int32_t k = 1; k <= count; ++k) {
            const std::string entry = vb::CStr(com::Call(errors, "GetError", vb::Variant(k)));
            Trace("------------ Sendrix error: " + entry);
            forms::MsgBox(entry, forms::vbOKOnly);
        }
        com::Call(errors, "Reset");
    }
    Disconnect_All();
    UnloadWindow();
}

// The channel's events reach the window from the moment Connect_Kittock sets
// the channel; the others it raises pass unnoticed.
void frmUKPopup::BindChannelEvents() {
    if (mblnChannelEventsBound) return;
    mblnChannelEventsBound = true;
    using Handler = void (frmUKPopup::*)(const std::string&);
    auto bind = [this](const char* name, Handler handler) {
        mobjSSLEvents.On(name, [this, handler](std::span<vb::Variant> a) {
            const std::string text = a.empty() ? std::string() : vb::CStr(a[0]);
            ++mintChannelEventDepth;
            try {
                (this->*handler)(text);
            } catch (...) {
                --mintChannelEventDepth;
                throw;
            }
            --mintChannelEventDepth;
        });
    };
    bind("GUIDCheckRecived", &frmUKPopup::mobjSSL_GUIDCheckRecived);
    bind("SSLError", &frmUKPopup::mobjSSL_SSLError);
    bind("TransactionRecived", &frmUKPopup::mobjSSL_TransactionRecived);
    bind("TransactionStatusUpdate", &frmUKPopup::mobjSSL_TransactionStatusUpdate);
}

// A handler may close the session while the channel is still raising its
// event: the channel's last reference then goes with a posted message, once
// the channel has returned, never from under it.
void frmUKPopup::ReleaseChannel() {
    vb::ObjectRef held = mobjSSL ? mobjSSL : mobjSSLEvents.Get();
    mobjSSLEvents.Set(nullptr);
    mobjSSL = nullptr;
    if (held && mintChannelEventDepth > 0) forms::ThreadQueue::Current().Post([held]() {});
}

// Any GUID record from the host counts as acceptance.
void frmUKPopup::mobjSSL_GUIDCheckRecived(const std::string& Data) {
    (void)Data;
    Trace("------------ mobjSSL_GUIDCheckRecived -------------");
    mblnGUIDChecked = true;
    m_State = Manual;
    cmdok_Click();
}

// The library keeps the control's error in the channel's list, where the
// next check finds it; its text is not shown to the operator.
void frmUKPopup::mobjSSL_SSLError(const std::string& Data) {
    Trace("------------ mobjSSL_SSLError: " + std::to_string(Data.size()) + " bytes -------------");
    msgResponse(Tr("Failed connection to Kittock Server "), 0);
}

void frmUKPopup::mobjSSL_TransactionRecived(const std::string& Data) {
    Trace("------------ mobjSSL_TransactionRecived -------------");
    m_strFileData = Data;
    std::string reply = Data;
    if (!Tessel_Result(reply)) {
        StopWaitingAfterFailedAnswer();
    } else {
        gblnCardSwiped = true;
    }
}

void frmUKPopup::mobjSSL_TransactionStatusUpdate(const std::string& Data) {
    Trace("------------ mobjSSL_TransactionStatusUpdate -------------");
    m_strFileData = Data;
}

} // namespace vx::eft
