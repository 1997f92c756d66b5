// clsPCChargeConfigTest.cpp - the PC Charge configuration record through
// its dispatch interface: the stored document read into the exchange object
// and built back from it.
#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/us/tests/USPopupTest.h"
#include "platform/com/LateBinding.h"

namespace vx::eft::testing {
namespace {

class clsPCChargeConfigTest : public USPopupTest {};

TEST_F(clsPCChargeConfigTest, StoredDocumentReadsIntoTheExchangeAndBuildsBack) {
    // The start-up loaded the store's row.
    EXPECT_EQ(Exch().PrimaryCCProcessCoMerchantID, kPCChargeMerchant);
    EXPECT_EQ(Exch().Path(), kPCChargeFolder);
    EXPECT_EQ(Exch().MSCN, "42");

    const std::string stored =
        "<Configuration><PCCharge><PrimaryCCProcessCoIndex>1</PrimaryCCProcessCoIndex>"
        "<PrimaryCCProcessCoMerchantID>CC-9</PrimaryCCProcessCoMerchantID>"
        "<PrimaryDCProcessCoIndex>2</PrimaryDCProcessCoIndex>"
        "<PrimaryDCProcessCoMerchantID>DC-4</PrimaryDCProcessCoMerchantID>"
        "<xmlORLScriptInstalled>True</xmlORLScriptInstalled><Path>D:\\PCC</Path><MSCN>7</MSCN></PCCharge>"
        "</Configuration>";
    com::Call(gobjPCChargeConfig, "LoadObject", vb::Variant(stored));
    EXPECT_EQ(Exch().PrimaryCCProcessCoIndex(), 1);
    EXPECT_EQ(Exch().PrimaryCCProcessCoMerchantID, "CC-9");
    EXPECT_EQ(Exch().PrimaryDCProcessCoIndex, 2);
    EXPECT_TRUE(Exch().ORLScriptInstalled);
    EXPECT_EQ(Exch().Path(), "D:\\PCC");
    EXPECT_EQ(vb::CStr(com::Call(gobjPCChargeConfig, "LoadXML")), stored);

    // Texts without the provider's node change nothing.
    for (const char* text : {"", "<Configuration/>", "not a document"}) {
        SCOPED_TRACE(text);
        com::Call(gobjPCChargeConfig, "LoadObject", vb::Variant(std::string(text)));
        EXPECT_EQ(Exch().PrimaryCCProcessCoMerchantID, "CC-9");
    }
}

} // namespace
} // namespace vx::eft::testing
