// The mapping of properties to bridge elements: copy-out as a request
// carries it to the link, copy-in as a reply fills the control's properties.
#include "platform/com/LateBinding.h"
#include "platform/vb/Locale.h"
#include "quillet/CXmlDocument.h"
#include "quillet/PropertyMapping.h"
#include "quillet/QuilletState.h"
#include "quillet/testing/QuilletTest.h"

#include <gtest/gtest.h>

#include <utility>

namespace vx::quillet {
namespace {

using testing::QuilletTest;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// A sited control in bridge mode whose link accepts what it is given. Both directions are checked
// without a running client program: sent envelopes pile up in link->texts, and received elements
// are handed to CopyIn or ReceiveMessage directly.
class PropertyMappingTest : public QuilletTest {
protected:
    // The reset has to come last. A write raises the changed flag of its property and copy-out
    // sends what is flagged, so without the reset the first row would also carry these set-up
    // writes. The bridge setting itself outlives the reset.
    void SetUp() override {
        QuilletTest::SetUp();
        f = SiteControl();
        ctl = f->Control();
        com::Let(ctl, "QvlReservedString2", "MERROW_BRIDGE");
        com::Let(ctl, "EnableErrorDialog", false);
        link->online = true;
        com::Call(ctl, "DoReset");   // clears the flags those writes set
    }
    void TearDown() override {
        // ctl refers to the control that f hosts, so it is let go before the host, and both go
        // before the base class takes down what they stand on.
        ctl = vb::ObjectRef();
        f.reset();
        QuilletTest::TearDown();
    }
    // The children of the method element of the last envelope sent.
    Pairs Sent() {
        // Needs at least one sent envelope, as back() on an empty list is undefined.
        CXmlDocument doc(link->texts.back());
        // The path is the root, MERROW_METHOD, then its first child, the element named after the
        // method; the pairs are that element's children in wire order. The text comes back with
        // its escapes undone, so a row states what was written, not what was escaped.
        const CXmlElement& method = doc.Root().ChildAt(doc.Root().FindChild("MERROW_METHOD")).ChildAt(0);
        Pairs out;
        for (int i = 0; i < method.ChildCount(); ++i) out.emplace_back(method.ChildAt(i).Name(), method.ChildAt(i).GetText());
        return out;
    }

