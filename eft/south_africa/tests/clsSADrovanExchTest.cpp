// clsSADrovanExchTest.cpp - the card-range lookup over "IINTable.txt".
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "eft/data/modSessionStartup.h"
#include "eft/south_africa/clsSADrovanExch.h"
#include "eft/testing/EftTest.h"
#include "platform/files/WindowsPath.h"
#include "platform/vb/VbError.h"

namespace vx::eft::testing {
namespace {

class clsSADrovanExchTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        gstrDataDirectory = "C:\\Data\\";
        std::filesystem::create_directories(files::MapPath("C:\\Data").host);
    }
    void WriteTable(const std::string& text) {
        std::ofstream(files::MapPath("C:\\Data\\IINTable.txt").host, std::ios::binary) << text;
    }
};

TEST_F(clsSADrovanExchTest, FirstRangeHoldingTheNumberGivesItsDescription) {
    WriteTable("3400;3499;15;4;0;AMEX\r\n4000;4999;16;0;0;VISA\r\n4111;4111;16;0;0;VISA TEST\r\n5000;5999\r\n");
    struct Row {
        const char* id;
        const char* pan;
        const char* expected;
    };
    const Row rows[] = {
        {"inside the first range", "3456", "AMEX"},
        {"first matching line wins", "4111", "VISA"},
        {"longer number compares as text", "41111111", "VISA"},
        {"line without description gives its last field", "5500", "5999"},
        {"no range", "6011", ""},
        {"empty number sorts first", "", ""},
    };
    clsSADrovanExch exchange;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(exchange.GetCardDetails(row.pan), row.expected);
    }
}

TEST_F(clsSADrovanExchTest, MissingFileRaisesToTheCaller) {
    clsSADrovanExch exchange;
    try {
        exchange.GetCardDetails("4111");
        FAIL() << "a missing card-range file must raise";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
}

} // namespace
} // namespace vx::eft::testing
