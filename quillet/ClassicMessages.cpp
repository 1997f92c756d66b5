// ClassicMessages.cpp - the client program's fixed-layout messages: the
// replies to requests, read from fixed character positions, and the
// notices (receipts, display, keys, PIN pad state, identification,
// reserved data).
#include "platform/forms/Clock.h"
#include "platform/kernel/Threads.h"
#include "platform/vb/Strings.h"
#include "quillet/CQuilletCtrl.h"
#include "quillet/IncomingMessage.h"
#include "quillet/QuilletState.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace vx::quillet {

namespace {

// A message as its layouts read it: positions from 0, anything past the
// end read as blanks.
class Layout {
public:
    // Anything beyond `limit` is cut here once, so Size, From and the field readers agree on where
    // the message ends: with a limit of 264, position 264 reads as a blank even when more text
    // arrived.
    explicit Layout(std::string text, std::size_t limit = std::string::npos) : text_(std::move(text)) {
        if (text_.size() > limit) text_.resize(limit);
    }
    std::size_t Size() const { return text_.size(); }
    const std::string& Whole() const { return text_; }
    char At(std::size_t pos) const { return pos < text_.size() ? text_[pos] : ' '; }
    // The result is exactly `width` characters, padded with blanks when the message is short. The
    // position test comes first because substr throws for a start beyond the end.
    std::string Field(std::size_t pos, std::size_t width) const {
        std::string out = pos < text_.size() ? text_.substr(pos, width) : std::string();
        out.resize(width, ' ');
        return out;
    }
    std::string Trimmed(std::size_t pos, std::size_t width) const { return vb::Trim(Field(pos, width)); }
    std::string RTrimmed(std::size_t pos, std::size_t width) const { return vb::RTrim(Field(pos, width)); }
    std::string From(std::size_t pos) const { return pos < text_.size() ? text_.substr(pos) : std::string(); }
    // The number a field holds; nothing when it holds no digits.
    std::optional<std::int64_t> Number(std::size_t pos, std::size_t width) const {
        // One sign may lead, and the character after it must be a digit. strtoll then stops at the
        // first character that is no digit, so "12A" gives 12, while a blank field gives nothing
        // rather than 0.
        const std::string field = vb::Trim(Field(pos, width));
        std::size_t i = field.starts_with('-') || field.starts_with('+') ? 1 : 0;
        if (i >= field.size() || !std::isdigit(static_cast<unsigned char>(field[i]))) return std::nullopt;
        return std::strtoll(field.c_str(), nullptr, 10);
    }

private:
    std::string text_;
};

bool OneOf(const std::string& text, std::initializer_list<const char*> choices) {
    for (const char* choice : choices) {
        if (text == choice) return true;
    }
    return false;
}

// With one of these codes the reply's remaining positions are not read: the card query, status and
// last-receipt readers store the code and leave the other fields alone.
bool EndsReading(const std::string& code) { return OneOf(code, {"Y1", "Y2", "Y3"}); }

// Cuts fields out of a Layout and stores them in the control's properties. It holds references to
// both, so the Layout must outlive it. A temporary Layout passed to a Read function is fine
// because it lives until that call returns.
class Reader {
public:
    Reader(CQuilletCtrl& control, const Layout& m) : p_(control.Properties()), m_(m) {}

