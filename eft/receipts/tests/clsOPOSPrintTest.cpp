// Tests of the receipt template layout through the dispatch interfaces of
// its two public classes, as an outside client builds a template and reads
// the lines of colPrint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eft/receipts/clsOPOSPrint.h"
#include "eft/shared/SessionObjects.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Collection.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using forms::step::Answer;
using vb::ObjectRef;
using vb::Variant;

// Checks how positioned fields become printer lines. Fields go in through AddToHeaderCollection,
// CreateHeaderString groups them into rows by top and columns by left, and the results are
// appended to colPrint, where the tests read them back. A row gives its wrapped text lines first
// and then marker lines for bar codes, pictures, paper cuts and blanks, chosen by each field's
// tag. The fixture holds one layout object per test; loops over cases create their own, because
// colPrint keeps growing with each layout. Errors inside a row end in a message box, while errors
// in direct calls reach the caller as VbError.
const std::string kEsc = "\x1b";
// OPOS printers read ESC followed by |cA as centre and by |rA as right-aligned.
const std::string kCentre = kEsc + "|cA";
const std::string kRight = kEsc + "|rA";

// The defaults describe a plain centred text: an Empty tag selects no marker, and align 1 gives
// the centre prefix.
struct FieldSpec {
    int top;
    int left;
    std::string value;
    Variant tag = Variant();
    int align = 1;
};

class clsOPOSPrintTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // The add-in's log exists once it has started; logging stays off.
        gobjLog = vb::MakeObject<clsLog>();
        print = com::CreateObject("EFT.clsOPOSPrint");
    }
    void TearDown() override {
        print.Reset();
        EftTest::TearDown();
    }

    // Builds a field without adding it, so that tests with their own layout object can use it too.
    // The cast matches FieldAlign, which is a 16-bit Integer.
    static ObjectRef NewField(const FieldSpec& spec) {
        ObjectRef field = com::CreateObject("EFT.clsOPOSFields");
        com::Let(field, "FieldTop", spec.top);
        com::Let(field, "FieldLeft", spec.left);
        com::Let(field, "FieldValue", spec.value);
        com::Let(field, "FieldAlign", static_cast<std::int16_t>(spec.align));
        com::Let(field, "Tag", spec.tag);
        return field;
    }
    // Returns the same object that was handed to the layout, so a test can change it afterwards or
    // inspect it once the layout has run. The named Variant is needed because the argument goes by
    // reference.
    ObjectRef Add(const FieldSpec& spec) {
        ObjectRef field = NewField(spec);
        Variant variable(field);
        com::Call(print, "AddToHeaderCollection", Variant::ByRef(variable));
        return field;
    }
    // Lays out a fresh template of `fields` and returns what colPrint holds.
    std::vector<std::string> Layout(const std::vector<FieldSpec>& fields) {
        // Fields are added to the fixture's own object, so a second call within one test would lay
        // out the earlier fields again and return the earlier lines as well.
        for (const FieldSpec& spec : fields) Add(spec);
        com::Call(print, "CreateHeaderString");
        return Lines();
    }
    std::vector<std::string> Lines() const {
        const ObjectRef lines = com::Get(print, "colPrint").GetObject();
        std::vector<std::string> out;
        const int count = vb::CLng(com::Get(lines, "Count"));
        // The collection counts from 1, so the loop includes count itself.
        for (int i = 1; i <= count; ++i) out.push_back(vb::CStr(com::Call(lines, "Item", i)));
        return out;
    }

    ObjectRef print;
};

// The running alphabet makes a lost, repeated or shifted character at a wrap visible, which a run
// of one letter would hide.
std::string Letters(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('A' + i % 26);
    return text;
}

