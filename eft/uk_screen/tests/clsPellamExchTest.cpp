// The web-service exchange object through its dispatch interface: the two
// XML requests built from its properties and the web-service settings, and
// the answers it reads into its fields and the working result record.
#include "eft/uk_screen/clsPellamExch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/clsLog.h"
#include "eft/testing/EftTest.h"
#include "platform/com/Creation.h"
#include "platform/com/LateBinding.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptOperator.h"
#include "platform/vb/Locale.h"
#include "platform/vb/Variant.h"

namespace vx::eft::testing {
namespace {

// These tests drive the exchange object by name only, through late-bound property writes, reads
// and calls, so a wrong property name shows up at run time. A request is built by filling
// properties, calling CreateRequest with a kind and reading the text back from a property. An
// answer goes the other way: the text is put into a property, then ReadWebResp takes it apart into
// fields and, for a confirmation, the working result record. The property intTxnNo carries the
// stage from call to call, 1 after a card request and 2 after a confirmation. The settings are
// global and shared with the object, so a test may change them after the object exists.
class clsPellamExchTest : public EftTest {
protected:
    void SetUp() override {
        EftTest::SetUp();
        // The expected amounts are written with a decimal point, such as 4.75, so the locale is
        // fixed instead of being taken from the machine.
        vb::ApplyLocaleProfile("en-GB");
        // The error box writes its lines to the add-in's log.
        gobjLog = vb::MakeObject<clsLog>();
        LocalSettings& s = gLocalSettings;
        // The base case is version setting "0"; tests of the longer record change it to "1" before
        // they build a request.
        s.gstrXMLVersion = "0";
        s.gstrPellamWebAddres = "urn:pellam";
        s.gstrPellamGUID = "G-1";
        // This value and the refund password hold characters that XML must escape, so the requests
        // show A&amp;B and pw&lt;1&gt; only if the builder escapes its text.
        s.gstrPellamMerchantData = "A&B";
        s.gstrPellamWebAccountID = "77";
        s.gstrPellamAccountID = "terminal";  // the card terminal's, never sent here
        s.gstrPellamAccountNo = "9001";
        s.gstrPellamRefundPw = "pw<1>";
        exch_ = com::CreateObject(kPellamExchProgId);
    }
    void TearDown() override {
        // The object is let go before the base fixture takes down the session it was used in.
        exch_ = {};
        EftTest::TearDown();
    }

    void Let(const char* name, const vb::Variant& value) { com::Let(exch_, name, value); }
    std::string Str(const char* name) { return vb::CStr(com::Get(exch_, name)); }

    // A keyed sale as the popup fills it.
    void KeyedCard(double amount, const char* txnType) {
        // One full set of fields serves both XML versions. Online and Offline are filled every
        // time, so their absence from a version "0" request is the builder's choice and not a
        // missing value.
        const std::pair<const char*, const char*> fields[] = {
            {"strTxnType", txnType}, {"strPANNo", "4111111111111111"}, {"strCSC", "123"}, {"strAVS", "12;AB1 2CD"},
            {"strExpiryDate", "1228"}, {"strIssue", ""}, {"strStartDate", ""}, {"strReference", "Test"},
            {"strFRecord", "N"}, {"strCNP", "Y"}, {"strUnattended", "N"}, {"strECom", "N"},
            {"strAuthService", "Y"}, {"strSubmissionService", "Y"}, {"strOnline", "Y"}, {"strOffline", "N"},
        };
        for (const auto& [name, value] : fields) Let(name, vb::Variant(std::string(value)));
        // The amount goes in as Currency, a fixed-point type with four decimals, so 30.10 is held
        // exactly and comes out as 30.1 without binary rounding digits.
        Let("curTxnValue", vb::Variant(vb::Currency::FromDouble(amount)));
    }
    // CreateRequest leaves its result in strCardTxn, so the text has to be read from there after
    // the call.
    std::string CardRequest() {
        com::Call(exch_, "CreateRequest", vb::Variant(std::int32_t{CardTxn}));
        return Str("strCardTxn");
    }
    // The flag picks both the property that takes the text and the kind passed to ReadWebResp. The
    // two must agree, because the reader looks for its text in the property of its own kind.
    void Answer(bool confirmation, const std::string& text) {
        Let(confirmation ? "strConfTxnRsp" : "strCardTxnRsp", vb::Variant(text));
        com::Call(exch_, "ReadWebResp", vb::Variant(std::int32_t{confirmation ? ConfTxnResp : CardTxnResp}));
    }
    bool GotAnswer() { return vb::CBool(com::Get(exch_, "GotAnswer")); }