    void Text(int d, std::string value) { p_.SetText(d, std::move(value)); }
    // A field without digits leaves the property at its earlier value, unlike the text fields,
    // which are stored even when blank.
    void Long(int d, std::size_t pos, std::size_t width) {
        if (auto n = m_.Number(pos, width)) p_.SetLong(d, static_cast<std::int32_t>(*n));
    }
    // An amount in cents.
    // A field that is no number sets nothing; its text is kept as received.
    void Amount(int d, std::optional<std::int64_t> cents, const std::string& field) {
        p_.SetReceived(d, cents ? std::to_string(*cents) : field);
        // Currency counts in ten-thousandths, so cents are multiplied by 100: "000001234" is 1234
        // cents, raw 123400, which is 12.34.
        if (cents) p_.SetCy(d, vb::Currency::FromRaw(*cents * 100));
    }
    void Amount(int d, std::size_t pos, std::size_t width) {
        Amount(d, m_.Number(pos, width), m_.Field(pos, width));
    }
    // ResponseCode at `pos` and ResponseText after it; Success by `good`.
    std::string Response(std::size_t pos, bool trimmed, std::initializer_list<const char*> good) {
        // The code takes two characters and the text the next 20, so with `pos` 3 they fill
        // positions 3-4 and 5-24. Success is stored both as a flag and as the received text "1" or
        // "0"; code that overrides one later has to consider the other.
        const std::string code = m_.Field(pos, 2);
        Text(dispid::ResponseCode, code);
        Text(dispid::ResponseText, trimmed ? m_.Trimmed(pos + 2, 20) : m_.Field(pos + 2, 20));
        p_.SetBool(dispid::Success, OneOf(code, good));
        p_.SetReceived(dispid::Success, OneOf(code, good) ? "1" : "0");
        return code;
    }

    // A layout's plain fields, as a table.
    enum class Cut { None, Trim, RTrim, Number };
    // One row of a layout: the property to set, where its field starts, how wide it is and how it
    // is cut. Positions count from the message's first character, the kind letter included.
    struct FieldRow {
        int dispid;
        std::size_t position, width;
        Cut cut;
    };
    void Fields(std::initializer_list<FieldRow> rows) {
        for (const FieldRow& f : rows) {
            switch (f.cut) {
            case Cut::None: Text(f.dispid, m_.Field(f.position, f.width)); break;
            case Cut::Trim: Text(f.dispid, m_.Trimmed(f.position, f.width)); break;
            case Cut::RTrim: Text(f.dispid, m_.RTrimmed(f.position, f.width)); break;
            case Cut::Number: Long(f.dispid, f.position, f.width); break;
            }
        }
    }

