// The host's receipt after a sale through the hooks: the receipt format of
// the till's provider printed as its lines with the session variables put
// in, the plain variables without one, and a refused format.
#include "host/HostReceipt.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "host/HostRegistry.h"
#include "host/SaleScript.h"
#include "host/Till.h"
#include "host/tests/HostStoreTest.h"
#include "platform/opos/Spool.h"

namespace vx::host {
namespace {

namespace fs = std::filesystem;

constexpr const char* kAnz = "ANZ_40Col_Receipt_Type-B_V1.04.xml";
constexpr const char* kNz = "NZ_40Col_Receipt_Type-B_V1.05.xml";
constexpr const char* kSa = "SA_40Col_Receipt_Type-B_V1.05.xml";
constexpr const char* kICVerify = "ICVerify 40 col Receipt.xml";

const std::string kRule(40, '-');

// The seeded format's lines, under its centred caption, after a sale whose
// receipt hook set variable 3 (the test add-in's "Hook receipt line") and
// left 1 and 2 empty.
std::string SeededFormatPrinted(const std::string& caption) {
    return "\n" + kRule + "\n" + std::string((40 - caption.size()) / 2, ' ') + caption + "\n\n\nHook receipt line\n" +
           kRule + "\n       Please retain this receipt\n";
}

// The UK modes' card block of the seeded format, under its caption, with
// the lines its flags selected.
std::string UkBlockPrinted(const std::string& selected) {
    return "\n" + kRule + "\n" + std::string(17, ' ') + "EFTPOS\n" + selected + kRule +
           "\n       Please retain this receipt\n";
}

// The till set up with a program type, or with no add-in values at all.
struct TillRow {
    const char* id;
    const char* programActivate;  // nullptr: the add-in's key is not there
    std::vector<std::string> installed;  // by name
    const char* caption;  // of the format the receipt ends with; nullptr for none
    bool ukBlock = false;  // the format is the UK modes' card block
};

void PrintTo(const TillRow& row, std::ostream* out) { *out << row.id; }

class HostReceiptTest : public testing::HostStoreTest {
protected:
    void SetUp() override {
        HostStoreTest::SetUp();
        InstallHooks();
        Behave("EFT.clsShowTender", "post");
        StartHost();
    }

    // A program type and the slots 1 to 4 in host variables 1 to 4, as the
    // add-in's setup leaves them.
    void SetUpAddInKeys() override {
        if (!programActivate_) return;
        WriteHostValue(kAddInKey, "ProgramActivate", programActivate_);
        for (int n = 1; n <= 4; ++n) {
            WriteHostValue("SOFTWARE\\Zarezuzedu\\Session Variables", std::to_string(n),
                           "Vx Zuvevo Vazodo - " + std::to_string(n));
        }
    }

    fs::path ReceiptsFolder() const { return root() / "drive_c" / "Program Files" / "Dozez Ezezezedud" / "Receipts"; }

    // The files of the host's receipts folder, by name.
    std::vector<std::string> Installed() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(ReceiptsFolder(), ec)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    void Install(const std::string& name, const std::string& text) {
        std::ofstream(ReceiptsFolder() / name, std::ios::binary) << text;
    }

    // One sale of item 1001 posted through the hooks; the host's receipt as
    // it reached paper, up to its cut.
    std::string SellAndPrint() {
        std::ostringstream out;
        Till till(Host(), Operator(), out);
        Host().Start();
        EXPECT_TRUE(till.Run(ParseSaleScript("sale\n item 1001\nend\n"))) << out.str();
        till.Finish();
        transcript_ = out.str();
        const std::string paper = opos::PaperText("Receipt1");
        return paper.substr(0, paper.find(opos::kCutLine));
    }

    // What follows the sale part (its last line is the change).
    static std::string AfterSale(const std::string& receipt) {
        const std::size_t change = receipt.rfind("\nChange ");
        if (change == std::string::npos) return "no sale part:\n" + receipt;
        return receipt.substr(receipt.find('\n', change + 1) + 1);
    }

