// frmMerchantDirectoriesTest.cpp - the merchant directories list and edit
// windows played by the scripted operator on the sample store's
// VxEFT_MerchantDirectories, with request folders that exist or not.
#include "eft/console/frmMerchantDirectories.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "eft/console/tests/ConsoleTest.h"
#include "eft/data/PreparedCommands.h"
#include "platform/ado/Parameters.h"
#include "platform/ado/StatementRecorder.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/files/WindowsPath.h"
#include "platform/forms/Form.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"

namespace vx::eft {
namespace {

using namespace forms::step;

constexpr const char* kVisa = "C:\\ICVerify\\Visa";
constexpr const char* kAmex = "C:\\ICVerify\\Amex";
constexpr const char* kDelete = "Do you wish to delete? This process cannnot be undone.";

class frmMerchantDirectoriesTest : public testing::ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        if (HasFatalFailure()) return;
        ConnectShared();
        for (const char* folder : {kVisa, kAmex}) std::filesystem::create_directories(files::MapPath(folder).host);
    }
    void TearDown() override {
        forms::ReleaseDefaultInstance<frmMerchantDirectory>();
        ConsoleTest::TearDown();
    }
    // Opens the list as the console's ICVerify menu does, by its ProgID.
    void Play(std::vector<forms::Step> steps) {
        steps.push_back(Click("frmMerchantDirectories.cmdClose"));
        Script(std::move(steps));
        com::Call(com::CreateObject(kMerchantDirectoriesProgId), "Show", forms::vbModal);
    }
    void AddRow(const std::string& code, const std::string& folder) {
        db_->Execute("INSERT INTO VxEFT_MerchantDirectories (MerchantCode, RequestDirectory) VALUES ('" + code +
                     "', '" + folder + "')");
    }
    std::vector<std::vector<std::string>> Stored() {
        return Rows("SELECT MerchantCode, RequestDirectory FROM VxEFT_MerchantDirectories ORDER BY ID");
    }
    static frmMerchantDirectories& List() {
        auto* list = dynamic_cast<frmMerchantDirectories*>(forms::Screen::ActiveForm());
        if (!list) throw std::runtime_error("the merchant directories list is not the active window");
        return *list;
    }
    // The steps that type a new row's boxes and press OK.
    static std::vector<forms::Step> NewRow(const std::string& code, const std::string& folder) {
        return {Click("frmMerchantDirectories.cmdNew"), Type("frmMerchantDirectory.txtMerchantCode", code),
                Type("frmMerchantDirectory.txtRequestDir", folder), Click("frmMerchantDirectory.cmdOk")};
    }
};

TEST_F(frmMerchantDirectoriesTest, OkChecksTheBoxesAndKeepsCodesUnique) {
    struct Row {
        const char* id;
        std::string code;
        std::string folder;
        std::string refusal;   // empty: saved
    };
    const std::vector<Row> rows = {
        {"no code", "", kVisa, "Please specify merchant code"},
        {"blank code", "   ", kVisa, "Please specify merchant code"},
        {"no folder", "VISA", "  ", "Please specify merchant directory"},
        {"code taken", "AMEX", kVisa, "The specified merchant name has already been added"},
        {"missing folder", "VISA", "C:\\ICVerify\\None", "The specified folder does not exist"},
        {"saved trimmed", "  VISA ", std::string(" ") + kVisa + " ", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        db_->Execute("DELETE FROM VxEFT_MerchantDirectories");
        AddRow("AMEX", kAmex);
        forms::transcript::Clear();
        std::vector<forms::Step> steps = NewRow(row.code, row.folder);
        if (!row.refusal.empty()) {
            steps.push_back(Answer(forms::vbOK, row.refusal));
            steps.push_back(Call("still open", [] {
                EXPECT_TRUE(forms::DefaultInstance<frmMerchantDirectory>().Visible());
            }));
            steps.push_back(Click("frmMerchantDirectory.cmdCancel"));
        }
        steps.push_back(Call("list", [&row] {
            EXPECT_EQ(List().grdDirectories.lblCount().Caption(), row.refusal.empty() ? "2" : "1");
        }));
        Play(steps);
        const auto stored = Stored();
        if (row.refusal.empty()) {
            EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"AMEX", kAmex}, {"VISA", kVisa}}));
        } else {
            EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"AMEX", kAmex}}));
        }
    }
}

// Two back offices add one code at once: the other one's row is tried just
// before this window's insert. Checked apart from the insert, both would
// find no row and both add it; as one write, the other waits for this one's
// and then finds the code there.
TEST_F(frmMerchantDirectoriesTest, TwoBackOfficesAddingOneCodeAtOnceStoreItOnce) {
    const std::string othersInsert = std::string("IF NOT EXISTS (SELECT ID FROM VxEFT_MerchantDirectories WHERE "
                                                 "MerchantCode = 'VISA') INSERT INTO VxEFT_MerchantDirectories "
                                                 "(MerchantCode, RequestDirectory) VALUES ('VISA', '") +
                                     kAmex + "')";
    db_->SetCommandTimeout(1);
    bool interleaved = false;
    {
        ado::StepHook hook(ado::BeforeFirst({"INSERT", "VXEFT_MERCHANTDIRECTORIES"},
                                            [&] {
                                                try {
                                                    db_->Execute(othersInsert);
                                                } catch (const vb::VbError&) {
                                                    // held by this window's write
                                                }
                                            },
                                            interleaved));
        Play(NewRow("VISA", kVisa));
    }
    ASSERT_TRUE(interleaved);
    db_->Execute(othersInsert);
    EXPECT_EQ(Stored(), (std::vector<std::vector<std::string>>{{"VISA", kVisa}}));
}

