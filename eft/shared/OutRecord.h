// OutRecord.h - the result record of one card authorisation.
//
// Exports: OutRecord, kOutRecordProgId.
//
// Model: whoever asks for an authorisation creates a record (ProgID
// "EFT.OutRecord") and hands it to CardAuth, which passes it on to the
// provider popup; the popup fills it and the caller reads it afterwards. The
// record only stores: 19 text properties, each a get and a put in this
// order, which is also the field order of the UK transaction server's result
// record for the first 17. `cAmount` and `cCash` keep a currency amount:
// a put reads the text by the locale's number rules (type mismatch, 13,
// leaves the amount as it was) and a get gives the amount in the locale's
// shortest form ("12.5", "0"). The record never resets itself.
#pragma once

#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

inline constexpr const char* kOutRecordProgId = "EFT.OutRecord";

class OutRecord : public com::Dispatchable<OutRecord> {
public:
    // The dispatch interface _OutRecord: the 19 properties in slot order.
    static const com::MemberTable& Members();

    std::string Result;
    std::string TerminateLoop;
    std::string InvoiceErrorLine;
    std::string InvoiceErrorField;
    std::string Pan;
    std::string Expiry;
    std::string Issue;
    std::string Start;
    std::string DateTime;
    std::string Merchant;
    std::string TerminalID;
    std::string Scheme;
    std::string FloorLimit;
    std::string EFTSequence;
    std::string AuthorisationCode;
    std::string Referral;
    std::string Message;

    // The amounts as texts, converted as the class comment says.
    std::string cAmount() const;
    void cAmount(const std::string& text);
    std::string cCash() const;
    void cCash(const std::string& text);

    vb::Currency Amount() const { return amount_; }
    vb::Currency Cash() const { return cash_; }

private:
    vb::Currency amount_;
    vb::Currency cash_;
};

} // namespace vx::eft
