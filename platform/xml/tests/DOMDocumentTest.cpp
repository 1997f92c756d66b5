/*
 * Exercises the DOM from outside: documents are built node by node or parsed from text, then read
 * back through `xml`, `text`, paths and node handles. Most tests use the C++ members directly, and
 * a late-bound one drives the same tree by member name, as a VB client would. Failures are checked
 * in two ways: loading reports false and fills `parseError`, while misuse of the tree raises an
 * error whose number `DomErrorOf` captures. The file tests work in a temporary folder created and
 * removed around each test. Strings are Windows-1252 bytes throughout, so expected file contents
 * in UTF-8 are spelled out byte by byte.
 */
#include "platform/xml/DOMDocument.h"

#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace vx::xml {
namespace {

namespace fs = std::filesystem;

// The way the system writes a document: a root, sections, valued elements.
NodePtr Element(const DocumentPtr& doc, const std::string& name, const std::string& value) {
    // The node is created apart from the tree, so the caller still has to append it. An empty
    // `value` leaves it without children, which is why `Receipt1` is expected as <Receipt1/>.
    auto node = doc->createNode(NODE_ELEMENT, name, "");
    node->nodeTypedValue(value);
    return node;
}

// Returns the number of the VbError the call raises, or 0 when it raises none. A comparison with
// the expected number therefore fails both for a missing error and for a wrong one. Exceptions of
// other types pass through and fail the test.
int DomErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const vb::VbError& e) {
        return e.Number();
    }
    return 0;
}

TEST(DOMDocumentTest, BuiltDocumentSerialisesWithoutWhiteSpaceAndWithEscapes) {
    auto doc = DOMDocument::Create();
    doc->async(false);
    // `appendChild` returns the appended node, so creating and attaching can be chained while
    // keeping a handle for the next level.
    auto root = doc->appendChild(doc->createNode(NODE_ELEMENT, "TransInfo", ""));
    auto section = root->appendChild(doc->createNode(NODE_ELEMENT, "AuthorizeRequest", ""));
    section->appendChild(Element(doc, "Status", "1"));
    section->appendChild(Element(doc, "Receipt1", ""));
    section->appendChild(Element(doc, "Note", "a & b"));
    EXPECT_EQ(root->xml(),
              "<TransInfo><AuthorizeRequest><Status>1</Status><Receipt1/><Note>a &amp; b</Note></AuthorizeRequest>"
              "</TransInfo>");
    EXPECT_TRUE(doc->documentElement()->IsSameNode(root));
    // The document writes a line break after each top-level node, while an element's own `xml` has
    // none. The two results differ by exactly that ending.
    EXPECT_EQ(doc->xml(), root->xml() + "\r\n");
    EXPECT_EQ(doc->documentElement()->selectSingleNode("AuthorizeRequest/Note")->text(), "a & b");
}

TEST(DOMDocumentTest, AttributesSerialiseInTheOrderSetWithQuotesEscaped) {
    auto doc = DOMDocument::Create();
    auto root = doc->appendChild(doc->createElement("SelvaneTransaction"));
    root->setAttribute("Xmlns", "urn:x");
    EXPECT_EQ(root->xml(), "<SelvaneTransaction Xmlns=\"urn:x\"/>");
    root->setAttribute("b", "say \"<hi>\" & go");
    root->setAttribute("Xmlns", "urn:y");  // a second set keeps the attribute's place
    // Quotes are escaped in attribute values only: the same character stays as it is in this text
    // node but becomes &quot; in `b`.
    root->appendChild(doc->createTextNode("\"q\" > p"));
    EXPECT_EQ(root->xml(),
              "<SelvaneTransaction Xmlns=\"urn:y\" b=\"say &quot;&lt;hi&gt;&quot; &amp; go\">\"q\" &gt; p"
              "</SelvaneTransaction>");
    EXPECT_EQ(root->getAttribute("b"), "say \"<hi>\" & go");
    EXPECT_EQ(root->getAttribute("missing"), std::nullopt);
    // The list holds attribute handles taken now. It is used again after the removal below, which
    // is what puts a handle on a missing attribute to the test.
    const auto attributes = root->attributes();
    ASSERT_EQ(attributes->length(), 2);
    EXPECT_EQ(attributes->item(0)->nodeType(), NODE_ATTRIBUTE);
    EXPECT_EQ(attributes->item(0)->nodeName(), "Xmlns");
    EXPECT_EQ(attributes->item(1)->xml(), "b=\"say &quot;&lt;hi&gt;&quot; &amp; go\"");
    // An attribute handle finds its attribute again by name at each use. Once `Xmlns` is gone the
    // lookup finds nothing, and the text reads as "".
    root->removeAttribute("Xmlns");
    EXPECT_EQ(attributes->item(0)->text(), "") << "a handle on a removed attribute stays harmless";
}

