// clsSADrovanConfigTest.cpp - the South-African configuration record by its
// ProgID on a till started in mode 11: its document read from the project
// configuration table and built again from the shared exchange.
#include "eft/south_africa/clsSADrovanConfig.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/south_africa/tests/SAPopupTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/Transcript.h"

namespace vx::eft::testing {
namespace {

// Serves twice: as the "budget-on" document given to LoadObject and as the exact text LoadXML has
// to return. The comparison is character by character, so the element order, the 1 and 0 and the
// lack of white space all matter.
constexpr const char* kOnOff =
    "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod><PreAuthCode>0</PreAuthCode></SADrovan></Configuration>";

class clsSADrovanConfigTest : public SAPopupTest {
protected:
    // Reads a switch from the shared gobjDrovanConfig by its property name, whichever instance did
    // the loading.
    static std::int16_t Switch(const char* name) { return vb::CInt(com::Get(gobjDrovanConfig, name)); }
    static void Switches(std::int16_t budget, std::int16_t preAuth) {
        com::Let(gobjDrovanConfig, "EnableBudgetPeriod", vb::Variant(budget));
        com::Let(gobjDrovanConfig, "EnablePreAuthCode", vb::Variant(preAuth));
    }
};

TEST_F(clsSADrovanConfigTest, DocumentsSetTheSwitchesOfTheSharedRecord) {
    struct Row {
        const char* id;
        const char* xml;
        std::int16_t budget, preAuth;
    };
    // Each row gives the switches expected after its document, starting from both off. An expected
    // 0 therefore covers a switch read as 0 as well as one the reading never reached.
    const Row rows[] = {
        {"budget-on", kOnOff, 1, 0},
        {"both-on",
         "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod><PreAuthCode>1</PreAuthCode></SADrovan></Configuration>",
         1, 1},
        {"pre-auth-only",
         "<Configuration><SADrovan><BudgetPeriod>0</BudgetPeriod><PreAuthCode>1</PreAuthCode></SADrovan></Configuration>",
         0, 1},
        {"no-section", "<Configuration><Corvane/></Configuration>", 0, 0},
        {"empty", "", 0, 0},
        {"not-xml", "<Configuration><SADrovan>", 0, 0},
        // The reading stops at the first missing number: what follows is
        // not read, what went before stays.
        {"budget-missing", "<Configuration><SADrovan><PreAuthCode>1</PreAuthCode></SADrovan></Configuration>", 0, 0},
        {"pre-auth-missing", "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod></SADrovan></Configuration>", 1, 0},
    };
    // Another instance reads the document: the values go to gobjDrovanConfig.
    vb::ObjectRef reader = com::CreateObject(kSADrovanConfigProgId);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Both switches go back to 0 before each row. Without this the 1 and 1 left by "both-on"
        // would still stand when "empty" or "not-xml" is judged.
        Switches(0, 0);
        com::Call(reader, "LoadObject", vb::Variant(std::string(row.xml)));
        EXPECT_EQ(Switch("EnableBudgetPeriod"), row.budget);
        EXPECT_EQ(Switch("EnablePreAuthCode"), row.preAuth);
        EXPECT_EQ(vb::CInt(com::Get(reader, "EnableBudgetPeriod")), 0) << "the reader's own switches stay";
    }
    // Even the unreadable documents pass without a message box to the cashier.
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
}

TEST_F(clsSADrovanConfigTest, LoadReadsTheProvidersRowAndLeavesBothOffWithoutOne) {
    struct Row {
        const char* id;
        const char* insert;  // the provider's row, or none
        std::int16_t budget, preAuth;
    };
    const std::string both =
        "<Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod><PreAuthCode>1</PreAuthCode></SADrovan></Configuration>";
    // The question mark is filled with the document that turns both switches on. The row of
    // provider 3 holds that same document, so its expected zeros show that Load reads only
    // provider 4.
    const Row rows[] = {
        {"row", "INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (4, ?)", 1, 1},
        {"empty-options", "INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (4, '')", 0, 0},
        {"other-provider-only", "INSERT INTO VxEFT_ProjectConfiguration (ProviderID, Options) VALUES (3, ?)", 0, 0},
        {"no-row", nullptr, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Run("DELETE FROM VxEFT_ProjectConfiguration");
        if (row.insert) {
            const std::string text = row.insert;
            // Only the texts with a placeholder get a bound value; the empty-options text carries
            // its own literal and runs without parameters.
            if (text.find('?') != std::string::npos) Run(text, {vb::Variant(both)});
            else Run(text);
        }
        Switches(0, 0);
        // Load answers True in each case, also with empty options or no row, so its result does
        // not tell whether a configuration was found.
        EXPECT_TRUE(vb::CBool(com::Call(gobjDrovanConfig, "Load")));
        EXPECT_EQ(Switch("EnableBudgetPeriod"), row.budget);
        EXPECT_EQ(Switch("EnablePreAuthCode"), row.preAuth);
    }
}

TEST_F(clsSADrovanConfigTest, LoadXMLBuildsTheDocumentFromTheExchangesSwitches) {
    Switches(0, 1);  // the record's own switches are not what is written
    // The exchange gets 1 and 0 against the record's 0 and 1, so the text shows which of the two
    // objects was written out.
    com::Let(gobjDrovanExch, "EnableBudgetPeriod", vb::Variant(std::int16_t{1}));
    com::Let(gobjDrovanExch, "EnablePreAuthCode", vb::Variant(std::int16_t{0}));
    const std::string xml = vb::CStr(com::Call(gobjDrovanConfig, "LoadXML"));
    EXPECT_EQ(xml, kOnOff);
    // Read back, the document gives the same switches.
    com::Call(gobjDrovanConfig, "LoadObject", vb::Variant(xml));
    // The record held 0 and 1 until the read-back, so both values have to change for these checks
    // to pass.
    EXPECT_EQ(Switch("EnableBudgetPeriod"), 1);
    EXPECT_EQ(Switch("EnablePreAuthCode"), 0);
}

} // namespace
} // namespace vx::eft::testing
