// frmUKPopupComms.cpp - the popup's session with the UK comms library in the
// Kittock mode: the merchant configuration database, the merchant user, its
// first account with the card ranges, the TLS channel with its GUID check,
// the channel's events and the display of a library error list; and the
// sale itself, one library transaction filled from the window, validated
// against the account's card ranges and sent on the channel.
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
#include "eft/shared/ExchangeFiles.h"
#include "eft/uk_screen/frmUKPopup.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MessageQueue.h"
#include "platform/forms/MsgBox.h"
#include "platform/com/WithEvents.h"
#include "platform/vb/Strings.h"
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

// --- The transaction -----------------------------------------------------------

bool frmUKPopup::Create_Configure_Transaction_SSL() {
    mobjTransactionSSL = com::CreateObject("Sendrix.Transaction");
    ResetErrors(mobjTransactionSSL);
    com::SetRef(mobjTransactionSSL, "User", mobjUser);
    com::SetRef(mobjTransactionSSL, "Account", mobjAccount);
    if (HasErrors(mobjTransactionSSL)) return CommsFailed(mobjTransactionSSL, false);
    return true;
}

// Fills the transaction from the window and, by state, validates it, prints
// the merchant copy and sends it: Ready fills only, Manual fills, validates
// and prints, any later state also sends. The log line carries neither the
// security code nor the track.
void frmUKPopup::Kittock_Request() {
    const vb::ObjectRef& txn = mobjTransactionSSL;
    const auto let = [&txn](const char* name, vb::Variant value) { com::Let(txn, name, std::move(value)); };
    std::vector<std::string> summary{"T", gLocalSettings.gstrAccountNumber};

    const int kind = RequestKind();
    // The window's pair follows the cash-only rewrite of the module's.
    gcurrAmount = eft::gcurrAmount;
    gcurrCash = eft::gcurrCash;
    const std::string kindText = RequestKindText(kind);
    summary.push_back(kindText);
    let("TxnType", kindText);

    const std::string modifier = gblnReferralRequested ? "0002" : ReadsTrue(gstrMotsValue) ? "0008" : "0000";
    summary.push_back(modifier);
    let("Modifier", modifier);
    summary.emplace_back();

    // The library takes the number out of a read card's whole track.
    const bool cardRead = gCardReadState == DataRead;
    const bool track = ReadRequestCard(cardRead);
    summary.push_back(cardRead ? (track ? mstrTrackPAN : std::string()) : txtPAN.Text());
    let("PAN", cardRead ? gstrTrackData : txtPAN.Text());
    summary.emplace_back();  // the security code is never logged
    let("CV2", ReadsTrue(gstrCV2Value) ? vb::Trim(txtVerify.Text()) : std::string());
    const std::string expiry = cardRead ? mstrExpiryDate : txtExpiry.Text();
    let("Expiry", expiry);
    summary.push_back(expiry);
    let("Issue", txtIssue.Text());
    let("Start", txtStart.Text());
    summary.push_back(txtIssue.Text());
    summary.push_back(txtStart.Text());

    const std::string amount = UKAmountText(eft::gcurrAmount, false);
    const std::string cash = kind == 5 ? UKAmountText(eft::gcurrCash, false) : std::string(".00");
    let("TxnValue", vb::CSng(vb::Variant(amount)));
    let("Cashback", kind == 5 ? vb::CSng(vb::Variant(cash)) : 0.0f);
    summary.push_back(amount);
    summary.push_back(cash);
    for (int field = 12; field <= 16; ++field) summary.emplace_back();
    for (const char* name : {"BankAccountNumber", "ChequeNumber", "ChequeType"}) let(name, std::string());

    const std::string address = ReadsTrue(gstrAVSValue)
                                    ? vb::Trim(txtHouseNo.Text()) + ";" + vb::Trim(txtCityPin.Text()) + ";"
                                    : std::string();
    let("AVS", address);
    summary.push_back(address);
    let("EFTSeqNum", std::string());
    // The code the operator obtained by telephone.
    if (gblnReferralRequested) let("AuthCode", WorkingOutRecord().AuthorisationCode);

    ResetOutRecordForRequest(cardRead);

    // Only a look-up: the card-range checks are the validation's.
    vb::Variant card(WorkingOutRecord().Pan);
    com::Call(mobjAccount, "FindIINRecord", vb::Variant::ByRef(card));
    ResetErrors(mobjAccount);

    const bool hasCard = !vb::CStr(com::Get(txn, "PAN")).empty();
    if (hasCard && m_State != Ready) {
        if (!Validate_Transaction_SSL()) return;
        if (cardRead) {
            PrintMerchantCopy(txtPAN.Text(), "");
        } else if (gstrMotsValue == "False") {
            PrintMerchantCopy(txtPAN.Text(), txtExpiry.Text());
        }
    }
    if (m_State != Ready && m_State != Manual) Execute_Transaction_SSL();

    std::string logged;
    for (const std::string& field : summary) logged += field + ",";
    Trace("---------------- In Kittock_Request SentData=" + MaskCardFields(logged, 5, 6, 17));
}

// A refused transaction has closed the session and the window with its
// errors shown: the sale goes no further on this window, and its unload ends
// the entry unsuccessfully.
bool frmUKPopup::Validate_Transaction_SSL() {
    ResetErrors(mobjTransactionSSL);
    com::Call(mobjTransactionSSL, "Validate", vb::Variant(mobjUser), vb::Variant(mobjAccount),
              vb::Variant(mobjDataBaseComms));
    if (!HasErrors(mobjTransactionSSL)) return true;
    Display_Error_Sendrix(ErrorsOf(mobjTransactionSSL));
    return false;
}

bool frmUKPopup::Execute_Transaction_SSL() {
    ResetErrors(mobjTransactionSSL);
    com::Call(mobjTransactionSSL, "Execute", vb::Variant(mobjSSL));
    if (HasErrors(mobjTransactionSSL)) return CommsFailed(mobjTransactionSSL, false);
    return true;
}

} // namespace vx::eft
