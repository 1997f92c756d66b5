// clsXMLTest.cpp - the XML node helper over a real DOM document.
#include "eft/shared/clsXML.h"

#include <gtest/gtest.h>

#include <functional>

#include "eft/testing/EftTest.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

using vb::Variant;

// Checks typed reading and node creation through a helper that works on two references. The
// readers take a path below xmlParentNode, which the fixture points at the Values element of a
// fixed document. The creating members need xmlDocument, which the fixture leaves unset, so a test
// that makes nodes sets it first. Errors arrive as VbError exceptions, and ErrorOf turns them into
// numbers that sit in the tables beside the values. The last test reaches the same members by name
// through late binding.
class clsXMLTest : public testing::EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        document_ = xml::DOMDocument::Create();
        // The assertion ends SetUp when the text does not parse, before documentElement is used
        // below.
        ASSERT_TRUE(document_->loadXML(
            "<Root><Values><Twelve>12.5</Twelve><Thirteen>13.5</Thirteen><Letters>abc</Letters>"
            "<Big>70000</Big><Huge>3000000000</Huge><Empty/><Minus>-7</Minus><Amount>12.50</Amount>"
            "<Upper>TRUE</Upper><Lower>true</Lower><Zero>0</Zero><MinusOne>-1</MinusOne><No>False</No>"
            "<Maybe>maybe</Maybe><Name>Leeds &amp; York</Name></Values></Root>"));
        helper_ = vb::MakeObject<clsXML>();
        // With Values as the parent, the paths in the tables are plain child names such as
        // "Twelve".
        helper_->xmlParentNode = document_->documentElement()->selectSingleNode("Values");
    }

    xml::DocumentPtr document_;
    vb::Ref<clsXML> helper_;
};

// Runs the call and returns its error number, or 0 when nothing was raised. Results come out
// through the caller's captured variables. An exception of another type is not caught and fails
// the test.
std::int32_t ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const vb::VbError& error) {
        return error.Number();
    }
    return 0;
}

TEST_F(clsXMLTest, NumberReadersRoundConvertOrDefault) {
    struct Row {
        const char* id;
        const char* path;
        std::int16_t integer;  // XMLInteger, or the error number below
        std::int32_t integerError;
        std::int32_t whole;  // XMLLong
        std::int32_t wholeError;
        double real;  // XMLDouble
    };
    // Halves round to the even neighbour: 12.5 gives 12 and 13.5 gives 14. 70000 exceeds the
    // 16-bit limit of 32767 and raises overflow, error 6, in XMLInteger, yet fits XMLLong.
    // 3000000000 exceeds 2147483647 as well, so only the double holds it. Letters, an empty
    // element and a missing one read as 0 without an error.
    const Row rows[] = {
        {"half-to-even-down", "Twelve", 12, 0, 12, 0, 12.5},
        {"half-to-even-up", "Thirteen", 14, 0, 14, 0, 13.5},
        {"letters", "Letters", 0, 0, 0, 0, 0},
        {"integer-overflow", "Big", 0, 6, 70000, 0, 70000},
        {"long-overflow", "Huge", 0, 6, 0, 6, 3000000000.0},
        {"empty", "Empty", 0, 0, 0, 0, 0},
        {"negative", "Minus", -7, 0, -7, 0, -7},
        {"two-decimals", "Amount", 12, 0, 12, 0, 12.5},
        {"missing", "Nowhere", 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // No row expects -1, so a value that was never assigned can't pass. Where an error is
        // expected the assignment doesn't take place, and the comparison is skipped.
        std::int16_t integer = -1;
        EXPECT_EQ(ErrorOf([&] { integer = helper_->XMLInteger(row.path); }), row.integerError);
        if (row.integerError == 0) {
            EXPECT_EQ(integer, row.integer);
        }
        std::int32_t whole = -1;
        EXPECT_EQ(ErrorOf([&] { whole = helper_->XMLLong(row.path); }), row.wholeError);
        if (row.wholeError == 0) {
            EXPECT_EQ(whole, row.whole);
        }
        EXPECT_DOUBLE_EQ(helper_->XMLDouble(row.path), row.real);
    }
}

TEST_F(clsXMLTest, BooleanReaderTakesWordsAndNumbersAndRefusesOtherText) {
    struct Row {
        const char* id;
        const char* path;
        bool value;
        std::int32_t error;
    };
    // A missing element and an empty one differ here: the missing one gives False, while the empty
    // one raises type mismatch, error 13, as "maybe" does. The number readers give 0 for both.
    const Row rows[] = {
        {"upper-case-true", "Upper", true, 0}, {"lower-case-true", "Lower", true, 0},
        {"zero", "Zero", false, 0},            {"minus-one", "MinusOne", true, 0},
        {"word-false", "No", false, 0},        {"missing", "Nowhere", false, 0},
        {"other-word", "Maybe", false, 13},    {"empty-text", "Empty", false, 13},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Starts as the opposite of the expected value, so the check fails if the reader assigns
        // nothing.
        bool value = !row.value;
        EXPECT_EQ(ErrorOf([&] { value = helper_->XMLBoolean(row.path); }), row.error);
        if (row.error == 0) {
            EXPECT_EQ(value, row.value);
        }
    }
}

TEST_F(clsXMLTest, StringAndChildGiveTextOrNothing) {
    // The document spells the ampersand as an entity; the reader returns the decoded text.
    EXPECT_EQ(helper_->XMLString("Name"), "Leeds & York");
    EXPECT_EQ(helper_->XMLString("Nowhere"), "");
    EXPECT_FALSE(helper_->XMLChild("Nowhere"));
    const xml::NodePtr child = helper_->XMLChild("Name");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->nodeName(), "Name");
}

