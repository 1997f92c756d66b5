// PaymentTicket.h - the two 40-column receipt texts of a payment operation:
// the cardholder's (the attribute Ticket) and the merchant's with its
// signature block (Voucher).
//
// Exports: PaymentTicket.
//
// Built from a request the translator just answered, or from an operation
// log record when a logged operation is selected again (no tip and no
// currency conversion then: the log keeps neither). Only approvals get
// texts; anything else leaves both empty. Fields are copied in as the host
// and the point of sale gave them, cut to their widths.
#pragma once

#include "vove/HostRecords.h"

#include <cstddef>

namespace vx::vove {

class CDatos;

class PaymentTicket {
public:
    static constexpr std::size_t kRoom = 2048;

    // `datos` (may be null) receives the trace of a conversion left out.
    explicit PaymentTicket(CDatos* datos = nullptr);
    virtual ~PaymentTicket();

    void Build(const SENDRECVMESSAGE& request);
    // A 274-byte operation log record.
    void Build(const char* record);

    // Copy all kRoom characters out.
    void CardholderText(char* out) const;
    void MerchantText(char* out) const;

    const char* Cardholder() const { return cardholder_; }
    const char* Merchant() const { return merchant_; }

private:
    CDatos* datos_;
    char cardholder_[kRoom] = {};
    char merchant_[kRoom] = {};
};

} // namespace vx::vove
