// PaymentTicket.cpp - the receipt layouts.
#include "vove/PaymentTicket.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "vove/CDatos.h"
#include "vove/ResultCodes.h"

namespace vx::vove {

namespace {

// Forty columns is the receipt width: the fixed texts and paddings below add up to 40 when the
// fields fill their widths, so a changed label needs its spacing adjusted too.
const std::string kBlank(40, ' ');

// The fields of one receipt, whatever it is built from.
struct Fields {
    // Text is held as it was read; cutting to print widths and masking of the card number happen
    // only in Composer.
    std::string enterprise, store, till, oper, number, date, time, card, expiry, approval;
    bool manual = false;
    std::string name;  // cardholder name line, empty when none
    std::string originalStore, originalTill, originalNumber;
    std::string processor, variety, merchantNo, terminal, reference, session;
    // Both amounts are in hundredths, and `amount` already includes `tip`. The printed sign is
    // applied by Composer.
    std::int64_t amount = 0;
    std::int64_t tip = 0;
    std::string currency, response;
    // Currency conversion (from a request only).
    bool converted = false;
    // Set only when the decimal counts of the rate and of the customer amount are both digits;
    // Conversion relies on it before it subtracts '0' from the first character of `rateText`.
    bool conversionPrintable = false;
    std::string rateText, alfa, symbol, desc;
    std::int64_t customerAmount = 0;
    int customerDecimals = 0;
};

// Shortens but never pads, so a field shorter than its width pulls the rest of the line to the
// left.
std::string Cut(std::string_view text, std::size_t width) {
    return std::string(text.substr(0, std::min(width, text.size())));
}

// strnlen bounds the read by the array size, so a field filled to its last byte without a
// terminator does not run into the next one.
std::string OfField(const char* field, std::size_t room) { return std::string(field, strnlen(field, room)); }

template <std::size_t N>
std::string Of(const char (&field)[N]) {
    return OfField(field, N);
}

// Copies exactly `width` bytes, blanks included, with no check of the record's length; the caller
// must supply a record that reaches that far.
std::string At(const char* record, std::size_t at, std::size_t width) { return std::string(record + at, width); }

std::string RightTrimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string PadTo(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

// An odd leftover column goes to the right: a text of 5 characters gets 17 blanks before it and 18
// after. An empty or blank text yields a blank line.
std::string Centred(const std::string& source) {
    const std::string text = RightTrimmed(Cut(source, 40));
    return PadTo(std::string((40 - text.size()) / 2, ' ') + text, 40);
}

// Right-aligns in 13 columns so that amounts stand under each other: 12.34 with 2 decimals gets 8
// leading blanks. A longer number widens the line instead of being cut.
std::string Money(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%13.*f", decimals, value);
    return text;
}

bool EqualsNoCase(const std::string& text, const char* word) { return strcasecmp(text.c_str(), word) == 0; }

// Collects one receipt as text, block by block, so the order of the calls is the layout on paper.
// Build makes one per receipt with the sign for its amounts, adds the blocks shared by both
// copies, and Finish then splits it into the cardholder's and the merchant's copy.
class Composer {
public:
    Composer(const Fields& f, int sign) : f_(f), sign_(sign) {}

    void Line(const std::string& line) { text_ += line + "\n"; }
    void Blank() { Line(kBlank); }

    void Header() {
        Line("EMPRESA: " + Cut(f_.enterprise, 8) + " CENTRO: " + Cut(f_.store, 4) + " TPV: " + Cut(f_.till, 4));
        Line("OPERAD.: " + Cut(f_.oper, 8) + "   NO.OPERACION: " + Cut(f_.number, 6));
        // The padding keeps substr from throwing on a short or empty date or time, because a start
        // position beyond the end is an error. A date of "01022024" prints as 01/02/2024, an empty
        // one as blanks between the slashes.
        const std::string d = PadTo(f_.date, 8);
        const std::string t = PadTo(f_.time, 6);
        Line("FECHA  : " + d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4, 4) +
             "       HORA: " + t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2));
        Blank();
    }
    void CardLine() {
        // Trailing blanks must go before masking, or they would count among the four characters
        // left readable. A 16-digit number prints as 12 asterisks and its last 4 digits; a text of
        // four characters or fewer is printed as it is.
        std::string card = RightTrimmed(f_.card);
        if (card.size() >= 5) card.replace(0, card.size() - 4, card.size() - 4, '*');
        Line("TARJETA: " + PadTo(card, 21) + " CAD: " + Cut(f_.expiry, 4));
    }
    void ApprovalLine(bool withName) {
        const std::string code = Cut(f_.approval, 6);
        Line(f_.manual ? "AUTORIZACION: " + code + "    *CAPTURA_MANUAL*"
                       : "AUTORIZACION: " + code + "   *CAPTURA_ELECTR.*");
        if (withName && !f_.name.empty()) Line(PadTo(f_.name, 40));
    }
    void OriginalBlock() {
        Line("--------- OPERACION A ANULAR -----------");
        Line("CENTRO: " + Cut(f_.originalStore, 4) + "  TPV: " + Cut(f_.originalTill, 4) +
             "   TICKET: " + Cut(f_.originalNumber, 6));
        Blank();
    }
    void HostBlock() {
        // With response "500" the whole block is left out, blank lines included, so the title
        // follows directly on what came before.
        if (f_.response == "500") return;
        Line(Centred(f_.processor));
        Line(Centred(f_.variety));
        Blank();
        Line("COM.PE: " + Cut(f_.merchantNo, 15) + " TER.PE: " + Cut(f_.terminal, 8));
        Line("REF.PE: " + Cut(f_.reference, 6) + "          SES.PE: " + Cut(f_.session, 6) + "  ");
        Blank();
    }
    void Title(const char* title) {
        Line(title);
        Blank();
    }
    // A zero tip adds nothing at all, not even the blank line. An amount of 1100 with a tip of 100
    // prints 10.00 and 1.00, and Total then prints 11.00. The sign applies to both lines.
    void TipLines() {
        if (f_.tip == 0) return;
        if (EqualsNoCase(f_.currency, "EUR")) {
            Line("        IMPORTE: " + Money(sign_ * (f_.amount - f_.tip) / 100.0, 2) + " EUR      ");
            Line("  PROPINA (TIP): " + Money(sign_ * f_.tip / 100.0, 2) + " EUR      ");
        }
        Blank();
    }
    // The currency "000" is printed as EUR as well. For other currencies no total line appears,
    // only the blank line.
    void Total() {
        if (EqualsNoCase(f_.currency, "EUR") || EqualsNoCase(f_.currency, "000"))
            Line("          TOTAL: " + Money(sign_ * f_.amount / 100.0, 2) + " EUR      ");
        Blank();
    }
    void Conversion() {
        if (!f_.converted || !f_.conversionPrintable) return;
        // The first character of the rate text is its number of decimals and the digits after it
        // are the value: "410852" gives 10852 divided by 10^4, printed as 1.0852. Reading stops at
        // the first character that is not a digit.
        const int d = f_.rateText[0] - '0';
        double rate = 0;
        for (std::size_t i = 1; i < f_.rateText.size() && f_.rateText[i] >= '0' && f_.rateText[i] <= '9'; ++i)
            rate = rate * 10 + (f_.rateText[i] - '0');
        rate /= std::pow(10.0, d);
        Line("CONVERSION RATE: " + Money(rate, d) + "          ");
        char alfa[16], symbol[16];
        std::snprintf(alfa, sizeof alfa, "%3s", f_.alfa.c_str());
        std::snprintf(symbol, sizeof symbol, "%3s", f_.symbol.c_str());
        // The customer amount has its own number of decimals, unrelated to those of the rate: 1234
        // prints as 12.34 with 2 decimals and as 1234 with none.
        const int w = f_.customerDecimals;
        Line(std::string("     TOTAL(") + alfa + "): " + Money(sign_ * f_.customerAmount / std::pow(10.0, w), w) + " " +
             symbol + "      ");
        Line("transaction currency                    ");
        Blank();
    }
    void Acceptance() {
        for (const char* line : {"I ACCEPT  THAT  I  HAVE  BEEN  OFFERED A", "CHOICE OF CURRENCIES OF PAYMENT.        ",
                                 "I  ACCEPT   THE   CONVERSION  RATE   AND", "FINAL AMOUNT AND THAT THE FINAL SELECTED",
                                 "TRANSACTION CURRENCY IS:                "})
            Line(line);
        char alfa[16];
        std::snprintf(alfa, sizeof alfa, "%3s", f_.alfa.c_str());
        // The description is cut to 34 characters because the blank, the brackets and a
        // three-letter code take the other 6 columns.
        Line(Centred(Cut(RightTrimmed(f_.desc), 34) + " (" + alfa + ")"));
        Blank();
        // Tests the full card number in the fields, which CardLine leaves untouched since it masks
        // a copy. Cards that begin with 5 get the extra Mastercard paragraph.
        if (!f_.card.empty() && f_.card[0] == '5') {
            for (const char* line :
                 {"I  UNDERSTAND  THAT   MASTERCARD  HAS  A", "CURRENCY CONVERSION PROCESS  AND THAT  I",
                  "HAVE CHOSEN  NOT TO USE  THE  MASTERCARD", "CURRENCY CONVERSION PROCESS  AND  I WILL",
                  "HAVE NO RECOURSE AGAINST MASTERCARD WITH", "RESPECT  TO  ANY MATTER  RELATED TO  THE",
                  "CURRENCY   CONVERSION   OR    DISCLOSURE", "THEREOF.                                "})
                Line(line);
            Blank();
        }
    }
    void Signature(const char* title, bool blankAfterRule) {
        Line(title);
        for (int i = 0; i < 4; ++i) Blank();
        Line(std::string(40, '-'));
        if (blankAfterRule) Blank();
    }
    void ForCardholder() {
        Line("************ PARA EL TITULAR ***********");
        Blank();
    }
    void ForMerchant() {
        Line("******** PARA EL ESTABLECIMIENTO *******");
        Blank();
    }
    const std::string& Text() const { return text_; }

private:
    // Held by reference: the Fields object must outlive the Composer and its copies. Both Build
    // methods keep it as a local declared before the Composer.
    const Fields& f_;
    int sign_;
    std::string text_;
};

// A text longer than the buffer loses its end, and the last byte is kept for the terminator.
void Store(char (&out)[PaymentTicket::kRoom], const std::string& text) {
    const std::size_t n = std::min(text.size(), PaymentTicket::kRoom - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

constexpr const char* kTitleSale = "*************** V E N T A **************";
constexpr const char* kTitleRefund = "********** D E V O L U C I O N *********";
constexpr const char* kTitleVoidSale = "***** A N U L A C I O N  V E N T A *****";
constexpr const char* kTitleVoidRefund = "**** A N U L.   D E V O L U C I O N ****";
constexpr const char* kTitleVoid = "*********** A N U L A C I O N **********";
constexpr const char* kSignMerchant = "--- FIRMA / SELLO DEL ESTABLECIMIENTO --";
constexpr const char* kSignHolder = "---------- FIRMA DEL TITULAR -----------";

// The cardholder name of track 1: after the first '^' (and three more
// characters on cards beginning "59") up to the next '^', at most 26.
std::string NameOf(const std::string& track1, const std::string& card) {
    std::size_t at = track1.find('^');
    if (at == std::string::npos) return {};
    at += 1;
    if (card.rfind("59", 0) == 0) at += 3;
    if (at >= track1.size()) return {};
    const std::size_t end = track1.find('^', at);
    return Cut(track1.substr(at, end == std::string::npos ? std::string::npos : end - at), 26);
}

// Ends the two copies from the common part `c`: the cardholder's closing
// lines, and the merchant's signature block, acceptance and closing lines.
void Finish(Composer& c, const char* signature, bool blankAfterRule, bool acceptance,
            char (&holderOut)[PaymentTicket::kRoom], char (&merchantOut)[PaymentTicket::kRoom]) {
    // The copy must be taken before the signature block is added, since that block and the
    // acceptance text belong to the merchant's copy alone. Afterwards `c` holds the finished
    // merchant text and cannot serve for another receipt.
    Composer holder = c;
    holder.ForCardholder();
    c.Signature(signature, blankAfterRule);
    if (acceptance) c.Acceptance();
    c.ForMerchant();
    Store(holderOut, holder.Text());
    Store(merchantOut, c.Text());
}

}  // namespace

PaymentTicket::PaymentTicket(CDatos* datos) : datos_(datos) {}

PaymentTicket::~PaymentTicket() = default;

// Copies the whole buffer, not just the text up to its terminator, so `out` must have room for
// kRoom bytes.
void PaymentTicket::CardholderText(char* out) const { std::memcpy(out, cardholder_, kRoom); }

void PaymentTicket::MerchantText(char* out) const { std::memcpy(out, merchant_, kRoom); }

// Builds both copies from a live request. The texts are emptied first, so a completion code other
// than the three accepted, or a type that is no void, purchase or refund, leaves empty receipts
// rather than those of the previous operation.
void PaymentTicket::Build(const SENDRECVMESSAGE& m) {
    cardholder_[0] = merchant_[0] = '\0';
    Fields f;
    f.response = Of(m.CompletionCode);
    if (f.response != "000" && f.response != "020" && f.response != "500") return;
    const std::string type = Of(m.TRA);
    const bool isVoid =
        type == "TRANS_TYPE_VOID" || type == "TRANS_TYPE_VOID_PURCHASE" || type == "TRANS_TYPE_VOID_REFUND";
    const bool isPurchase = type == "TRANS_TYPE_PURCHASE" || type == "TRANS_TYPE_REPORT_PURCHASE";
    const bool isRefund = type == "TRANS_TYPE_REFUND" || type == "TRANS_TYPE_REPORT_REFUND";
    if (!isVoid && !isPurchase && !isRefund) return;

    f.enterprise = Of(m.EMP);
    f.store = Of(m.STO);
    f.till = Of(m.POS);
    f.oper = Of(m.OPE);
    f.number = Of(m.EPS);
    f.date = Of(m.DAT);
    f.time = Of(m.TIM);
    f.card = Of(m.CNU);
    f.expiry = Of(m.CEX);
    f.approval = Of(m.APC);
    f.manual = Of(m.REA) == "READ_TYPE_MANUAL";
    // The name comes from the magnetic track, so it is looked up only when the card was not keyed
    // in by hand.
    if (!f.manual) f.name = NameOf(Of(m.MG1), f.card);
    f.originalStore = Of(m.OSTO);
    f.originalTill = Of(m.OPOS);
    f.originalNumber = Of(m.OEPS);
    f.processor = Of(m.HostProcessor);
    f.variety = Of(m.TVA);
    f.merchantNo = Of(m.BIDStore);
    f.terminal = Of(m.BIDPos);
    f.reference = Of(m.BIDTransaction);
    f.session = Of(m.BIDSession);
    f.amount = m.AMO;
    f.tip = m.TIP;
    f.currency = Of(m.CUR);
    f.desc = Of(m.Desc);
    // A currency description in the request is what marks the operation as converted; without it
    // the other conversion fields are not read.
    f.converted = !f.desc.empty();
    if (f.converted) {
        f.rateText = Of(m.RAT);
        f.alfa = Of(m.AlfaCode);
        f.symbol = Of(m.Symbol);
        f.customerAmount = m.AmountCustomer;
        const char rateDigit = f.rateText.empty() ? '\0' : f.rateText[0];
        // Both counts arrive as characters. They are checked here because Conversion turns the
        // rate's first character into a number and uses it as a decimal count and as a power of
        // ten; if either fails, Conversion prints nothing and the trace tells why.
        const bool countsAreDigits = rateDigit >= '0' && rateDigit <= '9' && m.ReplyFlag >= '0' && m.ReplyFlag <= '9';
        f.conversionPrintable = countsAreDigits;
        if (countsAreDigits) {
            f.customerDecimals = m.ReplyFlag - '0';
        } else if (datos_) {
            datos_->Trace(1, kTraceInter,
                          "\tConversion lines left out: decimals not a digit (rate '%c', reply flag '%c')",
                          rateDigit ? rateDigit : ' ', m.ReplyFlag ? m.ReplyFlag : ' ');
        }
    }

    if (isVoid) {
        // Voiding a refund takes back money that was paid out, so it prints as positive; other
        // voids print as negative. An amount of 500 shows as 5.00 or -5.00.
        const int sign = type == "TRANS_TYPE_VOID_REFUND" ? 1 : -1;
        const char* title = type == "TRANS_TYPE_VOID_PURCHASE" ? kTitleVoidSale
                            : type == "TRANS_TYPE_VOID_REFUND" ? kTitleVoidRefund
                                                               : kTitleVoid;
        Composer c(f, sign);
        c.Header();
        c.CardLine();
        c.ApprovalLine(true);
        c.Blank();
        c.OriginalBlock();
        c.HostBlock();
        c.Title(title);
        c.TipLines();
        c.Total();
        c.Conversion();
        Finish(c, kSignMerchant, true, false, cardholder_, merchant_);
        return;
    }
    Composer c(f, isRefund ? -1 : 1);
    c.Header();
    c.CardLine();
    c.ApprovalLine(true);
    c.Blank();
    c.HostBlock();
    c.Title(isPurchase ? kTitleSale : kTitleRefund);
    if (isPurchase) c.TipLines();
    c.Total();
    c.Conversion();
    // The acceptance text goes only on a purchase made with conversion, not on a reported
    // purchase.
    Finish(c, type == "TRANS_TYPE_REFUND" ? kSignMerchant : kSignHolder, false,
           type == "TRANS_TYPE_PURCHASE" && f.converted, cardholder_, merchant_);
}

// Builds both copies from a log record of fixed positions, read up to byte 246. The record
// supplies no cardholder name, tip or conversion data here, so those parts do not appear. Code
// "020", accepted for a request, yields empty receipts here.
void PaymentTicket::Build(const char* r) {
    cardholder_[0] = merchant_[0] = '\0';
    Fields f;
    f.response = At(r, 162, 3);
    if (f.response != "000" && f.response != "500") return;
    // This one character picks layout, title and sign: 'N' void of a sale, 'L' void of a refund,
    // 'V' sale, 'D' refund. Another value prints as a sale does, but under a row of asterisks.
    const char kind = r[22];
    f.enterprise = At(r, 216, 8);
    f.store = At(r, 0, 4);
    f.till = At(r, 4, 4);
    f.oper = At(r, 14, 8);
    f.number = At(r, 8, 6);
    f.date = At(r, 25, 8);
    f.time = At(r, 33, 6);
    f.card = RightTrimmed(At(r, 45, 19));
    f.expiry = At(r, 40, 4);
    f.approval = At(r, 175, 6);
    f.manual = r[44] == 'M';
    f.originalStore = At(r, 193, 4);
    f.originalTill = At(r, 197, 4);
    f.originalNumber = At(r, 201, 6);
    f.processor = At(r, 122, 40);
    f.variety = At(r, 82, 40);
    f.merchantNo = At(r, 224, 15);
    f.terminal = At(r, 239, 8);
    f.reference = At(r, 187, 6);
    f.session = At(r, 181, 6);
    // Gathers the digits of the 12-character amount and skips everything else: "000000001234"
    // gives 1234, printed as 12.34, and a blank field gives 0. Twelve digits fit easily in 64
    // bits.
    for (int i = 64; i < 76; ++i) {
        if (r[i] >= '0' && r[i] <= '9') f.amount = f.amount * 10 + (r[i] - '0');
    }
    f.currency = At(r, 79, 3);

    // Voids from the log show the original operation instead of the card line, and put it before
    // the approval, unlike voids built from a request.
    if (kind == 'N' || kind == 'L') {
        Composer c(f, kind == 'L' ? 1 : -1);
        c.Header();
        c.OriginalBlock();
        c.ApprovalLine(false);
        c.Blank();
        c.HostBlock();
        c.Title(kind == 'N' ? kTitleVoidSale : kTitleVoidRefund);
        c.Total();
        Finish(c, kSignMerchant, true, false, cardholder_, merchant_);
        return;
    }
    Composer c(f, kind == 'D' ? -1 : 1);
    c.Header();
    c.CardLine();
    c.ApprovalLine(false);
    c.Blank();
    c.HostBlock();
    c.Title(kind == 'V' ? kTitleSale : kind == 'D' ? kTitleRefund : "****************************************");
    c.Total();
    Finish(c, kind == 'D' ? kSignMerchant : kSignHolder, false, false, cardholder_, merchant_);
}

}  // namespace vx::vove
