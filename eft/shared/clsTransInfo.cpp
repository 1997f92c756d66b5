// clsTransInfo.cpp - the bridge transaction record and its registration.
#include "eft/shared/clsTransInfo.h"

#include "eft/EftModule.h"
#include "eft/shared/SessionObjects.h"
#include "eft/shared/MessageBoxes.h"
#include "platform/forms/MsgBox.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

vb::Ref<clsTransInfo> gobjTransInfo;

namespace {

using com::ArgType;
using com::ByRef;
using vb::Variant;

// The plain box of a failed void request carries the add-in's own title.
constexpr const char* kVoidBoxTitle = "EFT";

com::ClassInfo Describe() {
    return com::DescribeClass<clsTransInfo>(EftRegistration(kTransInfoProgId, "{6A867850-600A-4D53-8069-8353E23381A7}"));
}

// A whole number as the responses write it: plain decimal text.
std::string Number(std::int32_t value) {
    return std::to_string(value);
}

// Calls `load` on the text of a by-reference argument and writes back what
// it left there.
template <typename F>
void ByRefText(Variant& argument, F load) {
    // The member works on a copy, and the caller's variable is written only after it returns, so
    // an error that escapes leaves the argument unchanged. The three requests only read the text,
    // so the same text goes back.
    std::string text = argument.GetString();
    load(text);
    argument.Target() = Variant(std::move(text));
}

} // namespace

VX_EFT_CLASS(Describe);

// The XML helper is made with the record, so the members use objXML_ without testing for Nothing.
clsTransInfo::clsTransInfo() : objXML_(vb::MakeObject<clsXML>()) {}

const com::MemberTable& clsTransInfo::Members() {
    // Built once, at the first call. Properties are tied straight to the fields, so a write from
    // outside runs no check; the request members need the lambdas so that their text argument can
    // be handed back by reference.
    static const com::MemberTable table =
        com::MemberTableBuilder<clsTransInfo>("clsTransInfo")
            .Property("ID", &clsTransInfo::ID)
            .Property("CashierID", &clsTransInfo::CashierID)
            .Property("CustomerID", &clsTransInfo::CustomerID)
            .Property("TransactionNumber", &clsTransInfo::TransactionNumber)
            .Property("TransactionType", &clsTransInfo::TransactionType)
            .Property("Time", &clsTransInfo::Time)
            .Property("AccountNumber", &clsTransInfo::AccountNumber)
            .Property("ExpiryDate", &clsTransInfo::ExpiryDate)
            .Property("Amount", &clsTransInfo::Amount)
            .Property("gratuity", &clsTransInfo::gratuity)
            .Property("CashBack", &clsTransInfo::CashBack)
            .Property("Street", &clsTransInfo::Street)
            .Property("Zip", &clsTransInfo::Zip)
            .Property("ResultCode", &clsTransInfo::ResultCode)
            .Property("AVSResultCode", &clsTransInfo::AVSResultCode)
            .Property("CVVResultCode", &clsTransInfo::CVVResultCode)
            .Property("City", &clsTransInfo::City)
            .Property("CountryOrRegion", &clsTransInfo::CountryOrRegion)
            .Property("Email", &clsTransInfo::Email)
            .Property("FaxNumber", &clsTransInfo::FaxNumber)
            .Property("LogoId", &clsTransInfo::LogoId)
            .Property("Name", &clsTransInfo::Name)
            .Property("PhoneNumber", &clsTransInfo::PhoneNumber)
            .Property("StateOrProvince", &clsTransInfo::StateOrProvince)
            .Property("StreetAddress1", &clsTransInfo::StreetAddress1)
            .Property("StreetAddress2", &clsTransInfo::StreetAddress2)
            .Property("ZipOrPostalCode", &clsTransInfo::ZipOrPostalCode)
            .Property("SettlementData", &clsTransInfo::SettlementData)
            .Property("Status", &clsTransInfo::Status)
            .Property("strRcptMerchantCopy", &clsTransInfo::strRcptMerchantCopy)
            .Property("strRcptCardHolderCopy", &clsTransInfo::strRcptCardHolderCopy)
            .Property("VOIDTransactionNumber", &clsTransInfo::VOIDTransactionNumber)
            .Sub("LoadAuthRequest", {ByRef(ArgType::String, "xmlTransInfo")},
                 [](clsTransInfo& t, auto a) { ByRefText(a[0], [&](std::string& s) { t.LoadAuthRequest(s); }); })
            .Method("LoadAuthResponse", {}, [](clsTransInfo& t, auto) { return Variant(t.LoadAuthResponse()); })
            .Returns(ArgType::String)
            .Sub("LoadVoidRequest", {ByRef(ArgType::String, "xmlTransInfo")},
                 [](clsTransInfo& t, auto a) { ByRefText(a[0], [&](std::string& s) { t.LoadVoidRequest(s); }); })
            .Method("LoadVoidResponse", {}, [](clsTransInfo& t, auto) { return Variant(t.LoadVoidResponse()); })
            .Returns(ArgType::String)
            .Sub("LoadSettlementRequest", {ByRef(ArgType::String, "xmlTransInfo")},
                 [](clsTransInfo& t, auto a) { ByRefText(a[0], [&](std::string& s) { t.LoadSettlementRequest(s); }); })
            .Method("LoadSettlementResponse", {},
                    [](clsTransInfo& t, auto) { return Variant(t.LoadSettlementResponse()); })
            .Returns(ArgType::String)
            .Build();
    return table;
}