    vb::ObjectRef exch_;
};

// An answer with a StdResponse holding `children` (already XML).
std::string StdResponse(const std::string& children) {
    return "<Answer><StdResponse>" + children + "</StdResponse></Answer>";
}

TEST_F(clsPellamExchTest, CardRequestOfASaleIsOneLineInTheServicesOrder) {
    KeyedCard(12.00, "01");
    const std::string request = CardRequest();
    // The whole text is compared, so element order counts as well as content. The empty issue
    // number and start date still appear, as self-closing elements, and 12.00 is written as 12
    // because trailing zeros are dropped.
    const std::string expected =
        "<?xml version='1.0'?><SelvaneTransaction xmlns=\"urn:pellam\"><Merchant><GUID>G-1</GUID>"
        "<MerchantData>A&amp;B</MerchantData></Merchant><TRecord><AccountID>77</AccountID>"
        "<AccountNumber>9001</AccountNumber><TxnType>01</TxnType><Pan>4111111111111111</Pan><CSC>123</CSC>"
        "<AVS>12;AB1 2CD</AVS><ExpiryDate>1228</ExpiryDate><Issue/><StartDate/><TxnValue>12</TxnValue>"
        "<Reference>Test</Reference><FRecord>N</FRecord><CNP>Y</CNP><Unattended>N</Unattended><ECom>N</ECom>"
        "<AuthService>Y</AuthService><SubmissionService>Y</SubmissionService></TRecord></SelvaneTransaction>";
    EXPECT_EQ(request, expected);
    // Building the card request also moves the stage to 1.
    EXPECT_EQ(vb::CInt(com::Get(exch_, "intTxnNo")), 1);
}

TEST_F(clsPellamExchTest, RequestVariantsByAmountKindAndXmlVersion) {
    // Each row names fragments that must occur and fragments that must not, so a row states only
    // what its variant changes. A fragment spanning several elements also pins their order.
    struct Row {
        const char* id;
        const char* xmlVersion;
        double amount;
        const char* txnType;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const Row rows[] = {
        {"refund carries the password third in Merchant", "0", 4.75, "02",
         {"<MerchantData>A&amp;B</MerchantData><RefundPW>pw&lt;1&gt;</RefundPW></Merchant>",
          "<TxnType>02</TxnType>", "<TxnValue>4.75</TxnValue>"},
         {"<Online>"}},
        {"sale of 12.50", "0", 12.50, "01", {"<TxnValue>12.5</TxnValue>"}, {"RefundPW", "<Online>", "<Offline>"}},
        {"version 2 adds Online and Offline after CNP", "1", 30.10, "01",
         {"<CNP>Y</CNP><Online>Y</Online><Offline>N</Offline><Unattended>N</Unattended>",
          "<TxnValue>30.1</TxnValue>"},
         {"RefundPW"}},
    };
    // One exchange object serves all rows, so the refund password of the first row must not linger
    // in the sale built after it.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // The object was created in SetUp, so this change counts only because the version is read
        // when the request is built.
        gLocalSettings.gstrXMLVersion = row.xmlVersion;
        KeyedCard(row.amount, row.txnType);
        const std::string request = CardRequest();
        for (const std::string& part : row.present) EXPECT_NE(request.find(part), std::string::npos) << request;
        for (const std::string& part : row.absent) EXPECT_EQ(request.find(part), std::string::npos) << request;
    }
}

TEST_F(clsPellamExchTest, VersionTwoRecordHasNineteenChildren) {
    gLocalSettings.gstrXMLVersion = "1";
    KeyedCard(30.10, "01");
    const auto document = xml::DOMDocument::Create();
    // The request is parsed by the DOM here, which also proves it well formed; the steps below
    // need the document, so a failure stops the test.
    ASSERT_TRUE(document->loadXML(CardRequest()));
    const auto record = document->documentElement()->selectSingleNode("TRecord");
    ASSERT_TRUE(record);
    // The version "0" record has 17 children, AccountID to SubmissionService, and Online and
    // Offline make 19. Empty elements count too.
    EXPECT_EQ(record->childNodes()->length(), 19);
}

TEST_F(clsPellamExchTest, ABuilderThatFailsLeavesTheDeclarationAlone) {
    // A version that is no number raises a type mismatch while the request is being built.
    gLocalSettings.gstrXMLVersion = "two";
    KeyedCard(1, "01");
    // The reply is queued before the request is made, because the error box opens inside that call
    // and waits for it.
    Script({forms::step::Answer(forms::vbOK, "Type mismatch")});
    EXPECT_EQ(CardRequest(), "<?xml version='1.0'?>");
}

TEST_F(clsPellamExchTest, ConfirmationCarriesTheCardAnswersIdentifiers) {
    KeyedCard(12, "01");
    // The text is not needed here, but the call sets the stage to 1, so that the answer below is
    // read as the card's.
    CardRequest();
    Answer(false, StdResponse("<TransactionResult>ACCEPTED</TransactionResult><ResultID>R9</ResultID>"
                              "<TransactionID>T9</TransactionID><AuthCode>AC1</AuthCode><EFTSN>0042</EFTSN>"));
    EXPECT_EQ(Str("strCommandValue"), "1");
    com::Call(exch_, "CreateRequest", vb::Variant(std::int32_t{ConfTxn}));
    // The card answer's TransactionID goes out under the name TRecordID, while ResultID, AuthCode
    // and EFTSN keep theirs. Values the answer did not give, Gratuity and TCACC, are sent as empty
    // elements.
    EXPECT_EQ(Str("strConfTxn"),
              "<?xml version='1.0' encoding='utf-8' ?><SelvaneConfirmation xmlns=\"urn:pellam\"><ResultID>R9</ResultID>"
              "<TRecordID>T9</TRecordID><Command>1</Command><AuthCode>AC1</AuthCode><EFTSN>0042</EFTSN><Gratuity/>"
              "<TCACC/></SelvaneConfirmation>");
    EXPECT_EQ(vb::CInt(com::Get(exch_, "intTxnNo")), 2);
}

TEST_F(clsPellamExchTest, CardAnswerSetsTheCommandByItsResultWord) {
    // Only the exact words ACCEPTED and REFERRED give command 1; another word, another case or an
    // empty element gives 2.
    struct Row {
        const char* id;
        const char* result;
        const char* command;
    } const rows[] = {
        {"accepted", "ACCEPTED", "1"},
        {"referred", "REFERRED", "1"},
        {"declined", "DECLINED", "2"},
        {"case counts", "accepted", "2"},
        {"no word", "", "2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        // No request is built in this test, so the stage is set by hand to that of a card answer.
        Let("intTxnNo", vb::Variant(std::int16_t{1}));
        Answer(false, StdResponse(std::string("<TransactionResult>") + row.result + "</TransactionResult>"));
        EXPECT_TRUE(GotAnswer());
        EXPECT_EQ(Str("strCommandValue"), row.command);
    }
}

TEST_F(clsPellamExchTest, ConfirmationAnswerFillsTheResultRecord) {
    KeyedCard(12.5, "01");
    // Stage and command are set by hand as they would stand after a card exchange that was
    // accepted, which spares the test a first request and answer.
    Let("intTxnNo", vb::Variant(std::int16_t{2}));
    Let("strCommandValue", vb::Variant(std::string("1")));
    Answer(true, StdResponse("<TransactionResult>ACCEPTED</TransactionResult><AuthCode>AC1</AuthCode>"
                             "<EFTSN>0042</EFTSN><SchemeName>VISA</SchemeName><ResultDateTime>20261216</ResultDateTime>"
                             "<InvoiceErrorLine>3</InvoiceErrorLine><InvoiceErrorField>4</InvoiceErrorField>"
                             "<MerchantNumber>M7</MerchantNumber><VRTel>0800</VRTel><Ad1AvsResult>2</Ad1AvsResult>"
                             "<PcAvsResult>4</PcAvsResult><CvcResult>0</CvcResult>"));
    EXPECT_TRUE(GotAnswer());
    EXPECT_EQ(Str("strCommandValue"), "1") << "a confirmation's answer keeps the command";
    EXPECT_EQ(Str("strAVSResult"), "2");
    EXPECT_EQ(Str("strPCResult"), "4");
    EXPECT_EQ(Str("strCvcResult"), "0");
    const OutRecord& r = WorkingOutRecord();
    EXPECT_EQ(r.Result, "ACCEPTED");
    // The result word fills both Result and Message.
    EXPECT_EQ(r.Message, "ACCEPTED");
    EXPECT_EQ(r.AuthorisationCode, "AC1");
    EXPECT_EQ(r.EFTSequence, "0042");
    EXPECT_EQ(r.Scheme, "VISA");
    EXPECT_EQ(r.DateTime, "20261216");
    EXPECT_EQ(r.InvoiceErrorLine, "3");
    EXPECT_EQ(r.InvoiceErrorField, "4");
    EXPECT_EQ(r.Merchant, "M7");
    EXPECT_EQ(r.Referral, "0800");
    // Card number, expiry date and amount are not in the answer; they come from the properties
    // that KeyedCard filled for the request.
    EXPECT_EQ(r.Pan, "4111111111111111");
    EXPECT_EQ(r.Expiry, "1228");
    EXPECT_EQ(r.cAmount(), "12.5");
}

TEST_F(clsPellamExchTest, AMissingChildOverwritesTheEarlierValue) {
    Let("intTxnNo", vb::Variant(std::int16_t{1}));
    // The second answer has no AuthCode, so AC1 must give way to an empty string. Otherwise a code
    // from one answer could be taken for part of the next.
    Answer(false, StdResponse("<AuthCode>AC1</AuthCode><SchemeName>VISA</SchemeName>"));
    Answer(false, StdResponse("<SchemeName>MC</SchemeName>"));
    EXPECT_EQ(Str("strAuthCode"), "");
    EXPECT_EQ(Str("strSchemeName"), "MC");
}

TEST_F(clsPellamExchTest, AnswersThatAreNotReadStoreNothing) {
    // The file gives the outside entity something real to point at. If the parser followed it,
    // SECRET would end up in strAuthCode.
    const std::filesystem::path secret = root() / "secret.txt";
    std::ofstream(secret) << "SECRET";
    struct Row {
        const char* id;
        std::string text;
        bool gotAnswer;
    } const rows[] = {
        {"blanks only are no answer", "   ", false},
        {"not XML", "Service Unavailable", true},
        {"no StdResponse", "<Answer><AuthCode>AC9</AuthCode></Answer>", true},
        {"a DOCTYPE with an outside entity",
         "<!DOCTYPE Answer [<!ENTITY x SYSTEM \"file://" + secret.string() +
             "\">]><Answer><StdResponse><AuthCode>&x;</AuthCode><TransactionResult>ACCEPTED</TransactionResult>"
             "</StdResponse></Answer>",
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        Let("intTxnNo", vb::Variant(std::int16_t{1}));
        // The seeded values tell "not read" from "read as empty": a readable answer without an
        // AuthCode would replace "kept" with an empty string.
        Let("strAuthCode", vb::Variant(std::string("kept")));
        Let("strCommandValue", vb::Variant(std::string("")));
        Answer(false, row.text);
        // GotAnswer says only that some text other than blanks arrived, not that it could be read,
        // so "Service Unavailable" counts as an answer.
        EXPECT_EQ(GotAnswer(), row.gotAnswer);
        EXPECT_EQ(Str("strAuthCode"), "kept");
        // An unread answer leaves the command empty, whereas a readable one with an empty result
        // word sets it to 2.
        EXPECT_EQ(Str("strCommandValue"), "");
        EXPECT_EQ(WorkingOutRecord().Pan, "");
    }
    // Nothing is shown: an unscripted box would fail the case.
}

TEST_F(clsPellamExchTest, OtherKindsDoNothing) {
    // A valid answer is waiting, so the call below does nothing because of its kind and not for
    // want of text.
    Let("strCardTxnRsp", vb::Variant(StdResponse("<AuthCode>AC1</AuthCode>")));
    com::Call(exch_, "ReadWebResp", vb::Variant(std::int32_t{CardTxn}));
    EXPECT_FALSE(GotAnswer());
    // The mirror case: an answer kind passed to the request builder leaves both request texts
    // empty.
    com::Call(exch_, "CreateRequest", vb::Variant(std::int32_t{CardTxnResp}));
    EXPECT_EQ(Str("strCardTxn"), "");
    EXPECT_EQ(Str("strConfTxn"), "");
}

} // namespace
} // namespace vx::eft::testing
