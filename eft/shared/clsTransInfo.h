// clsTransInfo.h - the record of one call of the XML card-authorisation
// bridge, and the reader and writer of the documents the host exchanges with
// it.
//
// Exports: clsTransInfo, kTransInfoProgId, gobjTransInfo, ResetTransInfo.
//
// Model: public fields in interface order, 0 and empty in a new record. The
// Load...Request members read the host's request into the fields (and its
// "RegisterID" into gstrRegisterID); the Load...Response members build the
// answer from the fields. Each call uses a new "DOMDocument" through the
// record's own clsXML. Section names are crossed, as the host speaks them:
// the authorisation request carries its values in "AuthorizeResponse" and
// is answered in "AuthorizeRequest"; the void request uses "VoidResponse" and
// is answered in "VoidRequest"; settlement uses "SettlementRequest" and
// "SettlementResponse". A response is the markup of its "TransInfo" element:
// no declaration, no white space between elements.
//
// Requests that do not parse, or lack their section, fill nothing and leave
// gstrRegisterID as it is, silently. Each member catches its own run-time
// errors and stops at the failing step (fields read before keep their
// values, a response is then ""): the authorisation members show the
// description through msgResponse, LoadVoidRequest in a plain OK box titled
// "EFT", the others show nothing.
//
// The bridge keeps its current record in gobjTransInfo, where the provider
// popups and the receipt work read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

inline constexpr const char* kTransInfoProgId = "EFT.clsTransInfo";

class clsTransInfo : public com::Dispatchable<clsTransInfo> {
public:
    clsTransInfo();
    static const com::MemberTable& Members();

    std::int32_t ID = 0;
    std::int32_t CashierID = 0;
    std::int32_t CustomerID = 0;
    std::int32_t TransactionNumber = 0;
    std::int16_t TransactionType = 0;
    std::string Time;
    std::string AccountNumber;
    std::string ExpiryDate;
    double Amount = 0;
    double gratuity = 0;
    double CashBack = 0;
    std::string Street;
    std::string Zip;
    std::string ResultCode;
    std::string AVSResultCode;
    std::string CVVResultCode;
    std::string City;
    std::string CountryOrRegion;
    std::string Email;
    std::string FaxNumber;
    std::int16_t LogoId = 0;
    std::string Name;
    std::string PhoneNumber;
    std::string StateOrProvince;
    std::string StreetAddress1;
    std::string StreetAddress2;
    std::string ZipOrPostalCode;
    std::string SettlementData;
    std::int16_t Status = 0;
    std::string strRcptMerchantCopy;
    std::string strRcptCardHolderCopy;
    std::int32_t VOIDTransactionNumber = 0;

    // Reads the authorisation request's "AuthorizeResponse" section.
    void LoadAuthRequest(std::string& xmlTransInfo);
    // "TransInfo/AuthorizeRequest" with SettlementData, Status and the two
    // receipt copies; "" after an error.
    std::string LoadAuthResponse();
    // Reads the void request's "VoidResponse" section; its
    // "TransactionNumber" text gives VOIDTransactionNumber from its last
    // seven characters.
    void LoadVoidRequest(std::string& xmlTransInfo);
    // "TransInfo/VoidRequest" with Status and the two receipt copies.
    std::string LoadVoidResponse();
    // Reads the settlement request's "SettlementRequest" section.
    void LoadSettlementRequest(std::string& xmlTransInfo);
    // "TransInfo/SettlementResponse" with the cashier, customer and
    // transaction numbers, Status and "ReqStatus" 2.
    std::string LoadSettlementResponse();

private:
    // The request's section, made the reader's current node; null when the
    // text does not parse or has no such section.
    xml::NodePtr OpenSection(const std::string& text, const char* section);
    // The address fields that authorisation and void requests share.
    void ReadCustomer();
    // What authorisation and void requests also share: the ID, amount,
    // cashier and customer first, the address and register last.
    void ReadPayment();
    void ReadPayer();
    // The frame of the three request loaders: reads `section` of `text` with
    // `read` (the parser's parent set to it), then leaves the parser at the
    // document's root; a text without the section reads nothing. An error
    // raised while reading goes to `report`.
    void LoadRequest(const std::string& text, const char* section, const std::function<void(clsXML&)>& read,
                     const std::function<void(const vb::VbError&)>& report);
    // A new document holding "TransInfo" and its `section`, the section
    // returned for the values.
    xml::NodePtr NewResponse(const char* section);
    void Append(const xml::NodePtr& section, const char* name, const std::string& value);

    vb::Ref<clsXML> objXML_;
};

// The bridge's record of its current call; null until a bridge call makes
// one.
extern vb::Ref<clsTransInfo> gobjTransInfo;

// Releases gobjTransInfo (tests start each case without one).
void ResetTransInfo();

} // namespace vx::eft
