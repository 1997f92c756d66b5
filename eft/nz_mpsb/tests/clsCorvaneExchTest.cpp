// clsCorvaneExchTest.cpp - the New Zealand exchange record through its
// dispatch interface: the fields' first values, the amount rules, the two
// amount checks, the receipt layouts and the receipt on the sample
// register's host OPOS printers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/HostSaleTest.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/opos/OPOSPOSPrinter.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"

namespace vx::eft::testing {
namespace {

using vb::Variant;

// The tests read the paper of this printer. PrintersThatPrintNothing also opens it by this name
// from a second object, so that two users compete for one device.
constexpr const char* kPrinter1 = "Receipt1";

// Each test gets a new exchange object and reaches its members by name through late binding. A
// misspelt or renamed member therefore still compiles and shows up when the test runs.
class clsCorvaneExchTest : public HostSaleTest {
protected:
    void SetUp() override {
        HostSaleTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so this one has to
        // stop by itself before it uses what was not set up.
        if (HasFatalFailure()) return;
        exch_ = com::CreateObject("EFT.clsCorvaneExch");
        ASSERT_TRUE(exch_);
    }
    void TearDown() override {
        // The object is released before the base class takes down what its own SetUp built.
        exch_ = nullptr;
        HostSaleTest::TearDown();
    }

    // The value is this function's own copy and the member gets a reference to that copy. Whatever
    // the member writes into its argument is lost here; a test that checks the write-back has to
    // pass its own Variant.
    Variant Call(const char* member, Variant value) { return com::Call(exch_, member, Variant::ByRef(value)); }
    // Prints through a named Variant, so that a change Print_Rct made to its argument would show
    // in the comparison after the call.
    void PrintReceipt(const std::string& text) {
        Variant receipt(text);
        com::Call(exch_, "Print_Rct", Variant::ByRef(receipt));
        EXPECT_EQ(receipt.GetString(), text) << "the argument is not changed";
    }

