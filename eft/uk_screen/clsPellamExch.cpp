// clsPellamExch.cpp - the web-service exchange object and its registration.
#include "eft/uk_screen/clsPellamExch.h"

#include "eft/EftModule.h"
#include "eft/data/modSessionStartup.h"
#include "eft/session/PopupShared.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/vb/Strings.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"
#include "platform/xml/DOMDocument.h"

namespace vx::eft {

namespace {

// Builds the XML requests for the card web service and reads its answers into fields that
// late-bound callers see as properties. A caller fills the fields, calls CreateRequest, posts the
// text, puts the answer into the matching response field and calls ReadWebResp. The card request
// comes first: its answer supplies the identifiers and the command that the confirmation sends
// back. intTxnNo remembers which request was built last and decides whether an answer may set that
// command. Answers also update the popups' shared result record. The free functions at the end
// give the address and headers for the post.
com::ClassInfo Describe() {
    return com::DescribeClass<clsPellamExch>(EftRegistration(kPellamExchProgId, "{8C0F3B61-2D4A-4E95-A7B3-5F1E6C9D2A47}"),
                                             {com::GuidOf("{3E7A9C12-6B5D-4F08-9A21-C4D8E0B7F316}")});
}

// Build returns the root element without a declaration, so CreateRequest puts one of these in
// front. Only the confirmation's names an encoding.
constexpr const char* kCardDeclaration = "<?xml version='1.0'?>";
constexpr const char* kConfDeclaration = "<?xml version='1.0' encoding='utf-8' ?>";

// The setting XMLVersion as a number: "1" is XML version 2. A text that is no
// number raises 13, as the original's conversion did.
bool XmlVersion2() { return vb::CDbl(vb::Variant(gLocalSettings.gstrXMLVersion)) == 1; }

} // namespace

VX_EFT_CLASS(Describe);

// The reader lives as long as the object, so ReadRespXml uses it without a check.
clsPellamExch::clsPellamExch() : xml_(vb::MakeObject<clsXML>()) {}

const com::MemberTable& clsPellamExch::Members() {
    using T = clsPellamExch;
    // Built once, on the first call, and shared by all instances. The texts are the names
    // late-bound callers use, so renaming a C++ field must not change them. GotAnswer is
    // registered for reading only; ReadWebResp sets the value behind it.
    static const com::MemberTable table = com::MemberTableBuilder<T>("clsPellamExch")
                                              .Property("strTxnType", &T::strTxnType)
                                              .Property("strPANNo", &T::strPANNo)
                                              .Property("strCSC", &T::strCSC)
                                              .Property("strAVS", &T::strAVS)
                                              .Property("strExpiryDate", &T::strExpiryDate)
                                              .Property("strIssue", &T::strIssue)
                                              .Property("strStartDate", &T::strStartDate)
                                              .Property("curTxnValue", &T::curTxnValue)
                                              .Property("strReference", &T::strReference)
                                              .Property("strFRecord", &T::strFRecord)
                                              .Property("strCNP", &T::strCNP)
                                              .Property("strUnattended", &T::strUnattended)
                                              .Property("strECom", &T::strECom)
                                              .Property("strAuthService", &T::strAuthService)
                                              .Property("strSubmissionService", &T::strSubmissionService)
                                              .Property("strOnline", &T::strOnline)
                                              .Property("strOffline", &T::strOffline)
                                              .Property("strAuthCode", &T::strAuthCode)
                                              .Property("strAuthMessage", &T::strAuthMessage)
                                              .Property("strTransactionStatus", &T::strTransactionStatus)
                                              .Property("strTransactionResult", &T::strTransactionResult)
                                              .Property("strResultID", &T::strResultID)
                                              .Property("strTransactionID", &T::strTransactionID)
                                              .Property("strEFTSN", &T::strEFTSN)
                                              .Property("strSchemeName", &T::strSchemeName)
                                              .Property("strInternalError", &T::strInternalError)
                                              .Property("strAVSResult", &T::strAVSResult)
                                              .Property("strPCResult", &T::strPCResult)
                                              .Property("strCvcResult", &T::strCvcResult)
                                              .Property("strErrorMsg", &T::strErrorMsg)
                                              .Property("strCommandValue", &T::strCommandValue)
                                              .Property("intTxnNo", &T::intTxnNo)
                                              .Property("strCardTxn", &T::strCardTxn)
                                              .Property("strCardTxnRsp", &T::strCardTxnRsp)
                                              .Property("strConfTxn", &T::strConfTxn)
                                              .Property("strConfTxnRsp", &T::strConfTxnRsp)
                                              .Get("GotAnswer", &T::GotAnswer)
                                              .Method("LoadCardTxnXML", &T::LoadCardTxnXML)
                                              .Method("LoadConfTxnXML", &T::LoadConfTxnXML)
                                              .Method("CreateRequest", &T::CreateRequest)
                                              .Method("ReadWebResp", &T::ReadWebResp)
                                              .Method("ReadRespXml", &T::ReadRespXml)
                                              .Build();
    return table;
}

// Common frame of both requests: it makes the document and root, lets fill append the children,
// and returns the root's text. fill runs before Build returns, so the lambdas may capture this. A
// run-time error raised in fill is caught here as well.
template <typename Fill>
std::string clsPellamExch::Build(const char* rootName, Fill fill) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // A builder separate from xml_, so that making a request does not move the parent node
        // ReadRespXml works with.
        const vb::Ref<clsXML> builder = vb::MakeObject<clsXML>();
        builder->xmlDocument = document;
        const xml::NodePtr root = builder->Node(rootName);
        document->appendChild(root);
        // This has to be the first attribute set on the root, because the correction below finds
        // its name by position.
        root->setAttribute("Xmlns", gLocalSettings.gstrPellamWebAddres);
        fill(*builder, root);
        std::string text = root->xml();
        // The document names the attribute "Xmlns"; the service reads the
        // lower-case form, so its first letter is put right in the text.
        const std::size_t at = 1 + std::string(rootName).size() + 1;
        // The position counts "<", the root name and one space: for SelvaneConfirmation, 19
        // letters, it is 1 + 19 + 1 = 21, the index of the "X". The test keeps the write inside
        // the text.
        if (at < text.size()) text[at] = 'x';
        return text;
    } catch (const vb::VbError& e) {
        // The error is reported and goes no further; the caller gets an empty text, and
        // CreateRequest then stores the declaration alone.
        msgError(e, "", 0);
        return {};
    }
}