    const char* programActivate_ = nullptr;
    std::string transcript_;
};

class TillFormatTest : public HostReceiptTest, public ::testing::WithParamInterface<TillRow> {
protected:
    void SetUp() override {
        programActivate_ = GetParam().programActivate;
        HostReceiptTest::SetUp();
    }
};

TEST_P(TillFormatTest, ReceiptIsTheFormatTheTillsProviderInstalled) {
    const TillRow& row = GetParam();
    EXPECT_EQ(Installed(), row.installed);
    const std::string receipt = SellAndPrint();
    EXPECT_EQ(receipt.find('<'), std::string::npos) << "markup on the receipt\n" << receipt;
    // Without a format, the plain variables list: the one the hook set.
    // A cash sale leaves the UK flags unset: the card block selects no line.
    const std::string expected = row.ukBlock  ? UkBlockPrinted("")
                                 : row.caption ? SeededFormatPrinted(row.caption)
                                               : "Hook receipt line\n";
    EXPECT_EQ(AfterSale(receipt), expected) << receipt;
    EXPECT_EQ(transcript_.find("refused"), std::string::npos) << transcript_;
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTypes, TillFormatTest,
    ::testing::Values(TillRow{"uk-default", "", {kAnz}, "EFTPOS", true},
                      TillRow{"uk-pellam", "12", {kAnz}, "EFTPOS", true},
                      TillRow{"uk-portway", "6", {kAnz}, "EFTPOS", true},
                      TillRow{"spanish-cash", "7", {kAnz}, "EFTPOS"}, TillRow{"nz", "10", {kNz}, "EFTPOS New Zealand"},
                      TillRow{"sa", "11", {kSa}, "Card Payment South Africa"},
                      TillRow{"icverify", "9", {kAnz, kICVerify}, "Credit Card Sale"},
                      TillRow{"no-program-chosen", "0", {}, nullptr},
                      TillRow{"not-a-program-type", "14", {}, nullptr},
                      TillRow{"no-add-in", nullptr, {}, nullptr}),
    [](const ::testing::TestParamInfo<TillRow>& info) {
        std::string name = info.param.id;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

// A UK till after a card tender: the popup left the register's flags in
// slots 1 to 3 (print customer receipt, customer not present, print the
// card receipt when the customer is not present) and the card-terminal
// mode its tender summary in slot 4. The receipt prints the lines the
// flags select, never the flags' numbers.
class UkCardBlockTest : public HostReceiptTest {
protected:
    void SetUp() override {
        programActivate_ = "12";
        HostReceiptTest::SetUp();
    }
};

TEST_F(UkCardBlockTest, FlagsSelectTheBlocksLines) {
    const std::string summary = "Tender Type  Amount\r\n=========================================\r\n"
                                "Visa Tendered    $50\r\n=========================================\r\n";
    struct Row {
        const char* id;
        const char* pcr;
        const char* mots;
        const char* ccscnp;
        const char* summary;
        std::string printed;
    } rows[] = {
        {"present-no-receipt", "0", "0", "0", "", ""},
        {"present-receipt", "1", "0", "0", "", "Customer receipt printed\n"},
        {"present-receipt-cnp-flag", "1", "0", "1", "", "Customer receipt printed\n"},
        {"not-present-no-copy", "1", "1", "0", "", "Customer not present\n"},
        {"not-present-copy", "1", "1", "1", "", "Customer not present\nCustomer receipt printed\n"},
        {"not-present-no-receipt", "0", "1", "1", "", "Customer not present\n"},
        {"summary", "1", "0", "0", "summary",
         "Customer receipt printed\nTender Type  Amount\n=========================================\n"
         "Visa Tendered    $50\n=========================================\n\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::pair<int, const char*> values[] = {{1, row.pcr}, {2, row.mots}, {3, row.ccscnp}};
        for (const auto& [n, value] : values) WriteHostValue("SOFTWARE\\VxHostTest", "Variable" + std::to_string(n), value);
        WriteHostValue("SOFTWARE\\VxHostTest", "Variable4", *row.summary ? summary : "");
        fs::remove(root() / "printers" / "Receipt1.spool");
        StartHost();
        const std::string receipt = SellAndPrint();
        EXPECT_EQ(AfterSale(receipt), UkBlockPrinted(row.printed)) << receipt;
    }
}

// A format's conditions as the host reads them: a condition naming
// something other than a session variable refuses the file, saying which
// line and word; a slot the installer left unresolved is never set.
TEST_F(UkCardBlockTest, ConditionsOfAnInstalledFormat) {
    WriteHostValue("SOFTWARE\\VxHostTest", "Variable1", "1");
    struct Row {
        const char* id;
        const char* line;
        const char* printed;  // nullptr: refused
        const char* why;
    } rows[] = {
        {"set", "<Line when=\"Session.Variable1\">one</Line>", "one\n", nullptr},
        {"unset", "<Line when=\"Session.Variable2\">two</Line>", "", nullptr},
        {"unless-set", "<Line unless=\"Session.Variable1\">not one</Line>", "", nullptr},
        {"text-is-set", "<Line when=\"Session.Variable3\">three</Line>", "three\n", nullptr},
        {"unresolved-slot", "<Line when=\"SessionVariable5\">five</Line>", "", nullptr},
        {"other-word", "<Line when=\"Session.Variable1 PCR\">x</Line>", nullptr,
         "line 1: its when names \"PCR\", not a session variable"},
        {"out-of-range", "<Line unless=\"Session.Variable11\">x</Line>", nullptr,
         "line 1: its unless names \"Session.Variable11\""},
        {"empty", "<Line when=\"\">x</Line>", nullptr, "line 1: its when names no session variable"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Install(kAnz, std::string("<Receipt>") + row.line + "</Receipt>");
        fs::remove(root() / "printers" / "Receipt1.spool");
        StartHost();
        const std::string receipt = SellAndPrint();
        if (row.printed) {
            EXPECT_EQ(AfterSale(receipt), row.printed) << receipt;
            EXPECT_EQ(transcript_.find("refused"), std::string::npos) << transcript_;
        } else {
            // The plain variables instead, and the transcript says why.
            EXPECT_EQ(AfterSale(receipt), "1\nHook receipt line\n") << receipt;
            EXPECT_NE(transcript_.find(std::string("receipt format \"") + kAnz + "\" refused: " + row.why),
                      std::string::npos)
                << transcript_;
        }
    }
}

class NzTillTest : public HostReceiptTest {
protected:
    void SetUp() override {
        programActivate_ = "10";
        HostReceiptTest::SetUp();
    }
};

// The receipt used to end with the newest file of the folder, whichever
// provider's it was.
TEST_F(NzTillTest, ReceiptIsTheTillsProvidersFormatNotTheNewestFile) {
    Install(kICVerify, "<Receipt><Line>ICVerify line</Line></Receipt>");
    Install("Other.xml", "<Receipt><Line>Other line</Line></Receipt>");
    const std::string receipt = SellAndPrint();
    EXPECT_EQ(AfterSale(receipt), SeededFormatPrinted("EFTPOS New Zealand")) << receipt;
}

// The receipt used to print the format's text, declaration and elements.
TEST_F(NzTillTest, FormatPrintsItsLinesNotItsMarkup) {
    Install(kNz,
            "<?xml version=\"1.0\"?>\r\n<!-- the host's 40 columns -->\r\n<Receipt name=\"NZ\">\r\n"
            "  <Line>   Centred by its blanks   </Line>\r\n"
            "  <Line/>\r\n  <Line></Line>\r\n"
            "  <Line>Tenders: Session.Variable3 &amp; Session.Variable10</Line>\r\n"
            "  <Line>Session.Variable1</Line>\r\n"
            "  <Other>not a line</Other>\r\n"
            "</Receipt>\r\n");
    const std::string receipt = SellAndPrint();
    // Variable 1 holds nothing: its line prints empty, as the format has it.
    EXPECT_EQ(AfterSale(receipt), "   Centred by its blanks   \n\n\nTenders: Hook receipt line & \n\n") << receipt;
}

TEST_F(NzTillTest, RefusedFormatLeavesThePlainVariablesAndTheTranscriptSaysWhy) {
    struct Row {
        const char* id;
        const char* text;
        const char* why;
    } rows[] = {
        {"unclosed", "<Receipt><Line>Session.Variable3</Receipt>", "it does not parse"},
        {"not-xml", "Session.Variable3\r\n", "it does not parse"},
        {"entity", "<!DOCTYPE r [<!ENTITY x \"y\">]><Receipt><Line>&x;</Line></Receipt>", "it does not parse"},
        {"other-root", "<Format><Line>Session.Variable3</Line></Format>", "its document element is <Format>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        Install(kNz, row.text);
        fs::remove(root() / "printers" / "Receipt1.spool");
        StartHost();
        const std::string receipt = SellAndPrint();
        EXPECT_EQ(AfterSale(receipt), "Hook receipt line\n") << receipt;
        EXPECT_NE(transcript_.find(std::string("receipt format \"") + kNz + "\" refused: " + row.why),
                  std::string::npos)
            << transcript_;
    }
}

// Each sale prints the format as its file holds it then: an edit of the
// same length whose modification time is set back, and another file put in
// its place with that time, are read again.
TEST_F(NzTillTest, EditedFormatIsReadAgainAtTheNextSale) {
    const fs::path file = ReceiptsFolder() / kNz;
    Install(kNz, "<Receipt><Line>First</Line></Receipt>");
    const auto stamp = fs::last_write_time(file);
    auto sell = [this] {
        fs::remove(root() / "printers" / "Receipt1.spool");
        StartHost();
        return AfterSale(SellAndPrint());
    };
    EXPECT_EQ(sell(), "First\n");
    EXPECT_EQ(sell(), "First\n") << "unchanged, as it was";
    Install(kNz, "<Receipt><Line>Other</Line></Receipt>");
    fs::last_write_time(file, stamp);
    EXPECT_EQ(sell(), "Other\n");
    const fs::path replacement = ReceiptsFolder() / "replacement.tmp";
    std::ofstream(replacement, std::ios::binary) << "<Receipt><Line>Third</Line></Receipt>";
    fs::last_write_time(replacement, stamp);
    fs::rename(replacement, file);
    EXPECT_EQ(sell(), "Third\n");
    fs::remove(file);
    EXPECT_EQ(sell(), "Hook receipt line\n") << "a removed format prints the plain variables";
}

class Vur2009NzTillTest : public NzTillTest {
protected:
    Schema StoreSchema() const override { return Schema::Vur2009; }
};

// The add-in installs no receipt format on a VUR 2009 host.
TEST_F(Vur2009NzTillTest, StoreHasNoFormatAndTheReceiptThePlainVariables) {
    EXPECT_EQ(Installed(), std::vector<std::string>{});
    EXPECT_EQ(AfterSale(SellAndPrint()), "Hook receipt line\n");
}

// A value is put in after the format is read: markup in it is text.
TEST(HostReceiptTextTest, VariablesGoInAfterTheFormatIsRead) {
    ReceiptFormat format;
    format.name = kNz;
    format.lines = {{"Session.Variable1", {}, {}}, {"Session.Variable10|Session.Variable1", {}, {}}, {"", {}, {}}};
    std::array<vb::Variant, 11> variables;
    variables[1] = vb::Variant(std::string("<b>bold</b>"));
    variables[10] = vb::Variant(std::string("ten"));
    EXPECT_EQ(FormatText(format, variables), "<b>bold</b>\r\nten|<b>bold</b>\r\n\r\n");
}

} // namespace
} // namespace vx::host
