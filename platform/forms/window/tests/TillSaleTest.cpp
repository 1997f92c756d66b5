// TillSaleTest.cpp - the till program's sales on a virtual screen, the
// cashier's steps given as real X input: the demo's cash sale and its UK
// card sale beside the simulated transaction server. Every form the sale
// shows is a window where the model puts it, and the receipt is the one the
// headless demo prints for the same sale.
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/testing/FreshRootTest.h"
#include "platform/forms/window/testing/VirtualScreenTest.h"

namespace vx::forms::window {
namespace {

using testing::ShownWidget;
using testing::ShownWindow;

constexpr const char* kClock = "2026-12-15 09:30:00";
constexpr const char* kItems = "sale\n item 1001 1\n item 1002 1\n";
constexpr const char* kExchange = "drive_c/Program Files/Dozez Ezezezedud/Data";

// A printer's spool without what differs from run to run: the process
// numbers of its records and the transaction server's own date and time on
// a card slip.
std::string Printed(const std::filesystem::path& root) {
    std::ifstream in(root / "printers" / "Receipt1.spool", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string numbered = std::regex_replace(text.str(), std::regex("\"pid\":[0-9]+,"), "");
    return std::regex_replace(numbered, std::regex("[0-9]{4}/[0-9]{2}/[0-9]{2} +[0-9]{2}:[0-9]{2}:[0-9]{2}"),
                              "<server time>");
}

class TillSaleTest : public testing::VirtualScreenTest {
protected:
    void TearDown() override {
        tessel_.reset();
        VirtualScreenTest::TearDown();
        if (!headless_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(headless_, ec);
        }
    }
    // Seeds `root` as the demo's roads do (programActivate "": the UK default).
    void Seed(const std::filesystem::path& root, const std::string& programActivate) {
        std::vector<std::string> argv{VX_VXPOS, "--root", root.string(), "--clock", kClock, "--seed", "classic"};
        if (!programActivate.empty()) argv.insert(argv.end(), {"--program-activate", programActivate});
        argv.insert(argv.end(), {"--script", "/dev/null"});
        const auto seeded = kernel::testing::RunProgram(argv, Artefacts());
        ASSERT_EQ(seeded.exitCode, 0) << seeded.out << seeded.err;
        // The UK card window looks for the server's answers every 100 ms
        // instead of every second; its 600 ticks still give the server a
        // minute.
        for (const auto& [name, data] : {std::pair<const char*, const char*>{"UK_WaitTimerValue", "100"},
                                         std::pair<const char*, const char*>{"DeviceTimeOut", "600"}}) {
            const auto set = kernel::testing::RunProgram(
                {VX_VXREG, "--root", root.string(), "add", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Zarezuzedu\\Vx Tender",
                 "--value", name, "--data", data},
                Artefacts());
            ASSERT_EQ(set.exitCode, 0) << set.out << set.err;
        }
    }
    // Starts the simulated transaction server on `root`'s exchange folder,
    // as the demo's UK road does.
    void StartTessel(const std::filesystem::path& root) {
        tessel_ = std::make_unique<kernel::testing::ProgramProcess>(
            std::vector<std::string>{VX_TESSEL, "--folder", (root / kExchange).string(), "--track",
                                     ";4929000000000006=28121010000000000000?", "--code", "6", "--auth", "123456",
                                     "--once"},
            Artefacts());
    }
    // The receipt the headless till prints for `script` on a root of its own.
    std::string HeadlessReceipt(const std::string& programActivate, const std::string& script, bool tessel) {
        headless_ = files::testing::MakeTempFolder("vxwin-headless-");
        Seed(headless_, programActivate);
        if (tessel) StartTessel(headless_);
        const auto file = headless_ / "sale.txt";
        std::ofstream(file, std::ios::binary) << script;
        const auto run = kernel::testing::RunProgram(
            {VX_VXPOS, "--root", headless_.string(), "--clock", kClock, "--script", file.string()}, Artefacts(),
            {}, {"VX_OPERATOR="});
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        tessel_.reset();
        return Printed(headless_);
    }
    // Starts the till with real windows and types the sale's items.
    void StartTill() {
        Start("vxpos", {"--root", Root().string(), "--clock", kClock});
        Program().Write(std::string(kItems) + "end\n");
    }
    // The form `name` once it is the active window, checked against the model.
    ShownWindow Shown(const std::string& name) {
        if (!AwaitWindow(name, [](const ShownWindow& w) { return w.active; })) {
            throw std::runtime_error(name + " was never active");
        }
        const auto window = AwaitShowsModel(name);
        if (!window) throw std::runtime_error(name + " never showed the model");
        Shot(name);
        return *window;
    }
    // Presses Tab until the model's focus is on `path` (at most 20 times).
    void TabTo(const std::string& path) {
        for (int i = 0; i < 20 && Model().Focus() != path; ++i) {
            const std::string from = Model().Focus();
            X().Key("Tab");
            ASSERT_TRUE(Await([&] { return Model().Focus() != from; }, "the focus to leave " + from));
        }
        ASSERT_EQ(Model().Focus(), path);
    }
    void ClickCentre(const ShownWindow& window, const std::string& path) {
        const ShownWidget* w = window.Widget(path);
        ASSERT_NE(w, nullptr) << path << " is not shown";
        X().Click(w->CentreX(), w->CentreY());
    }
    int Actions(const std::string& text) {
        int n = 0;
        for (const auto& e : Model().Transcript()) n += e.kind == "action" && e.text == text;
        return n;
    }
    // The till's end once its input closes; then its receipt.
    std::string Finish() {
        EXPECT_EQ(Program().Wait(std::chrono::seconds(60)), 0) << ProgramOutput();
        return Printed(Root());
    }

private:
    std::filesystem::path headless_;
    std::unique_ptr<kernel::testing::ProgramProcess> tessel_;
};

TEST_F(TillSaleTest, TheDemosCashSaleByKeysAndClicksPrintsTheHeadlessReceipt) {
    const std::string expected = HeadlessReceipt(
        "7", std::string(kItems) +
                 " cell frmTender.grdTenderType 1 2\n type frmTender.grdTenderType 60\n key Enter\n"
                 " click frmTender.cmdOK\n click frmPostTender.cmdClose\nend\n",
        false);
    ASSERT_FALSE(expected.empty());

    Seed(Root(), "7");
    StartTill();
    Shown("frmTender");
    // The cash row's amount is the current cell.
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmTender.grdTenderType"; }, "the focus on the grid"));
    X().Type("60");
    X().Key("Enter");
    ASSERT_TRUE(Await([&] { return Actions("key Enter on frmTender") == 1; }, "the amount's Enter"));
    TabTo("frmTender.cmdOK");
    X().Key("Space");
    const ShownWindow post = Shown("frmPostTender");
    ClickCentre(post, "frmPostTender.cmdClose");
    ASSERT_TRUE(Await([&] { return Actions("click frmPostTender.cmdClose") == 1; }, "the close click"));
    EXPECT_EQ(Finish(), expected);
}

// The add-in's response box: a window of its own above the tender screen,
// its title, text, OK and Help, answered 1 by Enter.
TEST_F(TillSaleTest, AnAmountTooLargeShowsTheResponseBoxAboveTheTenderScreenAndEnterAnswersIt) {
    Seed(Root(), "7");
    StartTill();
    Shown("frmTender");
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmTender.grdTenderType"; }, "the focus on the grid"));
    X().Type("1000000000000000");
    X().Key("Enter");
    const auto box = AwaitWindow("<box>");
    ASSERT_TRUE(box);
    Shot("response");
    const std::string prompt =
        "The tender amount 1000000000000000 is more than the host can store (at most 900,719,925,474.09).";
    const auto open = Model().OpenBox();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->title, "Vx EFT - Response");
    EXPECT_EQ(open->prompt, prompt);
    EXPECT_EQ(box->kind, "msgbox");
    EXPECT_TRUE(box->modal);
    EXPECT_TRUE(box->active);
    const auto tender = testing::WindowProbe::Find(Probe().Tree(), "frmTender");
    ASSERT_TRUE(tender);
    EXPECT_GT(box->stack, tender->stack);
    EXPECT_FALSE(tender->active);
    std::vector<std::string> shown;
    for (const ShownWidget& w : box->widgets) shown.push_back(w.path + " " + w.label);
    const std::vector<std::string> expected = {"<box>.icon exclamation", "<box>.prompt " + prompt, "<box>.OK OK",
                                               "<box>.Help Help"};
    EXPECT_EQ(shown, expected);

    X().Key("Enter");
    ASSERT_TRUE(Await([&] { return !Model().OpenBox(); }, "the box to close"));
    const auto boxes = Model().Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].answer, 1);
    int answers = 0;
    for (const auto& e : Model().Transcript()) answers += e.kind == "answer" && e.text == "1 to: " + prompt;
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(Await([&] { return !testing::WindowProbe::Find(Probe().Tree(), "<box>"); }, "the box's window to go"));
    EXPECT_EQ(Model().Focus(), "frmTender.grdTenderType");
}