TEST_F(clsOPOSPrintTest, ALongSingleFieldWrapsIntoCentredLinesOf39Characters) {
    const std::string text = Letters(100);
    // A lone field has the 40-character line to itself, less one, so 100 letters split into 39, 39
    // and 22. The last line is not padded, unlike lines of rows with several fields.
    EXPECT_EQ(Layout({{1, 1, text, Variant(), 1}}),
              (std::vector<std::string>{kCentre + text.substr(0, 39) + "\n", kCentre + text.substr(39, 39) + "\n",
                                        kCentre + text.substr(78) + "\n"}));
}

TEST_F(clsOPOSPrintTest, ASingleFieldRowIsPrefixedByItsAlignmentAndTrimmed) {
    // From 0 to 8 the prefix repeats every three values: bare escape, centre, right. Values
    // outside that range fall back to centre, so 9 is centred although 9 mod 3 is 0.
    const struct {
        int align;
        std::string prefix;
    } rows[] = {
        {0, kEsc}, {3, kEsc}, {6, kEsc}, {1, kCentre}, {4, kCentre}, {7, kCentre},
        {2, kRight}, {5, kRight}, {8, kRight}, {9, kCentre}, {-1, kCentre},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.align);
        ObjectRef layout = com::CreateObject("EFT.clsOPOSPrint");
        ObjectRef field = NewField({5, 5, "  Total  ", Variant(), row.align});
        Variant variable(field);
        com::Call(layout, "AddToHeaderCollection", Variant::ByRef(variable));
        com::Call(layout, "CreateHeaderString");
        const ObjectRef lines = com::Get(layout, "colPrint").GetObject();
        ASSERT_EQ(vb::CLng(com::Get(lines, "Count")), 1);
        EXPECT_EQ(vb::CStr(com::Call(lines, "Item", 1)), row.prefix + "Total\n");
    }
}

TEST_F(clsOPOSPrintTest, ATextAndABarCodeShareTheRowInHalvesAndTheBarCodeFollowsAsAMarker) {
    const std::string text = Letters(30);
    // Two fields give columns of 20, each with 19 characters of text and a blank. The first line
    // holds 19 letters, then 1 + 20 spaces; the second holds the other 11, then 9 + 20. The bar
    // code keeps its column but leaves it empty, and its marker joins the tag without its leading
    // 1 to the value.
    EXPECT_EQ(Layout({{10, 1, text}, {10, 20, "5012345678900", Variant("1EAN13")}}),
              (std::vector<std::string>{
                  kCentre + text.substr(0, 19) + std::string(21, ' ') + "\n",
                  kCentre + text.substr(19) + std::string(20 - 11 + 20, ' ') + "\n",
                  "VxBaRcOdEEAN135012345678900",
              }));
}