    QuilletProperties& p_;
    const Layout& m_;
};

using Cut = Reader::Cut;

// Reads a transaction reply, also when it arrives inside a last-transaction reply. Both callers
// cut the message to 264 characters, so the tail that starts at 214 holds 50 at most. Fields are
// optional from 194 on, and the size tests below decide which of them are stored.
void ReadTransaction(CQuilletCtrl& control, const Layout& m) {
    Reader r(control, m);
    r.Response(3, true, {"00", "08", "11", "77"});
    std::optional<std::int64_t> purchase = m.Number(25, 9);
    std::string purchaseField = m.Field(25, 9);
    // A purchase field that is blank or zero gives way to the amount at 43. The field text moves
    // along with the number, so that the received text and the value come from the same place.
    if (!purchase || *purchase == 0) {
        purchase = m.Number(43, 9);
        purchaseField = m.Field(43, 9);
    }
    r.Amount(dispid::AmtPurchase, purchase, purchaseField);
    r.Amount(dispid::AmtCash, 34, 9);
    r.Fields({{dispid::Date, 52, 6, Cut::None}, {dispid::Time, 58, 6, Cut::None}});
    const std::string card = m.RTrimmed(64, 40);
    // Only a card field with "=" is taken as track data; without it Track2, Pan and DateExpiry are
    // not set here. For "...=2512" the year is one past the sign and the month three past it,
    // which gives the expiry "1225".
    if (const std::size_t equals = card.find('='); equals != std::string::npos) {
        const Layout track(card);
        r.Text(dispid::Track2, card);
        r.Text(dispid::Pan, card.substr(0, equals));
        // The track's year and month become month and year.
        r.Text(dispid::DateExpiry, track.Field(equals + 3, 2) + track.Field(equals + 1, 2));
    }
    // Anything but '0' or '1', a blank from a short message included, counts as "Credit".
    const char account = m.At(132);
    r.Text(dispid::AccountType, account == '0' ? "Savings" : account == '1' ? "Cheque" : "Credit");
    r.Fields({
        {dispid::CardType, 104, 20, Cut::RTrim}, {dispid::CardName, 124, 2, Cut::None},
        {dispid::Stan, 126, 6, Cut::Number},      {dispid::TxnRef, 133, 16, Cut::Trim},
        {dispid::DateSettlement, 149, 6, Cut::None}, {dispid::AuthCode, 155, 6, Cut::RTrim},
        {dispid::Catid, 170, 8, Cut::RTrim},      {dispid::Caid, 178, 15, Cut::RTrim},
        {dispid::TxnType, 193, 1, Cut::None},
    });
    r.Amount(dispid::AmtTip, 161, 9);
    QuilletProperties& p = control.Properties();
    p.SetLong(dispid::ResponseType, 210);
    p.SetBool(dispid::QvlReservedBool1, true);
    // Position 206 is both a flag and the first character of QvlReservedString1. '0' clears
    // QvlReservedBool1 and any other character leaves it true. '1' also makes the transaction a
    // success whatever its response code said, so this has to come after Response.
    if (m.Size() > 206) {
        const int value = m.At(206) - 48;
        p.SetBool(dispid::QvlReservedBool1, value != 0);
        if (value == 1) {
            p.SetBool(dispid::Success, true);
            p.SetReceived(dispid::Success, "1");
        }
    }
    // A message of 194 characters or fewer ends before the reference number, so the properties
    // below keep what they had.
    if (m.Size() <= 194) return;
    r.Text(dispid::Rrn, m.RTrimmed(194, 12));
    if (m.Size() > 206) r.Text(dispid::QvlReservedString1, m.Field(206, 8));
    if (m.Size() > 214) r.Text(dispid::PurchaseAnalysisData, m.From(214));
    const std::string& reserved = p.Text(dispid::QvlReservedString1);
    // The fifth character of the reserved string is position 210 of the message. A '0' there keeps
    // the tail from being stored as CurrencyCode; a string too short to have that character lets
    // it through.
    if (reserved.size() < 5 || reserved[4] != '0') r.Text(dispid::CurrencyCode, m.Field(214, 50));
    const std::string type = p.Text(dispid::TxnType);
    if (type == "F" || type == "Z") r.Text(dispid::DataField, m.Field(214, 50));
    if (type == "H") {
        // The four digits at 214 give a length that counts from 214 itself, so "0010" takes those
        // digits and the six characters after them. A count above zero also proves that the
        // message reaches past 214, which keeps substr within range.
        const std::int64_t n = m.Number(214, 4).value_or(0);
        if (n > 0) r.Text(dispid::TotalsData, m.Whole().substr(214, static_cast<std::size_t>(n)));
    }
}

// The text fields keep their padding blanks here, unlike those of a transaction reply. Whatever
// follows position 132 goes to PurchaseAnalysisData in full, as the callers set no limit.
void ReadLogon(CQuilletCtrl& control, const Layout& m) {
    Reader r(control, m);
    r.Response(3, false, {"00"});
    r.Fields({
        {dispid::PinPadVersion, 27, 16, Cut::None}, {dispid::Date, 43, 6, Cut::None},
        {dispid::Time, 49, 6, Cut::None},           {dispid::Stan, 55, 6, Cut::Number},
        {dispid::Catid, 102, 8, Cut::None},         {dispid::Caid, 110, 15, Cut::None},
        {dispid::DataField, 125, 8, Cut::None},
    });
    if (m.Size() > 133) r.Text(dispid::PurchaseAnalysisData, m.From(133));
}

// Reads a settlement reply: a card count at 27, a form character at 29, then from 30 on the card
// blocks, the totals and a date. Where the totals and the date start depends on the count and the
// form, so the count must be settled before any block is cut.
void ReadSettlement(CQuilletCtrl& control, const Layout& m) {
    Reader r(control, m);
    std::string code = m.Field(3, 2);
    // Two zero bytes in place of the code are read as "00".
    if (code == std::string(2, '\0')) code = "00";
    r.Text(dispid::ResponseCode, code);
    r.Text(dispid::ResponseText, m.Trimmed(5, 20));
    // The outcome is in ResponseCode: every settlement reply is a success.
    control.Properties().SetBool(dispid::Success, true);
    constexpr std::size_t kBlock = 69;
    // A blank count is 0, and so is a negative one such as "-1", which would otherwise become a
    // huge unsigned value.
    std::size_t count = static_cast<std::size_t>(std::max<std::int64_t>(0, m.Number(27, 2).value_or(0)));
    char form = m.At(29);
    const std::string data = m.From(30);
    // With a totals block, data one block short means the last counted
    // block is the totals.
    if (form == '1' && count > 0 && data.size() < (count + 1) * kBlock) --count;
    // As an example, a count of 3 with form '1' and 207 characters of data falls short of 4 * 69 =
    // 276, so the count is 2 by now: 138 characters of cards, then one block of totals.
    std::size_t blocks = count * kBlock;
    control.Properties().SetLong(dispid::SettleCardCount, static_cast<std::int32_t>(count));
    r.Text(dispid::SettleCardTotals, data.substr(0, std::min(blocks, data.size())));
    // The word "TOTAL" right after the card blocks outranks the form character: the data is then
    // read as a totals block even when the message says '2' or nothing.
    const bool totalsMark = blocks > 0 ? data.size() > blocks + 5 : data.size() > 4;
    if (totalsMark && data.compare(std::min(blocks, data.size()), 5, "TOTAL") == 0) form = '1';
    const Layout rest(data);
    std::size_t next = blocks;
    if (form == '1') {
        r.Text(dispid::TotalsData, blocks < data.size() ? data.substr(blocks, kBlock) : std::string());
        next = blocks + kBlock;
    } else if (form == '2') {
        // Form '2' carries totals of variable length: four digits, that many characters, then the
        // six of the date. With "0012" the date starts 16 characters after the card blocks.
        // Nothing is stored in PurchaseAnalysisData for this form.
        const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(0, rest.Number(blocks, 4).value_or(0)));
        r.Text(dispid::TotalsData, rest.From(blocks + 4).substr(0, n));
        if (data.size() > blocks + 4 + n) r.Text(dispid::DateSettlement, rest.From(blocks + 4 + n).substr(0, 6));
        return;
    } else {
        r.Text(dispid::TotalsData, "");
    }
    // `next` is the first character after the cards and, for form '1', after the totals block. Six
    // characters of date come first and the remainder, possibly empty, follows.
    if (next < data.size()) {
        r.Text(dispid::DateSettlement, rest.From(next).substr(0, 6));
        r.Text(dispid::PurchaseAnalysisData, rest.From(next + 6));
    }
}

