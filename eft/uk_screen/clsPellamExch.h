// clsPellamExch.h - the data of one card-not-present transaction of the card
// terminal mode: the keyed card, the two XML requests to the terminal's web
// service, and the reader of its XML answers.
//
// Exports: clsPellamExch ("EFT.clsPellamExch"), kPellamExchProgId, enReqRes,
// PellamServiceUrl, PellamSecureAddress, PellamHeaderText.
//
// Model. The popup makes a new exchange object for every transaction and
// keeps it in gobjPellamExch (the start-up of mode 12 makes one too); it fills
// the transaction properties, builds the card request (CreateRequest
// CardTxn), posts it, puts the service's answer text in strCardTxnRsp and
// reads it (ReadWebResp CardTxnResp) until GotAnswer; then the same for the
// confirmation. Requests are one line of XML: the declaration, then the root
// with exactly one attribute, a lower-case xmlns holding the setting
// PellamWebAddres, then the elements in their fixed order with no white space
// between; empty elements are written in the short form. The requests carry
// the web-service settings of gLocalSettings (GUID, merchant data, the refund
// password for refunds only, the web account identifier, the account number
// and, for XML version 2, Online and Offline).
//
// Answers: any root with a StdResponse child whose children are looked up by
// name; a missing child reads "". The DOM refuses a document type definition
// and undefined entities, so an answer cannot make the reader fetch or read
// anything; such an answer is not read and stores nothing.
//
// Failures: a builder or reader that fails shows the error box (empty
// procedure name, statement 0) and ends; a failed builder gives "".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kPellamExchProgId = "EFT.clsPellamExch";

// The request and answer kinds of the web service.
enum enReqRes : std::int32_t {
    CardTxn = 1,
    ConfTxn = 2,
    CardTxnResp = 3,
    ConfTxnResp = 4,
};

class clsPellamExch : public com::Dispatchable<clsPellamExch> {
public:
    // Makes the object's own XML reader.
    clsPellamExch();
    // The properties in interface order, then the operations.
    static const com::MemberTable& Members();

    // --- The transaction, as the popup fills it --------------------------------
    std::string strTxnType;        // "01" sale, "02" refund
    std::string strPANNo;
    std::string strCSC;
    std::string strAVS;            // house number ";" postcode
    std::string strExpiryDate;
    std::string strIssue;
    std::string strStartDate;
    vb::Currency curTxnValue;      // zero or more
    std::string strReference;
    std::string strFRecord;
    std::string strCNP;
    std::string strUnattended;
    std::string strECom;
    std::string strAuthService;
    std::string strSubmissionService;
    std::string strOnline;         // XML version 2 only
    std::string strOffline;        // XML version 2 only
    // --- The answer --------------------------------------------------------------
    std::string strAuthCode;
    std::string strAuthMessage;
    std::string strTransactionStatus;
    std::string strTransactionResult;
    std::string strResultID;
    std::string strTransactionID;
    std::string strEFTSN;
    std::string strSchemeName;
    std::string strInternalError;
    std::string strAVSResult;
    std::string strPCResult;
    std::string strCvcResult;
    std::string strErrorMsg;
    std::string strCommandValue;   // "1" confirm, "2" reject
    std::int16_t intTxnNo = 0;     // 1 card request under way, 2 confirmation
    std::string strCardTxn;
    std::string strCardTxnRsp;
    std::string strConfTxn;
    std::string strConfTxnRsp;

    // An answer was found by the last ReadWebResp.
    bool GotAnswer() const { return gotAnswer_; }

    // The card request's root element text (no declaration); intTxnNo 1.
    std::string LoadCardTxnXML();
    // The confirmation's root element text (no declaration); intTxnNo 2.
    std::string LoadConfTxnXML();
    // CardTxn: strCardTxn = declaration and LoadCardTxnXML; ConfTxn:
    // strConfTxn likewise with the utf-8 declaration; other kinds nothing.
    void CreateRequest(std::int32_t intTxn);
    // CardTxnResp / ConfTxnResp: reads strCardTxnRsp / strConfTxnRsp when it
    // is not blank and sets GotAnswer; GotAnswer False otherwise.
    void ReadWebResp(std::int32_t intTxn);
    // Reads one answer into the fields and gobjOutRecord; `ConfTxn` True for
    // a confirmation's answer, which also fills the result fields.
    void ReadRespXml(const std::string& strRespxml, bool ConfTxn);

private:
    // The root element `rootName` with its xmlns, filled by `fill`, as text.
    template <typename Fill>
    std::string Build(const char* rootName, Fill fill);

    vb::Ref<clsXML> xml_;
    bool gotAnswer_ = false;
};

// The web-service address of a card request (`confirmation` false) or a
// confirmation in the environment of PellamSettings ("0" test, else live).
std::string PellamServiceUrl(bool confirmation);

// Only an "https://" address, whose certificate the transfer control
// verifies, may carry the card's details or an approval's identifiers.
bool PellamSecureAddress(const std::string& url);

// The header text of a POST of `bodyBytes` bytes: Host, Content-Type and
// Content-length, each ended by CR LF; a confirmation's ends with one CR LF
// more.
std::string PellamHeaderText(std::size_t bodyBytes, bool confirmation);

} // namespace vx::eft
