// clsDCCRecordTest.cpp - the currency-conversion record, created by ProgID
// and used late-bound as the Spanish popup and the print-receipt hook use it.
#include <gtest/gtest.h>

#include <string>

#include "eft/EftModule.h"
#include "eft/session/clsDCCRecord.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"

namespace vx::eft {
namespace {

using clsDCCRecordTest = testing::EftTest;

constexpr const char* kProperties[] = {"TransactionNo", "POS_ID",  "Store_ID", "EPSReferenceNumber",
                                       "ApprovalCode",  "Amount",  "TxnDate",  "Field1",
                                       "Field2",        "ConversionRate", "CustCurrNumericCode"};

TEST_F(clsDCCRecordTest, NewRecordReadsEmptyInEveryProperty) {
    const vb::ObjectRef record = com::CreateObject(kDCCRecordProgId);
    ASSERT_TRUE(record);
    for (const char* name : kProperties) {
        SCOPED_TRACE(name);
        EXPECT_EQ(com::Get(record, name).GetString(), "");
    }
}

TEST_F(clsDCCRecordTest, EachPropertyKeepsItsTextUnchangedAndApart) {
    const vb::ObjectRef record = com::CreateObject(kDCCRecordProgId);
    // Blanks and leading zeros stay; every property gets its own text so a
    // property bound to the wrong field shows.
    for (const char* name : kProperties) com::Let(record, name, std::string(" 007 ") + name);
    for (const char* name : kProperties) {
        SCOPED_TRACE(name);
        EXPECT_EQ(com::Get(record, name).GetString(), std::string(" 007 ") + name);
    }
    const auto& typed = *vb::Ref<clsDCCRecord>::From(record);
    EXPECT_EQ(typed.ConversionRate, " 007 ConversionRate");
    EXPECT_EQ(typed.Field2, " 007 Field2");
}

TEST_F(clsDCCRecordTest, AddInResetReleasesTheSaleRecord) {
    gobjDCCRecord = vb::MakeObject<clsDCCRecord>();
    ResetAddInState();
    EXPECT_FALSE(gobjDCCRecord);
}

} // namespace
} // namespace vx::eft