void ReadCardQuery(CQuilletCtrl& control, const Layout& m) {
    Reader r(control, m);
    const std::string code = m.Field(3, 2);
    r.Text(dispid::ResponseCode, code);
    // Only the code is stored in this case; Success is not touched, since it is set on the last
    // line.
    if (EndsReading(code)) return;
    r.Text(dispid::ResponseText, m.Trimmed(5, 20));
    // The digit is a set of bits: 2 announces Track2, and 1 or 4 announces Track1, so '3' stores
    // both. A blank gives -16, and the sign test keeps its bits from being taken for tracks.
    const int flags = m.At(25) - 48;
    if (flags >= 0 && (flags & 2)) r.Text(dispid::Track2, m.RTrimmed(26, 40));
    if (flags >= 0 && (flags & 5)) r.Text(dispid::Track1, m.RTrimmed(66, 80));
    const char kind = m.At(1);
    r.Text(dispid::AccountType, kind == '2' || kind == '5' ? m.Field(146, 1) : "");
    std::string data;
    if (m.Size() > 147) {
        char code147[8];
        // The character at 147 is written as its decimal byte value with at least two digits, so a
        // byte of 5 becomes "05" and 'A' becomes "65". The text from 148 follows unchanged.
        std::snprintf(code147, sizeof code147, "%02d", static_cast<unsigned char>(m.At(147)));
        data = code147 + m.From(148);
    }
    r.Text(dispid::DataField, data);
    // This tail is also part of DataField, which runs from 147 to the end of the message.
    if (m.Size() > 157) r.Text(dispid::PurchaseAnalysisData, m.From(157));
    control.Properties().SetBool(dispid::Success, code == "00");
}