// After the leading 3, up to three digits give the percentage: 3050 gives 50, and 30759 uses only
// 075. No digits or blanks mean 100, and 3150 is held to 100. A percentage of zero leaves the
// marker without a number. The field's own text is not printed.
TEST_F(clsOPOSPrintTest, APaperCutFieldGivesItsPercentage) {
    const struct {
        const char* id;
        Variant tag;
        std::string line;
    } rows[] = {
        {"tag-3", Variant("3"), "VxPaPeRcUt100"},
        {"tag-3150", Variant("3150"), "VxPaPeRcUt100"},
        {"tag-3050", Variant("3050"), "VxPaPeRcUt50"},
        {"tag-3101", Variant("3101"), "VxPaPeRcUt100"},
        {"tag-3100", Variant("3100"), "VxPaPeRcUt100"},
        {"tag-3000", Variant("3000"), "VxPaPeRcUt"},
        {"tag-blank", Variant("3   "), "VxPaPeRcUt100"},
        {"tag-number", Variant(3075), "VxPaPeRcUt75"},
        {"tag-longer", Variant("30759"), "VxPaPeRcUt75"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        ObjectRef layout = com::CreateObject("EFT.clsOPOSPrint");
        ObjectRef field = NewField({1, 1, "cut here", row.tag});
        Variant variable(field);
        com::Call(layout, "AddToHeaderCollection", Variant::ByRef(variable));
        com::Call(layout, "CreateHeaderString");
        const ObjectRef lines = com::Get(layout, "colPrint").GetObject();
        ASSERT_EQ(vb::CLng(com::Get(lines, "Count")), 1);
        EXPECT_EQ(vb::CStr(com::Call(lines, "Item", 1)), row.line);
    }
}

TEST_F(clsOPOSPrintTest, MarkerLinesFollowTheRowInTheirOrderOncePerDistinctText) {
    // Markers come out grouped by kind, not by column: bar codes precede the picture although the
    // picture stands further left. Bar codes are compared by data alone, so the first 9999 wins
    // and its EAN8 twin is dropped; pictures are compared without regard to case. Of the two cuts,
    // 50 at column 7 gives way to 100 at column 8.
    EXPECT_EQ(Layout({
                  {1, 1, "Thanks"},
                  {1, 2, "3050"},                    // plain: the tag decides, not the text
                  {1, 3, "logo.bmp", Variant("2")},
                  {1, 4, "9999", Variant("1CODE39")},
                  {1, 5, "LOGO.BMP", Variant("2")},  // the same picture in other letters
                  {1, 6, "9999", Variant("1EAN8")},  // the same bar-code data
                  {1, 7, "", Variant("3050")},
                  {1, 8, "", Variant("3")},          // the rightmost cut wins
                  {1, 9, "1234", Variant("1")},
              }),
              (std::vector<std::string>{
                  // Nine columns of four characters, three of them for text.
                  kCentre + "Tha 305 " + std::string(7 * 4, ' ') + "\n",
                  kCentre + "nks 0   " + std::string(7 * 4, ' ') + "\n",
                  "VxBaRcOdECODE399999",
                  "VxBaRcOdE1234",
                  "VxPiCtUrElogo.bmp",
                  "VxPaPeRcUt100",
              }));
}

TEST_F(clsOPOSPrintTest, TagsWithoutADigitPrintAsTextAndABlankSpaceTagLeavesItsMarker) {
    // Here a leading 5, 0 or x selects no marker, so those fields print their text three
    // characters at a time. The B field and the cut keep empty columns, and their markers follow
    // with the cut first, although B stands further left.
    EXPECT_EQ(Layout({
                  {1, 1, "none"},                      // no tag at all
                  {1, 2, "empty", Variant("")},
                  {1, 3, "digit5", Variant("5")},
                  {1, 4, "digit0", Variant("0x")},
                  {1, 5, "letter", Variant("x")},
                  {1, 6, "blank", Variant("B")},
                  {1, 7, "lower", Variant("b")},      // only a capital B marks a blank
                  {1, 8, "cut", Variant("3")},
              }),
              (std::vector<std::string>{
                  // Eight columns of four characters.
                  kCentre + "non emp dig dig let     low     " + "\n",
                  kCentre + "e   ty  it5 it0 ter     er      " + "\n",
                  "VxPaPeRcUt100",
                  "VxBlAnKSp",
              }));
}

TEST_F(clsOPOSPrintTest, TheColumnWidthFollowsTheFieldCount) {
    const struct {
        // Width is 40 divided by the field count, rounded down: 3 fields give 13 and 11 give 3.
        int fields;
        int width;
    } rows[] = {{2, 20}, {3, 13}, {4, 10}, {5, 8}, {6, 6}, {7, 5}, {8, 4}, {10, 4}, {11, 3}, {13, 3}, {14, 2}, {20, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fields);
        ObjectRef layout = com::CreateObject("EFT.clsOPOSPrint");
        for (int i = 1; i <= row.fields; ++i) {
            // Text of width - 1 exactly fills a column beside its separating blank. A narrower
            // column would wrap it onto a second line and a wider one would add padding, so the
            // single expected line pins the width from both sides.
            ObjectRef field = NewField({7, i, std::string(static_cast<std::size_t>(row.width - 1), 'x')});
            Variant variable(field);
            com::Call(layout, "AddToHeaderCollection", Variant::ByRef(variable));
        }
        com::Call(layout, "CreateHeaderString");
        const ObjectRef lines = com::Get(layout, "colPrint").GetObject();
        ASSERT_EQ(vb::CLng(com::Get(lines, "Count")), 1);
        std::string expected;
        for (int i = 0; i < row.fields; ++i) expected += std::string(static_cast<std::size_t>(row.width - 1), 'x') + " ";
        EXPECT_EQ(vb::CStr(com::Call(lines, "Item", 1)), kCentre + expected + "\n");
    }
}

TEST_F(clsOPOSPrintTest, RowsOfTwentyOneOrMoreFieldsPrintOnlyTheirMarkers) {
    // From 21 fields on, 40 / count is 1 or, above 40, 0, which leaves no room for a character
    // beside the blank. Both cases must still emit the marker of the last field, here a 75 percent
    // cut.
    for (int count : {21, 39, 40, 41, 90}) {
        SCOPED_TRACE(count);
        ObjectRef layout = com::CreateObject("EFT.clsOPOSPrint");
        for (int i = 1; i <= count; ++i) {
            ObjectRef field = NewField({3, i, "text", i == count ? Variant("3075") : Variant()});
            Variant variable(field);
            com::Call(layout, "AddToHeaderCollection", Variant::ByRef(variable));
        }
        com::Call(layout, "CreateHeaderString");
        const ObjectRef lines = com::Get(layout, "colPrint").GetObject();
        ASSERT_EQ(vb::CLng(com::Get(lines, "Count")), 1);
        EXPECT_EQ(vb::CStr(com::Call(lines, "Item", 1)), "VxPaPeRcUt75");
    }
}

TEST_F(clsOPOSPrintTest, FieldsAreKeyedByPositionAndComeOutByTopThenLeft) {
    ObjectRef field = Add({10, 5, "first"});
    // The key is top and left, each padded to six digits: 10 and 5 give 000010 and 000005. The
    // padding makes text order agree with numeric order, so top 2 comes before top 10. Swapping
    // the halves below must find nothing.
    Variant key("000010000005");
    EXPECT_TRUE(vb::CBool(com::Call(print, "FindNodeHeader", Variant::ByRef(key))));
    Variant other("000005000010");
    EXPECT_FALSE(vb::CBool(com::Call(print, "FindNodeHeader", Variant::ByRef(other))));

    Add({10, 5, "same place"});  // ignored
    Add({2, 30, "B"});
    Add({20, 1, "C"});
    Add({2, 7, "A"});
    Add({999999, 999999, "last"});
    Add({-5, 1, "above the top"});       // no six-digit top: in no row
    Add({1000000, 1, "below the end"});
    Variant top("999999999999");
    EXPECT_TRUE(vb::CBool(com::Call(print, "FindNodeHeader", Variant::ByRef(top))));

    com::Call(print, "CreateHeaderString");
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           kCentre + "A" + std::string(19, ' ') + "B" + std::string(19, ' ') + "\n",
                           kCentre + "first\n",
                           kCentre + "C\n",
                           kCentre + "last\n",
                       }));
    // Laying a field out does not set its FlagUsed.
    EXPECT_FALSE(vb::CBool(com::Get(field, "FlagUsed")));
}

