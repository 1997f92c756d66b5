// QuilletRequests.cpp - the request builders: each method's checks and
// normalisations outside bridge mode, its request letters, and what it
// changes after the send; and the methods that follow their own rules in
// both modes.
#include "platform/vb/Strings.h"
#include "quillet/CQuilletCtrl.h"
#include "quillet/MethodTable.h"
#include "quillet/PropertyMapping.h"
#include "quillet/QuilletState.h"

#include <cctype>

namespace vx::quillet {

namespace {

// Gives a zero character for an empty text, so callers can compare with a letter without testing
// for empty first.
char First(const std::string& text) { return text.empty() ? '\0' : text[0]; }

// The cast matters: toupper is undefined for a negative char, which bytes above 127 can be.
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Every character a printable code from 32 to 127.
bool Printable(const std::string& text) {
    // An empty text passes. Bytes of 128 and above fail, so accented letters are refused in any
    // encoding that uses such bytes.
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code > 127) return false;
    }
    return true;
}

// Compares whole texts with case, so a caller that wants to ignore case must convert first.
bool OneOf(const std::string& text, std::initializer_list<const char*> choices) {
    for (const char* choice : choices) {
        if (text == choice) return true;
    }
    return false;
}

// The card sources the PIN pad and the client program know: a blank (the
// PIN pad reads the card), a digit, keyed ("B", "K") or track data ("D", "S").
bool CardSourceAccepted(const std::string& panSource) {
    // Only the first character counts, and case matters: "5x" is accepted, "b" is not.
    const char c = panSource.empty() ? ' ' : panSource[0];
    return c == ' ' || (c >= '0' && c <= '9') || c == 'B' || c == 'K' || c == 'D' || c == 'S';
}

// 48 is the character code of "0", so 7 becomes '7'; the result is a digit for 0 to 9 only.
char DigitOf(std::int32_t value) { return static_cast<char>(48 + value); }

// An unknown type is not refused: an empty text, or "rsa_logon" in lower case, gets the plain
// "G0".
std::string LogonLetters(const std::string& type) {
    if (type == "RSA_LOGON") return "G4";
    if (type == "TMS_FULL") return "G5";
    if (type == "TMS_PARAMS") return "G6";
    if (type == "TMS_SW") return "G7";
    if (type == "LOGOFF") return "G8";
    if (type == "DIAGS" || type == "1") return "G1";
    return "G0";
}

// The two-digit types must be matched whole before the first character is looked at: "12" gives
// "JC", but would otherwise fall to "J0" through its '1'. "25" gives "J2".
std::string QueryCardLetters(const std::string& type) {
    if (type.empty()) return "J0";
    if (type == "10") return "JA";
    if (type == "11") return "JB";
    if (type == "12") return "JC";
    const char c = type[0];
    if (c == '2' || c == '5' || c == '7' || c == '8' || c == '9') return std::string("J") + c;
    return "J0";
}

// Empty when the first character of TxnType names no settlement.
std::string SettlementLetters(const std::string& type, bool resetTotals) {
    if (type.empty()) return "P0";
    // Case selects different requests: 'P' gives "P2" while 'p' gives "Pp". ResetTotals matters
    // only for 'H'.
    switch (type[0]) {
    case 'D': return "PA";
    case 'F': return "P8";
    case 'H': return resetTotals ? "P6" : "P5";
    case 'I': return "P7";
    case 'L': return "P3";
    case 'M': return "P9";
    case 'P': return "P2";
    case 'S': return "P1";
    case 'U': return "P4";
    case 'X': return "PX";
    case 'h': case 'i': case 'l': case 'p': case 's': case 'u': return std::string("P") + type[0];
    default: return {};
    }
}

} // namespace

// Returns true so that a check can report its failure and answer "failed" in one expression, as
// MerchantOutside does.
bool CQuilletCtrl::Fails(int code, const MethodRow& method) {
    LocalFailure(code, method);
    return true;
}

