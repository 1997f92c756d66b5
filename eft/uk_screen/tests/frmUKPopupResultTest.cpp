// frmUKPopupResultTest.cpp - the cash-back refusal for a customer who is not
// present, the stored card shown in the card-entry view, the approved
// result recorded in the account history, and the register's options
// published to the host session's variables.
#include "eft/uk_screen/tests/UKPopupTest.h"
#include "eft/uk_screen/tests/RecordingRegister.h"

#include "eft/data/clsEncrypt.h"
#include "eft/data/modSessionSettings.h"
#include "eft/data/clsAccountHistories.h"
#include "eft/session/clsTrackData.h"
#include "eft/shared/clsTransInfo.h"
#include "eft/data/modSessionStartup.h"
#include "host/HostRegistry.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Random.h"

namespace vx::eft::testing {
namespace {

// These tests call the popup's methods directly and look at what they leave behind: the prompts,
// the text boxes, the rows in the account history and the variables of the recording session.
// SetUp gives that session known cashier, customer, transaction and time values, which Save_Result
// must copy into its row. Approved supplies the card side of the result, and Slots links the
// add-in's options to host variable numbers.
class frmUKPopupResultTest : public UKPopupTest {
protected:
    void SetUp() override {
        UKPopupTest::SetUp();
        session_ = vb::MakeObject<RecordingSession>();
        session_->cashierId = 12;
        session_->customerId = 345;
        session_->transactionNumber = 6789;
        session_->transactionTime = vb::Variant(kSaleTime);
        gobjSession = vb::ObjectRef(session_);
    }
    void TearDown() override {
        // The global reference is dropped as well as the fixture's own, so the session does not
        // outlive the test.
        gobjSession = nullptr;
        session_ = nullptr;
        UKPopupTest::TearDown();
    }
    // An approved working record of card 4111111111111111.
    static void Approved() {
        OutRecord& out = WorkingOutRecord();
        out.Pan = "4111111111111111";
        out.Expiry = "2712";
        out.AuthorisationCode = "AUTH42";
        // A result that differs from the authorisation code, so a test can see Save_Result
        // overwrite it with AUTH42.
        out.Result = "0";
    }
    // Host variable slot k (1 to 3) of the add-in names host variable
    // numbers[k-1].
    static void Slots(const std::vector<int>& numbers) {
        // The position in the list is the slot and the value is the host variable number; 0 leaves
        // that slot without a variable. For {4, 0, 9}, entries are written for 4 as slot 1 and for
        // 9 as slot 3.
        for (std::size_t k = 0; k < numbers.size(); ++k)
            if (numbers[k] != 0) host::WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(numbers[k]),
                                 "Vx Zuvevo Vazodo - " + std::to_string(k + 1));
    }