// Reads a status reply, whose second character selects the layout: below '1' (a blank too) the
// terminal's details, '5' a card with amounts, and for the others just the text from 25.
void ReadStatus(CQuilletCtrl& control, const Layout& m) {
    Reader r(control, m);
    QuilletProperties& p = control.Properties();
    const char kind = m.At(1);
    p.SetLong(dispid::MessageType, kind - 48);
    const std::string code = m.Field(3, 2);
    r.Text(dispid::ResponseCode, code);
    if (EndsReading(code)) return;
    r.Text(dispid::ResponseText, m.Field(5, 20));
    p.SetBool(dispid::Success, OneOf(code, {"T0", "TF", "00"}));
    if (kind < '1') {
        r.Fields({
            {dispid::PinPadSerialNumber, 25, 16, Cut::RTrim}, {dispid::Merchant, 41, 2, Cut::Number},
            {dispid::Catid, 43, 8, Cut::RTrim},               {dispid::Caid, 51, 15, Cut::RTrim},
            {dispid::PinPadVersion, 66, 16, Cut::RTrim},      {dispid::Nii, 82, 3, Cut::RTrim},
            {dispid::Aiic, 85, 11, Cut::RTrim},               {dispid::Timeout, 96, 3, Cut::Number},
            {dispid::EftposNetwork, 100, 32, Cut::RTrim},     {dispid::DataField, 138, 174, Cut::None},
        });
        // Narrower than Success: "TF" and "00" are successes as well, but only "T0" means logged
        // on.
        p.SetBool(dispid::LoggedOn, code == "T0");
        return;
    }
    // This kind is a success whatever its code. It goes on to the line below, so DataField holds
    // the same positions again, uncut.
    if (kind == '5') {
        p.SetBool(dispid::Success, true);
        r.Text(dispid::Pan, m.Field(25, 40));
        r.Amount(dispid::AmtPurchase, 65, 9);
        r.Amount(dispid::AmtCash, 74, 9);
        r.Amount(dispid::AmtTip, 83, 9);
        r.Text(dispid::AccountType, m.Field(92, 1));
    }
    r.Text(dispid::DataField, m.From(25));
}

// The last-transaction reply: the layout its second character names,
// whose outcome becomes LastTxnSuccess.
void ReadLastTransaction(CQuilletCtrl& control, const Layout& m) {
    QuilletProperties& p = control.Properties();
    switch (m.At(1)) {
    // The whole message is passed on, not the part after the second character, because the inner
    // layouts count their positions from the start of the message.
    case 'M': ReadTransaction(control, Layout(m.Whole(), 264)); break;
    case 'G': ReadLogon(control, m); break;
    case 'P': ReadSettlement(control, Layout(m.Whole(), 1054)); break;
    // Having no earlier transaction is a valid answer, so the request succeeds while
    // LastTxnSuccess is false.
    case 'N':
        p.SetText(dispid::ResponseCode, "E2");
        p.SetText(dispid::ResponseText, "NO PREVIOUS TXN");
        p.SetBool(dispid::LastTxnSuccess, false);
        p.SetBool(dispid::Success, true);
        return;
    default:
        p.SetText(dispid::ResponseCode, "B7");
        p.SetText(dispid::ResponseText, "INVALID TXN TYPE");
        p.SetBool(dispid::LastTxnSuccess, false);
        p.SetBool(dispid::Success, false);
        return;
    }
    // The inner reader left the old transaction's outcome in Success. It must be moved before
    // Success is overwritten with the outcome of this request, which is true because an answer
    // came.
    p.SetBool(dispid::LastTxnSuccess, p.Bool(dispid::Success));
    p.SetBool(dispid::Success, true);
}

const char* PanelEvent(const std::string& panel) {
    if (panel == "JV") return "JournalViewerEvent";
    if (panel == "SE") return "SetupPinPadEvent";
    if (panel == "DS") return "DisplayStatusEvent";
    if (panel == "CS") return "DisplaySettlementEvent";
    return "ControlPanelEvent";
}

void Pause(std::int64_t ms) {
    // Under a virtual clock the time is moved forward instead of blocking the thread.
    if (forms::clock::IsVirtual()) {
        forms::clock::Advance(ms);
    } else {
        kernel::Sleep(static_cast<kernel::DWORD>(ms));
    }
}

