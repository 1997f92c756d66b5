// SeededStoreTest.cpp - the till program on a fresh root seeded with both
// parts of the sample store (the add-in's part made by the add-in's own
// setup), running scripted sales through the add-in's hooks: the sale
// reaching the add-in's tender screen, the host's receipt in the format the
// till's provider installed and with the add-in's regional date, and the
// add-in's catalogue check against the host's database.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "host/HostRegistry.h"
#include "host/testing/VxposRun.h"
#include "platform/com/Registration.h"
#include "platform/files/Versions.h"
#include "platform/forms/testing/ScriptedOperatorTest.h"
#include "platform/opos/Spool.h"
#include "platform/vb/Locale.h"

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
    // Seeds the store (by default the Spanish provider: no device at
    // start-up; "" the UK default) with a run that plays no sale.
    void Seed(const std::string& programActivate = "7") {
        const Run seeded = Vxpos("", "--seed classic" + (programActivate.empty() ? std::string()
                                                           : " --program-activate " + programActivate));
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

// A cash sale of 50.00 paid with 60.00 on the add-in's tender screen.
constexpr const char* kCashSale =
    "sale\n item 1001\n item 1002\n"
    " cell frmTender.grdTenderType 1 2\n type frmTender.grdTenderType 60\n key Enter\n"
    " click frmTender.cmdOK\n click frmPostTender.cmdClose\nend\n";

// The till of the program type seeded, and the format its receipt ends with.
struct SeededTill {
    const char* id;
    const char* programActivate;
    const char* format;
    const char* caption;
    // The lines under the caption after a cash sale: the three empty slots
    // printed as they are, or none of the UK card block's lines, which its
    // flags select.
    const char* slots;
};

void PrintTo(const SeededTill& till, std::ostream* out) { *out << till.id; }

class SeededTillTest : public SeededStoreTest, public ::testing::WithParamInterface<SeededTill> {};

TEST_P(SeededTillTest, HostReceiptEndsWithTheLinesOfTheFormatTheTillsProviderInstalled) {
    const SeededTill& till = GetParam();
    Seed(till.programActivate);
    std::vector<std::string> installed;
    for (const auto& entry :
         std::filesystem::directory_iterator(root() / "drive_c" / "Program Files" / "Dozez Ezezezedud" / "Receipts")) {
        installed.push_back(entry.path().filename());
    }
    EXPECT_EQ(installed, std::vector<std::string>{till.format});

    const Run run = Vxpos(kCashSale);
    EXPECT_TRUE(run.Shows("host: host receipt printed to printers/Receipt1.spool")) << run.output;
    const std::string paper = opos::PaperText("Receipt1");
    // The host's receipt comes first, up to its cut.
    const std::string host = paper.substr(0, paper.find(opos::kCutLine));
    const std::string rule(40, '-');
    const std::string caption = std::string((40 - std::strlen(till.caption)) / 2, ' ') + till.caption;
    const std::string end = "Change                             10.00\n\n" + rule + "\n" + caption + "\n" + till.slots + rule +
                            "\n       Please retain this receipt\n";
    EXPECT_EQ(host.substr(host.size() - std::min(host.size(), end.size())), end) << paper;
    EXPECT_EQ(paper.find('<'), std::string::npos) << "markup on paper\n" << paper;
}

INSTANTIATE_TEST_SUITE_P(Providers, SeededTillTest,
                         ::testing::Values(SeededTill{"uk", "", "ANZ_40Col_Receipt_Type-B_V1.04.xml", "EFTPOS", ""},
                                           SeededTill{"cash", "7", "ANZ_40Col_Receipt_Type-B_V1.04.xml", "EFTPOS",
                                                      "\n\n\n"}),
                         [](const ::testing::TestParamInfo<SeededTill>& info) { return std::string(info.param.id); });

// The host's receipt printed its date day first while the add-in's receipt
// of the same sale, on the same root, printed it by the regional settings.
TEST_F(SeededStoreTest, HostAndAddInReceiptsOfOneSalePrintTheDateInTheRootsRegionalFormat) {
    Seed();
    struct Row {
        const char* locale;
        const char* date;
    } rows[] = {{"en-US", "12/15/2026"}, {"en-GB", "15/12/2026"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        vb::ApplyLocaleProfile(row.locale);
        std::filesystem::remove(root() / "printers" / "Receipt1.spool");
        const Run run = Vxpos(kCashSale);
        const std::string paper = opos::PaperText("Receipt1");
        const std::size_t cut = paper.find(opos::kCutLine);
        ASSERT_NE(cut, std::string::npos) << run.output;
        EXPECT_NE(paper.find(std::string("\n") + row.date + " 09:30:00\n"), std::string::npos)
            << "host's receipt\n" << paper;
        EXPECT_NE(paper.find(std::string("Date: ") + row.date, cut), std::string::npos) << "add-in's receipt\n" << paper;
    }
}

TEST_F(SeededStoreTest, CleanRunEndsWithStatusZeroAfterTheSpanishServiceEnd) {
    Seed();
    const Run run = Vxpos(
        "sale\n item 1001\n item 1002\n"
        " cell frmTender.grdTenderType 1 2\n type frmTender.grdTenderType 60\n key Enter\n"
        " click frmTender.cmdOK\n click frmPostTender.cmdClose\nend\n");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(run.Shows("end of service\n  hook: type 8 EFT.clsSpain -> True")) << run.output;
    EXPECT_FALSE(run.Shows("FAILED")) << run.output;
}

TEST_F(SeededStoreTest, SeedInstallsAndRegistersTheComponentsARoadNames) {
    const std::string module = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\HostTestAddIn.dll";
    const Run seeded = Vxpos("", "--seed classic --host-only --component '" + module + "'");
    EXPECT_EQ(seeded.status, 0) << seeded.output;
    // Its classes by their ProgIDs, served by its module, and its file
    // installed with the build's version.
    const auto clsid = com::ClsidFromProgId("EFT.clsSpain");
    ASSERT_TRUE(clsid) << seeded.output;
    EXPECT_EQ(com::InprocServerPath(*clsid).value_or(""), module);
    EXPECT_EQ(files::GetFileVersion(module), files::GetFileVersion(files::kAddInModule));
    EXPECT_NE(files::GetFileVersion(module), "");

    struct Row {
        const char* id;
        std::string extra;
        int status;
        const char* shown;
    } rows[] = {
        {"not-built", "--seed classic --host-only --component 'C:\\Program Files\\Nowhere\\Missing.dll'", 1,
         "the component C:\\Program Files\\Nowhere\\Missing.dll is not built"},
        {"without-seed", "--component '" + module + "'", 2, "--component installs a component with --seed only"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const Run run = Vxpos("", row.extra);
        EXPECT_EQ(run.status, row.status) << run.output;
        EXPECT_TRUE(run.Shows(row.shown)) << run.output;
    }
}

// The add-in's settlement program is registered with the add-in, as a local
// server of its own program.
TEST_F(SeededStoreTest, SeedWithTheAddInRegistersTheSettlementProgram) {
    Seed();
    const auto clsid = com::ClsidFromProgId("VeRovudaSettlement.clsTenderSettlement");
    ASSERT_TRUE(clsid);
    EXPECT_EQ(com::LocalServerPath(*clsid).value_or(""),
              "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovudaSettlement.exe");
    EXPECT_EQ(com::InprocServerPath(*clsid), std::nullopt);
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