// True means that error 500 has already been reported, so callers just return. The range is 0 to
// `highest`, both included.
bool CQuilletCtrl::MerchantOutside(std::int32_t highest, const MethodRow& method) {
    const std::int32_t merchant = props_.Long(dispid::Merchant);
    return (merchant < 0 || merchant > highest) && Fails(500, method);
}

bool CQuilletCtrl::BeginAndSend(const MethodRow& method, const std::string& letters) {
    return Begin(method, letters) && Send(method);
}

// Normalises the properties, checks them, then opens and sends "M0". The first failed check ends
// the method with its own code, and changes made up to then stay: the receipt is already cleared
// and the amounts have lost their signs.
void CQuilletCtrl::DoTransaction(const MethodRow& method) {
    props_.SetText(dispid::Receipt, "");
    ModuleState().settlementCollecting = false;
    ModuleState().settlementText.clear();
    if (MerchantOutside(99, method)) return;
    if (!DialogCheck()) {
        if (method.failureEvent) FireEvent(method.failureEvent);
        return;
    }
    ApplyApplicationRule();
    if (!CardSourceAccepted(props_.Text(dispid::PanSource))) {
        Fails(125, method);
        return;
    }
    for (const int amount : {dispid::AmtCash, dispid::AmtPurchase}) {
        // The status is passed on because SetCy would otherwise mark a null amount valid.
        if (props_.Cy(amount) < vb::Currency()) props_.SetCy(amount, -props_.Cy(amount), props_.CyValid(amount));
        // Nine characters allow up to 9999999.99 ("999999999"); 10000000.00 needs ten and is
        // refused. A fraction of a cent lengthens the text too. The sign must be gone first, or
        // the minus would count.
        if (CentsText(props_.Cy(amount)).size() > 9) {
            Fails(116, method);
            return;
        }
    }
    // AuthCode and Rrn are cut silently, unlike TxnRef, which is refused when longer than 16.
    if (props_.Text(dispid::AuthCode).size() > 6) props_.SetText(dispid::AuthCode, props_.Text(dispid::AuthCode).substr(0, 6));
    if (props_.Text(dispid::Rrn).size() > 12) props_.SetText(dispid::Rrn, props_.Text(dispid::Rrn).substr(0, 12));
    const vb::Currency zero;
    const vb::Currency cash = props_.Cy(dispid::AmtCash);
    const vb::Currency purchase = props_.Cy(dispid::AmtPurchase);
    // A purchase with cash only is a cash-out.
    if (First(props_.Text(dispid::TxnType)) == 'P' && purchase == zero && cash != zero) {
        props_.SetText(dispid::TxnType, "C");
    }
    // Bound after the rewrite above, so a "P" with cash only is checked as "C" from here on.
    const std::string& type = props_.Text(dispid::TxnType);
    if (type.empty()) {
        Fails(117, method);
        return;
    }
    const char kind = Upper(type[0]);
    if (kind == 'C' && cash == zero) {
        Fails(116, method);
        return;
    }
    const bool named = ApplicationNamed();
    // These kinds, and anything that is not a letter, pass only when ApplicationNamed() is true.
    const bool refusedKind = kind == 'E' || kind == 'G' || kind == 'J' || kind == 'U' || kind == 'Y' ||
                             !std::isalpha(static_cast<unsigned char>(kind));
    if (refusedKind && !named) {
        Fails(117, method);
        return;
    }
    if (props_.Text(dispid::TxnRef).size() > 16) {
        Fails(119, method);
        return;
    }
    // Kind Z skips the amount and reference checks, as does a named application with a merchant
    // other than 0.
    if (!(named && props_.Long(dispid::Merchant) != 0) && kind != 'Z') {
        // M and L are exempt by first letter, the others only as a whole text: "b" may have a zero
        // total, "BX" may not. As signs were removed earlier, cash and purchase cannot cancel out
        // in the sum.
        if (kind != 'M' && kind != 'L' && !OneOf(vb::UCase(type), {"B", "O", "H", "X", "K", "Q", "N"}) &&
            cash + purchase == zero) {
            Fails(116, method);
            return;
        }
        if (!Printable(props_.Text(dispid::TxnRef))) {
            Fails(119, method);
            return;
        }
    }
    if ((kind == 'M' || kind == 'T' || kind == 'L') && !Printable(props_.Text(dispid::Rrn))) {
        Fails(128, method);
        return;
    }
    if (!Begin(method, "M0")) return;
    Send(method);
    // Cleared once Send was called, whatever its result; any earlier return leaves both set for
    // another try.
    props_.SetText(dispid::PosProductId, "");
    props_.SetText(dispid::PurchaseAnalysisData, "");
}