TEST_F(clsOPOSPrintTest, EachLayoutAppendsAnotherCopyAndClearingKeepsTheLines) {
    Add({1, 1, "one"});
    Add({2, 1, "two"});
    com::Call(print, "CreateHeaderString");
    // A layout neither consumes the fields nor empties colPrint, so the second run repeats both
    // lines.
    com::Call(print, "CreateHeaderString");
    const std::vector<std::string> twice{kCentre + "one\n", kCentre + "two\n", kCentre + "one\n", kCentre + "two\n"};
    EXPECT_EQ(Lines(), twice);

    // Clearing drops the fields and frees their positions but leaves the lines already made. The
    // layout that follows has no fields and therefore adds nothing.
    com::Call(print, "ClearCollection");
    Variant key("000001000001");
    EXPECT_FALSE(vb::CBool(com::Call(print, "FindNodeHeader", Variant::ByRef(key))));
    com::Call(print, "CreateHeaderString");
    EXPECT_EQ(Lines(), twice);

    Add({1, 1, "again"});  // the same position may be used anew
    com::Call(print, "CreateHeaderString");
    EXPECT_EQ(Lines().back(), kCentre + "again\n");
}

TEST_F(clsOPOSPrintTest, AFieldMovedAfterItWasAddedLeavesItsColumnBlank) {
    Add({4, 1, "stays"});
    ObjectRef moved = Add({4, 2, "moved"});
    // The row still counts two columns after the move, so the width stays 20 and "stays" is
    // followed by 15 + 20 spaces. Were the moved field no longer counted, the remaining one would
    // print alone and trimmed.
    com::Let(moved, "FieldLeft", 3);
    com::Call(print, "CreateHeaderString");
    EXPECT_EQ(Lines(), (std::vector<std::string>{kCentre + "stays" + std::string(35, ' ') + "\n"}));
}