// The client program waits for ",00" after each receipt message. It goes
// as plain text, not in an envelope, tried again after 50 ms and after
// 150 ms more; a final refusal is left like a refused print reply.
void AcknowledgeReceipt(CQuilletCtrl& control) {
    static const std::int64_t kPauses[] = {50, 150};
    if (control.SendText(",00", true)) return;
    // At most three sends in all. The pauses run on the calling thread, so a refused
    // acknowledgement holds up the message handler for 200 ms plus the sends.
    for (const std::int64_t pause : kPauses) {
        Pause(pause);
        if (control.SendText(",00", true)) return;
    }
}

// The digits go through an unsigned type so that all eight can be used: "FFFFFFFF" becomes -1.
// Text that does not start with a hexadecimal number gives 0.
std::int32_t Hex(const std::string& digits) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 16)));
}

} // namespace

// Handles one reply: resets the properties where the kind calls for it, reads the layout, fires
// the event and ends the request. The message must not be empty. A case that breaks ends the
// request after its event; one that returns has ended it already or leaves it running.
void HandleClassicReply(CQuilletCtrl& control, const std::string& message) {
    const Layout m(message);
    QuilletProperties& p = control.Properties();
    Reader r(control, m);
    switch (message[0]) {
    case 'm':
        // The reset comes before the reading because the readers skip absent fields, which would
        // otherwise show values of an earlier reply.
        control.ResetProperties();
        ReadTransaction(control, Layout(message, 264));
        p.SetBool(dispid::ReceiptAutoPrint, true);
        control.FireEvent("TransactionEvent");
        break;
    case 'n':
        control.ResetProperties();
        ReadLastTransaction(control, m);
        control.FireEvent("GetLastTransactionEvent");
        break;
    case 'g':
        // This variant is ignored completely: no reset, no event, and the request stays in
        // progress.
        if (m.At(1) == '1') return;
        control.ResetProperties();
        if (m.At(1) == '2') {
            r.Response(3, false, {"00"});
            control.FireEvent("ConfigMerchantEvent");
        } else {
            ReadLogon(control, m);
            control.FireEvent("LogonEvent");
        }
        break;
    case 'h':
        control.ResetProperties();
        r.Response(3, true, {"00", "08"});
        r.Text(dispid::AuthCode, m.RTrimmed(37, 6));
        r.Text(dispid::TxnRef, m.Field(43, 12));
        control.FireEvent("ChequeVerifyEvent");
        break;
    case 'j':
        control.ResetProperties();
        ReadCardQuery(control, m);
        // The request ends before the event here, so the control is already free while the host
        // handles QueryCardEvent.
        control.EndRequest();
        control.FireEvent("QueryCardEvent");
        return;
    case 'k':
        control.ResetProperties();
        ReadStatus(control, Layout(message, 312));
        control.FireEvent("StatusEvent");
        break;
    case 'p':
        control.ResetProperties();
        ReadSettlement(control, Layout(message, 1054));
        // DeliverSettlement fires the event and ends the request itself, hence the return.
        DeliverSettlement(control);
        return;
    case '?': {
        control.ResetProperties();
        // The limit leaves 2071 - 23 = 2048 characters for the receipt text.
        const Layout receipt(message, 2071);
        Reader rr(control, receipt);
        p.SetText(dispid::Receipt, "");
        const std::string code = rr.Response(1, true, {"00"});
        if (!EndsReading(code)) p.SetText(dispid::Receipt, receipt.From(23));
        control.FireEvent("GetLastReceiptEvent");
        break;
    }
    case 'c': {
        // This kind does not reset the properties, so values of earlier messages stay beside the
        // new ones. A second character other than '1', '2' or '3' fires no event but still ends
        // the request.
        const bool ok = r.Response(3, false, {"00"}) == "00";
        if (m.At(1) == '1') {
            control.FireEvent("ReprintReceiptEvent");
        } else if (m.At(1) == '2') {
            if (ok) p.SetText(dispid::TxnRef, m.Trimmed(25, 16));
            control.FireEvent("GetLastReceiptEvent");
        } else if (m.At(1) == '3') {
            p.SetText(dispid::Receipt, ok ? m.From(25) : std::string());
            control.FireEvent("GetLastReceiptEvent");
        }
        break;
    }
    case '0':
        r.Response(3, false, {"00"});
        control.FireEvent(PanelEvent(m.Field(1, 2)));
        break;
    case 'z':
        p.SetBool(dispid::Success, m.At(3) == '1');
        p.SetText(dispid::DataField, m.Field(4, 16));
        p.SetText(dispid::QvlReservedString6, m.Size() < 21 ? std::string() : m.From(20));
        control.FireEvent("SelfTestEvent");
        break;
    case '}':
        r.Response(1, false, {"00"});
        control.FireEvent("CardSwipeEvent");
        break;
    default:
        return;
    }
    control.EndRequest();
}