// Parses the text and makes the named child of its root the current node of objXML_, from which
// the readers take their elements. Answers an empty node when the text has no root or the root
// lacks that section.
xml::NodePtr clsTransInfo::OpenSection(const std::string& text, const char* section) {
    auto document = xml::DOMDocument::Create();
    document->async(false);
    // A text that does not parse leaves the document without an element,
    // which the caller takes as "nothing to read".
    document->loadXML(text);
    const xml::NodePtr root = document->documentElement();
    if (!root) return {};
    // XMLChild is given only a name and looks under the current node, so the root has to be set
    // before the search. If the section is missing, the root stays current.
    objXML_->xmlParentNode = root;
    xml::NodePtr found = objXML_->XMLChild(section);
    if (found) objXML_->xmlParentNode = found;
    return found;
}

// Needs OpenSection to have made the section current. Each field listed here is overwritten, so
// nothing of an earlier customer is kept once it has run through.
void clsTransInfo::ReadCustomer() {
    clsXML& x = *objXML_;
    City = x.XMLString("City");
    CountryOrRegion = x.XMLString("CountryOrRegion");
    Email = x.XMLString("Email");
    FaxNumber = x.XMLString("FaxNumber");
    LogoId = x.XMLInteger("LogoId");
    Name = x.XMLString("Name");
    PhoneNumber = x.XMLString("PhoneNumber");
    StateOrProvince = x.XMLString("StateOrProvince");
    StreetAddress1 = x.XMLString("StreetAddress1");
    StreetAddress2 = x.XMLString("StreetAddress2");
    ZipOrPostalCode = x.XMLString("ZipOrPostalCode");
}

// The part that authorizations and voids have in common. Settlements carry no amount or ID and
// read their own fields.
void clsTransInfo::ReadPayment() {
    clsXML& x = *objXML_;
    ID = x.XMLLong("ID");
    Amount = x.XMLDouble("Amount");
    CashierID = x.XMLLong("CashierID");
    CustomerID = x.XMLLong("CustomerID");
}

void clsTransInfo::ReadPayer() {
    ReadCustomer();
    // Kept outside the record, in a variable shared by the whole add-in: a load replaces it for
    // everyone, whichever instance did the loading.
    gstrRegisterID = objXML_->XMLString("RegisterID");
}

// Fields are filled one after another with no undo. If `read` raises an error midway, those
// already set keep the new values, the others keep the old ones, and `report` decides what the
// user sees.
void clsTransInfo::LoadRequest(const std::string& text, const char* section,
                               const std::function<void(clsXML&)>& read,
                               const std::function<void(const vb::VbError&)>& report) {
    try {
        const xml::NodePtr found = OpenSection(text, section);
        // No section is not an error: the call ends without a report and the record still holds
        // the previous transaction.
        if (!found) return;
        read(*objXML_);
        // Puts the current node back at the root. After an error this step is passed over, which
        // does no harm to the next load because OpenSection sets the node afresh.
        objXML_->xmlParentNode = found->ownerDocument()->documentElement();
    } catch (const vb::VbError& error) {
        report(error);
    }
}

// Adds only CashBack to what a void also reads. TransactionNumber is not taken from the text and
// keeps its earlier value.
void clsTransInfo::LoadAuthRequest(std::string& xmlTransInfo) {
    LoadRequest(
        xmlTransInfo, "AuthorizeResponse",
        [this](clsXML& x) {
            ReadPayment();
            CashBack = x.XMLDouble("CashBack");
            ReadPayer();
        },
        [](const vb::VbError& error) { msgResponse(error.Description(), 0); });
}