TEST_F(clsOPOSPrintTest, ABreakIsFortyHyphensAndALineEnd) {
    com::Call(print, "AddBreak");
    com::Call(print, "AddBreak");
    // A break carries no alignment prefix and ends in CR LF, whereas text rows end in LF alone.
    // Repeated breaks are both kept.
    const std::string line = std::string(40, '-') + "\r\n";
    EXPECT_EQ(Lines(), (std::vector<std::string>{line, line}));
    EXPECT_EQ(line.size(), 42u);
}

TEST_F(clsOPOSPrintTest, BarCodeKindsMapToPrinterSymbologies) {
    // Kinds 2 and -7 have no mapping of their own and share 108. The kind is converted to a number
    // first, so blanks around 36 do no harm, while the text EAN below raises a type mismatch.
    const struct {
        const char* kind;
        int symbology;
    } rows[] = {
        {"0", 104},  {"1", 103},  {"3", 119},  {"4", 101},  {"5", 102},  {"9", 110},  {"10", 120}, {"11", 105},
        {"12", 106}, {"16", 107}, {"20", 111}, {"22", 118}, {"24", 112}, {"36", 109}, {"2", 108},  {"-7", 108},
        {" 36 ", 109},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        Variant kind(row.kind);
        EXPECT_EQ(vb::CLng(com::Call(print, "SelectBarCodeType", Variant::ByRef(kind))), row.symbology);
    }
    Variant text("EAN");
    try {
        com::Call(print, "SelectBarCodeType", Variant::ByRef(text));
        ADD_FAILURE() << "a kind that is no number was mapped";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 13);
    }
}

TEST_F(clsOPOSPrintTest, AFailingRowIsReportedAndTheOtherRowsStillPrint) {
    // The answer has to be scripted before the layout runs, because the box appears during
    // CreateHeaderString.
    Script({Answer(forms::vbOK, "Type mismatch")});
    Add({1, 1, "before"});
    Add({2, 1, "text in the failing row"});
    Add({2, 2, "", Variant("3ab")});  // a cut percentage that is no number
    Add({3, 1, "after"});
    com::Call(print, "CreateHeaderString");
    // The failing row is lost as a whole, including the valid text in its first column. The call
    // itself returns normally, so the row after it is still laid out.
    EXPECT_EQ(Lines(), (std::vector<std::string>{kCentre + "before\n", kCentre + "after\n"}));

    const auto boxes = forms::transcript::Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Vx EFT");
    EXPECT_EQ(boxes[0].prompt, "Error No : 13\r\n\r\nType mismatch\r\nFunction Name \r\nError at Line 0");
}