// In bridge mode it only sends and clears TxnType. Otherwise the first character of TxnType
// decides, and the '?' and '*' paths return with TxnType still set.
void CQuilletCtrl::DoReservedMethod3(const MethodRow& method) {
    if (!BridgeMode()) {
        ApplyApplicationRule();
        const char first = First(props_.Text(dispid::TxnType));
        if (first == '?') {
            Send(method, false);
            // Success is set and the event fired without looking at the result of Send; the '*'
            // path below sets Success only when Send succeeds and fires no event here.
            props_.SetBool(dispid::Success, true);
            FireEvent("QvlReserved3");
            return;
        }
        if (first == '*') {
            if (props_.Text(dispid::QvlReservedString1).empty()) return;
            if (Send(method, false)) props_.SetBool(dispid::Success, true);
            return;
        }
        if (!DialogCheck()) {
            FireEvent("QvlReserved3");
            return;
        }
    }
    Send(method);
    props_.SetText(dispid::TxnType, "");
}

void CQuilletCtrl::RunOwnRequest(const MethodRow& method, std::span<vb::Variant> args) {
    QuilletModuleState& state = ModuleState();
    // A reference to the stored text, not a copy: clearing TxnType also changes `type`, so letters
    // are worked out before any clearing.
    const std::string& type = props_.Text(dispid::TxnType);
    // The dialog check, failing with the method's event.
    auto dialogFails = [&] {
        if (DialogCheck()) return false;
        if (method.failureEvent) FireEvent(method.failureEvent);
        return true;
    };
    // The methods that send without opening a request carry a flag in DataField.
    auto sendFlag = [&](bool on, bool flagged) {
        // DataField carries the flag for this one send and is emptied afterwards. SetText does not
        // track changes and CopyOut skips unflagged rows, hence the separate flagging.
        ApplyApplicationRule();
        props_.SetText(dispid::DataField, on ? "1" : "0");
        if (flagged) SetChangedFlag(dispid::DataField);
        Send(method);
        props_.SetText(dispid::DataField, "");
    };
    // A missing argument counts as false.
    auto argument = [&] { return !args.empty() && args[0].GetBooleanRaw() != 0; };
    switch (method.dispid) {
    case 141:   // DoTransaction
        DoTransaction(method);
        return;
    case 131: {   // DoLogon
        // The merchant is checked first, and the dialog only if that passes; each reports its own
        // failure.
        if (MerchantOutside(99, method) || dialogFails()) return;
        const std::string letters = LogonLetters(type);
        ApplyApplicationRule();
        if (!Begin(method, letters)) return;
        Send(method);
        for (const int d : {dispid::TxnType, dispid::PosProductId, dispid::PurchaseAnalysisData}) props_.SetText(d, "");
        return;
    }
    case 140: {   // DoStatus
        const std::string letters = std::string("K") + DigitOf(props_.Long(dispid::MessageType));
        ApplyApplicationRule();
        // The position is stored before the request is opened, so it changes even if Begin fails.
        state.boxX = props_.Long(dispid::DialogX);
        state.boxY = props_.Long(dispid::DialogY);
        BeginAndSend(method, letters);
        return;
    }
    case 149: {   // DoSettlement
        // Done before the checks, so even a refused settlement drops the text collected earlier.
        state.settlementCollecting = false;
        state.settlementText.clear();
        if (MerchantOutside(99, method) || dialogFails()) return;
        const std::string letters = SettlementLetters(type, props_.Bool(dispid::ResetTotals));
        if (letters.empty()) {
            Fails(117, method);
            return;
        }
        ApplyApplicationRule();
        BeginAndSend(method, letters);
        return;
    }
    case 132: {   // DoQueryCard
        const std::string letters = QueryCardLetters(type);
        ApplyApplicationRule();
        // Cleared before the dialog check, so a query that fails leaves no data of an earlier card
        // behind.
        for (const int d : {dispid::Track2, dispid::Track1, dispid::DateExpiry, dispid::Pan, dispid::AccountType}) {
            props_.SetText(d, "");
        }
        if (dialogFails() || !Begin(method, letters)) return;
        Send(method);
        props_.SetText(dispid::PosProductId, "");
        props_.SetText(dispid::PurchaseAnalysisData, "");
        // A card read or removal does not hold the control; its letters stay.
        if (type.starts_with('7') || type.starts_with('8')) busy_ = false;
        return;
    }
    case 133:   // DoReprintReceipt
        ApplyApplicationRule();
        if (!MerchantOutside(99, method)) BeginAndSend(method, "C1");
        return;
    case 126: {   // DoGetLastReceipt
        const std::int32_t messageType = props_.Long(dispid::MessageType);
        // MessageType 0 gives "C2" and 3 gives "C3"; 1 gives "C1", the letters DoReprintReceipt
        // sends.
        const std::string letters = std::string("C") + (messageType == 0 ? '2' : DigitOf(messageType));
        ApplyApplicationRule();
        if (!MerchantOutside(99, method)) BeginAndSend(method, letters);
        return;
    }
    case 127:   // DoGetLastTransaction
        ApplyApplicationRule();
        BeginAndSend(method, "N0");
        return;
    case 123:   // DoChequeVerify
        // Merchants end at 7 here, not 99. The longest accepted texts are 6 for the branch, 14 for
        // serial number and account, and 12 for the cents, where a minus counts.
        if (MerchantOutside(7, method)) return;
        if (props_.Text(dispid::ChqBranch).size() >= 7) {
            Fails(120, method);
        } else if (props_.Text(dispid::ChqSerialNumber).size() >= 15) {
            Fails(121, method);
        } else if (props_.Text(dispid::ChqAccount).size() >= 15) {
            Fails(122, method);
        } else if (CentsText(props_.Cy(dispid::AmtPurchase)).size() >= 13) {
            Fails(116, method);
        } else {
            BeginAndSend(method, "H0");
        }
        return;
    case 155:   // DoConfigMerchant
        if (MerchantOutside(99, method)) return;
        ApplyApplicationRule();
        // Cleared before Begin, unlike in DoLogon, so no earlier type is present when "G2" is
        // opened.
        props_.SetText(dispid::TxnType, "");
        BeginAndSend(method, "G2");
        return;
    case 136:   // DoSelfTest
        ResetProperties();
        ApplyApplicationRule();
        BeginAndSend(method, "Z0");
        return;
    case 125:   // DoDisplayStatus
        ApplyApplicationRule();
        BeginAndSend(method, "Q0");
        return;
    case 124: case 146: case 147: case 150: {   // the client program's own windows
        ResetProperties();
        ApplyApplicationRule();
        // DISPIDs 124 and 150 share "5C".
        const char* letters = method.dispid == 146 ? "5J" : method.dispid == 147 ? "5S" : "5C";
        BeginAndSend(method, letters);
        return;
    }
    case 148:   // DoShowDialog
        // When disabled, the call does nothing and reports no failure.
        if (state.showDialogEnabled) sendFlag(argument(), true);
        return;
    case 156:   // DoSetFocus
        sendFlag(argument(), false);
        return;
    case 128:   // QvlReservedMethod1
        if (!state.reservedMethod1Enabled) return;
        ApplyApplicationRule();
        Send(method);
        return;
    case 129:   // QvlReservedMethod2
        ApplyApplicationRule();
        Send(method);
        return;
    case 134:
        DoReservedMethod3(method);
        return;
    default:
        // A method of the table with no rules of its own here sends nothing.
        LocalFailure(110, method);
        return;
    }
}

} // namespace vx::quillet