    std::shared_ptr<testing::frmQuilletHost> f;
    vb::ObjectRef ctl;
};

TEST_F(PropertyMappingTest, CopyOutCarriesTheWrittenPropertiesInRowOrder) {
    struct Write {
        const char* name;
        vb::Variant value;
    };
    struct Row {
        const char* id;
        const char* profile;
        std::vector<Write> writes;
        // The whole list, compared in order: a property sent too many fails a row just as a
        // missing one does.
        Pairs children;
    };
    // Amounts travel in cents: -5.0 goes as "-500" and 0.125 as "12.5", with a point under en-US,
    // while -0.005 is half a cent and goes as "-0,5" under es-ES.
    const Row rows[] = {
        {"row order, not write order", "en-US",
         {{"AmtPurchase", vb::Currency::FromDouble(-5.0)}, {"TxnType", "R"}},
         {{"TxnType", "R"}, {"AmtPurchase", "-500"}}},
        {"empty text flagged but not sent, long 0 sent", "en-US",
         {{"Pan", ""}, {"Stan", 0}, {"Merchant", 7}},
         {{"Stan", "0"}, {"Merchant", "7"}}},
        {"Booleans as 1 and 0", "en-US", {{"CutReceipt", true}, {"EnableTip", false}},
         {{"CutReceipt", "1"}, {"EnableTip", "0"}}},
        {"cents, a fraction after the locale's separator", "en-US",
         {{"AmtPurchase", vb::Currency::FromDouble(12.34)}, {"AmtCash", vb::Currency::FromDouble(0.125)}},
         {{"AmtCash", "12.5"}, {"AmtPurchase", "1234"}}},
        {"the separator of another profile", "es-ES", {{"AmtTip", vb::Currency::FromDouble(-0.005)}},
         {{"AmtTip", "-0,5"}}},
        {"texts raw, escaped only on the wire", "en-US", {{"DialogTitle", "a <b> & c"}},
         {{"DialogTitle", "a <b> & c"}}},
        {"an unwritten property is not sent", "en-US", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Each row sets its profile before it sends, since a profile outlasts its row and decides
        // the separator copy-out uses.
        vb::ApplyLocaleProfile(row.profile);
        for (const Write& w : row.writes) com::Let(ctl, w.name, w.value);
        com::Call(ctl, "DoTestComms");
        EXPECT_EQ(Sent(), row.children);
        // No reply arrives here, so the flags would stay up: TxnType from the first row would turn
        // up among the children of the second.
        ClearChangedFlags();   // as the reply's event would
    }
}

TEST_F(PropertyMappingTest, CopyInFillsPropertiesAndModuleStateFromAReply) {
    struct Row {
        const char* id;
        const char* element;   // a reply's event element
        const char* property;  // read back through the interface
        const char* value;
    };
    // "12.34" is read up to the point as 12 cents, hence 0.12. The receipt text is decoded twice:
    // the parser leaves a character reference for a blank, and copy-in turns that into the blank.
    // Of the Booleans shown, only "0" reads as False.
    const Row rows[] = {
        {"cents", "<E><AmtCash>250</AmtCash></E>", "AmtCash", "2.5"},
        {"negative cents", "<E><AmtCash>-75</AmtCash></E>", "AmtCash", "-0.75"},
        {"digits up to the point", "<E><AmtCash>12.34</AmtCash></E>", "AmtCash", "0.12"},
        {"no number keeps the amount", "<E><AmtCash>abc</AmtCash></E>", "AmtCash", "0"},
        {"long with blanks and sign", "<E><Stan> -12x</Stan></E>", "Stan", "-12"},
        {"no number keeps the long", "<E><Stan>x1</Stan></E>", "Stan", "0"},
        {"Boolean 0", "<E><Success>0</Success></E>", "Success", "False"},
        {"Boolean 1", "<E><Success>1</Success></E>", "Success", "True"},
        {"Boolean Y", "<E><Success>Y</Success></E>", "Success", "True"},
        {"Boolean empty", "<E><Success/></E>", "Success", "True"},
        {"text decoded once more", "<E><Receipt>a&amp;#32;b</Receipt></E>", "Receipt", "a b"},
        {"the later of two wins", "<E><TxnType>P</TxnType><TxnType>R</TxnType></E>", "TxnType", "R"},
        {"case differs: ignored", "<E><txntype>P</txntype></E>", "TxnType", ""},
        {"row 0 is ResponseText", "<E><Blank,,,,,,,>zero</Blank,,,,,,,></E>", "ResponseText", "zero"},
    };
    QuilletProperties& props = f->Object().Properties();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // Gives each row a known base: the rows that keep their value can expect 0, and a value
        // from the row before cannot pass for this row's.
        f->Object().ResetProperties();
        CopyIn(props, CXmlDocument(row.element).Root());
        EXPECT_EQ(vb::CStr(com::Get(ctl, row.property)), row.value);
        // Copy-in must raise no changed flag, or the next request would send the reply's own
        // values back.
        for (int d = 0; d < kChangedFlagCount; ++d) EXPECT_FALSE(ChangedFlag(d)) << d;
    }
    // The last row was reset and carried no amount, so AmtCash is not valid here although earlier
    // rows copied one in: the reset takes the validity back too.
    EXPECT_FALSE(props.CyValid(dispid::AmtCash));
    CopyIn(props, CXmlDocument("<E><LineWidth>40</LineWidth><AmtCash>1</AmtCash><ReceiptType>C</ReceiptType></E>").Root());
    EXPECT_TRUE(props.CyValid(dispid::AmtCash));   // an amount copied in is valid
    EXPECT_EQ(ModuleState().lineWidth, 40);
    EXPECT_EQ(ModuleState().receiptType, "C");
}

// The property keeps the Part's forgiving reading; ReceivedText gives what
// the reply carried, so the till can tell "FALSE" from an approval. A
// classic reply gives the Success its rule read and the amount's cents.
TEST_F(PropertyMappingTest, ReceivedTextIsTheReplysTextBeforeTheKindsReading) {
    struct Row {
        const char* id;
        const char* message;   // an event element, or a classic reply
        const char* property;
        const char* value;     // the property through the interface
        const char* received;  // ReceivedText; null: Empty
    };
    // The code stands at positions 3 and 4, the text at 5 to 24, the purchase in nine digits from
    // 25 and the cash in nine from 34, so 000001250 is 1250 cents or 12.5. The rows keep pointers
    // into both strings, which therefore have to outlive them.
    const std::string classic = "m0000APPROVED            000001250000000000";
    const std::string declined = "m0005DECLINED            000001250000000000";
    const Row rows[] = {
        {"FALSE reads as TRUE", "<E><Success>FALSE</Success></E>", "Success", "True", "FALSE"},
        {"+0 reads as TRUE", "<E><Success>+0</Success></E>", "Success", "True", "+0"},
        {"empty reads as TRUE", "<E><Success/></E>", "Success", "True", ""},
        {"1", "<E><Success>1</Success></E>", "Success", "True", "1"},
        {"absent", "<E><Stan>1</Stan></E>", "Success", "False", nullptr},
        {"amount with a point", "<E><AmtPurchase>12.50</AmtPurchase></E>", "AmtPurchase", "0.12", "12.50"},
        {"amount absent", "<E><Stan>1</Stan></E>", "AmtPurchase", "0", nullptr},
        {"text decoded", "<E><TxnRef>4&amp;amp;1</TxnRef></E>", "TxnRef", "4&1", "4&1"},
        {"classic approval code", classic.c_str(), "Success", "True", "1"},
        {"classic decline code", declined.c_str(), "Success", "False", "0"},
        {"classic amount", classic.c_str(), "AmtPurchase", "12.5", "1250"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        f->Object().ResetProperties();
        // The first character picks the way in: an element goes straight to copy-in, a classic
        // reply through the control's own message handling.
        if (row.message[0] == '<') {
            CopyIn(f->Object().Properties(), CXmlDocument(row.message).Root());
        } else {
            f->Object().ReceiveMessage(row.message);
        }
        EXPECT_EQ(vb::CStr(com::Get(ctl, row.property)), row.value);
        const vb::Variant received = com::Get(ctl, "ReceivedText", vb::Variant(std::string(row.property)));
        // Empty means that the reply did not carry the property; an element without text still
        // counts as received and gives "".
        if (row.received) {
            EXPECT_EQ(vb::CStr(received), row.received);
        } else {
            EXPECT_TRUE(vb::IsEmpty(received)) << vb::CStr(received);
        }
    }
    // The last row left "1" as the received Success, so there is something to forget.
    f->Object().ResetProperties();
    EXPECT_TRUE(vb::IsEmpty(com::Get(ctl, "ReceivedText", vb::Variant(std::string("Success"))))) << "the reset forgets";
}

TEST(PropertyMappingRows, TableHasOneRowPerDispidAndTheTwoModuleRows) {
    const auto& rows = MappingRows();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kMappingRowCount));
    int named = 0;
    for (const MappingRow& r : rows) {
        if (r.name) ++named;
        // Rows 1 to 120 are numbered by dispid, with 49 as a gap; rows 0, 121 and 122 lie outside
        // that range and are checked by name below.
        if (r.row >= 1 && r.row <= 120 && r.row != 49) {
            ASSERT_NE(FindPropertyRow(r.row), nullptr) << r.row;
            EXPECT_STREQ(r.name, FindPropertyRow(r.row)->name);
        }
    }
    EXPECT_EQ(named, 122);   // all but 49
    EXPECT_EQ(rows[49].name, nullptr);
    EXPECT_STREQ(rows[0].name, "Blank,,,,,,,");
    EXPECT_STREQ(rows[121].name, "LineWidth");
    EXPECT_STREQ(rows[122].name, "ReceiptType");
    // The 120 dispids less the gap at 49.
    EXPECT_EQ(PropertyRows().size(), 119u);
}

} // namespace
} // namespace vx::quillet