TEST_F(TillSaleTest, TheDemosUkCardSaleClicksCmdokInItsPopupAndPrintsTheHeadlessReceipt) {
    const std::string card =
        " cell frmTender.grdTenderType 2 2\n type frmTender.grdTenderType 50\n key Enter\n click frmTender.cmdOK\n"
        " wait 30000 for text frmUKPopup.cmdok &Yes\n click frmUKPopup.cmdok\n"
        " wait 30000 for text frmUKPopup.lblinfo(11) Gratuity\n click frmUKPopup.cmdok\n"
        " wait 30000 for form frmPostTender\n click frmPostTender.cmdClose\nend\n";
    const std::string expected = HeadlessReceipt("", std::string(kItems) + card, true);
    ASSERT_FALSE(expected.empty());

    Seed(Root(), "");
    StartTessel(Root());
    StartTill();
    Shown("frmTender");
    ASSERT_TRUE(Await([&] { return Model().Focus() == "frmTender.grdTenderType"; }, "the focus on the grid"));
    // The card row is the one below the cash row.
    X().Key("Down");
    ASSERT_TRUE(Await([&] { return Model().Get("frmTender.grdTenderType", "Row") == "2"; }, "the card row"));
    X().Type("50");
    X().Key("Enter");
    ASSERT_TRUE(Await([&] { return Actions("key Enter on frmTender") == 1; }, "the amount's Enter"));
    TabTo("frmTender.cmdOK");
    X().Key("Space");

    // The card window over the tender screen: the customer signs ("&Yes"),
    // then the sale completes and OK hands it over.
    const auto signing = AwaitWindow("frmUKPopup", [&](const ShownWindow&) {
        return Model().Get("frmUKPopup.cmdok", "Caption") == "&Yes";
    });
    ASSERT_TRUE(signing);
    ASSERT_TRUE(AwaitShowsModel("frmUKPopup"));
    Shot("signature");
    const auto tender = testing::WindowProbe::Find(Probe().Tree(), "frmTender");
    ASSERT_TRUE(tender);
    EXPECT_GT(signing->stack, tender->stack);
    ClickCentre(*signing, "frmUKPopup.cmdok");
    ASSERT_TRUE(Await([&] { return Model().Get("frmUKPopup.lblinfo(11)", "Caption").find("Gratuity") != std::string::npos; },
                      "the completed sale"));
    EXPECT_EQ(Actions("click frmUKPopup.cmdok"), 1);
    const auto complete = AwaitShowsModel("frmUKPopup");
    ASSERT_TRUE(complete);
    Shot("complete");
    ClickCentre(*complete, "frmUKPopup.cmdok");
    const ShownWindow post = Shown("frmPostTender");
    EXPECT_EQ(Actions("click frmUKPopup.cmdok"), 2);
    ClickCentre(post, "frmPostTender.cmdClose");
    ASSERT_TRUE(Await([&] { return Actions("click frmPostTender.cmdClose") == 1; }, "the close click"));
    EXPECT_EQ(Finish(), expected);
}

} // namespace
} // namespace vx::forms::window
