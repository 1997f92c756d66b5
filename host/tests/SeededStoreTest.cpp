// SeededStoreTest.cpp - the till program on a fresh root seeded with both
// parts of the sample store (the add-in's part made by the add-in's own
// setup), running scripted sales through the add-in's hooks: the sale
// reaching the add-in's tender screen, and the add-in's catalogue check
// against the host's database.
#include <gtest/gtest.h>

#include "host/HostRegistry.h"
#include "host/tests/VxposRun.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"

namespace vx::host {
namespace {

constexpr const char* kAddInKey = "SOFTWARE\\Zarezuzedu\\Vx Tender";

class SeededStoreTest : public forms::testing::ScriptedOperatorTest {
protected:
    using Run = testing::VxposRun;
    // Runs vxpos on the test's root with `script`.
    Run Vxpos(const std::string& script, const std::string& extra = {}) {
        return testing::RunVxposScript(root(), script, extra);
    }
    // Seeds the store (the Spanish provider: no device at start-up) with a
    // run that plays no sale.
    void Seed() {
        const Run seeded = Vxpos("", "--seed classic --program-activate 7");
        ASSERT_NE(seeded.output.find("vxpos: register 1, batch 101, classic schema"), std::string::npos)
            << seeded.output;
        ASSERT_TRUE(ReadHostValue(kAddInKey, "Add On Program")) << "no add-in part\n" << seeded.output;
    }
};

TEST_F(SeededStoreTest, SaleGoesThroughTheAddInsHooksToItsTenderScreen) {
    Seed();
    const Run run = Vxpos(
        "sale\n item 1001\n item 1002\n"
        " cell frmTender.grdTenderType 1 2\n type frmTender.grdTenderType 60\n key Enter\n"
        " click frmTender.cmdOK\n click frmPostTender.cmdClose\nend\n");
    EXPECT_TRUE(run.Shows("hook: type 7 EFT.clsStartPOS -> True")) << run.output;
    EXPECT_TRUE(run.Shows("action: type \"60\" into frmTender.grdTenderType")) << run.output;
    EXPECT_TRUE(run.Shows("action: click frmTender.cmdOK")) << run.output;
    EXPECT_TRUE(run.Shows("action: click frmPostTender.cmdClose")) << run.output;
    EXPECT_FALSE(run.Shows("step never asked for")) << run.output;
}

TEST_F(SeededStoreTest, AddInCatalogueMustBeTheHostsOwn) {
    Seed();
    struct Row {
        const char* id;
        const char* catalog;
        const char* start;  // the box of the POS start, answered there
        const char* sale;   // the box of the tender step, "" for none
    } rows[] = {
        // master.db serves EFTInfo too: the add-in connects, then compares.
        {"second-catalogue", "EFTInfo", "Vx Tender and ZIVA Database are different. Application will Close.", ""},
        {"unknown-catalogue", "NoSuchStore", "Failed to Connect to DataBase", "Failed to Connect to DataBase"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        WriteHostValue(kAddInKey, "Initial Catalog", row.catalog);
        std::string script = std::string("start\n answer OK ") + row.start + "\nend\nsale\n item 1001\n";
        if (*row.sale) script += std::string(" answer OK ") + row.sale + "\n";
        script += "end\n";
        const Run run = Vxpos(script);
        EXPECT_TRUE(run.Shows(std::string("style 16432: ") + row.start)) << run.output;
        EXPECT_TRUE(run.Shows("hook: type 7 EFT.clsStartPOS -> True")) << run.output;
        EXPECT_TRUE(run.Shows("hook: type 2 EFT.clsShowTender -> False")) << run.output;
        EXPECT_TRUE(run.Shows("posted: none")) << run.output;
        EXPECT_FALSE(run.Shows("FAILED line")) << run.output;
        EXPECT_FALSE(run.Shows("frmTender")) << "the screen is never shown\n" << run.output;
    }
}

TEST_F(SeededStoreTest, TenderScreenWaitingForAStepThatCannotComeEndsTheRun) {
    Seed();
    // The script has no step for the tender screen.
    Run run = Vxpos("sale\n item 1001\nend\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.Shows("no step is left: the form frmTender waits for an operator step")) << run.output;
    EXPECT_TRUE(run.Shows("FAILED line 1")) << run.output;
    // Standard input ends while the screen waits.
    run = testing::RunVxpos(root(), {"--root", root().string(), "--clock", "2026-12-15 09:30:00"},
                            "sale\n item 1001\nend\n");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_TRUE(run.Shows("standard input has ended: the form frmTender waits for an operator step")) << run.output;
}

} // namespace
} // namespace vx::host