TEST(DOMDocumentTest, LoadedTextIsTrimmedAndPathsFindChildElements) {
    auto doc = DOMDocument::Create();
    // Starts with a failed load to show that the same document can be loaded again afterwards,
    // with `parseError` back to 0 after the success.
    EXPECT_FALSE(doc->loadXML("garbage"));
    EXPECT_FALSE(doc->documentElement());
    ASSERT_TRUE(doc->loadXML("<a>\n <b> 12.5 </b>\n</a>"));
    auto a = doc->documentElement();
    ASSERT_TRUE(a);
    // The text inside <b> is " 12.5 " in the source, and the outer blanks go when `text` is read.
    EXPECT_EQ(a->selectSingleNode("b")->text(), "12.5");
    EXPECT_FALSE(a->selectSingleNode("c"));
    EXPECT_EQ(a->childNodes()->length(), 1) << "white-space-only text is dropped at load";
    EXPECT_EQ(doc->parseError()->errorCode, 0);

    // The path takes `v` from under both `s` elements in document order: 1 from the first, then 2
    // and 3 from the second, so the list has three items and index 3 is past the end.
    ASSERT_TRUE(doc->loadXML("<r><s><v>1</v></s><s><v>2</v><v>3</v></s><V>x</V></r>"));
    auto list = doc->documentElement()->selectNodes("s/v");
    ASSERT_EQ(list->length(), 3);
    EXPECT_EQ(list->item(2)->text(), "3");
    EXPECT_FALSE(list->item(3));
    EXPECT_EQ(list->nextNode()->text(), "1");
    EXPECT_EQ(doc->selectSingleNode("r/s/v")->text(), "1");
    EXPECT_EQ(doc->documentElement()->selectSingleNode("V")->text(), "x") << "names are case-sensitive";
    // `text` joins the text of the whole subtree with no separator: 1, 2, 3 and then x.
    EXPECT_EQ(doc->documentElement()->text(), "123x");

    // The flag has to be set before loading, because white-space-only text is dropped during the
    // load. The same source as above now gives three children: the line break and blank before
    // <b>, <b> itself, and the line break after it.
    doc->preserveWhiteSpace(true);
    ASSERT_TRUE(doc->loadXML("<a>\n <b> 12.5 </b>\n</a>"));
    EXPECT_EQ(doc->documentElement()->selectSingleNode("b")->text(), " 12.5 ");
    EXPECT_EQ(doc->documentElement()->childNodes()->length(), 3);
}

TEST(DOMDocumentTest, PathsOtherThanChildNamesRaiseInsteadOfBeingEvaluated) {
    auto doc = DOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<a><b/></a>"));
    auto a = doc->documentElement();
    // Several of these would match in ordinary XPath, for example "*" or "b[1]" on this document.
    // They must raise rather than return a node or null, because null already means that a valid
    // path found nothing.
    for (const char* path : {"", "/a", "b/", "a//b", "*", "b[1]", "@x", ".", "..", "//b", "b | c", "count(b)"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DomErrorOf([&] { a->selectSingleNode(path); }), kDomError);
        EXPECT_EQ(DomErrorOf([&] { a->selectNodes(path); }), kDomError);
    }
}

