// The control's element tree: writing, escaping, parsing and its errors.
#include "quillet/CXmlDocument.h"
#include "quillet/CXmlElement.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::quillet {
namespace {

// Checks the element tree from both ends: trees built by hand are written out and compared byte
// for byte, and texts are parsed and written back. Children are addressed by index, which
// AddChild, AddCopy and FindChild return, so calls nest as ChildAt(AddChild(name)). CXmlDocument
// parses in its constructor; ParseResult then tells the outcome, and the tree holds what was built
// up to an error.
TEST(CXmlElementTest, WritesTheDeclarationAndIndentedElements) {
    CXmlDocument doc;
    doc.Root().SetName("A");
    doc.Root().ChildAt(doc.Root().AddChild("B")).SetText("12");
    doc.Root().AddChild("C");
    EXPECT_EQ(doc.WriteDocument(), "<?xml version=\"1.0\" ?>\r\n<A>\n <B>12</B>\n <C/>\n</A>\n");
    // An element without a name, and a text beside children.
    CXmlElement e;
    e.SetText("t");
    e.ChildAt(e.AddChild("D")).AddChild("E");
    std::string out;
    e.Write(out, 1);
    EXPECT_EQ(out, " < no name >t\n  <D>\n   <E/>\n  </D>\n </ no name >\n");
}

TEST(CXmlElementTest, EscapesAndUnescapesByTheTable) {
    struct Row {
        const char* id;
        std::string raw;
        std::string escaped;
    };
    // Bytes are escaped as unsigned values: \xe9 gives 233, where a signed char would give -23.
    // Quotes and > are written as they are.
    const Row rows[] = {
        {"space", "a b", "a&#32;b"},
        {"lt amp kept gt", "<&>", "&lt;&amp;>"},
        {"quotes stay", "'\"", "'\""},
        {"controls and high bytes", std::string("\t\r\n\x7f\xe9", 5), "&#9;&#13;&#10;&#127;&#233;"},
        {"plain", "P1234", "P1234"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(XmlEscape(row.raw), row.escaped);
        EXPECT_EQ(XmlUnescape(row.escaped), row.raw);
    }
    struct Decode {
        const char* id;
        const char* text;
        std::string decoded;
    };
    // Malformed or unknown references stay as text, but a well-formed one without a 1252 form
    // vanishes. Numbers wrap at 65536: 65601 - 65536 = 65, the letter A.
    const Decode decodes[] = {
        {"decimal", "&#65;", "A"},
        {"hexadecimal", "&#x41;", "A"},
        {"named", "&lt;&amp;&gt;&apos;&quot;", "<&>'\""},
        {"unknown name stays", "&foo;", "&foo;"},
        {"lone ampersand", "a & b", "a & b"},
        {"name cut by the end", "&am", "&am"},
        {"reference too long stays", "&#123456789;", "&#123456789;"},
        {"euro sign to its 1252 byte", "&#8364;", "\x80"},
        {"no 1252 form is dropped", "x&#19990;y", "xy"},
        {"modulo 65536", "&#65601;", "A"},
    };
    for (const Decode& row : decodes) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(XmlUnescape(row.text), row.decoded);
    }
}

TEST(CXmlElementTest, ParsesMessagesAndKeepsWhatWasBuiltOnErrors) {
    struct Row {
        const char* id;
        const char* text;
        int result;
        const char* written;   // the tree afterwards, without the declaration
    };
    // An element joins the tree only when its tag is complete, so <A><B leaves just <A/>. A
    // decoded &lt; is text and opens no tag.
    const Row rows[] = {
        {"declaration, comment, nesting", "<?xml version=\"1.0\" ?>\r\n<!-- hi --><A>\n <B>12</B>\n <C/>\n</A>\n", 0,
         "<A>\n <B>12</B>\n <C/>\n</A>\n"},
        {"attributes: first word only", "<A x=\"1\" y='2'><B  z=3 >v</B></A>", 0, "<A>\n <B>v</B>\n</A>\n"},
        {"references decoded once", "<A>a&#32;b &lt;c&gt;</A>", 0, "<A>a&#32;b&#32;&lt;c></A>\n"},
        {"texts around children joined", "<A>x<B/>y </A>", 0, "<A>xy&#32;\n <B/>\n</A>\n"},
        {"wrong end tag", "<A><B>1</X></A>", -5, "<A>\n <B>1</B>\n</A>\n"},
        {"ends inside an element", "<A><B>1</B>tail", -2, "<A>tail\n <B>1</B>\n</A>\n"},
        {"no closing bracket", "<A><B", -1, "<A/>\n"},
        {"blank tag", "<A>< ></A>", -1, "<A/>\n"},
        {"text before any tag", "hello<A/>", -3, "< no name />\n"},
        {"end tag first", "</A>", -4, "< no name />\n"},
        {"empty text", "", -2, "< no name />\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        CXmlDocument doc(row.text);
        EXPECT_EQ(doc.ParseResult(), row.result);
        // Holds for each row, including those without a declaration and those that fail.
        EXPECT_EQ(doc.Version(), "1.0");
        std::string out;
        doc.Root().Write(out, 0);
        EXPECT_EQ(out, row.written);
    }
}

TEST(CXmlElementTest, NestingStopsAtSixtyFourLevels) {
    std::string deep, closing;
    for (int i = 0; i < 64; ++i) {
        deep += "<E>";
        closing = "</E>" + closing;
    }
    EXPECT_EQ(CXmlDocument(deep + closing).ParseResult(), kXmlOk);
    // One more element around the 64 makes 65. The count below starts at 1 for the root and must
    // end at 64, so the levels within the limit are kept.
    CXmlDocument tooDeep("<E>" + deep + closing + "</E>");
    EXPECT_EQ(tooDeep.ParseResult(), kXmlTooDeep);
    int levels = 1;
    for (const CXmlElement* e = &tooDeep.Root(); e->ChildCount() > 0; e = &e->ChildAt(0)) ++levels;
    EXPECT_EQ(levels, 64);
}

TEST(CXmlElementTest, FindsAddsAndCopiesChildren) {
    CXmlElement root("R");
    root.AddChild("X");
    root.AddChild("Y");
    root.AddChild("X");
    EXPECT_EQ(root.FindChild("X"), 0);
    // The second argument is the index to search after: after 0 the next X is at 2, and after 2
    // there is none. A -1 finds nothing rather than starting from the front.
    EXPECT_EQ(root.FindChild("X", 0), 2);
    EXPECT_EQ(root.FindChild("X", 2), -1);
    EXPECT_EQ(root.FindChild("X", -1), -1);
    EXPECT_EQ(root.FindChild("x"), -1);   // exact bytes
    // Y exists and is reused at index 1; Z does not and is appended, which makes four children.
    root.ChildOrAdd("Y").SetText("first");
    root.ChildOrAdd("Z").SetText("new");
    EXPECT_EQ(root.ChildCount(), 4);
    EXPECT_EQ(root.ChildAt(1).GetText(), "first");
    CXmlElement copy("C");
    copy.ChildAt(copy.AddCopy(root)).ChildAt(0).SetText("changed");
    EXPECT_EQ(root.ChildAt(0).GetText(), "");   // a deep copy
    EXPECT_EQ(copy.ChildAt(0).ChildCount(), 4);
    root.SetText("kept");
    // Clearing drops the name and the children but leaves the text.
    root.ClearElement();
    EXPECT_EQ(root.Name(), "");
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.GetText(), "kept");
}

} // namespace
} // namespace vx::quillet
