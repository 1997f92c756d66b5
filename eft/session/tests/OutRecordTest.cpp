// OutRecordTest.cpp - the authorisation result record through its dispatch
// interface, created by ProgID and by its class and interface identifiers.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "eft/shared/OutRecord.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// Writes and reads the record's properties late bound, by name and by dispatch number, and checks
// that the member table keeps the same order. This array is the reference for all of that: the
// name at index i has dispatch number i + 1, so "Result" is 1 and "cCash" is 19. Indexes 0 to 16
// hold texts and the last two hold amounts, which is why the loops below split at 17.
const std::array<const char*, 19> kSlots = {
    "Result",   "TerminateLoop", "InvoiceErrorLine", "InvoiceErrorField", "Pan",         "Expiry",
    "Issue",    "Start",         "DateTime",         "Merchant",          "TerminalID",  "Scheme",
    "FloorLimit", "EFTSequence", "AuthorisationCode", "Referral",         "Message",     "cAmount",
    "cCash"};

class OutRecordTest : public testing::EftTest {
protected:
    vb::ObjectRef NewRecord() { return com::CreateObject("EFT.OutRecord"); }
};

TEST_F(OutRecordTest, FreshRecordReadsSeventeenEmptyTextsThenTwoZeros) {
    const vb::ObjectRef record = NewRecord();
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        SCOPED_TRACE(kSlots[i]);
        EXPECT_EQ(vb::CStr(com::Get(record, kSlots[i])), i < 17 ? "" : "0");
    }
}

// All seventeen texts are written before any is read, so a value stored in the wrong slot would
// show up. "Message", at index 16, is then overwritten with an empty text and left out of the
// loop, which proves that an empty text replaces an earlier one.
TEST_F(OutRecordTest, TextPropertiesKeepWhatWasWritten) {
    const vb::ObjectRef record = NewRecord();
    for (std::size_t i = 0; i < 17; ++i) com::Let(record, kSlots[i], std::string("field ") + kSlots[i]);
    com::Let(record, "Message", "");
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(kSlots[i]);
        EXPECT_EQ(vb::CStr(com::Get(record, kSlots[i])), std::string("field ") + kSlots[i]);
    }
    EXPECT_EQ(vb::CStr(com::Get(record, "Message")), "");
}

// Amounts are written as text and held with four decimal places: "1.23456" is rounded to 1.2346,
// and "12.50" reads back as "12.5" because trailing zeros are dropped.
TEST_F(OutRecordTest, AmountsKeepCurrencyAndReadInShortestForm) {
    struct Row {
        const char* id;
        const char* written;
        const char* read;
    };
    const Row rows[] = {
        {"two-places", "12.50", "12.5"}, {"whole", "7.00", "7"},       {"zero", "0.00", "0"},
        {"four-places", "1.2345", "1.2345"}, {"rounded", "1.23456", "1.2346"}, {"negative", "-30", "-30"},
    };
    const vb::ObjectRef record = NewRecord();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        com::Let(record, "cAmount", row.written);
        com::Let(record, "cCash", row.written);
        EXPECT_EQ(vb::CStr(com::Get(record, "cAmount")), row.read);
        EXPECT_EQ(vb::CStr(com::Get(record, "cCash")), row.read);
    }
}

// An empty text is not taken as zero: like "abc" it raises 13, type mismatch. The earlier 3.5 must
// survive both failed writes.
TEST_F(OutRecordTest, AmountThatIsNoNumberRaisesTypeMismatchAndKeepsTheAmount) {
    const vb::ObjectRef record = NewRecord();
    com::Let(record, "cCash", "3.5");
    for (const char* text : {"abc", ""}) {
        SCOPED_TRACE(text);
        try {
            com::Let(record, "cCash", text);
            ADD_FAILURE() << "no error";
        } catch (const vb::VbError& error) {
            EXPECT_EQ(error.Number(), 13);
        }
        EXPECT_EQ(vb::CStr(com::Get(record, "cCash")), "3.5");
    }
}

TEST_F(OutRecordTest, GetAndPutPairsFollowTheSlotOrder) {
    const vb::ObjectRef record = NewRecord();
    for (std::size_t i = 0; i < kSlots.size(); ++i) {
        SCOPED_TRACE(kSlots[i]);
        const std::int32_t dispid = record->GetIDOfName(kSlots[i]);
        EXPECT_EQ(dispid, static_cast<std::int32_t>(i + 1));
        // A get then a put in each slot, and nothing else.
        vb::Variant value = std::string("v");
        // The two amount slots would reject "v" with a type mismatch, so they get "1" instead.
        std::array<vb::Variant, 1> put{i < 17 ? value : vb::Variant("1")};
        record->Invoke(dispid, vb::InvokeKind::PropertyPut, put);
        EXPECT_EQ(vb::CStr(record->Invoke(dispid, vb::InvokeKind::PropertyGet, {})), i < 17 ? "v" : "1");
    }
    EXPECT_EQ(record->GetIDOfName("Amount"), vb::kDispidUnknown);

    const auto& members = OutRecord::Members().Members();
    // Nineteen properties give 38 entries, a Get followed by a Let for each, so entries 34 and 35
    // both belong to "cAmount". The size must be asserted first because the loop indexes kSlots
    // with i / 2.
    ASSERT_EQ(members.size(), 2 * kSlots.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(members[i].name);
        EXPECT_EQ(members[i].name, kSlots[i / 2]);
        EXPECT_EQ(members[i].kind, i % 2 == 0 ? com::MemberKind::Get : com::MemberKind::Let);
    }
}

// Asks for a specific interface as well as the class. The write and read back show that the object
// obtained this way answers to property names like one created by ProgID.
TEST_F(OutRecordTest, CreatedByClassAndInterfaceIdentifiers) {
    const vb::ObjectRef record = com::CreateObject(com::GuidOf("{1ECF34EE-7097-463C-889A-BBC89FA02C9F}"),
                                                   com::GuidOf("{B3BE87FB-CB13-4B08-96D0-A51B648B1936}"));
    ASSERT_TRUE(record);
    com::Let(record, "Pan", "5500000000000004");
    EXPECT_EQ(vb::CStr(com::Get(record, "Pan")), "5500000000000004");
}

} // namespace
} // namespace vx::eft