// Two back offices give two rows one code at once: the other one's edit is
// tried just before this window's update. Checked apart from the update,
// both would find the code free and both store it; as one write, the other
// waits for this one's and then finds the code taken.
TEST_F(frmMerchantDirectoriesTest, TwoBackOfficesGivingOneCodeToTwoRowsStoreItOnce) {
    AddRow("VISA", kVisa);
    AddRow("MC", kAmex);
    const std::string othersUpdate =
        "IF NOT EXISTS (SELECT ID FROM VxEFT_MerchantDirectories WHERE MerchantCode = 'AMEX' AND ID <> 1) "
        "UPDATE VxEFT_MerchantDirectories SET MerchantCode = 'AMEX' WHERE ID = 1";
    db_->SetCommandTimeout(1);
    bool interleaved = false;
    {
        ado::StepHook hook(ado::BeforeFirst({"UPDATE", "VXEFT_MERCHANTDIRECTORIES"},
                                            [&] {
                                                try {
                                                    db_->Execute(othersUpdate);
                                                } catch (const vb::VbError&) {
                                                    // held by this window's write
                                                }
                                            },
                                            interleaved));
        // The list is sorted by code: MC is row 1.
        Play({Call("row 1", [] { List().grdDirectories.grdList().Row(1); }),
              Click("frmMerchantDirectories.cmdProperties"), Call("clear the code", [] {
                  forms::DefaultInstance<frmMerchantDirectory>().txtMerchantCode.Text("");
              }),
              Type("frmMerchantDirectory.txtMerchantCode", "AMEX"), Click("frmMerchantDirectory.cmdOk")});
    }
    ASSERT_TRUE(interleaved);
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();
    db_->Execute(othersUpdate);
    EXPECT_EQ(Stored(), (std::vector<std::vector<std::string>>{{"VISA", kVisa}, {"AMEX", kAmex}}));
}

TEST_F(frmMerchantDirectoriesTest, QuotedCodeIsStoredFoundAndSavedUnchanged) {
    AddRow("VISA", kVisa);
    const auto editing = [](const char* code, const char* folder) {
        return [code, folder] {
            frmMerchantDirectory& edit = forms::DefaultInstance<frmMerchantDirectory>();
            EXPECT_TRUE(edit.IsModal());
            EXPECT_EQ(edit.txtMerchantCode.Text(), code);
            EXPECT_EQ(edit.txtRequestDir.Text(), folder);
            EXPECT_GE(edit.EditedID(), 1);
        };
    };
    std::vector<forms::Step> steps = NewRow("O'Neil", kAmex);
    // The list is sorted by code: O'Neil is row 1. Enter on the grid opens
    // it, as Properties does; OK with nothing changed is accepted.
    steps.insert(steps.end(),
                 {Call("row 1", [] { List().grdDirectories.grdList().Row(1); }),
                  Click("frmMerchantDirectories.cmdProperties"), Call("O'Neil", editing("O'Neil", kAmex)),
                  Click("frmMerchantDirectory.cmdOk"),
                  Call("row 2", [] { List().grdDirectories.grdList().Row(2); }),
                  Call("enter", [] {
                      forms::Grid& grid = List().grdDirectories.grdList();
                      int key = 13;
                      grid.RaiseEvent("KeyDown", grid.KeyDown, key, 0);
                  })});
    // Enter's ShowRecord opens row 2 in a modal loop of its own, where these
    // steps play; another row's code is refused there.
    steps.insert(steps.end(), {Call("VISA", editing("VISA", kVisa)), Call("clear the code", [] {
                                   forms::DefaultInstance<frmMerchantDirectory>().txtMerchantCode.Text("");
                               }),
                               Type("frmMerchantDirectory.txtMerchantCode", "O'Neil"),
                               Click("frmMerchantDirectory.cmdOk"),
                               Answer(forms::vbOK, "The specified merchant name has already been added"),
                               Click("frmMerchantDirectory.cmdCancel"), Call("new starts empty", [] {
                                   EXPECT_EQ(forms::DefaultInstance<frmMerchantDirectory>().EditedID(), 0);
                               })});
    Play(steps);
    EXPECT_EQ(Stored(), (std::vector<std::vector<std::string>>{{"VISA", kVisa}, {"O'Neil", kAmex}}));

    // The till's lookup finds the folder by the same code.
    ASSERT_TRUE(gcmdCheckCardDirectory);
    gcmdCheckCardDirectory->Parameters()->Item(vb::Variant(0))->SetValue(vb::Variant(std::string("O'Neil")));
    const vb::Ref<ado::Recordset> rs = gcmdCheckCardDirectory->Execute();
    ASSERT_TRUE(rs);
    ASSERT_FALSE(rs->EOF());
    EXPECT_EQ(vb::CStr(rs->Field(vb::Variant(0))), kAmex);
    rs->Close();
}

TEST_F(frmMerchantDirectoriesTest, DeleteAsksFirstAndDoesNothingWithoutARow) {
    // An empty list: no question.
    Play({Click("frmMerchantDirectories.cmdDelete"), Click("frmMerchantDirectories.cmdProperties")});
    EXPECT_TRUE(Prompts().empty()) << forms::transcript::Text();

    AddRow("VISA", kVisa);
    forms::transcript::Clear();
    Play({Click("frmMerchantDirectories.cmdDelete"), Answer(forms::vbNo, kDelete),
          Call("kept", [] { EXPECT_EQ(List().grdDirectories.lblCount().Caption(), "1"); }),
          Click("frmMerchantDirectories.cmdDelete"), Answer(forms::vbYes, kDelete),
          Call("gone", [] { EXPECT_EQ(List().grdDirectories.lblCount().Caption(), "0"); })});
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(Prompts().size(), 2u);
}

} // namespace
} // namespace vx::eft
