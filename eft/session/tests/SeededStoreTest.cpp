// SeededStoreTest.cpp - the add-in's part of the sample store as the host
// sale tests get it: made by the administrator's Create through the set-up,
// or copied from the template root a first seeding left; a later seeding of
// the same root gives it back as it was seeded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "eft/data/AddInHooks.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/modSessionStartup.h"
#include "eft/data/tests/AddInDatabaseTest.h"
#include "eft/session/tests/HostSaleTest.h"
#include "host/HostRegistry.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";
const std::string kHooks = std::string(host::DozezRoot) + "\\Hooks";

using Table = std::vector<std::vector<std::string>>;

class SeededStoreTest : public testing::AddInDatabaseTest {
protected:
    void ExpectSeeded() {
        for (const auto& text : ExistenceTexts()) EXPECT_FALSE(Rows(text).empty()) << text;
        EXPECT_EQ(host::ReadHostValue(kHooks, "Count"), "5");
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(host::ReadHostValue(kHooks + "\\00" + std::to_string(i), "ObjectName"), kAddInHooks[i][0]);
        }
        EXPECT_EQ(Rows("SELECT RegisterID, Printer1, PCR FROM VxEFT_Configuration"), (Table{{"7", "-1", "0"}}));
        EXPECT_EQ(Rows("SELECT UseVeRovuda FROM VxEFT_Settings"), (Table{{"-1"}}));
        EXPECT_EQ(host::ReadHostValue(kAddInKey, "ProgramActivate"), "11");
        EXPECT_EQ(host::ReadHostValue(kAddInKey, "DeviceTimeOut"), "60");
        EXPECT_EQ(host::ReadHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", "1"), "Vx Zuvevo Vazodo - 1");
        // Nothing of the set-up's console run is left to the test.
        EXPECT_TRUE(forms::transcript::Boxes().empty());
        EXPECT_FALSE(std::filesystem::exists(files::MapPath(AppPathFile("VxOutput.log")).host));
        EXPECT_FALSE(gobjDatabase);
    }
};

TEST_F(SeededStoreTest, EverySeedingGivesTheSeededRoot) {
    testing::SetupAddInPart(StoreSchema(), "11", db_);
    {
        SCOPED_TRACE("first seeding");
        ExpectSeeded();
    }
    // The template is there now: this seeding copies it over what the
    // test changed.
    db_->Execute("DELETE FROM VxEFT_Settings");
    host::WriteHostValue(kAddInKey, "DeviceTimeOut", "30");
    host::WriteHostValue(kHooks, "Count", "9");
    testing::SetupAddInPart(StoreSchema(), "11", db_);
    {
        SCOPED_TRACE("seeding from the template");
        ExpectSeeded();
    }
}

} // namespace
} // namespace vx::eft