// Handles messages that answer no request. None of these cases ends a request directly; only a PIN
// pad report or 'X' can make a pending one fail. The message must not be empty.
void HandleClassicNotice(CQuilletCtrl& control, const std::string& message) {
    const Layout m(message);
    QuilletProperties& p = control.Properties();
    switch (message[0]) {
    case '.':
        // A lone "." announces nothing and is only acknowledged. Otherwise Receipt is emptied,
        // since the text comes in a 'V' message of its own.
        if (m.Size() > 1) {
            p.SetText(dispid::Receipt, "");
            p.SetBool(dispid::Success, m.Size() > 2);
            AnnounceReceipt(control, m.Size() > 3 && m.At(3) == '1' && m.At(4) == 'S', m.At(1), "ACDLM");
        }
        // The acknowledgement goes last, when the properties are set and the announcement is done,
        // because the client program waits for it before it goes on.
        AcknowledgeReceipt(control);
        return;
    case 'V':
        p.SetText(dispid::Receipt, m.From(2));
        // With 'U' the text stays in Receipt without being collected or fired, yet it is
        // acknowledged like the others.
        if (m.At(1) != 'U') DeliverReceiptText(control);
        AcknowledgeReceipt(control);
        return;
    case 'S':
        p.SetText(dispid::DataField, m.Field(3, 40));
        // Nine characters put together from two places: eight from 89, then the single one at 43,
        // which directly follows the display text.
        p.SetText(dispid::QvlReservedString1, m.Field(89, 8) + m.Field(43, 1));
        if (m.At(1) == 'z') ModuleState().showDialogEnabled = false;
        control.FireEvent("DisplayEvent");
        return;
    case 'E':
        control.FireEvent("KeyDownEvent", {vb::Variant(Hex(m.Field(1, 8))), vb::Variant(Hex(m.Field(9, 8)))});
        return;
    case ';':
        control.FireEvent("RequestCommsEvent", {vb::Variant(m.Trimmed(2, 16)), vb::Variant(m.At(1) == '1')});
        return;
    case '{':
        if (m.At(1) == 'P') {
            PinPadReport(control, m.At(2));
        } else if (m.At(1) == 'Z' && m.At(2) == '*' && m.At(3) == 'P') {
            control.SetError(118);
            control.FireEvent("QvlReserved3");
        }
        return;
    case 'X':
        // Without a request in progress the notice changes nothing, not even the error.
        if (!control.Busy()) return;
        control.SetError(118);
        control.FailPendingRequest();
        return;
    case '!':
        // Trailing blanks do not count, so the 13-character name matches both padded to 16 and at
        // the end of a short message. Any other identification switches the error dialog on before
        // the error is set.
        if (m.RTrimmed(1, 16) != "MARLOCK V1.20") {
            p.SetBool(dispid::EnableErrorDialog, true);
            control.SetError(126);
        }
        return;
    case '*':
        p.SetText(dispid::DataField, message);
        p.SetText(dispid::ResponseCode, "00");
        p.SetBool(dispid::Success, true);
        control.FireEvent("QvlReserved3");
        return;
    case '&':
    // Both kinds share one layout and differ only in the event they fire.
    case '=':
        p.SetText(dispid::ResponseCode, m.Field(3, 2));
        p.SetBool(dispid::Success, m.Field(3, 2) == "00");
        p.SetText(dispid::TxnType, m.Field(1, 1));
        p.SetText(dispid::DataField, m.From(5));
        control.FireEvent(message[0] == '&' ? "QvlReserved3" : "QvlReserved2");
        return;
    default:
        return;
    }
}

} // namespace vx::quillet
