// clsTrackDataTest.cpp - the card record through its dispatch interface: the
// defaults of a new record, the card-range lookup of every Card write and
// the fields the UK screens read.
#include "eft/session/clsTrackData.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/session/tests/SessionTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using testing::SessionTest;

class clsTrackDataTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        gstrDataDirectory = "C:\\Vx\\";
        record_ = com::CreateObject(kTrackDataProgId);
    }
    void TearDown() override {
        record_ = nullptr;
        SessionTest::TearDown();
    }
    std::string Text(const char* name) { return vb::CStr(com::Get(record_, name)); }
    vb::ObjectRef record_;
};

TEST_F(clsTrackDataTest, NewRecordHasTheSeparatorsAndEmptyTexts) {
    EXPECT_EQ(Text("StartSentinel"), ";");
    EXPECT_EQ(Text("EndSentinel"), "?");
    EXPECT_EQ(Text("Track2Splitter"), "=");
    EXPECT_EQ(Text("MemberSplitter"), "^");
    for (const char* name : {"Address", "Zip", "CVV", "StDate", "IssueNo", "Card", "ExpiryDate", "PIN", "CardScheme"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "");
    }
    EXPECT_FALSE(vb::CBool(com::Get(record_, "TracksProcessed")));
    EXPECT_EQ(vb::CLng(com::Get(record_, "CardReadState")), 0);
}

TEST_F(clsTrackDataTest, CardWriteNamesTheSchemeOfTheFirstMatchingRange) {
    WriteRootFile("C:\\Vx\\IINTable.txt", "4;4;x;2;2;VISA\r\n51;55;x;0;0;MASTERCARD\r\n6;6\r\n");
    struct Row {
        const char* id;
        const char* card;
        const char* scheme;
    } rows[] = {
        {"two-digit range", "5412345678901234", "MASTERCARD"},
        {"one-digit range", "4111111111111111", "VISA"},
        {"no range keeps the last scheme", "3011000000000004", "VISA"},
        {"line without a name gives its last field", "6011000000000004", "6"},
        {"empty number matches nothing", "", "6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(record_, "Card", std::string(row.card));
        EXPECT_EQ(Text("Card"), row.card);
        EXPECT_EQ(Text("CardScheme"), row.scheme);
    }
}

TEST_F(clsTrackDataTest, CardWriteWithoutTheTableRaisesAfterStoringTheNumber) {
    WriteRootFile("C:\\Vx\\other.txt", "");
    try {
        com::Let(record_, "Card", std::string("4111"));
        FAIL() << "no error for a missing card-range table";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 53);
    }
    EXPECT_EQ(Text("Card"), "4111");
}

TEST_F(clsTrackDataTest, StoredCardFieldsReadBackAndClearKeepsTheAddress) {
    WriteRootFile("C:\\Vx\\IINTable.txt", "4;4;VISA\r\n");
    const std::pair<const char*, const char*> values[] = {
        {"Address", "12"}, {"PIN", "AB1 2CD"}, {"CVV", "123"}, {"StDate", "0124"}, {"IssueNo", "2"},
        {"ExpiryDate", "2712"}, {"Card", "4111111111111111"}};
    for (const auto& [name, value] : values) com::Let(record_, name, std::string(value));
    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), value);
    }
    com::Call(record_, "Clear");
    for (const char* name : {"Card", "ExpiryDate", "PIN", "CardScheme"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(name), "");
    }
    EXPECT_EQ(Text("Address"), "12");
    EXPECT_EQ(Text("CVV"), "123");
}

} // namespace
} // namespace vx::eft