std::string clsPellamExch::LoadCardTxnXML() {
    // Marks the card request as the latest one, which lets ReadRespXml derive strCommandValue from
    // its answer.
    intTxnNo = 1;
    return Build("SelvaneTransaction", [this](clsXML& x, const xml::NodePtr& root) {
        const xml::NodePtr merchant = x.Node("Merchant");
        root->appendChild(merchant);
        const xml::NodePtr record = x.Node("TRecord");
        root->appendChild(record);
        const LocalSettings& s = gLocalSettings;
        merchant->appendChild(x.Element("GUID", s.gstrPellamGUID));
        merchant->appendChild(x.Element("MerchantData", s.gstrPellamMerchantData));
        // The refund password goes out with transaction type "02" only.
        if (strTxnType == "02") merchant->appendChild(x.Element("RefundPW", s.gstrPellamRefundPw));
        // A setting that is no number raises inside Build's try block, so the whole request comes
        // back empty instead of half filled.
        const bool version2 = XmlVersion2();
        // The record's elements are split into two lists because version 2 puts Online and Offline
        // between CNP and Unattended. Elements are appended in list order, and a field without a
        // value is still passed on as an element.
        const std::pair<const char*, std::string> before[] = {
            {"AccountID", s.gstrPellamWebAccountID},
            {"AccountNumber", s.gstrPellamAccountNo},
            {"TxnType", strTxnType},
            {"Pan", strPANNo},
            {"CSC", strCSC},
            {"AVS", strAVS},
            {"ExpiryDate", strExpiryDate},
            {"Issue", strIssue},
            {"StartDate", strStartDate},
            {"TxnValue", vb::CStr(vb::Variant(curTxnValue))},
            {"Reference", strReference},
            {"FRecord", strFRecord},
            {"CNP", strCNP},
        };
        for (const auto& [name, value] : before) record->appendChild(x.Element(name, value));
        if (version2) {
            record->appendChild(x.Element("Online", strOnline));
            record->appendChild(x.Element("Offline", strOffline));
        }
        const std::pair<const char*, std::string> after[] = {
            {"Unattended", strUnattended},
            {"ECom", strECom},
            {"AuthService", strAuthService},
            {"SubmissionService", strSubmissionService},
        };
        for (const auto& [name, value] : after) record->appendChild(x.Element(name, value));
    });
}

