// frmCashBackTest.cpp - the cash-back dialog opened as the tender screen
// opens it (SetData with 0, then a modal show) on a card tender, worked by
// the scripted operator.
#include "eft/tender/frmCashBack.h"

#include <gtest/gtest.h>

#include "eft/data/modSessionStartup.h"
#include "eft/tender/TenderState.h"
#include "eft/tender/tests/TenderDialogTest.h"
#include "platform/com/LateBinding.h"

namespace vx::eft {
namespace {

using forms::step::Call;
using forms::step::Click;
using forms::step::Close;
using forms::step::Key;
using forms::step::Type;

// Opens the cash-back dialog on a card tender and lets scripted steps work it as a cashier would.
// A test queues its steps with Script before calling Open, because the modal show returns only
// once the dialog has closed. Afterwards it compares the tender's entry, the host line and the
// host's recorded calls with what OK, Cancel or closing the frame should leave. Checks that need
// the open dialog run inside the script as Call steps.
class frmCashBackTest : public testing::TenderDialogTest {
protected:
    void SetUp() override {
        TenderDialogTest::SetUp();
        if (HasFatalFailure()) return;
        StartSale({{"Credit Card", 3}, {"Cash", 1}});
    }

    // Opens the dialog as the tender screen does; `texts` collects every
    // text the box takes while it is open.
    void Open(std::vector<std::string>* texts = nullptr) {
        dialog_ = Create(kCashBackProgId);
        vb::Variant amount{vb::Currency()};
        // SetData gets the amount by reference, so the Variant is a local that outlives the call.
        com::Call(dialog_, "SetData", vb::Variant::ByRef(amount));
        frmCashBack& form = *vb::Ref<frmCashBack>::From(dialog_);
        // Attached after SetData, so the text set while loading is not collected. The handler
        // refers to the form, which dialog_ keeps alive.
        if (texts) form.txtCashBack.Change = [&form, texts] { texts->push_back(form.txtCashBack.Text()); };
        ShowModal(dialog_);
    }
    frmCashBack& Form() { return *vb::Ref<frmCashBack>::From(dialog_); }

    // Replaces the box's text as the cashier does: select it all, type.
    static std::vector<forms::Step> Replace(const std::string& text) {
        // End followed by Shift+Home selects the whole line, so the new text replaces the old
        // instead of being added to it.
        return {Type("frmCashBack.txtCashBack", ""), Key("End"), Key("Shift+Home"), Type("frmCashBack.txtCashBack", text)};
    }
    void Script(std::vector<std::vector<forms::Step>> parts) {
        std::vector<forms::Step> all;
        for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        // The qualified name reaches the base class's Script, which this one hides.
        TenderDialogTest::Script(std::move(all));
    }

    // Holds the form after it has unloaded, so that Form() can still be asked about it once Open
    // returns.
    vb::ObjectRef dialog_;
};

// OK stores 10 in the entry for each version, but only the newer host also gets CashBackAmount; on
// the others the host's amount stays zero.
TEST_F(frmCashBackTest, OkWritesTheCashBackAndMarksTheTenderByHostVersion) {
    struct Row {
        const char* id;
        double version;
        std::vector<std::string> calls;
        vb::Currency hostCashBack;
    };
    const Row rows[] = {
        {"newer-host", 2.0, {"ForceValidation()", "CashBackAmount=10"}, Money(10)},
        {"host-1.1", 1.1, {"ValidationState=11"}, vb::Currency()},
        {"classic-host", 0, {"ValidationState=11"}, vb::Currency()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        gdblPOS2009Version = row.version;
        // Each row needs a new sale, since the previous one has already been marked and has calls
        // in its host's record.
        StartSale({{"Credit Card", 3}, {"Cash", 1}});
        Script({{Call("opened", [this] {
                    EXPECT_EQ(Form().Caption(), "EFT Cash Back");
                    EXPECT_EQ(Form().lblCashBack.Caption(), "Cash &Back Amount:");
                    EXPECT_EQ(Form().txtCashBack.Text(), Cur(0));
                })},
                Replace("10"), {Click("frmCashBack.cmdOK")}});
        Open();
        EXPECT_FALSE(Form().IsLoaded());
        EXPECT_EQ(TenderEntryOf(gobjTender)->curCashBack, Money(10));
        EXPECT_EQ(vb::CStr(vb::Variant(TenderEntryOf(gobjTender)->curCashBack)), "10");
        EXPECT_TRUE(Line(1).edcProcessed);
        EXPECT_EQ(Line(1).cashBackAmount, row.hostCashBack);
        EXPECT_EQ(Line(1).validationState, 11);
        EXPECT_EQ(Host().tenderCalls, row.calls);
    }
}

// The entry and the processed mark are set beforehand so that their clearing can be seen. The last
// collected text is "0", written by Cancel over the typed 7.
TEST_F(frmCashBackTest, CancelAnswersNoAndClearsTheCashBack) {
    TenderEntryOf(gobjTender)->curCashBack = Money(5);
    Line(1).edcProcessed = true;
    std::vector<std::string> texts;
    Script({Replace("7"), {Click("frmCashBack.cmdCancel")}});
    Open(&texts);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "0");
    EXPECT_FALSE(Line(1).edcProcessed);
    EXPECT_EQ(TenderEntryOf(gobjTender)->curCashBack, vb::Currency());
    EXPECT_TRUE(Host().tenderCalls.empty());
}

TEST_F(frmCashBackTest, TextThatIsNotANumberKeepsTheFocusInTheBox) {
    Script({Replace("ten"), {Click("frmCashBack.cmdOK"), Call("still in the box", [this] {
                EXPECT_TRUE(Form().IsLoaded());
                EXPECT_EQ(Form().ActiveControl(), &Form().txtCashBack);
                EXPECT_FALSE(Line(1).edcProcessed);
            })},
            Replace("2.5"), {Click("frmCashBack.cmdOK")}});
    Open();
    EXPECT_EQ(TenderEntryOf(gobjTender)->curCashBack, Money(2.5));
    EXPECT_TRUE(Prompts().empty());
}

// Closing the frame is neither OK nor Cancel: the typed 9 is discarded and the earlier 5 stays,
// where Cancel would have cleared it.
TEST_F(frmCashBackTest, ClosingByTheFrameLeavesTheCashBackAsItWas) {
    TenderEntryOf(gobjTender)->curCashBack = Money(5);
    Script({Replace("9"), {Close("frmCashBack")}});
    Open();
    EXPECT_FALSE(Form().IsLoaded());
    EXPECT_EQ(TenderEntryOf(gobjTender)->curCashBack, Money(5));
    EXPECT_FALSE(Line(1).edcProcessed);
}

} // namespace
} // namespace vx::eft