TEST(DOMDocumentTest, TextThatDoesNotParseLeavesTheDocumentEmptyAndSaysWhy) {
    struct Row {
        const char* id;
        const char* text;
        long line;
    };
    const Row rows[] = {
        {"garbage", "garbage", 0},
        {"empty", "", 0},
        {"unclosed", "<a><b></a>", 1},
        {"two-roots", "<a/><b/>", 0},
        {"text-at-top", "<a/>\nx", 2},
        {"doctype-with-entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>", 1},
        {"doctype-external", "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"http://127.0.0.1/x.dtd\"><a/>", 2},
        {"undefined-entity", "<a>\n&nbsp;</a>", 2},
        {"entity-in-attribute", "<a x=\"&e;\"/>", 1},
        {"bad-name", "<1a/>", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        auto doc = DOMDocument::Create();
        // A good document is loaded first so that the checks below prove the failed load emptied
        // it. Without this step a load that left the old content in place would go unnoticed.
        ASSERT_TRUE(doc->loadXML("<old/>"));
        EXPECT_FALSE(doc->loadXML(row.text));
        EXPECT_FALSE(doc->documentElement());
        EXPECT_EQ(doc->xml(), "");
        EXPECT_NE(doc->parseError()->errorCode, 0);
        EXPECT_GT(doc->parseError()->reason.size(), 2u);
        if (row.line) {
            EXPECT_EQ(doc->parseError()->line, row.line) << doc->parseError()->reason;
        }
    }
}

TEST(DOMDocumentTest, Windows1252TextRoundTripsThroughTheParser) {
    auto doc = DOMDocument::Create();
    // The literal is split after \xA3 because a hex escape takes in every hex digit that follows,
    // so "\xA35" would be read as one oversized character.
    ASSERT_TRUE(doc->loadXML("<p>\xA3" "5</p>"));
    EXPECT_EQ(doc->documentElement()->text(), "\xA3" "5");
    // Covers both ways a character can come in. The raw byte 0x80 and &#8364; are the same euro
    // sign, so both read back as 0x80, while &#x3A9; has no place in 1252. The < from &lt; is
    // plain in `text` and escaped again in `xml`.
    ASSERT_TRUE(doc->loadXML("<p n=\"\x80\">&#8364;&#x3A9;&lt;</p>"));
    EXPECT_EQ(doc->documentElement()->text(), "\x80?<") << "a character outside 1252 becomes ?";
    EXPECT_EQ(doc->documentElement()->xml(), "<p n=\"\x80\">\x80?&lt;</p>");
    // An encoding declared in a loaded text is ignored: the text is characters.
    ASSERT_TRUE(doc->loadXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p>\xE9</p>"));
    EXPECT_EQ(doc->documentElement()->text(), "\xE9");
    EXPECT_EQ(doc->xml(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p>\xE9</p>\r\n");
}

class DOMDocumentFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // `mkdtemp` overwrites the six X characters in place, so it needs a writable string, and
        // `folder_` may only be set from it after the call.
        std::string pattern = (fs::temp_directory_path() / "vxxml-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Reads in binary mode so that the \r\n endings and the encoded bytes are compared exactly as
    // they were stored.
    static std::string Slurp(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    fs::path folder_;
};

TEST_F(DOMDocumentFileTest, SaveAndLoadKeepTheEncodingTheDeclarationNames) {
    struct Row {
        const char* id;
        const char* declaration;
        std::string bytes;  // what the file holds after save
    };
    // The same two characters, the pound and euro signs, are saved in every row. In UTF-8 they
    // take C2 A3 and E2 82 AC, in windows-1252 the single bytes A3 and 80. Without a declaration
    // the file is UTF-8.
    const Row rows[] = {
        {"no-declaration", "", "<p>\xC2\xA3\xE2\x82\xAC</p>\r\n"},
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<p>\xC2\xA3\xE2\x82\xAC</p>\r\n"},
        {"windows-1252", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<p>\xA3\x80</p>\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        auto doc = DOMDocument::Create();
        ASSERT_TRUE(doc->loadXML(std::string(row.declaration) + "<p>\xA3\x80</p>"));
        const fs::path file = folder_ / (std::string(row.id) + ".xml");
        doc->save(file);
        EXPECT_EQ(Slurp(file), row.bytes);
        // The saved file must be readable and writable by its owner only, so the permission bits
        // are compared whole.
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // A fresh document reads the file, so the text can only come from the bytes on disk and
        // from the encoding found there.
        auto again = DOMDocument::Create();
        ASSERT_TRUE(again->load(file)) << again->parseError()->reason;
        EXPECT_EQ(again->documentElement()->text(), "\xA3\x80");
    }
    // UTF-16 with its byte-order mark.
    const fs::path utf16 = folder_ / "utf16.xml";
    // The length is given because the bytes contain zeros, and a plain C string would end after
    // the first three. The 18 bytes are the 2-byte mark and eight 2-byte characters. The stream is
    // a temporary, so the file is flushed and closed before `load` opens it.
    std::ofstream(utf16, std::ios::binary) << std::string("\xFF\xFE<\0p\0>\0\xA3\0<\0/\0p\0>\0", 18);
    auto doc = DOMDocument::Create();
    ASSERT_TRUE(doc->load(utf16));
    EXPECT_EQ(doc->documentElement()->text(), "\xA3");
    // A missing file is an ordinary false from `load`, and the content loaded just before is gone
    // afterwards. Saving into a folder that does not exist raises instead.
    EXPECT_FALSE(doc->load(folder_ / "missing.xml"));
    EXPECT_FALSE(doc->documentElement());
    EXPECT_EQ(DomErrorOf([&] { doc->save(folder_ / "no" / "such" / "folder.xml"); }), kDomError);
}

TEST(DOMDocumentTest, CreatedNodesStayOutOfTheDocumentUntilAppended) {
    auto doc = DOMDocument::Create();
    auto root = doc->appendChild(doc->createElement("Root"));
    // Text can be set while the node is still apart. Until it is appended it has no parent, does
    // not show in the document's `xml`, and is not found by a path from the root.
    auto loose = doc->createNode(NODE_ELEMENT, "Loose", "");
    loose->text("v");
    EXPECT_EQ(doc->xml(), "<Root/>\r\n");
    EXPECT_FALSE(loose->parentNode());
    EXPECT_FALSE(root->selectSingleNode("Loose"));
    root->appendChild(loose);
    EXPECT_EQ(doc->xml(), "<Root><Loose>v</Loose></Root>\r\n");
    EXPECT_TRUE(loose->parentNode()->IsSameNode(root));
    EXPECT_TRUE(root->parentNode()->IsSameNode(doc));
    EXPECT_EQ(loose->ownerDocument().Get(), doc.Get());

    // Removed, it leaves the tree but stays usable and can come back.
    auto removed = root->removeChild(loose);
    EXPECT_EQ(doc->xml(), "<Root/>\r\n");
    EXPECT_EQ(removed->xml(), "<Loose>v</Loose>");
    // A null reference appends. `removed` and `loose` stand for the same node, so putting it back
    // makes both handles part of the tree again, and it can serve as the reference for the next
    // insertion.
    root->insertBefore(removed, nullptr);
    auto first = root->insertBefore(doc->createElement("First"), removed);
    EXPECT_EQ(root->xml(), "<Root><First/><Loose>v</Loose></Root>");
    EXPECT_TRUE(first->nextSibling()->IsSameNode(removed));
    // Setting text replaces the children; empty text leaves the element empty.
    root->text("plain");
    EXPECT_EQ(root->xml(), "<Root>plain</Root>");
    // The handle outlives the replacement of its parent's children. The node is only moved out of
    // the tree, so asking for its parent gives null.
    EXPECT_FALSE(removed->parentNode());
    root->text("");
    EXPECT_EQ(root->xml(), "<Root/>");
    EXPECT_FALSE(root->hasChildNodes());
}

TEST(DOMDocumentTest, NodesOfAReplacedDocumentStayValid) {
    auto doc = DOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<a><b>1</b></a>"));
    // This handle is what keeps the first tree in existence: replaced content is kept apart while
    // node handles remain. The subtree moves as a whole, so `b` still has `a` as its parent after
    // the second load.
    auto b = doc->documentElement()->selectSingleNode("b");
    ASSERT_TRUE(doc->loadXML("<c/>"));
    EXPECT_EQ(b->xml(), "<b>1</b>");
    EXPECT_EQ(b->parentNode()->nodeName(), "a");
    EXPECT_EQ(doc->xml(), "<c/>\r\n");
    // A node keeps its document alive, as a reference would.
    doc.Reset();
    // `b` leads to its document, not to the tree it came from, so the root found here is the
    // current one, `c`.
    EXPECT_EQ(b->ownerDocument()->documentElement()->nodeName(), "c");
}

TEST(DOMDocumentTest, InsertionsThatWouldBreakTheTreeRaise) {
    auto doc = DOMDocument::Create();
    auto other = DOMDocument::Create();
    auto root = doc->appendChild(doc->createElement("R"));
    auto child = root->appendChild(doc->createElement("C"));
    struct Row {
        const char* id;
        std::function<void()> call;
    };
    // Each row runs against the same small tree, R with one child C, and must fail without
    // changing it. Nodes created for a failing call stay apart, so they do not appear in the final
    // `xml`. Rows can therefore be added in any order as long as each one raises before it alters
    // the tree.
    const Row rows[] = {
        {"below-itself", [&] { child->appendChild(root); }},
        {"itself", [&] { root->appendChild(root); }},
        {"second-root", [&] { doc->appendChild(doc->createElement("S")); }},
        {"text-at-top", [&] { doc->appendChild(doc->createTextNode("x")); }},
        {"other-document", [&] { root->appendChild(other->createElement("X")); }},
        {"document-as-child", [&] { root->appendChild(doc); }},
        {"child-of-text", [&] { doc->createTextNode("t")->appendChild(doc->createElement("E")); }},
        {"bad-element-name", [&] { doc->createElement("a b"); }},
        {"empty-element-name", [&] { doc->createNode(NODE_ELEMENT, "", ""); }},
        {"bad-node-type", [&] { doc->createNode(NODE_DOCUMENT, "d", ""); }},
        {"bad-attribute-name", [&] { root->setAttribute("1x", "v"); }},
        {"remove-non-child", [&] { root->removeChild(doc->createElement("N")); }},
        {"reference-not-a-child", [&] { root->insertBefore(doc->createElement("N"), root); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(DomErrorOf(row.call), kDomError);
    }
    // A null child is a different kind of mistake from a bad position: it raises 91, VB's number
    // for an object variable that is not set, and not the DOM's own number.
    EXPECT_EQ(DomErrorOf([&] { root->appendChild(nullptr); }), 91);
    EXPECT_EQ(doc->xml(), "<R><C/></R>\r\n");
}

TEST(DOMDocumentTest, NodeKindsAndTheirNames) {
    auto doc = DOMDocument::Create();
    ASSERT_TRUE(doc->loadXML("<?xml version=\"1.0\"?><!--c--><?pi data?><r><![CDATA[<x>]]>t</r>"));
    // The XML declaration counts as a node, so the top level holds four: the declaration, the
    // comment, the instruction and the root element.
    auto top = doc->childNodes();
    ASSERT_EQ(top->length(), 4);
    struct Row {
        NodePtr node;
        DOMNodeType type;
        const char* name;
        const char* value;
    };
    auto r = doc->documentElement();
    // The declaration appears as a processing instruction named "xml" whose value is its attribute
    // text. For `r` and the document the C++ `nodeValue` is "", where a late-bound caller gets
    // Null.
    const Row rows[] = {
        {top->item(0), NODE_PROCESSING_INSTRUCTION, "xml", "version=\"1.0\""},
        {top->item(1), NODE_COMMENT, "#comment", "c"},
        {top->item(2), NODE_PROCESSING_INSTRUCTION, "pi", "data"},
        {r, NODE_ELEMENT, "r", ""},
        {r->firstChild(), NODE_CDATA_SECTION, "#cdata-section", "<x>"},
        {r->lastChild(), NODE_TEXT, "#text", "t"},
        {doc, NODE_DOCUMENT, "#document", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(row.node);
        EXPECT_EQ(row.node->nodeType(), row.type);
        EXPECT_EQ(row.node->nodeName(), row.name);
        EXPECT_EQ(row.node->nodeValue(), row.value);
    }
    // CDATA and text are joined as plain characters, so the markup-like <x> comes through `text`
    // unescaped, while `xml` keeps it inside its CDATA section.
    EXPECT_EQ(r->text(), "<x>t");
    EXPECT_EQ(doc->xml(), "<?xml version=\"1.0\"?>\r\n<!--c-->\r\n<?pi data?>\r\n<r><![CDATA[<x>]]>t</r>\r\n");
    auto declared = DOMDocument::Create();
    // A declaration can be built by hand as an instruction with the target "xml". It is appended
    // before the root because the output follows the order of the nodes.
    declared->appendChild(declared->createProcessingInstruction("xml", "version=\"1.0\" encoding=\"windows-1252\""));
    declared->appendChild(declared->createElement("x"));
    EXPECT_EQ(declared->xml(), "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<x/>\r\n");
}

// The way the system's code reaches the DOM: late-bound by name, as a VB
// client of the "DOMDocument" class.
TEST(DOMDocumentTest, LateBoundCallsBuildAndReadADocument) {
    using com::Call;
    using com::Get;
    using com::Let;
    // The handle that `Create` returns is a temporary, so from here on `doc` is what holds the
    // document.
    const vb::ObjectRef doc(DOMDocument::Create().Get());
    // Member names match in any letter case: "Async" here and "async" below reach the same
    // property, as do "AppendChild" and "Text" further down. Attribute names, which are data, do
    // not.
    Let(doc, "Async", false);
    EXPECT_EQ(vb::CBool(Get(doc, "async")), false);
    // The 1 is NODE_ELEMENT. The inner result is passed on as a Variant, and `GetObject` takes the
    // returned node out of the outer one.
    const vb::ObjectRef root = Call(doc, "appendChild", Call(doc, "createNode", 1, "TransInfo", "")).GetObject();
    const vb::ObjectRef section = Call(doc, "createNode", 1, "AuthorizeRequest", "").GetObject();
    Call(root, "appendChild", section);
    const vb::ObjectRef status = Call(doc, "createNode", 1, "Status", "").GetObject();
    // A number is assigned on purpose: it is converted to text on the way in and comes out as
    // <Status>1</Status>.
    Let(status, "nodeTypedValue", 1);
    Call(section, "AppendChild", status);
    const vb::ObjectRef note = Call(doc, "createElement", "Note").GetObject();
    Let(note, "Text", "a & b");
    Call(section, "appendChild", note);
    EXPECT_EQ(vb::CStr(Get(root, "xml")),
              "<TransInfo><AuthorizeRequest><Status>1</Status><Note>a &amp; b</Note></AuthorizeRequest></TransInfo>");
    Call(root, "setAttribute", "Xmlns", "urn:x");
    EXPECT_EQ(vb::CStr(Call(root, "getAttribute", "Xmlns")), "urn:x");
    EXPECT_EQ(vb::VarType(Call(root, "getAttribute", "xmlns")), vb::vbNull) << "attribute names are case-sensitive";

    EXPECT_EQ(vb::CBool(Call(doc, "loadXML", "garbage")), false);
    EXPECT_TRUE(Get(doc, "documentElement").GetObject().IsNothing());
    EXPECT_NE(vb::CLng(Get(Get(doc, "parseError").GetObject(), "errorCode")), 0);
    EXPECT_EQ(vb::CBool(Call(doc, "loadXML", "<a>\n <b> 12.5 </b>\n</a>")), true);
    // This handle is also used after the next load, when its element is no longer part of the
    // document's content.
    const vb::ObjectRef element = Get(doc, "documentElement").GetObject();
    EXPECT_EQ(vb::CStr(Get(Call(element, "selectSingleNode", "b").GetObject(), "text")), "12.5");
    EXPECT_TRUE(Call(element, "selectSingleNode", "c").GetObject().IsNothing());
    EXPECT_EQ(vb::VarType(Call(element, "getAttribute", "x")), vb::vbNull);
    EXPECT_EQ(vb::VarType(Get(element, "nodeValue")), vb::vbNull);
    EXPECT_EQ(vb::TypeName(vb::Variant(doc)), "DOMDocument");

    // For Each over a node list, and its default member.
    ASSERT_TRUE(vb::CBool(Call(doc, "loadXML", "<r><i>1</i><i>2</i><i>3</i></r>")));
    // The list is kept as a Variant because For Each and the default member both start from a
    // value, not from a typed node list.
    const vb::Variant list = Call(Get(doc, "documentElement").GetObject(), "selectNodes", "i");
    std::string seen;
    for (const auto& item : vb::ForEachItems(list)) seen += vb::CStr(Get(item.GetObject(), "text"));
    EXPECT_EQ(seen, "123");
    // Indexes start at 0, so 1 picks the second item, whose text is "2". Calling by DISPID_VALUE
    // is how list(1) without a member name reaches `item`.
    std::array<vb::Variant, 1> index{vb::Variant(1)};
    EXPECT_EQ(vb::CStr(Get(com::InvokeById(list.GetObject(), com::DISPID_VALUE, com::GetOrCall(), index).GetObject(),
                           "text")),
              "2");
    EXPECT_EQ(vb::CLng(Get(list.GetObject(), "length")), 3);

    // The DOM's errors reach the caller as run-time errors.
    EXPECT_EQ(DomErrorOf([&] { Call(element, "selectSingleNode", "//i"); }), kDomError);
    // An unknown member name raises 438, not the DOM's number, so callers can tell a wrong name
    // from a DOM failure.
    EXPECT_EQ(DomErrorOf([&] { Call(doc, "noSuchMember"); }), 438);
}

} // namespace
} // namespace vx::xml
