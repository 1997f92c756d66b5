// clsTransInfoTest.cpp - the bridge transaction record through its dispatch
// interface: the host's request documents (fixtures in requests/) read into
// the fields and gstrRegisterID, and the responses it writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "eft/session/tests/SessionTest.h"
#include "eft/shared/SessionObjects.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/Transcript.h"
#include "platform/vb/Strings.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {
namespace {

using vb::Variant;

// Loads a request fixture as text, which the tests pass to the record's Load members, whole or
// with one element swapped by vb::Replace. Binary mode keeps the line ends as they are in the
// file. A file that cannot be opened marks the test as failed but does not stop it, and the text
// returned is then empty. The tests read the outcome from the record's fields, gstrRegisterID and
// the boxes shown.
std::string Request(const char* file) {
    std::ifstream in(std::string(VX_SESSION_REQUESTS) + "/" + file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every field of the record, in interface order, with whether it is a number.
struct Field {
    const char* name;
    bool number;
};
// The order matters: the position in this list plus one must equal the member's dispatch id, so a
// field added in the middle shifts the ids expected of all later ones. The flag picks the text of
// an untouched field, "0" for a number and "" for a text.
const Field kFields[] = {
    {"ID", true},           {"CashierID", true},        {"CustomerID", true},      {"TransactionNumber", true},
    {"TransactionType", true}, {"Time", false},          {"AccountNumber", false},  {"ExpiryDate", false},
    {"Amount", true},       {"gratuity", true},         {"CashBack", true},        {"Street", false},
    {"Zip", false},         {"ResultCode", false},      {"AVSResultCode", false},  {"CVVResultCode", false},
    {"City", false},        {"CountryOrRegion", false}, {"Email", false},          {"FaxNumber", false},
    {"LogoId", true},       {"Name", false},            {"PhoneNumber", false},    {"StateOrProvince", false},
    {"StreetAddress1", false}, {"StreetAddress2", false}, {"ZipOrPostalCode", false}, {"SettlementData", false},
    {"Status", true},       {"strRcptMerchantCopy", false}, {"strRcptCardHolderCopy", false},
    {"VOIDTransactionNumber", true},
};

// The markup the DOM writes for `text`, for comparing structures.
std::string Canonical(const std::string& text) {
    // Expected markup goes through the same parser and writer as the real response, so the
    // comparison does not depend on how the DOM chooses to write empty elements or escapes.
    auto document = xml::DOMDocument::Create();
    EXPECT_TRUE(document->loadXML(text)) << text;
    const xml::NodePtr root = document->documentElement();
    // A text that does not parse has already failed the check above; the empty result avoids using
    // a null root.
    return root ? root->xml() : std::string();
}

class clsTransInfoTest : public testing::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A marker that no request contains tells a register that was never written from one that
        // was set to empty.
        gstrRegisterID = "unchanged";
        record_ = com::CreateObject("EFT.clsTransInfo");
    }
    void TearDown() override {
        // The register is global and would carry its value into tests of other fixtures.
        gstrRegisterID.clear();
        SessionTest::TearDown();
    }

    // Calls `member` with `text` in a variable passed by reference; returns
    // what the variable holds afterwards.
    std::string Load(const char* member, const std::string& text) {
        // The member gets a reference to this local, so what is returned afterwards shows whether
        // the request text was altered during the call.
        Variant variable = text;
        com::Call(record_, member, Variant::ByRef(variable));
        return vb::CStr(variable);
    }
    std::string Field(const char* name) { return vb::CStr(com::Get(record_, name)); }
    void ExpectAllFieldsNew() {
        // The loop runs on after a mismatch, so one run names every field that is not in its
        // starting state.
        for (const auto& field : kFields) EXPECT_EQ(Field(field.name), field.number ? "0" : "") << field.name;
    }

    vb::ObjectRef record_;
};

TEST_F(clsTransInfoTest, FreshRecordHoldsZerosAndEmptyTexts) {
    ExpectAllFieldsNew();
    for (std::size_t i = 0; i < std::size(kFields); ++i) {
        // Ids count from 1: ID at index 0 must have id 1 and CashierID at index 1 must have id 2.
        // Callers that hold on to ids rely on these numbers staying put.
        EXPECT_EQ(record_->GetIDOfName(kFields[i].name), static_cast<std::int32_t>(i + 1)) << kFields[i].name;
    }
}

TEST_F(clsTransInfoTest, AuthorisationRequestFillsItsFieldsAndTheRegister) {
    const std::string text = Request("AuthRequest.xml");
    // The request text must come back unchanged from the by-reference call.
    EXPECT_EQ(Load("LoadAuthRequest", text), text);
    const std::pair<const char*, const char*> expected[] = {
        {"ID", "7"},
        {"Amount", "12.5"},
        {"CashierID", "3"},
        {"CustomerID", "42"},
        {"CashBack", "5"},
        {"City", "Leeds"},
        {"CountryOrRegion", "United Kingdom"},
        {"Email", "ann@example.com"},
        {"FaxNumber", "0113 496 0001"},
        {"LogoId", "2"},
        {"Name", "Ann Smith"},
        {"PhoneNumber", "0113 496 0000"},
        {"StateOrProvince", "West Yorkshire"},
        {"StreetAddress1", "1 Park Row"},
        {"StreetAddress2", "Flat 2"},
        {"ZipOrPostalCode", "LS1 5AB"},
        {"TransactionNumber", "0"},
        {"VOIDTransactionNumber", "0"},
        {"Status", "0"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(Field(name), value) << name;
    // The amount must be a Double and not a Currency, which the text "12.5" alone could not show.
    EXPECT_EQ(com::Get(record_, "Amount").Kind(), vb::VarKind::Double);
    EXPECT_EQ(gstrRegisterID, "4");
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(clsTransInfoTest, SectionWithoutRegisterEmptiesTheRegister) {
    Load("LoadAuthRequest", vb::Replace(Request("AuthRequest.xml"), "<RegisterID>4</RegisterID>", ""));
    // With its section present, a missing register element sets the global to empty. This differs
    // from a missing section, which leaves the global as it was.
    EXPECT_EQ(gstrRegisterID, "");
    EXPECT_EQ(Field("Amount"), "12.5");
}

TEST_F(clsTransInfoTest, RequestsWithoutTheirSectionFillNothingAndShowNothing) {
    struct Row {
        const char* id;
        const char* member;
        std::string text;
    };
    // Three kinds of text fill nothing: a section meant for another call, text that is not
    // well-formed XML, and a section that is present but nested one level too deep, under Wrap
    // rather than directly below the root.
    const Row rows[] = {
        {"auth-other-section", "LoadAuthRequest", Request("VoidRequest.xml")},
        {"auth-not-xml", "LoadAuthRequest", "Amount=12.50;RegisterID=4"},
        {"auth-empty", "LoadAuthRequest", ""},
        {"auth-section-not-below-root", "LoadAuthRequest",
         "<Host><Wrap><AuthorizeResponse><Amount>1</Amount><RegisterID>4</RegisterID></AuthorizeResponse></Wrap></Host>"},
        {"void-other-section", "LoadVoidRequest", Request("AuthRequest.xml")},
        {"void-not-xml", "LoadVoidRequest", "<VoidResponse><ID>8</ID>"},
        {"settlement-other-section", "LoadSettlementRequest", Request("AuthRequest.xml")},
        {"settlement-not-xml", "LoadSettlementRequest", "not xml at all"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // A new record for each row, so that values read by an earlier row cannot fail a later
        // one.
        record_ = com::CreateObject("EFT.clsTransInfo");
        EXPECT_EQ(Load(row.member, row.text), row.text);
        ExpectAllFieldsNew();
        EXPECT_EQ(gstrRegisterID, "unchanged");
    }
    // Checked once after the loop, which covers all rows: an unusable request is passed over
    // without telling the operator.
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(clsTransInfoTest, AuthorisationNumbersThatAreNoNumbersReadAsZero) {
    // Text that is no number and an empty element both read as zero without an error, so the
    // fields after them and the register are still filled.
    std::string text = vb::Replace(Request("AuthRequest.xml"), "<Amount>12.50</Amount>", "<Amount>twelve</Amount>");
    text = vb::Replace(text, "<ID>7</ID>", "<ID></ID>");
    Load("LoadAuthRequest", text);
    EXPECT_EQ(Field("Amount"), "0");
    EXPECT_EQ(Field("ID"), "0");
    EXPECT_EQ(Field("CashierID"), "3");
    EXPECT_EQ(gstrRegisterID, "4");
}

TEST_F(clsTransInfoTest, AuthorisationNumberOutOfRangeStopsThereWithTheResponseBox) {
    Script({forms::step::Answer(forms::vbOK, "Overflow")});
    // 70000 is a valid number but lies past 32767, the end of a 16-bit integer, so it overflows
    // instead of reading as zero. Reading stops at that element: FaxNumber before it is kept,
    // while Name and the register after it are not reached.
    Load("LoadAuthRequest", vb::Replace(Request("AuthRequest.xml"), "<LogoId>2</LogoId>", "<LogoId>70000</LogoId>"));
    EXPECT_EQ(Field("FaxNumber"), "0113 496 0001");
    EXPECT_EQ(Field("LogoId"), "0");
    EXPECT_EQ(Field("Name"), "");
    EXPECT_EQ(gstrRegisterID, "unchanged");
    ASSERT_EQ(forms::transcript::Boxes().size(), 1u);
}

TEST_F(clsTransInfoTest, VoidRequestKeepsTheLastSevenDigitsOfTheTransactionNumber) {
    struct Row {
        const char* id;
        const char* element;  // replaces the fixture's TransactionNumber element
        const char* number;   // VOIDTransactionNumber afterwards
        bool box;             // the type-mismatch box shows
    };
    // The last seven characters are cut off first and then converted: 98765432109 gives 5432109,
    // and 000123456789 gives 3456789. A number shorter than seven digits is used whole.
    // "ABCDEFGHIJK" leaves "EFGHIJK", which does not convert, and so a box appears and the field
    // stays 0; an empty or missing element ends the same way.
    const Row rows[] = {
        {"eleven-digits", "<TransactionNumber>98765432109</TransactionNumber>", "5432109", false},
        {"leading-zeros", "<TransactionNumber>000123456789</TransactionNumber>", "3456789", false},
        {"short", "<TransactionNumber>42</TransactionNumber>", "42", false},
        {"letters", "<TransactionNumber>ABCDEFGHIJK</TransactionNumber>", "0", true},
        {"empty", "<TransactionNumber/>", "0", true},
        {"missing", "", "0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The register is global and each row that succeeds or fails sets it to 5, so it has to be
        // put back for the check below to mean something.
        gstrRegisterID = "unchanged";
        record_ = com::CreateObject("EFT.clsTransInfo");
        // Boxes add up over the rows; clearing them makes the count below that of this row alone.
        forms::transcript::Clear();
        if (row.box) Script({forms::step::Answer(forms::vbOK, "Type mismatch")});
        // The element is replaced as a whole, so an empty `element` takes it out of the request
        // and makes the "missing" row.
        Load("LoadVoidRequest", vb::Replace(Request("VoidRequest.xml"),
                                            "<TransactionNumber>98765432109</TransactionNumber>", row.element));
        EXPECT_EQ(Field("VOIDTransactionNumber"), row.number);
        // Everything before the number is read either way.
        EXPECT_EQ(Field("ID"), "8");
        EXPECT_EQ(Field("Amount"), "20.25");
        EXPECT_EQ(Field("ZipOrPostalCode"), "LS1 5AB");
        EXPECT_EQ(Field("CashBack"), "0");
        // The register is read before the transaction number here, so it is set even when the
        // number fails. In the authorisation request it comes after LogoId, and an overflow there
        // leaves it unchanged.
        EXPECT_EQ(gstrRegisterID, "5");
        const auto boxes = forms::transcript::Boxes();
        // This check stops the test on a wrong count, which keeps boxes[0] below from reading an
        // empty list.
        ASSERT_EQ(boxes.size(), row.box ? 1u : 0u);
        if (row.box) {
            EXPECT_EQ(boxes[0].prompt, "Type mismatch");
            EXPECT_EQ(boxes[0].title, "EFT");
            EXPECT_EQ(boxes[0].style, forms::vbOKOnly);
        }
    }
}

TEST_F(clsTransInfoTest, SettlementRequestReadsCashierCustomerTransactionAndRegister) {
    Load("LoadSettlementRequest", Request("SettlementRequest.xml"));
    EXPECT_EQ(Field("CashierID"), "3");
    EXPECT_EQ(Field("CustomerID"), "42");
    EXPECT_EQ(Field("TransactionNumber"), "1234567");
    EXPECT_EQ(gstrRegisterID, "6");
}

TEST_F(clsTransInfoTest, SettlementRequestOutOfRangeShowsNothing) {
    // 99999999999 is beyond 2147483647, the end of a 32-bit integer. CustomerID, read before it,
    // is kept, and the register after it is not reached. Unlike the other two requests, this one
    // fails without a box, so the unchanged register and the zero are the only signs.
    Load("LoadSettlementRequest", vb::Replace(Request("SettlementRequest.xml"), "1234567", "99999999999"));
    EXPECT_EQ(Field("CustomerID"), "42");
    EXPECT_EQ(Field("TransactionNumber"), "0");
    EXPECT_EQ(gstrRegisterID, "unchanged");
    EXPECT_TRUE(forms::transcript::Boxes().empty());
}

TEST_F(clsTransInfoTest, ResponsesOfANewRecord) {
    struct Row {
        const char* id;
        const char* member;
        const char* expected;
    };
    // The element names do not follow the member names: LoadAuthResponse writes AuthorizeRequest
    // and LoadVoidResponse writes VoidRequest, while the settlement writes SettlementResponse.
    // Elements are written even when their fields are empty, in this fixed order.
    const Row rows[] = {
        {"auth", "LoadAuthResponse",
         "<TransInfo><AuthorizeRequest><SettlementData></SettlementData><Status>0</Status>"
         "<RcptMerchantCopy></RcptMerchantCopy><RcptCardHolderCopy></RcptCardHolderCopy></AuthorizeRequest></TransInfo>"},
        {"void", "LoadVoidResponse",
         "<TransInfo><VoidRequest><Status>0</Status><RcptMerchantCopy></RcptMerchantCopy>"
         "<RcptCardHolderCopy></RcptCardHolderCopy></VoidRequest></TransInfo>"},
        {"settlement", "LoadSettlementResponse",
         "<TransInfo><SettlementResponse><CashierID>0</CashierID><CustomerID>0</CustomerID>"
         "<TransactionNumber>0</TransactionNumber><Status>0</Status><ReqStatus>2</ReqStatus>"
         "</SettlementResponse></TransInfo>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        const std::string response = vb::CStr(com::Call(record_, row.member));
        EXPECT_EQ(response, Canonical(row.expected));
        // A search limited to position 0 succeeds only if the text starts with the element.
        EXPECT_EQ(response.rfind("<TransInfo>", 0), 0u) << "no declaration before the element";
        // This holds because a new record has no texts of its own; a filled receipt such as
        // "MERCHANT COPY" brings its blanks along.
        EXPECT_EQ(response.find_first_of(" \r\n\t"), std::string::npos) << "no white space";
    }
}

TEST_F(clsTransInfoTest, ResponsesCarryTheFieldsEscaped) {
    // The characters <, > and & would break the markup if they were written as they are, so this
    // value shows whether the response escapes its texts.
    com::Let(record_, "SettlementData", "Payment Data Generated <A&B>");
    com::Let(record_, "Status", 1);
    com::Let(record_, "strRcptMerchantCopy", "MERCHANT COPY");
    com::Let(record_, "strRcptCardHolderCopy", "CARDHOLDER COPY");
    com::Let(record_, "CashierID", 3);
    // A negative number checks that the sign reaches the response.
    com::Let(record_, "CustomerID", -42);
    com::Let(record_, "TransactionNumber", 1234567);

    auto document = xml::DOMDocument::Create();
    // Parsing must succeed before the root is used below, so a failure ends the test here.
    ASSERT_TRUE(document->loadXML(vb::CStr(com::Call(record_, "LoadAuthResponse"))));
    const xml::NodePtr auth = document->documentElement()->selectSingleNode("AuthorizeRequest");
    ASSERT_TRUE(auth);
    // The parser turns the escapes back, so finding the original text proves both that it was
    // escaped and that it was escaped only once.
    EXPECT_EQ(auth->selectSingleNode("SettlementData")->text(), "Payment Data Generated <A&B>");
    EXPECT_EQ(auth->selectSingleNode("Status")->text(), "1");
    EXPECT_EQ(auth->selectSingleNode("RcptMerchantCopy")->text(), "MERCHANT COPY");

    EXPECT_EQ(vb::CStr(com::Call(record_, "LoadVoidResponse")),
              Canonical("<TransInfo><VoidRequest><Status>1</Status><RcptMerchantCopy>MERCHANT COPY</RcptMerchantCopy>"
                        "<RcptCardHolderCopy>CARDHOLDER COPY</RcptCardHolderCopy></VoidRequest></TransInfo>"));
    // ReqStatus is still 2 although Status is now 1: it does not follow the record's status.
    EXPECT_EQ(vb::CStr(com::Call(record_, "LoadSettlementResponse")),
              Canonical("<TransInfo><SettlementResponse><CashierID>3</CashierID><CustomerID>-42</CustomerID>"
                        "<TransactionNumber>1234567</TransactionNumber><Status>1</Status><ReqStatus>2</ReqStatus>"
                        "</SettlementResponse></TransInfo>"));
}

} // namespace
} // namespace vx::eft