// The number is taken last, so one that cannot be converted raises its error after the payment and
// payer fields are stored. "1234567890" is cut to "4567890"; a shorter text such as "42" is used
// whole, and leading zeros left by the cut vanish in the conversion.
void clsTransInfo::LoadVoidRequest(std::string& xmlTransInfo) {
    LoadRequest(
        xmlTransInfo, "VoidResponse",
        [this](clsXML& x) {
            ReadPayment();
            ReadPayer();
            // The host numbers its transactions with more digits than a Long
            // holds; the record keeps the last seven, and a text that is no
            // number is a type mismatch.
            VOIDTransactionNumber = vb::CLng(Variant(vb::Right(x.XMLString("TransactionNumber"), 7)));
        },
        [](const vb::VbError& error) { forms::MsgBox(error.Description(), forms::vbOKOnly, kVoidBoxTitle); });
}

// Reads just the numbers that LoadSettlementResponse later sends back, and the register. Amount,
// customer details and receipts from an earlier load stay in the record.
void clsTransInfo::LoadSettlementRequest(std::string& xmlTransInfo) {
    LoadRequest(
        xmlTransInfo, "SettlementRequest",
        [this](clsXML& x) {
            CashierID = x.XMLLong("CashierID");
            CustomerID = x.XMLLong("CustomerID");
            TransactionNumber = x.XMLLong("TransactionNumber");
            gstrRegisterID = x.XMLString("RegisterID");
        },
        // Reported nowhere: the bridge carries on with what the record holds.
        [](const vb::VbError&) {});
}

// Starts a new document with the root "TransInfo" and one section under it, and returns the
// section for Append to fill. The document is set first because Node is called without one and
// works through objXML_; setting it also drops the previous response.
xml::NodePtr clsTransInfo::NewResponse(const char* section) {
    objXML_->xmlDocument = xml::DOMDocument::Create();
    const xml::NodePtr root = objXML_->Node("TransInfo");
    objXML_->xmlDocument->appendChild(root);
    const xml::NodePtr node = objXML_->Node(section);
    root->appendChild(node);
    return node;
}

// Adds at the end of the section, so the order of the calls is the order of the elements in the
// text.
void clsTransInfo::Append(const xml::NodePtr& section, const char* name, const std::string& value) {
    section->appendChild(objXML_->Element(name, value));
}

std::string clsTransInfo::LoadAuthResponse() {
    try {
        const xml::NodePtr section = NewResponse("AuthorizeRequest");
        Append(section, "SettlementData", SettlementData);
        Append(section, "Status", Number(Status));
        Append(section, "RcptMerchantCopy", strRcptMerchantCopy);
        Append(section, "RcptCardHolderCopy", strRcptCardHolderCopy);
        // The parent of the section is the "TransInfo" root, so the text includes that outer
        // element. Asking the section itself would leave it out.
        return section->parentNode()->xml();
    } catch (const vb::VbError& error) {
        msgResponse(error.Description(), 0);
        return {};
    }
}

// Works as LoadAuthResponse does, without SettlementData. A failure shows no box, so an empty text
// is the caller's only sign of it.
std::string clsTransInfo::LoadVoidResponse() {
    try {
        const xml::NodePtr section = NewResponse("VoidRequest");
        Append(section, "Status", Number(Status));
        Append(section, "RcptMerchantCopy", strRcptMerchantCopy);
        Append(section, "RcptCardHolderCopy", strRcptCardHolderCopy);
        return section->parentNode()->xml();
    } catch (const vb::VbError&) {
        return {};
    }
}

std::string clsTransInfo::LoadSettlementResponse() {
    try {
        const xml::NodePtr section = NewResponse("SettlementResponse");
        Append(section, "CashierID", Number(CashierID));
        Append(section, "CustomerID", Number(CustomerID));
        Append(section, "TransactionNumber", Number(TransactionNumber));
        Append(section, "Status", Number(Status));
        // Fixed at 2 whatever the record's Status is; that one goes out in its own element just
        // before.
        Append(section, "ReqStatus", Number(2));
        return section->parentNode()->xml();
    } catch (const vb::VbError&) {
        return {};
    }
}

void ResetTransInfo() {
    // Drops the shared reference. The record itself lives on while another holder still refers to
    // it, and the variable is Nothing until a new record is assigned.
    gobjTransInfo.Reset();
}

VX_EFT_STATE(ResetTransInfo);

} // namespace vx::eft