TEST_F(clsXMLTest, CreatedNodesStayOutOfTheDocumentUntilAppended) {
    auto written = xml::DOMDocument::Create();
    // New nodes come from this document, not from the one that xmlParentNode belongs to.
    helper_->xmlDocument = written;
    const xml::NodePtr root = helper_->Node("TransInfo");
    const xml::NodePtr status = helper_->Element("Status", "1");
    const xml::NodePtr blank = helper_->Element("RcptMerchantCopy", "");
    // Making three nodes has left the document empty. The caller has to append them: the root to
    // the document, then the children to the root.
    EXPECT_EQ(written->xml(), "");
    EXPECT_FALSE(written->documentElement());

    written->appendChild(root);
    root->appendChild(status);
    root->appendChild(blank);
    // An empty text makes an element with no child at all, not one holding an empty text node.
    EXPECT_FALSE(blank->hasChildNodes());
    auto expected = xml::DOMDocument::Create();
    // The expected text is parsed and written out again, so both sides use the same spelling for
    // an empty element.
    ASSERT_TRUE(expected->loadXML("<TransInfo><Status>1</Status><RcptMerchantCopy></RcptMerchantCopy></TransInfo>"));
    EXPECT_EQ(written->documentElement()->xml(), expected->documentElement()->xml());
}

// Nothing is set on this instance. The two readers miss the parent node and the two creating
// members miss the document; both cases raise error 91.
TEST_F(clsXMLTest, UnsetReferencesRaiseObjectNotSet) {
    auto fresh = vb::MakeObject<clsXML>();
    EXPECT_EQ(ErrorOf([&] { fresh->XMLString("Name"); }), 91);
    EXPECT_EQ(ErrorOf([&] { fresh->XMLChild("Name"); }), 91);
    EXPECT_EQ(ErrorOf([&] { fresh->Node("Name"); }), 91);
    EXPECT_EQ(ErrorOf([&] { fresh->Element("Name", "x"); }), 91);
}

TEST_F(clsXMLTest, LateBoundInterfaceTakesDomObjectsInItsOrder) {
    const vb::ObjectRef late = vb::MakeObject<clsXML>();
    const char* const order[] = {"xmlParentNode", "xmlDocument", "Node",      "Element",    "XMLString",
                                 "XMLInteger",    "XMLLong",     "XMLDouble", "XMLBoolean", "XMLChild"};
    // The member numbers count from 1 in this order, so "xmlParentNode" is 1 and "XMLChild" is 10.
    // Moving or inserting a member shifts the numbers of those after it.
    for (std::size_t i = 0; i < std::size(order); ++i) {
        EXPECT_EQ(late->GetIDOfName(order[i]), static_cast<std::int32_t>(i + 1)) << order[i];
    }
    com::SetRef(late, "xmlParentNode", Variant(document_->documentElement()->selectSingleNode("Values")));
    // The path travels as a Variant by reference, and XMLInteger still takes it as text: 13.5 is
    // read and rounds to 14.
    vb::Variant path = std::string("Thirteen");
    EXPECT_EQ(com::Call(late, "XMLInteger", Variant::ByRef(path)).GetInteger(), 14);
    com::SetRef(late, "xmlDocument", Variant(document_));
    const vb::ObjectRef node = com::Call(late, "Element", "Status", "1").GetObject();
    EXPECT_EQ(com::Get(node, "xml").GetString(), "<Status>1</Status>");
    // Only DOM objects are taken.
    EXPECT_EQ(ErrorOf([&] { com::SetRef(late, "xmlDocument", Variant(late)); }), 13);
}

} // namespace
} // namespace vx::eft