TEST_F(clsOPOSPrintTest, ANullTagEndsItsRowWithAnErrorBox) {
    // Null differs from the Empty tag of an ordinary text field: it raises an error inside the
    // row, and the text is lost with it.
    Script({Answer(forms::vbOK, "Invalid use of Null")});
    Add({1, 1, "lost", Variant::Null()});
    com::Call(print, "CreateHeaderString");
    EXPECT_TRUE(Lines().empty());
}

TEST_F(clsOPOSPrintTest, TheOutputCollectionCanBeReplacedByTheClient) {
    ObjectRef mine = vb::MakeObject<vb::Collection>();
    com::SetRef(print, "colPrint", mine);
    com::Call(print, "AddBreak");
    // The break must land in the client's own object, not in a copy of it.
    EXPECT_EQ(vb::CLng(com::Get(mine, "Count")), 1);
    EXPECT_TRUE(com::Get(print, "colPrint").GetObject().Is(mine));

    try {
        com::SetRef(print, "colPrint", com::CreateObject("EFT.clsSort"));
        ADD_FAILURE() << "a sorted collection was taken as the output";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 13);
    }

    // Nothing is accepted as an output; the error comes only when a line is added. Error 91,
    // object variable not set, reaches the caller here instead of ending in a message box.
    com::SetRef(print, "colPrint", ObjectRef());
    try {
        com::Call(print, "AddBreak");
        ADD_FAILURE() << "a break was added to Nothing";
    } catch (const vb::VbError& e) {
        EXPECT_EQ(e.Number(), 91);
    }
}

TEST_F(clsOPOSPrintTest, AddingSomethingOtherThanAFieldIsRefused) {
    Variant nothing{ObjectRef()};
    Variant sort{com::CreateObject("EFT.clsSort")};
    // Looping over addresses lets the check below tell the cases apart: Nothing gives 91, and an
    // object of another class gives 13.
    for (Variant* argument : {&nothing, &sort}) {
        try {
            com::Call(print, "AddToHeaderCollection", Variant::ByRef(*argument));
            ADD_FAILURE() << "taken";
        } catch (const vb::VbError& e) {
            EXPECT_EQ(e.Number(), argument == &nothing ? 91 : 13);
        }
    }
}

TEST_F(clsOPOSPrintTest, LogoSettingsAreKeptAndParsestringChangesNothing) {
    EXPECT_EQ(vb::CStr(com::Get(print, "BitMapPath")), "");
    EXPECT_EQ(vb::CInt(com::Get(print, "BitMapPosition")), 0);
    EXPECT_FALSE(vb::CBool(com::Get(print, "PrintBitMap")));
    com::Let(print, "BitMapPath", "C:\\Logos\\store.bmp");
    com::Let(print, "BitMapPosition", static_cast<std::int16_t>(PrintAtTopBottom));
    com::Let(print, "PrintBitMap", true);
    EXPECT_EQ(vb::CStr(com::Get(print, "BitMapPath")), "C:\\Logos\\store.bmp");
    EXPECT_EQ(vb::CInt(com::Get(print, "BitMapPosition")), 3);
    EXPECT_TRUE(vb::CBool(com::Get(print, "PrintBitMap")));

    Variant data("[Header]\r\nStore");
    Variant section(static_cast<int>(vsrHeader));
    // Both arguments go by reference, so the checks after the call would show any change to the
    // text or the section number. The result is Empty and no line is added.
    const Variant result = com::Call(print, "Parsestring", Variant::ByRef(data), Variant::ByRef(section));
    EXPECT_TRUE(vb::IsEmpty(result));
    EXPECT_EQ(vb::CStr(data), "[Header]\r\nStore");
    EXPECT_EQ(vb::CLng(section), 1);
    EXPECT_TRUE(Lines().empty());
}

} // namespace
} // namespace vx::eft
