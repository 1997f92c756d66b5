// USProcessorTablesTest.cpp - the processor tables, the combo boxes and the
// AVS and CVV2 texts, through the PC Charge exchange's dispatch interface.
#include <gtest/gtest.h>

#include "eft/us/tests/USExchangeTest.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Dispatch.h"
#include "platform/forms/Form.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

using vb::Variant;

// Drives the PC Charge exchange by member name: a property is written, then the code, list or text
// that follows from it is read back. The fixture makes one exchange per test, so the rows of a
// table run against the same object and a later row sees what an earlier one left. The small form
// supplies real combo boxes for the exchange to fill, handed over as dispatch objects.
class frmProcessors : public forms::Form {
public:
    frmProcessors() : Form("frmProcessors") {}
    forms::ComboBox cboCredit{this, "cboCredit"};
    forms::ComboBox cboDebit{this, "cboDebit"};

protected:
    // Style 2 is the drop-down list, whose text comes only from a selected row, so an empty Text
    // goes with a ListIndex of -1.
    void Design() override {
        cboCredit.Style(2);
        cboDebit.Style(2);
    }
};

class USProcessorTablesTest : public USExchangeTest {
protected:
    void SetUp() override {
        USExchangeTest::SetUp();
        // A fatal failure in the base set-up returns only from that function; without this check
        // the exchange would be created on a half-built fixture.
        if (HasFatalFailure()) return;
        exch_ = New("EFT.clsPCChargeExch");
    }
    std::string Text(const char* member) { return vb::CStr(com::Get(exch_, member)); }
    vb::ObjectRef exch_;
};

TEST_F(USProcessorTablesTest, CreditIndexSetsTheProcessorCode) {
    EXPECT_EQ(Text("CCPrimaryProcessor"), "") << "no code before an index is written";
    struct Row {
        const char* id;
        std::int16_t index;
        const char* code;
    };
    // Codes are padded with blanks to four characters, so NB is followed by two blanks. The row
    // with index 22 has to stay last: the refused indexes below expect its BMON to be still in
    // place.
    const Row rows[] = {{"first", 0, "CES "}, {"two-letters", 3, "NB  "}, {"four-letters", 8, "VISA"},
                        {"last", 22, "BMON"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(exch_, "PrimaryCCProcessCoIndex", row.index);
        EXPECT_EQ(Text("CCPrimaryProcessor"), row.code);
        EXPECT_EQ(vb::CInt(com::Get(exch_, "PrimaryCCProcessCoIndex")), row.index);
    }
    // The table has rows 0 to 22, so 23 is the first index past the end and -1 the first before
    // the start. Both raise error 9, subscript out of range, yet the index is stored, so index and
    // code disagree afterwards.
    for (std::int16_t bad : {std::int16_t{23}, std::int16_t{-1}}) {
        SCOPED_TRACE(bad);
        try {
            com::Let(exch_, "PrimaryCCProcessCoIndex", bad);
            ADD_FAILURE() << "no error for index " << bad;
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), 9);
        }
        EXPECT_EQ(vb::CInt(com::Get(exch_, "PrimaryCCProcessCoIndex")), bad) << "the index is stored";
        EXPECT_EQ(Text("CCPrimaryProcessor"), "BMON") << "the code stays";
    }
}

TEST_F(USProcessorTablesTest, CombosListEveryRowAndSelectTheConfiguredOne) {
    auto form = forms::NewInstance<frmProcessors>();
    const vb::ObjectRef credit = forms::DispatchOf(form->cboCredit);
    const vb::ObjectRef debit = forms::DispatchOf(form->cboDebit);

    com::Let(exch_, "PrimaryCCProcessCoIndex", std::int16_t{20});
    com::Call(exch_, "PopulateCreditCardProcessingCompany", Variant(credit));
    ASSERT_EQ(form->cboCredit.ListCount(), 23);
    EXPECT_EQ(form->cboCredit.List(0), "Card Establishment Services(CES )");
    EXPECT_EQ(form->cboCredit.List(15), "NOVA(NOVA)");
    EXPECT_EQ(form->cboCredit.List(20), "BancTech Payment Sytems(BPS )");
    EXPECT_EQ(form->cboCredit.ListIndex(), 20);

    struct Row {
        const char* id;
        std::int16_t index;
        int selected;
        const char* text;
    };
    // The debit table has rows 0 to 6. Index 7 raises no error, neither when written nor when the
    // box is filled, and leaves nothing selected; the 0 after it shows that a selection comes
    // back.
    const Row rows[] = {{"last-row", 6, 6, "Lynk(LYNK)"}, {"beyond", 7, -1, ""}, {"first", 0, 0, "Cash Lane(CASH)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(exch_, "PrimaryDCProcessCoIndex", row.index);
        com::Call(exch_, "PopulateDebitCardProcessingCompany", Variant(debit));
        ASSERT_EQ(form->cboDebit.ListCount(), 7) << "filled anew, not appended";
        EXPECT_EQ(form->cboDebit.ListIndex(), row.selected);
        EXPECT_EQ(form->cboDebit.Text(), row.text);
    }
}

TEST_F(USProcessorTablesTest, AnswerCodesGiveTheirTexts) {
    struct Row {
        const char* id;
        const char* member;   // code property
        const char* code;
        const char* text;
    };
    const Row rows[] = {
        {"avs-lower", "AVSResultCode", "y", "Address and 5-digit ZIP code match"},
        {"avs-D", "AVSResultCode", "D", "Street address and postal code matches"},
        {"avs-M", "AVSResultCode", "M", "Street address and postal code matches"},
        {"avs-Z", "AVSResultCode", "Z", "5-digit ZIP code matches, address does not"},
        {"avs-unknown", "AVSResultCode", "Q", ""},
        {"avs-empty", "AVSResultCode", "", ""},
        {"avs-two", "AVSResultCode", "YY", ""},
        {"cvv-lower", "CVVResultCode", "m", "CVV2/CVC2 match"},
        {"cvv-S", "CVVResultCode", "s",
         "Issuer indicates that the CVV2/CVC2 data should be present on the card, but merchant has indicated that "
         "the CVV2/CVC2 data is not present on the card"},
        {"cvv-empty", "CVVResultCode", "", ""},
        {"cvv-unknown", "CVVResultCode", "Y", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(exch_, row.member, std::string(row.code));
        const bool avs = std::string(row.member) == "AVSResultCode";
        EXPECT_EQ(Text(avs ? "AVSResultDescription" : "CVVResultDescription"), row.text);
        // The AVS text can also be had by passing the code as an argument, and both ways must
        // agree.
        if (avs) {
            EXPECT_EQ(vb::CStr(com::Call(exch_, "GetAVSDescription", std::string(row.code))), row.text);
        }
    }
}

} // namespace
} // namespace vx::eft::testing
