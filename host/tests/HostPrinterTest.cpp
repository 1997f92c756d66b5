// The register's receipt printers through dispatch by name, over the OPOS
// and Windows printers of the root: claims against the add-in's own control,
// the add-in's printing steps, options, types and names.
#include "host/HostPrinter.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/Status.h"
#include "host/tests/HostStoreTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/opos/OposControls.h"
#include "platform/opos/Printer.h"
#include "platform/opos/Spool.h"

namespace vx::host {
namespace {

using testing::HostStoreTest;

class HostPrinterTest : public HostStoreTest {
protected:
    void SetUp() override {
        HostStoreTest::SetUp();
        StartHost();
    }
};

// The add-in's own OPOS control of the register's printer (its
// OPOSPOSPrinter1), opened and claimed by name.
vb::ObjectRef AddInControlHolding(const std::string& device) {
    vb::ObjectRef control = com::CreateObject(opos::kPosPrinterProgId);
    EXPECT_EQ(vb::CLng(com::Call(control, "Open", device)), 0);
    EXPECT_EQ(vb::CLng(com::Call(control, "ClaimDevice", 1000)), 0);
    return control;
}

TEST_F(HostPrinterTest, PrinterClaimFollowsTheDeviceHolderAndPrintsToTheSpool) {
    const vb::ObjectRef printer = At("Register.receiptprinter").GetObject();
    const vb::ObjectRef status = At("Status").GetObject();
    EXPECT_EQ(vb::CLng(com::Call(printer, "claim")), 0);
    EXPECT_TRUE(vb::CBool(com::Get(status, "OK")));
    com::Call(printer, "Release");

    {
        const vb::ObjectRef addIn = AddInControlHolding("Receipt1");
        EXPECT_EQ(vb::CLng(com::Get(printer, "claim")), opos::OPOS_E_TIMEOUT);
        EXPECT_FALSE(vb::CBool(com::Get(status, "OK")));
        EXPECT_EQ(vb::CLng(com::Get(status, "Code")), opos::OPOS_E_TIMEOUT);
        com::Call(addIn, "Close");
    }
    EXPECT_EQ(vb::CLng(com::Get(printer, "claim")), 0);
    EXPECT_TRUE(vb::CBool(com::Get(status, "OK")));
    com::Call(printer, "Release");
    com::Let(printer, "ison", false);

    com::Let(printer, "ison", true);
    EXPECT_TRUE(vb::CBool(com::Get(printer, "ison")));
    EXPECT_EQ(vb::CLng(com::Call(printer, "PrintNormal", 2, "X")), 0);
    const auto records = opos::ReadSpool("Receipt1");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().op, "text");
    EXPECT_EQ(records.back().Text("data"), "X");
    EXPECT_EQ(records.back().Number("station"), 2);
}

TEST_F(HostPrinterTest, AddInPrintingStepsOnTheHostPrinter) {
    // The add-in's own receipt printing on a host printer: switch it on,
    // release, claim, enable its control, print and cut, release, disable.
    struct Row {
        const char* id;
        bool heldByAddIn;
        std::int32_t claim;
        const char* paper;
    } rows[] = {
        {"free", false, 0, "Approved\n\n---------------- cut ----------------\n"},
        {"held-by-the-add-in", true, opos::OPOS_E_TIMEOUT, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove(opos::SpoolPath("Receipt1"));
        vb::ObjectRef addIn;
        if (row.heldByAddIn) addIn = AddInControlHolding("Receipt1");
        const vb::ObjectRef printer = At("Register.receiptprinter").GetObject();
        if (!vb::CBool(com::Get(printer, "ison"))) com::Let(printer, "ison", true);
        ASSERT_TRUE(vb::CBool(com::Get(printer, "ison")));
        com::Call(printer, "Release");
        const auto claim = vb::CLng(com::Call(printer, "claim"));
        EXPECT_EQ(claim, row.claim);
        const vb::ObjectRef co = com::Get(printer, "CO").GetObject();
        com::Let(co, "DeviceEnabled", true);
        if (claim == 0) {
            EXPECT_EQ(vb::CLng(com::Call(printer, "PrintNormal", 2, "Approved\r\n")), 0);
            com::Call(printer, "PrintNormal", 2, "\r\n");
            EXPECT_EQ(vb::CLng(com::Call(co, "CutPaper", 100)), 0);
        }
        com::Call(printer, "Release");
        com::Let(co, "DeviceEnabled", false);
        EXPECT_EQ(opos::PaperText("Receipt1"), row.paper);
        com::Let(printer, "ison", false);
        EXPECT_FALSE(vb::CBool(com::Get(printer, "ison")));
    }
}

TEST_F(HostPrinterTest, PrinterOptionsAndTypes) {
    ASSERT_TRUE(opos::RegisterPrinter("Office Laser", false));
    struct Row {
        const char* id;
        PrinterSettings settings;
        bool enabled;
        bool onDemand;
        bool switchesOn;      // ison True takes
        std::int32_t claim;   // what claim answers
    } rows[] = {
        {"options-0", {"Receipt1", 0, 0}, false, false, true, 0},
        {"options-1", {"Receipt1", 0, 1}, false, true, true, 0},
        {"options-2", {"Receipt1", 0, 2}, true, false, true, 0},
        {"options-3", {"Receipt1", 0, 3}, true, true, true, 0},
        {"options-4", {"Receipt1", 0, 4}, false, false, true, 0},
        {"options-5", {"Receipt1", 0, 5}, false, true, true, 0},
        {"options-6", {"Receipt1", 0, 6}, true, false, true, 0},
        {"blank-name-enabled", {"", 0, 2}, true, false, false, opos::OPOS_E_NOSERVICE},
        {"unknown-opos-device", {"Receipt9", 0, 2}, true, false, false, opos::OPOS_E_NOSERVICE},
        {"leaves-the-folder", {"../escape", 0, 2}, true, false, false, opos::OPOS_E_NOSERVICE},
        {"slash", {"a/b", 0, 2}, true, false, false, opos::OPOS_E_NOSERVICE},
        {"backslash", {"a\\b", 0, 2}, true, false, false, opos::OPOS_E_NOSERVICE},
        {"windows-installed", {"office laser", 1, 2}, true, false, true, 0},
        {"windows-unknown", {"Nowhere", 1, 2}, true, false, false, opos::OPOS_E_NOSERVICE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        const vb::ObjectRef p(vb::MakeObject<Printer>(Host().GetSession()->Context(), row.settings).Get());
        EXPECT_EQ(vb::CBool(com::Get(p, "PrintEnabled")), row.enabled);
        EXPECT_EQ(vb::CBool(com::Get(p, "OnDemand")), row.onDemand);
        EXPECT_EQ(vb::CLng(com::Get(p, "PrinterType")), row.settings.type);
        com::Let(p, "ison", true);
        EXPECT_EQ(vb::CBool(com::Get(p, "ison")), row.switchesOn);
        com::Let(p, "ison", false);
        EXPECT_EQ(vb::CLng(com::Call(p, "claim")), row.claim);
        EXPECT_EQ(vb::CBool(At("Status.OK")), row.claim == 0);
        com::Call(p, "Release");
    }
    EXPECT_FALSE(std::filesystem::exists(root() / "escape.spool"));
}

TEST_F(HostPrinterTest, WindowsPrinterPrintsLinesAndCutEndsTheDocument) {
    ASSERT_TRUE(opos::RegisterPrinter("Office Laser", false));
    const vb::ObjectRef p(
        vb::MakeObject<Printer>(Host().GetSession()->Context(), PrinterSettings{"Office Laser", 1, 2}).Get());
    EXPECT_EQ(vb::CLng(com::Call(p, "PrintNormal", 2, "early")), opos::OPOS_E_CLOSED);
    com::Let(p, "ison", true);
    EXPECT_EQ(vb::CLng(com::Call(p, "claim")), 0);
    EXPECT_EQ(vb::CLng(com::Call(p, "PrintNormal", 2, "Line 1\r\nLine 2\r\n")), 0);
    EXPECT_EQ(vb::CLng(com::Call(com::Get(p, "CO").GetObject(), "CutPaper", 100)), 0);
    EXPECT_EQ(opos::PaperText("Office Laser"), std::string("Line 1\nLine 2\n") + opos::kEndOfDocumentLine + "\n");
}

TEST_F(HostPrinterTest, HostReceiptWaitsForNoOneWhileTheAddInHoldsThePrinter) {
    // The add-in's posting screen leaves its control claimed: the host's
    // receipt of that sale is not printed, and the printer is left closed.
    {
        const vb::ObjectRef addIn = AddInControlHolding("Receipt1");
        Sell({"1001"});
        ASSERT_TRUE(Host().HostTender({{"Cash", vb::Currency::FromWhole(20), {}}}));
        EXPECT_EQ(opos::PaperText("Receipt1"), "");
        EXPECT_TRUE(Host().PrinterFiles().empty());
        EXPECT_FALSE(vb::CBool(At("Register.receiptprinter.ison")));
    }
    com::Call(SessionObject(), "InitializeTransaction");
    Sell({"1002"});
    ASSERT_TRUE(Host().HostTender({{"Cash", vb::Currency::FromWhole(30), {}}}));
    EXPECT_NE(opos::PaperText("Receipt1").find("Jeans"), std::string::npos) << opos::PaperText("Receipt1");
    EXPECT_EQ(Host().PrinterFiles(), std::vector<std::string>{opos::SpoolPath("Receipt1").string()});
}

TEST_F(HostPrinterTest, HostReceiptLeavesThePrinterAsItFoundIt) {
    // The add-in's receipt printing leaves the printer on and gives its
    // claim up; the host's receipt then claims it for its own print only,
    // so the posting screen's control can claim the device after it. A
    // printer the host holds stays held.
    struct Row {
        const char* id;
        bool on;          // switched on before the sale
        bool released;    // and its claim given up
        bool ison;        // after the receipt
        bool heldAfter;   // the host's claim after the receipt
    } rows[] = {
        {"off", false, false, false, false},
        {"on-released", true, true, true, false},
        {"on-held", true, false, true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        std::filesystem::remove(opos::SpoolPath("Receipt1"));
        const vb::ObjectRef printer = At("Register.receiptprinter").GetObject();
        com::Let(printer, "ison", false);
        if (row.on) com::Let(printer, "ison", true);
        if (row.released) com::Call(printer, "Release");
        com::Call(SessionObject(), "InitializeTransaction");
        Sell({"1002"});
        ASSERT_TRUE(Host().HostTender({{"Cash", vb::Currency::FromWhole(30), {}}}));
        EXPECT_NE(opos::PaperText("Receipt1").find("Jeans"), std::string::npos) << opos::PaperText("Receipt1");
        EXPECT_EQ(vb::CBool(com::Get(printer, "ison")), row.ison);
        const vb::ObjectRef other = com::CreateObject(opos::kPosPrinterProgId);
        ASSERT_EQ(vb::CLng(com::Call(other, "Open", "Receipt1")), 0);
        EXPECT_EQ(vb::CLng(com::Call(other, "ClaimDevice", 0)) != 0, row.heldAfter);
        com::Call(other, "Close");
    }
    com::Let(At("Register.receiptprinter").GetObject(), "ison", false);
}

TEST(HostPrinterLifeTest, ReleasingTheLastReferenceFreesThePrinterAndItsContext) {
    // The device member once named Release hid the reference count's, so a
    // printer let go kept the host's context and connection for ever.
    auto context = std::make_shared<HostContext>();
    context->status = vb::MakeObject<Status>();
    const std::weak_ptr<HostContext> watch = context;
    {
        auto printer = vb::MakeObject<Printer>(context, PrinterSettings{"Receipt1", 0, 2});
        const vb::ObjectRef object(printer.Get());
        EXPECT_EQ(vb::CLng(com::Call(object, "Release")), 0);
    }
    context.reset();
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace vx::host
