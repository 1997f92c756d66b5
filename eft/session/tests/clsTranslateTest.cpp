// clsTranslateTest.cpp - the translation table: single texts from section
// "Default" of "VeRovuda.ini", the INI members, and the walk over a form's
// controls by kind.
#include "eft/shared/clsTranslate.h"

#include "eft/session/tests/SessionTest.h"
#include "eft/session/tests/TestList.h"
#include "platform/files/Versions.h"
#include "platform/forms/Controls.h"
#include "platform/forms/Form.h"
#include "platform/forms/Grid.h"

namespace vx::eft {
namespace {

using testing::SessionTest;
using testing::TestList;

// Checks a translation table against INI texts that the tests write themselves. The fixture binds
// a new table to one path, so each test starts with the file name set and decides what the file
// holds. Single lookups and the item members come first. After them a sample form is loaded with
// known captions, translated in place and read back. Entries placed under a section other than
// "Default" are decoys: if one shows up in a result, the wrong section was read.
const std::string kIni = std::string(files::kAddInFolder) + "\\VeRovuda.ini";

class clsTranslateTest : public SessionTest {
protected:
    // The name is set before any test has written the file, so these tests rely on the table
    // looking into the file at lookup time, not when FileName is called.
    void SetUp() override {
        SessionTest::SetUp();
        table = vb::MakeObject<clsTranslate>();
        table->FileName(kIni);
    }
    vb::Ref<clsTranslate> table;
};

TEST_F(clsTranslateTest, TranslateStringFollowsTheProfileFunctions) {
    struct Row {
        const char* id;
        std::string text;
        std::string expected;
    };
    // The accelerator is part of the key, letter case is not: "&ok" finds "&OK", but "OK" finds
    // nothing and comes back as it is. A key with an empty value counts as found and gives "", not
    // the source text. An unlisted text is still changed on its way back: "Cancel  " loses its two
    // blanks and 3000 characters come back as 2047.
    const std::vector<Row> rows = {
        {"listed", "&OK", "&Valider"},
        {"case-of-key-ignored", "&ok", "&Valider"},
        {"accelerator-matters", "OK", "OK"},
        {"unlisted-loses-trailing-blanks", "Cancel  ", "Cancel"},
        {"empty-value-blanks", "Amount", ""},
        {"empty-text", "", ""},
        {"other-section-never-used", "Total", "Total"},
        {"long-unlisted-cut", std::string(3000, 'x'), std::string(2047, 'x')},
    };
    // "Total" stands only under [frmMain], so a lookup that reached beyond "Default" would return
    // "Somme".
    WriteRootFile(kIni, "[Default]\r\n&OK=&Valider\r\nAmount=\r\n[frmMain]\r\nTotal=Somme\r\n");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(table->TranslateString(row.text), row.expected);
    }
}

TEST_F(clsTranslateTest, WithoutTheFileTextsStayEnglish) {
    // A file left in place could turn "&OK" into "&Valider" below, so the test stops here if there
    // is one.
    ASSERT_FALSE(RootFileExists(kIni));
    EXPECT_EQ(table->TranslateString("Cancel  "), "Cancel");
    EXPECT_EQ(table->TranslateString("&OK"), "&OK");
    // With no file name at all the result is the same as with a missing file: the text comes back
    // without its trailing blanks and no error is raised.
    clsTranslate unset;
    EXPECT_EQ(unset.TranslateString("Cancel  "), "Cancel") << "no file name set yet";
}

// The steps build on each other: the later reads depend on which keys the earlier writes and
// deletes have left, so their order matters.
TEST_F(clsTranslateTest, ItemMembersReadWriteAndDelete) {
    // Nothing is written yet, so the fallback is returned, and it loses its trailing blanks just
    // as an unlisted text does.
    EXPECT_EQ(table->GetItemValue("Default", "Key", "fallback  "), "fallback");
    // An empty key name gives "" and not the fallback.
    EXPECT_EQ(table->GetItemValue("Default", "", "fallback"), "");
    EXPECT_TRUE(table->WriteItemValue("Default", "Key", "Value"));
    EXPECT_TRUE(table->WriteItemValue("Default", "Other", "Second"));
    EXPECT_TRUE(table->WriteItemValue("Extra", "Key", "Third"));
    // Section and key are both found regardless of case. The fallback "x" differs from the stored
    // value, so a miss can't pass for a hit.
    EXPECT_EQ(table->GetItemValue("default", "KEY", "x"), "Value");
    // Deleting one key must leave its neighbour "Other" in the same section, which the read after
    // next confirms.
    EXPECT_TRUE(table->DeleteKey("Default", "Key"));
    EXPECT_EQ(table->GetItemValue("Default", "Key", "gone"), "gone");
    EXPECT_EQ(table->GetItemValue("Default", "Other", "x"), "Second");
    // "Extra" holds a key of its own, to show that deleting a section stops at the next section.
    EXPECT_TRUE(table->DeleteSection("Default"));
    EXPECT_EQ(table->GetItemValue("Default", "Other", "gone"), "gone");
    EXPECT_EQ(table->GetItemValue("Extra", "Key", "x"), "Third");

    // The folder does not exist, so the write reports False instead of raising an error.
    clsTranslate nowhere;
    nowhere.FileName("C:\\Missing Folder\\VeRovuda.ini");
    EXPECT_FALSE(nowhere.WriteItemValue("Default", "Key", "Value"));
}

// A form with one control of every kind the walk knows, and some it leaves.
class frmSample : public forms::Form {
public:
    frmSample() : forms::Form("frmSample") {}
    forms::Label lblName{this, "lblName"};
    forms::CommandButton cmdOK{this, "cmdOK"};
    forms::CommandButton cmdLower{this, "cmdLower"};
    forms::CommandButton cmdPlain{this, "cmdPlain"};
    forms::ExButton cmdEx{this, "cmdEx"};
    forms::Menu mnuFile{this, "mnuFile"};
    forms::OptionButton optCard{this, "optCard"};
    forms::CheckBox chkPrint{this, "chkPrint"};
    forms::Frame fraAmount{this, "fraAmount"};
    forms::TextBox txtName{this, "txtName"};
    forms::ListBox lstNames{this, "lstNames"};
    forms::Grid grdItems{this, "grdItems"};
    forms::TabControl tabMain{this, "tabMain"};
    // The list has inner labels and a grid of its own. Design gives them no texts, so the tests
    // fill them after Load.
    TestList ctlList1{this, "ctlList1"};

protected:
    // The same word "Name" goes to the label, the text box, the list box, a heading cell and a
    // data cell. After the walk it must have changed in some and stayed in others, which shows
    // that the kind of control decides and not the text.
    void Design() override {
        Caption("Name");
        lblName.Caption("Name");
        cmdOK.Caption("&OK");
        cmdLower.Caption("&ok");
        cmdPlain.Caption("OK");
        cmdEx.Caption("&OK");
        mnuFile.Caption("&File");
        optCard.Caption("Card");
        chkPrint.Caption("Print");
        fraAmount.Caption("Amount");
        txtName.Text("Name");
        lstNames.AddItem("Name");
        // The grid gets its size before its cells are filled. With one fixed row, row 0 is heading
        // and is translated, while row 1 is data and keeps "Name".
        grdItems.Cols(2);
        grdItems.Rows(3);
        grdItems.FixedRows(1);
        grdItems.TextMatrix(0, 0, "Name");
        grdItems.TextMatrix(0, 1, "Card");
        grdItems.TextMatrix(1, 0, "Name");
        tabMain.Tabs(2);
        tabMain.TabCaption(0, "Card");
        tabMain.TabCaption(1, "Print");
    }
};

// The last section bears the form's own name and gives "Name" another value. If the walk looked
// there, the captions would read "Never" instead of "Nom".
const char* const kTable =
    "[Default]\r\n&OK=&Valider\r\nName=Nom\r\n&File=&Fichier\r\nCard=Carte\r\nPrint=Imprimer\r\nAmount=\r\n"
    "Search=Chercher\r\nRecords=Lignes\r\n[frmSample]\r\nName=Never\r\n";

TEST_F(clsTranslateTest, TranslateWalksTheControlsByKind) {
    WriteRootFile(kIni, kTable);
    auto form = forms::NewInstance<frmSample>();
    form->Load();
    form->ctlList1.lblSearch().Caption("Search");
    form->ctlList1.lblRecords().Caption("Records");
    forms::Grid& listGrid = form->ctlList1.grdList();
    // Two fixed rows this time: rows 0 and 1 are headings, row 2 is data. Texts at (0, 0) and (1,
    // 1) show that the walk covers more than the first row and the first column.
    listGrid.Cols(2);
    listGrid.Rows(3);
    listGrid.FixedRows(2);
    listGrid.TextMatrix(0, 0, "Name");
    listGrid.TextMatrix(1, 1, "Card");
    listGrid.TextMatrix(2, 0, "Name");

    table->Translate(*form);

    struct Row {
        const char* id;
        std::string actual;
        std::string expected;
    };
    // The rows copy the control texts as they are built, so this table has to come after
    // Translate; built earlier, it would hold the English captions.
    const std::vector<Row> rows = {
        {"form-caption", form->Caption(), "Nom"},
        {"label", form->lblName.Caption(), "Nom"},
        {"button", form->cmdOK.Caption(), "&Valider"},
        {"button-other-case", form->cmdLower.Caption(), "&Valider"},
        {"button-without-accelerator", form->cmdPlain.Caption(), "OK"},
        {"exbutton", form->cmdEx.Caption(), "&Valider"},
        {"menu", form->mnuFile.Caption(), "&Fichier"},
        {"option", form->optCard.Caption(), "Carte"},
        {"check", form->chkPrint.Caption(), "Imprimer"},
        {"frame-empty-value", form->fraAmount.Caption(), ""},
        {"textbox-untouched", form->txtName.Text(), "Name"},
        {"listbox-untouched", form->lstNames.List(0), "Name"},
        {"grid-heading", form->grdItems.TextMatrix(0, 0), "Nom"},
        {"grid-heading-2", form->grdItems.TextMatrix(0, 1), "Carte"},
        {"grid-data-untouched", form->grdItems.TextMatrix(1, 0), "Name"},
        {"tab-0", form->tabMain.TabCaption(0), "Carte"},
        {"tab-1", form->tabMain.TabCaption(1), "Imprimer"},
        {"list-search", form->ctlList1.lblSearch().Caption(), "Chercher"},
        {"list-records", form->ctlList1.lblRecords().Caption(), "Lignes"},
        {"list-heading-row-0", listGrid.TextMatrix(0, 0), "Nom"},
        {"list-heading-row-1", listGrid.TextMatrix(1, 1), "Carte"},
        {"list-data-untouched", listGrid.TextMatrix(2, 0), "Name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(row.actual, row.expected);
    }
    forms::Unload(*form);
}

// The list is passed directly, without its form. An empty caption stays empty, and lblName keeps
// "Name" although the table lists it, because the form is not walked.
TEST_F(clsTranslateTest, TranslateListHandlesOneListAlone) {
    WriteRootFile(kIni, kTable);
    auto form = forms::NewInstance<frmSample>();
    form->Load();
    form->ctlList1.lblSearch().Caption("Search");
    form->ctlList1.lblRecords().Caption("");
    form->ctlList1.grdList().Cols(1);
    form->ctlList1.grdList().FixedRows(1);
    form->ctlList1.grdList().TextMatrix(0, 0, "Card");

    table->TranslateList(form->ctlList1);
    EXPECT_EQ(form->ctlList1.lblSearch().Caption(), "Chercher");
    EXPECT_EQ(form->ctlList1.lblRecords().Caption(), "");
    EXPECT_EQ(form->ctlList1.grdList().TextMatrix(0, 0), "Carte");
    EXPECT_EQ(form->lblName.Caption(), "Name") << "the form's own controls are not walked";
    forms::Unload(*form);
}

} // namespace
} // namespace vx::eft