    vb::ObjectRef exch_;
};

// Every field is read as text, so one table can hold strings, numbers and booleans: an unset
// string reads as "", a zero of any number type, currency included, as "0", and an unset boolean
// as "False".
TEST_F(clsCorvaneExchTest, FieldsStartAsANewExchange) {
    struct Row {
        const char* member;
        const char* value;
    };
    const Row rows[] = {
        {"AuthorisationCode", ""}, {"ErrorCode", "0"},     {"Status", "0"},          {"lngCorvaneUniqueId", "0"},
        {"SaveToDB", "False"},     {"CardType", "0"},      {"AccountNumber", ""},    {"blnIsBackOffice", "False"},
        {"intAdminType", "0"},     {"Amount", "0"},        {"CashBack", "0"},        {"gratuity", "0"},
        {"AVSResultCode", ""},     {"CVVResultCode", ""},  {"CustomText3", ""},      {"CustomNumber5", "0"},
        {"CustomStatus", "0"},     {"Signature", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.member);
        EXPECT_EQ(vb::CStr(com::Get(exch_, row.member)), row.value);
    }
    // Four fields have a second, general name. A value written under the first name must be read
    // back under the other, as "REF9" is written to ReferenceNumber and read from CustomText2.
    com::Let(exch_, "AuthorisationCode", std::string("123456"));
    com::Let(exch_, "ReferenceNumber", std::string("REF9"));
    com::Let(exch_, "lngCorvaneUniqueId", std::int32_t{4242});
    com::Let(exch_, "intCorvaneResultCode", std::int16_t{3});
    EXPECT_EQ(vb::CStr(com::Get(exch_, "CustomText1")), "123456");
    EXPECT_EQ(vb::CStr(com::Get(exch_, "CustomText2")), "REF9");
    EXPECT_EQ(vb::CLng(com::Get(exch_, "CustomNumber1")), 4242);
    EXPECT_EQ(vb::CLng(com::Get(exch_, "CustomNumber2")), 3);
}

// A signed 16-bit number ends at 32767, so 40000 and 70001 would overflow a field of that size.
// The customer is written as CustomerID and read back as m_CustomerID.
TEST_F(clsCorvaneExchTest, CashierAndCustomerTakeNumbersPast16Bits) {
    com::Let(exch_, "CustomerID", std::int32_t{40000});
    com::Let(exch_, "CashierID", std::int32_t{70001});
    EXPECT_EQ(vb::CLng(com::Get(exch_, "m_CustomerID")), 40000);
    EXPECT_EQ(vb::CLng(com::Get(exch_, "CashierID")), 70001);
}

// Each row is written to both amounts, read back rounded, and the rounded value is turned into
// cents: 12.345 is kept as 12.35 and gives 1235. Rounding to even would have kept 12.34, so the
// first row tells the two rules apart.
TEST_F(clsCorvaneExchTest, AmountsKeepCentsAndConvertToWholeCents) {
    struct Row {
        const char* id;
        double written;
        double kept;
        std::int32_t cents;
    };
    const Row rows[] = {
        {"rounded half away from zero", 12.345, 12.35, 1235},
        {"refund", -15.50, -15.50, -1550},
        {"whole", 100, 100, 10000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(exch_, "Amount", Money(row.written));
        com::Let(exch_, "CashBack", Money(row.written));
        EXPECT_EQ(com::Get(exch_, "Amount").GetCurrency(), Money(row.kept));
        EXPECT_EQ(com::Get(exch_, "CashBack").GetCurrency(), Money(row.kept));
        EXPECT_EQ(vb::CLng(Call("AmountRemoveDecimal", Variant(Money(row.kept)))), row.cents);
    }
    // The conversion rounds by another rule than the properties do: 0.125 is 12.5 cents and goes
    // to the even neighbour 12, not to 13.
    EXPECT_EQ(vb::CLng(Call("AmountRemoveDecimal", Variant(Money(0.125)))), 12) << "halves to even";
    // Both amounts still hold the 100 of the table's last row, which is why CashBack reads 100
    // after the reset. A new last row changes that expectation.
    com::Call(exch_, "ResetVariables");
    EXPECT_EQ(com::Get(exch_, "Amount").GetCurrency(), Money(0));
    EXPECT_EQ(com::Get(exch_, "CashBack").GetCurrency(), Money(100)) << "only the amount is reset";
}

// 30,000,000.00 is 3,000,000,000 cents, more than the 2,147,483,647 a signed 32-bit number can
// hold. The member answers 0 and names itself in the error box.
TEST_F(clsCorvaneExchTest, AmountBeyond32BitsShowsTheErrorBoxAndGivesZero) {
    Script({forms::step::Answer(forms::vbOK), forms::step::Answer(forms::vbOK)});
    EXPECT_EQ(vb::CLng(Call("AmountRemoveDecimal", Variant(Money(30000000.0)))), 0);
    // This is an assertion because the next line reads the first prompt, which an empty list does
    // not have.
    ASSERT_FALSE(Prompts().empty());
    EXPECT_NE(Prompts()[0].find("AmountRemoveDecimal"), std::string::npos) << Prompts()[0];
}

// Both signs have to end at 1550, in the answer and in the argument itself. The Call helper would
// hide the second, so the Variant is passed from here.
TEST_F(clsCorvaneExchTest, NegativeAmountTurnsPositiveInPlace) {
    for (const std::int32_t value : {-1550, 1550}) {
        SCOPED_TRACE(value);
        Variant amount(value);
        EXPECT_EQ(vb::CLng(com::Call(exch_, "ProcessNegativeAmount", Variant::ByRef(amount))), 1550);
        EXPECT_EQ(amount.GetLong(), 1550);
    }
}

// The two checks answer in opposite senses. Roundedto5Cents says true when the amount is fine, so
// 12.53 gives false and a box; CheackAmountCrossed says true when the limit is passed, so
// 99,999.99 is still allowed and 100,000.00 is not.
TEST_F(clsCorvaneExchTest, AmountChecks) {
    const std::string cents = "Please enter the Cash Amount rounded to the nearest 5 cents.";
    const std::string maximum = "The transaction amount exceeds the maximum of $99,999.99";
    struct Row {
        const char* check;
        double amount;
        bool answer;
        std::string message;
    };
    const Row rows[] = {
        {"Roundedto5Cents", 12.00, true, ""},      {"Roundedto5Cents", 12.05, true, ""},
        {"Roundedto5Cents", 12.53, false, cents},  {"CheackAmountCrossed", 99999.99, false, ""},
        {"CheackAmountCrossed", 100000.00, true, maximum},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.check) + " " + std::to_string(row.amount));
        if (!row.message.empty()) Script({forms::step::Answer(forms::vbOK, row.message)});
        // The prompts of earlier rows stay in the list, so a row is judged by how far the list
        // grows: by one with a message, by nothing without.
        const std::size_t before = Prompts().size();
        EXPECT_EQ(vb::CBool(Call(row.check, Variant(Money(row.amount)))), row.answer);
        const std::vector<std::string> prompts = Prompts();
        ASSERT_EQ(prompts.size(), before + (row.message.empty() ? 0u : 1u)) << forms::transcript::Text();
        if (!row.message.empty()) {
            EXPECT_EQ(prompts.back(), row.message);
        }
    }
}

// The indent depends on the layout and on the admin type. Types 4 and 5 add five blanks on the POS
// layout (7 to 12), type 4 does so in the back office (13 to 18), and type 1 stays at the plain 13
// there.
TEST_F(clsCorvaneExchTest, ReceiptLayouts) {
    const std::string seven(7, ' ');
    struct Row {
        std::int16_t adminType;
        const char* layout;
        std::size_t indent;
    };
    const Row rows[] = {{0, "SplitRctPOS", 7},      {4, "SplitRctPOS", 12},     {5, "SplitRctPOS", 12},
                        {0, "SplitRctBackOff", 13}, {4, "SplitRctBackOff", 18}, {1, "SplitRctBackOff", 13}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.layout) + " " + std::to_string(row.adminType));
        // The layout members take only the text; they read the admin type from the object, so it
        // has to be set before the call.
        com::Let(exch_, "intAdminType", row.adminType);
        const std::string blanks(row.indent, ' ');
        // The line break stands before each line and not after it, so the result starts with a
        // break and ends with the text of the last line.
        EXPECT_EQ(vb::CStr(com::Call(exch_, row.layout, std::string("A\r\nB"))),
                  "\r\n" + blanks + "A\r\n" + blanks + "B");
        // Text of blanks alone gives an empty string, without even the leading break or the
        // indent.
        EXPECT_EQ(vb::CStr(com::Call(exch_, row.layout, std::string("   "))), "");
    }
}

