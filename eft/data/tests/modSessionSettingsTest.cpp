// modSessionSettingsTest.cpp - the settings record: load with Null columns,
// defaults, the host schema test and the printer-kind reader, on the sample
// store's database.
#include "eft/data/modSessionSettings.h"

#include <gtest/gtest.h>

#include "eft/data/clsDatabase.h"
#include "eft/data/tests/ConnectedDatabaseTest.h"
#include "eft/shared/SessionObjects.h"
#include "host/HostRegistry.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// Checks how the settings row is converted into gConfiguration, which defaults replace it, and how
// the local store and the printer type are found. SettingsRow seeds the row, alters it and opens
// the recordset that LoadConfiguration then reads. gConfiguration, gStore and gflagPOS2009 are
// globals, so the tests plant values in them first to tell a field that was written from one that
// was left alone. A second fixture repeats the store lookup on the VUR 2009 schema.
constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

class modSessionSettingsTest : public testing::ConnectedDatabaseTest {
protected:
    // The settings row as the console seeds it, with `update` applied.
    vb::Ref<ado::Recordset> SettingsRow(const std::string& update = {}) {
        db_->Execute(sql_->InsertVxEFT_Settings_First());
        // The text is the SET list of an UPDATE, so several columns can be changed at once,
        // separated by commas.
        if (!update.empty()) db_->Execute("UPDATE VxEFT_Settings SET " + update);
        return gobjDatabase->GetRecordset(sql_->GetSettings());
    }
};

TEST_F(modSessionSettingsTest, NullTextLoadsEmptyAndNullNumberStopsTheLoad) {
    auto rs = SettingsRow("PCCW_CCMerchantNo1 = NULL");
    // The planted text shows that a Null column overwrites the field with empty text and does not
    // skip it.
    gConfiguration.strCCMerchantNo1 = "before";
    LoadConfiguration(rs);
    EXPECT_EQ(gConfiguration.strCCMerchantNo1, "");
    EXPECT_EQ(gConfiguration.MaximumNoOfUsers, 4);
    EXPECT_EQ(gConfiguration.intCCProcessingCompany1, 8);
    EXPECT_EQ(gConfiguration.ReceiptName, "POS Receipt");
    rs->Close();

    // The load goes field by field and undoes nothing when it fails. MaximumNoOfUsers is read
    // before the Null company number and becomes 7, while the merchant number comes after it and
    // never receives '123'.
    db_->Execute("UPDATE VxEFT_Settings SET PCCW_CCProcessingCompany1 = NULL, MaximumNoOfUsers = 7, "
                 "PCCW_CCMerchantNo1 = '123'");
    rs = gobjDatabase->GetRecordset(sql_->GetSettings());
    try {
        LoadConfiguration(rs);
        ADD_FAILURE() << "a Null number loaded";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 13);
    }
    EXPECT_EQ(gConfiguration.MaximumNoOfUsers, 7) << "fields before the failing one stay loaded";
    EXPECT_EQ(gConfiguration.strCCMerchantNo1, "") << "fields after it keep their values";
}

TEST_F(modSessionSettingsTest, MaximumNoOfUsersBeyondSixteenBitsOverflows) {
    // The largest signed 16-bit value is 32767. The load raises error 6 for 40000 and does not
    // wrap it round to -25536.
    auto rs = SettingsRow("MaximumNoOfUsers = 40000");
    try {
        LoadConfiguration(rs);
        ADD_FAILURE() << "40000 loaded into 16 bits";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 6);
    }
}

TEST_F(modSessionSettingsTest, DefaultsLeaveThreeFieldsAsTheyWere) {
    // The second footer line is copied from the store name, so the store has to be known before
    // the defaults are set.
    gStore.StoreName = "Corner Shop";
    gConfiguration.PrintICCDebugInfo = -1;
    gConfiguration.MaximumNoOfUsers = 9;
    gConfiguration.ReceiptName = "Kept";
    SetDefaultConfiguration();
    const udtConfiguration& c = gConfiguration;
    EXPECT_EQ(c.Mask, "0000XXXXXXXXXX000000");
    EXPECT_EQ(c.FooterLine2, "Corner Shop");
    EXPECT_EQ(c.FooterLine3, "We hope you'll come back soon!");
    for (auto value : {c.intCCProcessingCompany1, c.intCCProcessingCompany2, c.intDCProcessingCompany1,
                       c.intDCProcessingCompany2})
        EXPECT_EQ(value, 4);
    for (auto value : {c.intCOMPortNumber, c.intBaud, c.intParity, c.intDataBits}) EXPECT_EQ(value, 1);
    EXPECT_EQ(c.strDCMerchantNo2, "999999999911");
    EXPECT_EQ(c.PrintICCDebugInfo, -1);
    EXPECT_EQ(c.MaximumNoOfUsers, 9);
    EXPECT_EQ(c.ReceiptName, "Kept");
}

TEST_F(modSessionSettingsTest, ClassicStoreIdWinsEvenBesideAStoreTable) {
    // The flag starts as true to prove that the call clears it on a classic host and does not
    // merely leave it alone.
    gflagPOS2009 = true;
    EXPECT_EQ(GetLocalStoreID(), 1);
    EXPECT_FALSE(gflagPOS2009);
    db_->Execute("CREATE TABLE Store (ID int, IsLocalStore int)");
    // Store 9 is marked as local, yet the answer stays 1: the presence of a Store table does not
    // by itself make the host a VUR 2009 one.
    db_->Execute("INSERT INTO Store (ID, IsLocalStore) VALUES (9, 1)");
    EXPECT_EQ(GetLocalStoreID(), 1);
    EXPECT_FALSE(gflagPOS2009);
    EXPECT_TRUE(BoxPrompts().empty());
}

TEST_F(modSessionSettingsTest, PrinterTypeIsEmptyWhenMissing) {
    EXPECT_EQ(GetPrinterType(), "");
    host::WriteHostValue(kAddInKey, "PrinterType", "OPOS");
    EXPECT_EQ(GetPrinterType(), "OPOS");
    EXPECT_TRUE(BoxPrompts().empty());
}

class modSessionSettingsVurTest : public testing::ConnectedDatabaseTest {
protected:
    host::Schema StoreSchema() const override { return host::Schema::Vur2009; }
};

TEST_F(modSessionSettingsVurTest, LocalStoreComesFromStoreAndSetsTheFlag) {
    EXPECT_EQ(GetLocalStoreID(), 1);
    EXPECT_TRUE(gflagPOS2009);
    // With no store marked as local the answer is 0, but the flag is still set. It tells which
    // schema was found, not whether a store was.
    db_->Execute("UPDATE Store SET IsLocalStore = 0");
    gflagPOS2009 = false;
    EXPECT_EQ(GetLocalStoreID(), 0);
    EXPECT_TRUE(gflagPOS2009);
}

} // namespace
} // namespace vx::eft