    const vb::Date kSaleTime = vb::MakeDate(2026, 12, 15, 9, 45, 0);
    vb::Ref<RecordingSession> session_;
};

// The refusal needs both conditions, customer not present and an amount of cash back, so each of
// the other rows takes one of them away.
TEST_F(frmUKPopupResultTest, CashBackIsRefusedOnlyWhenTheCustomerIsNotPresent) {
    struct Row {
        const char* id;
        const char* mots;
        double cash;
        bool refused;
    } rows[] = {{"not present with cash back", "True", 5.00, true},
                {"not present without cash back", "True", 0, false},
                {"present with cash back", "False", 5.00, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gstrMotsValue = row.mots;
        gblnSuccess = false;
        m_finished = false;
        // Prompts pile up over the rows, so the count is compared with its value before the call.
        const std::size_t before = Prompts().size();
        if (row.refused)
            Script({forms::step::Answer(forms::vbOK, "CashBack is not supported when customer is not present")});
        EXPECT_EQ(Popup().ChkCashBackForCNP(Money(row.cash)), row.refused);
        EXPECT_EQ(Prompts().size(), before + (row.refused ? 1 : 0));
        EXPECT_FALSE(gblnSuccess);
        // A refusal also finishes the popup, whereas an accepted amount leaves it open for the
        // sale to go on.
        EXPECT_EQ(m_finished, row.refused);
    }
}

TEST_F(frmUKPopupResultTest, StoredCardFillsTheBoxesOfTheModeAndNeverTheSecurityCode) {
    WriteFile("C:\\Vx\\IINTable.txt", "4;4;0;2;4;VISA\r\n");
    gobjTrackData = com::CreateObject(kTrackDataProgId);
    const std::pair<const char*, const char*> stored[] = {{"Card", "4111111111111111"}, {"ExpiryDate", "2712"},
                                                          {"PIN", "LS1 4AB"},         {"Address", "221B"},
                                                          {"CVV", "987"},             {"StDate", "0124"},
                                                          {"IssueNo", "3"}};
    // The values are set by property name through late binding, so a misspelt name would show up
    // at run time and not when compiling.
    for (const auto& [name, value] : stored) com::Let(gobjTrackData, name, std::string(value));
    frmUKPopup& f = Popup();
    struct Row {
        const char* id;
        std::int32_t mode;
        const char* mots;
        // Whether the mode fills every box or just the number and expiry. The last two rows differ
        // in customer presence and both fill everything, so it is the mode that decides.
        bool all;
    } rows[] = {{"file mode, present", cActivateSelvaneFile, "False", false},
                {"socket mode", cActivateSelvaneSocket, "False", false},
                {"link socket, not present", cActivateSelvanePortwaysocket, "True", true},
                {"terminal, present", cActivateSelvanePellam, "False", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        gLocalSettings.gintProgramActivateValue = row.mode;
        gstrMotsValue = row.mots;
        for (forms::TextBox* box : {&f.txtPAN, &f.txtExpiry, &f.txtCityPin, &f.txtHouseNo, &f.txtVerify, &f.txtStart,
                                    &f.txtIssue}) {
            // A marker text separates a box that was left alone, which keeps "old", from one that
            // was cleared.
            box->Text("old");
        }
        f.DisplayVxCDetails();
        EXPECT_EQ(f.txtPAN.Text(), "4111111111111111");
        EXPECT_EQ(f.txtExpiry.Text(), "2712");
        EXPECT_EQ(f.txtCityPin.Text(), row.all ? "LS1 4AB" : "old");
        EXPECT_EQ(f.txtHouseNo.Text(), row.all ? "221B" : "old");
        EXPECT_EQ(f.txtStart.Text(), row.all ? "0124" : "old");
        EXPECT_EQ(f.txtIssue.Text(), row.all ? "3" : "old");
        // In the modes that fill everything this box is emptied although 987 is stored, so text
        // from an earlier card does not stay in it either.
        EXPECT_EQ(f.txtVerify.Text(), row.all ? "" : "old") << "the stored security code is never shown";
        const bool notPresent = std::string(row.mots) == "True";
        // The two option buttons must be opposites: index 0 is customer present and index 1 not
        // present.
        EXPECT_EQ(f.optCustomer[0].Value(), !notPresent);
        EXPECT_EQ(f.optCustomer[1].Value(), notPresent);
    }
}

TEST_F(frmUKPopupResultTest, SaveResultAddsOneRowWithTheSaleKeys) {
    Approved();
    gintTransactionKind = 5;
    // These are the amounts at namespace level, not the popup's member of the same name.
    eft::gcurrAmount = Money(25.50);
    eft::gcurrCash = Money(10);
    gobjAccountHistory = vb::MakeObject<clsAccountHistory>();
    // Holding the earlier marker keeps its object alive, so the new one cannot be given the same
    // address and the pointer comparison at the end is reliable.
    const vb::Ref<clsAccountHistory> earlier = gobjAccountHistory;
    ASSERT_TRUE(Popup().Save_Result());
    EXPECT_EQ(WorkingOutRecord().Result, "AUTH42");
    ASSERT_EQ(AccountHistories()->Count(), 1);
    const vb::Ref<clsAccountHistory> row = AccountHistories()->Item(vb::Variant(1));
    EXPECT_EQ(row->CashierID, 12);
    EXPECT_EQ(row->CustomerID, 345);
    EXPECT_EQ(row->TransactionNumber, 6789);
    EXPECT_EQ(row->TransactionType, 5);
    // The row keeps the time as text, so the expected value goes through the same conversion
    // instead of a fixed string that would depend on the locale.
    EXPECT_EQ(row->Time, vb::CStr(vb::Variant(kSaleTime)));
    // The number is stored encoded with a random shift, so the stored text can differ from run to
    // run; only the decoded value can be compared.
    EXPECT_EQ(vb::MakeObject<clsEncrypt>()->DeCode(row->AccountNumber), "4111111111111111");
    EXPECT_EQ(row->ExpiryDate, "2712");
    EXPECT_EQ(row->Amount, Money(25.50));
    EXPECT_EQ(row->CashBack, Money(10));
    EXPECT_EQ(row->gratuity, vb::Currency());
    EXPECT_EQ(row->ResultCode, "AUTH42");
    EXPECT_EQ(row->CustomText1, "AUTH42");
    EXPECT_EQ(row->CustomText2, "");
    EXPECT_EQ(row->Street, "");
    ASSERT_TRUE(gobjAccountHistory);
    EXPECT_NE(gobjAccountHistory.Get(), earlier.Get()) << "a new marker replaces the earlier one";
    EXPECT_TRUE(gobjAccountHistory->SaveToDB);
}

TEST_F(frmUKPopupResultTest, SaveResultOnTheVur2009HostKeysFromTheRequestAndCodesTheNumberOnce) {
    Approved();
    // A number of high digits under the cipher's largest shift: coded twice,
    // it would pass the cipher's range and be stored empty.
    WorkingOutRecord().Pan = "4999999999999999";
    // Always gives 0.99 and ignores seeding, so the cipher cannot return to a varying shift by
    // seeding the generator again.
    struct LastDigit : vb::RandomSource {
        void Seed(double) override {}
        float Next() override { return 0.99f; }
    } digit;
    vb::SetRandomSource(&digit);
    // The recording session is still set with 12, 345 and 6789, so finding 3, 4 and 5 in the row
    // proves that the keys came from the request.
    gflagPOS2009 = true;
    gobjTransInfo = vb::MakeObject<clsTransInfo>();
    gobjTransInfo->CashierID = 3;
    gobjTransInfo->CustomerID = 4;
    gobjTransInfo->TransactionNumber = 5;
    gobjTransInfo->Time = "2026-12-15 09:45:00";
    // The answer is kept and checked after the random source is put back. The source is a local
    // object, and a failed ASSERT here would return with the global pointer still aimed at it.
    const bool saved = Popup().Save_Result();
    vb::SetRandomSource(nullptr);
    ASSERT_TRUE(saved);
    const vb::Ref<clsAccountHistory> row = AccountHistories()->Item(vb::Variant(1));
    EXPECT_EQ(row->CashierID, 3);
    EXPECT_EQ(row->CustomerID, 4);
    EXPECT_EQ(row->TransactionNumber, 5);
    EXPECT_EQ(vb::MakeObject<clsEncrypt>()->DeCode(row->AccountNumber), "4999999999999999");
    // Twelve X characters and the last four digits of the 16-digit number.
    EXPECT_EQ(row->MaskedAcNo, "XXXXXXXXXXXX9999");
    EXPECT_EQ(row->ResultCode, "AUTH42");
}

TEST_F(frmUKPopupResultTest, SaveResultWithoutASessionReportsAndAnswersFalse) {
    Approved();
    // Save_Result copies the authorisation code into Result before it reads the session. The
    // failure therefore comes after that copy but before a history marker is created, which is why
    // one check finds AUTH42 and the other finds no marker.
    gobjSession = nullptr;
    Script({forms::step::Answer(forms::vbOK)});
    EXPECT_FALSE(Popup().Save_Result());
    ASSERT_FALSE(Prompts().empty());
    EXPECT_NE(Prompts().back().find("Save_Result in UKPopUp"), std::string::npos);
    EXPECT_EQ(WorkingOutRecord().Result, "AUTH42") << "the copy made before the failure stays";
    EXPECT_FALSE(gobjAccountHistory);
}

TEST_F(frmUKPopupResultTest, SessionFlagsFollowTheOptionsInTheUKModesOnly) {
    // Slot 1 carries the print-receipts option, slot 2 the not-present option and slot 3 the
    // CCSCNP option. "True" is written as "1" and "False" as "0", giving 4=1, 6=0 and 9=1.
    Slots({4, 6, 9});
    gstrPCRValue = "True";
    gstrMotsValue = "False";
    gstrCCSCNPValue = "True";
    struct Row {
        const char* id;
        std::int32_t mode;
        bool written;
    } rows[] = {{"file mode", cActivateSelvaneFile, true},
                {"terminal", cActivateSelvanePellam, true},
                {"South Africa", 11, false},
                {"Australia", 1, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Without this, values written by the terminal row would still be there when the next row
        // expects none.
        session_->variables.clear();
        gLocalSettings.gintProgramActivateValue = row.mode;
        Popup().Set_Session_Flags();
        const std::map<std::int32_t, std::string> expected = {{4, "1"}, {6, "0"}, {9, "1"}};
        const std::map<std::int32_t, std::string> none;
        EXPECT_EQ(session_->variables, row.written ? expected : none);
    }
    // The loop ends in a mode that writes nothing, so a UK mode is set again; the missing session
    // is then the only reason for nothing being written.
    gLocalSettings.gintProgramActivateValue = cActivateSelvaneFile;
    gobjSession = nullptr;
    Popup().Set_Session_Flags();
    EXPECT_TRUE(Prompts().empty()) << "without a session nothing is written and nothing fails";
}

TEST_F(frmUKPopupResultTest, SessionFlagsSkipASlotWithoutAHostVariable) {
    // The empty middle slot must not shift the others: slot 3 still goes to variable 9, and no
    // entry appears for slot 2.
    Slots({4, 0, 9});
    gstrPCRValue = "False";
    gstrCCSCNPValue = "True";
    Popup().Set_Session_Flags();
    EXPECT_EQ(session_->variables, (std::map<std::int32_t, std::string>{{4, "0"}, {9, "1"}}));
}

} // namespace
} // namespace vx::eft::testing