// The admin type is still 0, hence the indent of seven. The last line is followed by four empty
// lines and then the cut, and a CR LF pair of the receipt comes out as one line feed on the paper.
TEST_F(clsCorvaneExchTest, ReceiptPrintsOnTheEnabledHostPrinter) {
    // The printer switches are texts, "True" or "False", not booleans.
    gstrPrinter1Value = "True";
    gstrPrinter2Value = "False";
    PrintReceipt("EFTPOS\r\nAPPROVED");
    const std::string paper = opos::PaperText(kPrinter1);
    EXPECT_EQ(paper, "\n       EFTPOS\n       APPROVED\n\n\n\n\n" + std::string(opos::kCutLine) + "\n") << paper;
}

// Three separate reasons for no output: the switch is off, the receipt holds nothing but blanks
// and breaks, or another object has already claimed the printer.
TEST_F(clsCorvaneExchTest, PrintersThatPrintNothing) {
    struct Row {
        const char* id;
        const char* printer1;
        bool held;
        const char* receipt;
    };
    const Row rows[] = {
        {"printer switched off", "False", false, "EFTPOS"},
        {"blank receipt", "True", false, "  \r\n "},
        {"claim refused", "True", true, "EFTPOS"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrPrinter1Value = row.printer1;
        gstrPrinter2Value = "False";
        opos::OPOSPOSPrinter holder;
        if (row.held) {
            // Zero is the OPOS success code, and a claim time-out of 0 means the claim does not
            // wait. From here on the holder has the printer and the exchange's own claim must
            // fail.
            ASSERT_EQ(holder.Open(kPrinter1), 0);
            ASSERT_EQ(holder.ClaimDevice(0), 0);
        }
        PrintReceipt(row.receipt);
        EXPECT_EQ(opos::PaperText(kPrinter1).find("EFTPOS"), std::string::npos);
        if (row.held) {
            // After a refused claim the host's own printer object must not be left enabled.
            EXPECT_FALSE(vb::CBool(com::GetPath(gobjSession, "Register.receiptprinter.CO.DeviceEnabled")))
                << "released and disabled";
        }
    }
}

TEST_F(clsCorvaneExchTest, WindowsPrinterOfTheRegisterPrintsNothing) {
    ASSERT_TRUE(opos::RegisterPrinter("Office", true));
    // The register row is changed before StartHost, so that the session starts with the new
    // printer. The assertion on PrinterType proves the change arrived; without it the test could
    // pass on the old OPOS printer.
    Run("UPDATE Register SET Printer1Type = 1, Printer1Name = 'Office' WHERE ID = 7");
    StartHost();
    ASSERT_EQ(vb::CLng(com::GetPath(gobjSession, "Register.receiptprinter.PrinterType")), 1);
    gstrPrinter1Value = "True";
    gstrPrinter2Value = "False";
    PrintReceipt("EFTPOS");
    EXPECT_EQ(opos::PaperText("Office").find("EFTPOS"), std::string::npos);
}

// With no session object Print_Rct prints nothing and raises blnIsBackOffice, which tells the
// caller that the receipt is still to be printed there.
TEST_F(clsCorvaneExchTest, WithoutASessionTheReceiptIsLeftToTheBackOffice) {
    gstrPrinter1Value = "True";
    // The local reference keeps the session alive while the global one is empty. It is put back
    // before the checks, so that the teardown finds the session again.
    const vb::ObjectRef session = gobjSession;
    gobjSession = nullptr;
    PrintReceipt("EFTPOS");
    gobjSession = session;
    EXPECT_TRUE(vb::CBool(com::Get(exch_, "blnIsBackOffice")));
    EXPECT_EQ(opos::PaperText(kPrinter1).find("EFTPOS"), std::string::npos);
}

} // namespace
} // namespace vx::eft::testing
