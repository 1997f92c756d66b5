/*
 * Checks the printed receipt by building it from a filled message or from a raw log record and
 * comparing its 40-character lines. Build works out both copies at once, and the accessors then
 * return the cardholder's and the merchant's text, which the helpers split at line feeds. Building
 * again on the same object replaces both texts, and some operations leave them empty. The tests
 * derive their input from one approved purchase and change the fields they are about. Those that
 * check the trace need an open session, so they run on the host fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vove/PaymentTicket.h"
#include "vove/ResultCodes.h"
#include "vove/testing/HostTest.h"
#include "vove/testing/VoveTest.h"

namespace vx::vove {
namespace {

using testing::SetField;

// Each line, the last included, has to end in a line feed. An unterminated rest is reported and
// dropped, so the loop still ends. EXPECT with a break is used because ASSERT cannot stand in a
// function that returns a value.
std::vector<std::string> Lines(const char* text) {
    std::vector<std::string> lines;
    std::string all(text);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t end = all.find('\n', at);
        EXPECT_NE(end, std::string::npos) << "a line without its line feed";
        if (end == std::string::npos) break;
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Matches the whole line, so the padding up to 40 characters is checked along with the words.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const std::string kBlank(40, ' ');
const std::string kRule(40, '-');

// The approved manual purchase of 30.00 EUR of the till's first sale.
SENDRECVMESSAGE Approved() {
    // Value initialisation zeroes the fields not set below, so by default there is no tip, no
    // conversion rate and no reply flag.
    SENDRECVMESSAGE m{};
    SetField(m.TRA, "TRANS_TYPE_PURCHASE");
    SetField(m.EMP, "12345678");
    SetField(m.STO, "0042");
    SetField(m.POS, "0007");
    SetField(m.OPE, "00000012");
    SetField(m.EPS, "000318");
    SetField(m.DAT, "03032026");
    SetField(m.TIM, "160509");
    SetField(m.REA, "READ_TYPE_MANUAL");
    SetField(m.CNU, "4512345678901234");
    SetField(m.CEX, "0827");
    SetField(m.APC, "A1B2C3");
    SetField(m.BIDStore, "123456789012345");
    SetField(m.BIDPos, "87654321");
    SetField(m.BIDTransaction, "000777");
    SetField(m.BIDSession, "000015");
    SetField(m.HostProcessor, "PROCESADOR PRUEBAS");
    SetField(m.TVA, "VISA CLASICA");
    SetField(m.CUR, "EUR");
    SetField(m.CompletionCode, "000");
    m.AMO = 3000;
    return m;
}

SENDRECVMESSAGE Converted(const char* card, const char* type = "TRANS_TYPE_PURCHASE") {
    SENDRECVMESSAGE m = Approved();
    SetField(m.TRA, type);
    SetField(m.CNU, card);
    SetField(m.Desc, "US DOLLAR");
    SetField(m.AlfaCode, "USD");
    SetField(m.Symbol, "$");
    // The first digit is the number of decimals and the rest is the value: 4 and 001234567 give
    // 123.4567 on the receipt.
    SetField(m.RAT, "4001234567");
    m.AmountCustomer = 1565;
    // The reply flag is the decimals count for the customer's amount, so 1565 with '2' prints as
    // 15.65.
    m.ReplyFlag = '2';
    return m;
}

TEST(PaymentTicketTest, ApprovedPurchaseGivesBothCopies) {
    PaymentTicket receipt;
    receipt.Build(Approved());
    // Both copies begin with this block and differ in what follows it. Whole vectors are compared,
    // so a line that is missing, added or out of order fails the test as well.
    const std::vector<std::string> sale = {
        "EMPRESA: 12345678 CENTRO: 0042 TPV: 0007",
        "OPERAD.: 00000012   NO.OPERACION: 000318",
        "FECHA  : 03/03/2026       HORA: 16:05:09",
        kBlank,
        "TARJETA: ************1234      CAD: 0827",
        "AUTORIZACION: A1B2C3    *CAPTURA_MANUAL*",
        kBlank,
        "           PROCESADOR PRUEBAS           ",
        "              VISA CLASICA              ",
        kBlank,
        "COM.PE: 123456789012345 TER.PE: 87654321",
        "REF.PE: 000777          SES.PE: 000015  ",
        kBlank,
        "*************** V E N T A **************",
        kBlank,
        "          TOTAL:         30.00 EUR      ",
        kBlank,
    };
    std::vector<std::string> holder = sale;
    holder.insert(holder.end(), {"************ PARA EL TITULAR ***********", kBlank});
    EXPECT_EQ(Lines(receipt.Cardholder()), holder);
    std::vector<std::string> merchant = sale;
    // The four blank lines between the heading and the rule are the space for the signature.
    merchant.insert(merchant.end(), {"---------- FIRMA DEL TITULAR -----------", kBlank, kBlank, kBlank, kBlank, kRule,
                                     "******** PARA EL ESTABLECIMIENTO *******", kBlank});
    EXPECT_EQ(Lines(receipt.Merchant()), merchant);
    char ticket[PaymentTicket::kRoom];
    receipt.CardholderText(ticket);
    EXPECT_STREQ(ticket, receipt.Cardholder());
}

TEST(PaymentTicketTest, SignsTitlesAndResponses) {
    struct Row {
        const char* id;
        const char* type;
        const char* response;
        const char* total;  // "" when both texts stay empty
        const char* title;
    };
    // The sign follows the money: refunds and voided purchases print negative, while purchases and
    // voided refunds print positive. A purchase report with response 020 still prints when built
    // from a message, unlike the purchase with 020 read from the log in FromTheLog. A decline and
    // a preauthorisation leave both texts empty.
    const Row rows[] = {
        {"refund", "TRANS_TYPE_REFUND", "000", "          TOTAL:        -20.00 EUR      ",
         "********** D E V O L U C I O N *********"},
        {"void-of-refund", "TRANS_TYPE_VOID_REFUND", "000", "          TOTAL:         20.00 EUR      ",
         "**** A N U L.   D E V O L U C I O N ****"},
        {"void-of-purchase", "TRANS_TYPE_VOID_PURCHASE", "000", "          TOTAL:        -20.00 EUR      ",
         "***** A N U L A C I O N  V E N T A *****"},
        {"purchase-report", "TRANS_TYPE_REPORT_PURCHASE", "020", "          TOTAL:         20.00 EUR      ",
         "*************** V E N T A **************"},
        {"decline", "TRANS_TYPE_PURCHASE", "190", "", ""},
        {"preauthorisation", "TRANS_TYPE_PREAUTH", "000", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        SENDRECVMESSAGE m = Approved();
        SetField(m.TRA, row.type);
        SetField(m.CompletionCode, row.response);
        m.AMO = 2000;
        PaymentTicket receipt;
        receipt.Build(m);
        if (*row.total == '\0') {
            EXPECT_STREQ(receipt.Cardholder(), "");
            EXPECT_STREQ(receipt.Merchant(), "");
            continue;
        }
        for (const auto& lines : {Lines(receipt.Cardholder()), Lines(receipt.Merchant())}) {
            EXPECT_TRUE(Has(lines, row.total));
            EXPECT_TRUE(Has(lines, row.title));
        }
    }
}

TEST(PaymentTicketTest, OfflineApprovalHasNoHostBlock) {
    SENDRECVMESSAGE m = Approved();
    SetField(m.CompletionCode, "500");
    PaymentTicket receipt;
    receipt.Build(m);
    for (const auto& line : Lines(receipt.Cardholder())) {
        // rfind with position 0 can match nowhere but at the start, so any result other than 0
        // means the line does not begin with that prefix.
        EXPECT_NE(line.rfind("COM.PE:", 0), 0u);
        EXPECT_NE(line.rfind("REF.PE:", 0), 0u);
    }
    EXPECT_TRUE(Has(Lines(receipt.Cardholder()), "          TOTAL:         30.00 EUR      "));
}

TEST(PaymentTicketTest, TipCardMaskAndName) {
    SENDRECVMESSAGE m = Approved();
    m.AMO = 1250;
    // AMO already includes the tip: 1250 - 150 = 1100, printed as 11.00, 1.50 and a total of
    // 12.50.
    m.TIP = 150;
    SetField(m.REA, "READ_TYPE_ELECTRONIC");
    SetField(m.MG1, "B5912345678901234^APELLIDO/NOMBRE^2812");
    // A four-digit card number is printed as it is, without asterisks. It also moves the start of
    // the name in MG1: the text is taken from index 21, past "APE".
    SetField(m.CNU, "5912");
    PaymentTicket receipt;
    receipt.Build(m);
    const auto lines = Lines(receipt.Cardholder());
    EXPECT_TRUE(Has(lines, "        IMPORTE:         11.00 EUR      "));
    EXPECT_TRUE(Has(lines, "  PROPINA (TIP):          1.50 EUR      "));
    EXPECT_TRUE(Has(lines, "          TOTAL:         12.50 EUR      "));
    EXPECT_TRUE(Has(lines, "TARJETA: 5912                  CAD: 0827"));
    EXPECT_TRUE(Has(lines, "AUTORIZACION: A1B2C3   *CAPTURA_ELECTR.*"));
    EXPECT_TRUE(Has(lines, "LLIDO/NOMBRE                            "));

    // With 16 digits the name starts at index 18, after the B, the number and the separator, and
    // prints in full.
    SetField(m.CNU, "4512345678901234");
    receipt.Build(m);
    EXPECT_TRUE(Has(Lines(receipt.Cardholder()), "APELLIDO/NOMBRE                         "));
}

TEST(PaymentTicketTest, ConversionLinesAndAcceptance) {
    const std::vector<std::string> scheme = {
        "I  UNDERSTAND  THAT   MASTERCARD  HAS  A", "CURRENCY CONVERSION PROCESS  AND THAT  I",
        "HAVE CHOSEN  NOT TO USE  THE  MASTERCARD", "CURRENCY CONVERSION PROCESS  AND  I WILL",
        "HAVE NO RECOURSE AGAINST MASTERCARD WITH", "RESPECT  TO  ANY MATTER  RELATED TO  THE",
        "CURRENCY   CONVERSION   OR    DISCLOSURE", "THEREOF.                                "};
    const std::string currency = "            US DOLLAR (USD)             ";

    PaymentTicket receipt;
    // The acceptance text belongs to the merchant's copy, which the holder signs; the holder's
    // copy carries the conversion lines without it.
    receipt.Build(Converted("5234567890123453"));
    const auto holder = Lines(receipt.Cardholder());
    EXPECT_TRUE(Has(holder, "CONVERSION RATE:      123.4567          "));
    EXPECT_TRUE(Has(holder, "     TOTAL(USD):         15.65   $      "));
    EXPECT_TRUE(Has(holder, "transaction currency                    "));
    EXPECT_FALSE(Has(holder, scheme[0]));
    const auto merchant = Lines(receipt.Merchant());
    const auto at = std::find(merchant.begin(), merchant.end(), currency);
    ASSERT_NE(at, merchant.end());
    // The acceptance text starts two lines below the currency name and takes eight lines, so the
    // blank that closes it is at at + 10.
    EXPECT_EQ(std::vector<std::string>(at + 2, at + 2 + 8), scheme);
    EXPECT_EQ(*(at + 10), kBlank);

    // For a card number starting with 4 the currency line stays and the acceptance text is left
    // out.
    receipt.Build(Converted("4512345678901234"));
    EXPECT_TRUE(Has(Lines(receipt.Merchant()), currency));
    EXPECT_FALSE(Has(Lines(receipt.Merchant()), scheme[0]));

    // A refund prints neither the currency choice nor the acceptance text, but it keeps the
    // converted total, now negative like the refund itself.
    receipt.Build(Converted("5234567890123453", "TRANS_TYPE_REFUND"));
    EXPECT_FALSE(Has(Lines(receipt.Merchant()), currency));
    EXPECT_FALSE(Has(Lines(receipt.Merchant()), "TRANSACTION CURRENCY IS:                "));
    EXPECT_TRUE(Has(Lines(receipt.Merchant()), "     TOTAL(USD):        -15.65   $      "));
}

class PaymentTicketTraceTest : public testing::HostTest {};

// A decimals count that is not a digit must never be taken as a count.
TEST_F(PaymentTicketTraceTest, ConversionCountsThatAreNotDigitsLeaveTheLinesOut) {
    ASSERT_EQ(Open(), kTradOk);
    struct Row {
        const char* id;
        const char* rate;
        char flag;
    };
    // Subtracting '0' from these characters would give counts of 42, 72 and -48. Any one of them
    // drops both the rate and the converted total, even when the other count is a proper digit.
    for (const Row& row :
         {Row{"rate", "Z001234567", '2'}, Row{"flag", "4001234567", 'x'}, Row{"no-flag", "4001234567", '\0'}}) {
        SCOPED_TRACE(row.id);
        SENDRECVMESSAGE m = Converted("5234567890123453");
        SetField(m.RAT, row.rate);
        m.ReplyFlag = row.flag;
        // Unlike the receipts in the plain tests, this one is given the session's data object, and
        // the trace lines counted at the end come from these builds.
        PaymentTicket receipt(&datos());
        receipt.Build(m);
        const auto lines = Lines(receipt.Cardholder());
        // The receipt itself survives bad conversion data: the total in EUR is still printed.
        EXPECT_TRUE(Has(lines, "          TOTAL:         30.00 EUR      "));
        for (const auto& line : lines) {
            EXPECT_NE(line.rfind("CONVERSION RATE:", 0), 0u);
            EXPECT_NE(line.rfind("     TOTAL(", 0), 0u);
        }
    }
    const auto traces = TraceLines(kTraceInter);
    // One trace line for each of the three builds; just its beginning is compared, so the details
    // after it may vary.
    EXPECT_EQ(std::count_if(traces.begin(), traces.end(),
                            [](const std::string& line) { return line.rfind("\tConversion lines left out", 0) == 0; }),
              3);
}

// A 274-byte log record of an approved manual purchase.
std::string LogRecordOf(char kind, const char* response) {
    std::string r(274, ' ');
    // Overwrites as many characters as the text has, so the record keeps its 274 bytes. A text
    // longer than its field would run into the next one.
    auto put = [&r](std::size_t at, const std::string& text) { r.replace(at, text.size(), text); };
    put(0, "0042");
    put(4, "0007");
    put(8, "000318");
    put(14, "00000012");
    r[22] = kind;
    r[24] = 'R';
    put(25, "03032026");
    put(33, "160509");
    put(40, "0827");
    r[44] = 'M';
    put(45, "4512345678901234");
    put(64, "000000003000");
    put(79, "EUR");
    put(82, "VISA CLASICA");
    put(122, "PROCESADOR PRUEBAS");
    put(162, response);
    put(165, "0000000000A1B2C3");
    put(181, "000015");
    put(187, "000777");
    // The original operation's store, till and number, 14 characters from byte 193. They are
    // filled for every kind of record, but the receipt shows them for voids alone.
    put(193,
        "0042"
        "0007"
        "000300");
    put(216, "12345678");
    put(224, "123456789012345");
    put(239, "87654321");
    return r;
}

TEST(PaymentTicketTest, FromTheLog) {
    struct Row {
        const char* id;
        char kind;
        const char* response;
        const char* total;  // "" when both texts stay empty
        const char* title;
    };
    // The letter at byte 22 decides title and sign: V and L print 30.00, D and N print -30.00.
    // Response 020 yields no receipt from the log.
    const Row rows[] = {
        {"purchase", 'V', "000", "          TOTAL:         30.00 EUR      ",
         "*************** V E N T A **************"},
        {"refund", 'D', "500", "          TOTAL:        -30.00 EUR      ", "********** D E V O L U C I O N *********"},
        {"void-of-purchase", 'N', "000", "          TOTAL:        -30.00 EUR      ",
         "***** A N U L A C I O N  V E N T A *****"},
        {"void-of-refund", 'L', "000", "          TOTAL:         30.00 EUR      ",
         "**** A N U L.   D E V O L U C I O N ****"},
        {"warned", 'V', "020", "", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string record = LogRecordOf(row.kind, row.response);
        PaymentTicket receipt;
        // The char pointer selects the overload that reads a log record instead of a message.
        receipt.Build(record.c_str());
        if (*row.total == '\0') {
            EXPECT_STREQ(receipt.Cardholder(), "");
            EXPECT_STREQ(receipt.Merchant(), "");
            continue;
        }
        const auto holder = Lines(receipt.Cardholder());
        EXPECT_EQ(holder[0], "EMPRESA: 12345678 CENTRO: 0042 TPV: 0007");
        EXPECT_TRUE(Has(holder, row.total));
        EXPECT_TRUE(Has(holder, row.title));
        EXPECT_TRUE(Has(holder, "AUTORIZACION: A1B2C3    *CAPTURA_MANUAL*"));
        // A void shows the original's ticket line in place of the card line, so exactly one of the
        // two is expected.
        const bool isVoid = row.kind == 'N' || row.kind == 'L';
        EXPECT_EQ(Has(holder, "CENTRO: 0042  TPV: 0007   TICKET: 000300"), isVoid);
        EXPECT_EQ(Has(holder, "TARJETA: ************1234      CAD: 0827"), !isVoid);
        // A response starting with 5, such as the refund's 500, was not approved by the host, so
        // the host block is left out.
        EXPECT_EQ(Has(holder, "COM.PE: 123456789012345 TER.PE: 87654321"), row.response[0] != '5');
        EXPECT_EQ(Lines(receipt.Merchant()).back(), kBlank);
        EXPECT_TRUE(Has(Lines(receipt.Merchant()), "******** PARA EL ESTABLECIMIENTO *******"));
    }
}

}  // namespace
}  // namespace vx::vove