std::string clsPellamExch::LoadConfTxnXML() {
    // From here on an answer no longer changes strCommandValue, so the confirmation's own result
    // cannot overwrite the command that was sent.
    intTxnNo = 2;
    return Build("SelvaneConfirmation", [this](clsXML& x, const xml::NodePtr& root) {
        // The transaction identifier from the card answer goes out under the name TRecordID. The
        // identifiers, AuthCode and strCommandValue must be set beforehand, either by reading the
        // card answer or directly by a caller that confirms a kept approval. Gratuity and TCACC
        // are sent without a value.
        const std::pair<const char*, std::string> children[] = {
            {"ResultID", strResultID}, {"TRecordID", strTransactionID}, {"Command", strCommandValue},
            {"AuthCode", strAuthCode}, {"EFTSN", strEFTSN},            {"Gratuity", ""},
            {"TCACC", ""},
        };
        for (const auto& [name, value] : children) root->appendChild(x.Element(name, value));
    });
}

// Stores the finished text in strCardTxn or strConfTxn for the caller to post. Any other number
// leaves both as they were.
void clsPellamExch::CreateRequest(std::int32_t intTxn) {
    try {
        if (intTxn == CardTxn) {
            strCardTxn = kCardDeclaration + LoadCardTxnXML();
        } else if (intTxn == ConfTxn) {
            strConfTxn = kConfDeclaration + LoadConfTxnXML();
        }
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Expects the answer text in strCardTxnRsp or strConfTxnRsp already, and picks the field by
// intTxn.
void clsPellamExch::ReadWebResp(std::int32_t intTxn) {
    // Cleared first, so that a blank answer or an unknown number does not leave the True of an
    // earlier exchange standing.
    gotAnswer_ = false;
    if (intTxn == CardTxnResp && !vb::Trim(strCardTxnRsp).empty()) {
        ReadRespXml(strCardTxnRsp, false);
        // This says that a text which was not blank has been handled, not that the service
        // accepted the transaction; strTransactionResult carries that.
        gotAnswer_ = true;
    } else if (intTxn == ConfTxnResp && !vb::Trim(strConfTxnRsp).empty()) {
        ReadRespXml(strConfTxnRsp, true);
        gotAnswer_ = true;
    }
}

// Copies the StdResponse child of the answer's root into the fields and the shared record. Inside
// this method ConfTxn is the flag parameter, not the request number CreateRequest compares with.
void clsPellamExch::ReadRespXml(const std::string& strRespxml, bool ConfTxn) {
    try {
        const xml::DocumentPtr document = xml::DOMDocument::Create();
        // Loading must be complete when loadXML returns, since the root is read straight after it.
        document->async(false);
        // A document type definition or an undefined entity fails the load:
        // nothing of such an answer is read.
        document->loadXML(strRespxml);
        const xml::NodePtr root = document->documentElement();
        // Without a root the fields and the shared record keep what they held before the call.
        if (!root) return;
        xml_->xmlParentNode = root;
        const xml::NodePtr response = xml_->XMLChild("StdResponse");
        if (response) {
            xml_->xmlParentNode = response;
            clsXML& x = *xml_;
            // Both kinds of answer pass through here, so a confirmation's answer replaces the
            // values taken from the card answer.
            strAuthCode = x.XMLString("AuthCode");
            strAuthMessage = x.XMLString("AuthMessage");
            strTransactionStatus = x.XMLString("TransactionStatus");
            strResultID = x.XMLString("ResultID");
            strTransactionID = x.XMLString("TransactionID");
            strEFTSN = x.XMLString("EFTSN");
            strSchemeName = x.XMLString("SchemeName");
            strTransactionResult = x.XMLString("TransactionResult");
            strInternalError = x.XMLString("InternalError");
            strAVSResult = x.XMLString("Ad1AvsResult");
            strPCResult = x.XMLString("PcAvsResult");
            strCvcResult = x.XMLString("CvcResult");
            strErrorMsg = x.XMLString("ErrorMsg");
            OutRecord& record = WorkingOutRecord();
            record.Merchant = x.XMLString("MerchantNumber");
            record.Referral = x.XMLString("VRTel");
            // The card details are those of the request held in this object; they are not taken
            // from the answer.
            record.Pan = strPANNo;
            record.Expiry = strExpiryDate;
            record.Issue = strIssue;
            record.Start = strStartDate;
            if (intTxnNo == 1) {
                // Only a card answer chooses the command: ACCEPTED and REFERRED give "1", any
                // other result, such as DECLINED, gives "2". The later confirmation sends this
                // value, and RejectWebApproval sets the same "2" itself to reject.
                strCommandValue = strTransactionResult == "ACCEPTED" || strTransactionResult == "REFERRED" ? "1" : "2";
            }
            // The outcome goes into the shared record only with the confirmation's answer. After a
            // card answer the record has the merchant number, the referral telephone and the card
            // details, but no new result, amount or authorisation code.
            if (ConfTxn) {
                record.Result = strTransactionResult;
                record.InvoiceErrorLine = x.XMLString("InvoiceErrorLine");
                record.InvoiceErrorField = x.XMLString("InvoiceErrorField");
                record.DateTime = x.XMLString("ResultDateTime");
                record.Scheme = strSchemeName;
                record.EFTSequence = strEFTSN;
                record.AuthorisationCode = strAuthCode;
                record.Message = strTransactionResult;
                // The amount is the one requested, kept in curTxnValue since the card request.
                record.cAmount(vb::CStr(vb::Variant(curTxnValue)));
            }
        }
        // Moves the reader back from StdResponse to the root of this answer.
        xml_->xmlParentNode = root;
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

// Chooses one of four configured addresses, by live or test service and by confirmation or
// authorisation. A setting of "1" with confirmation true gives gstrPellamLiveConfirm, "0" gives
// gstrPellamTestConfirm. A setting that is no number raises an error, which is left to the caller.
std::string PellamServiceUrl(bool confirmation) {
    const LocalSettings& s = gLocalSettings;
    const bool live = vb::CDbl(vb::Variant(s.gstrPellamSettings)) != 0;
    if (confirmation) return live ? s.gstrPellamLiveConfirm : s.gstrPellamTestConfirm;
    return live ? s.gstrPellamLiveAuthorize : s.gstrPellamTestAuthorize;
}

bool PellamSecureAddress(const std::string& url) { return vb::LCase(vb::Left(url, 8)) == "https://"; }

// bodyBytes must be the size of the complete body, including the "xmlStream=" prefix: a 200-byte
// document gives 210. Only the confirmation's text ends with an extra empty line.
std::string PellamHeaderText(std::size_t bodyBytes, bool confirmation) {
    return "Host: " + gLocalSettings.gstrPellamHost + " \r\n" + "Content-Type: application/x-www-form-urlencoded \r\n" +
           "Content-length: " + std::to_string(bodyBytes) + "\r\n" + (confirmation ? "\r\n" : "");
}

} // namespace vx::eft
