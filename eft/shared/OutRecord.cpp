// OutRecord.cpp - the authorisation result record and its registration.
#include "eft/shared/OutRecord.h"

#include "eft/EftModule.h"
#include "platform/vb/Variant.h"

namespace vx::eft {

namespace {

using com::ArgType;
using com::ByVal;
using vb::Variant;

// Publishes the record's properties to late-bound callers and converts its two money amounts
// between text and currency. The member table binds the seventeen text fields directly, while
// cAmount and cCash go through accessor pairs: a put parses the text into a private currency field
// and a get formats that field again. A text that was put therefore need not come back letter for
// letter; where the point is the decimal separator, "12.50" is read back as "12.5".
std::string AmountText(vb::Currency amount) {
    return vb::CStr(Variant(amount));
}

vb::Currency AmountOf(const std::string& text) {
    return vb::CCur(Variant(text));
}

com::ClassInfo Describe() {
    return com::DescribeClass<OutRecord>(EftRegistration(kOutRecordProgId, "{1ECF34EE-7097-463C-889A-BBC89FA02C9F}"),
                                         {com::GuidOf("{B3BE87FB-CB13-4B08-96D0-A51B648B1936}")});
}

} // namespace

VX_EFT_CLASS(Describe);

const com::MemberTable& OutRecord::Members() {
    // Built once, on the first call, and shared by every record. The order of the entries is the
    // slot order, so inserting a property in the middle would shift those after it. The lambdas
    // pick the right overload of cAmount and cCash by their arguments, and both are declared as
    // texts although the record keeps currency.
    static const com::MemberTable table =
        com::MemberTableBuilder<OutRecord>("OutRecord")
            .Property("Result", &OutRecord::Result)
            .Property("TerminateLoop", &OutRecord::TerminateLoop)
            .Property("InvoiceErrorLine", &OutRecord::InvoiceErrorLine)
            .Property("InvoiceErrorField", &OutRecord::InvoiceErrorField)
            .Property("Pan", &OutRecord::Pan)
            .Property("Expiry", &OutRecord::Expiry)
            .Property("Issue", &OutRecord::Issue)
            .Property("Start", &OutRecord::Start)
            .Property("DateTime", &OutRecord::DateTime)
            .Property("Merchant", &OutRecord::Merchant)
            .Property("TerminalID", &OutRecord::TerminalID)
            .Property("Scheme", &OutRecord::Scheme)
            .Property("FloorLimit", &OutRecord::FloorLimit)
            .Property("EFTSequence", &OutRecord::EFTSequence)
            .Property("AuthorisationCode", &OutRecord::AuthorisationCode)
            .Property("Referral", &OutRecord::Referral)
            .Property("Message", &OutRecord::Message)
            .Get("cAmount", {}, [](OutRecord& r, auto) { return Variant(r.cAmount()); })
            .Returns(ArgType::String)
            .Let("cAmount", {ByVal(ArgType::String)}, [](OutRecord& r, auto a) { r.cAmount(a[0].GetString()); })
            .Get("cCash", {}, [](OutRecord& r, auto) { return Variant(r.cCash()); })
            .Returns(ArgType::String)
            .Let("cCash", {ByVal(ArgType::String)}, [](OutRecord& r, auto a) { r.cCash(a[0].GetString()); })
            .Build();
    return table;
}

std::string OutRecord::cAmount() const {
    return AmountText(amount_);
}

void OutRecord::cAmount(const std::string& text) {
    // The conversion finishes before the assignment starts, so a text it rejects raises an error
    // and leaves the old amount in place.
    amount_ = AmountOf(text);
}

std::string OutRecord::cCash() const {
    return AmountText(cash_);
}

void OutRecord::cCash(const std::string& text) {
    cash_ = AmountOf(text);
}

} // namespace vx::eft
