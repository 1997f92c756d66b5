// clsTenderdetail.h - one tender of a sale as the add-in saw it when a card
// was authorised.
//
// Exports: clsTenderdetail.
//
// Model: a plain record of public fields, in interface order: the amounts
// in and out, their local-currency amounts and roundings, the host tender
// key, its description and the record's key in its clsTenderDetails
// collection. A new record holds zeros and empty texts.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"
#include "platform/vb/Currency.h"

namespace vx::eft {

class clsTenderdetail : public com::Dispatchable<clsTenderdetail> {
public:
    static const com::MemberTable& Members();

    vb::Currency AmountIn;
    vb::Currency AmountInLocal;
    vb::Currency RoundingInError;
    vb::Currency AmountOut;
    vb::Currency AmountOutLocal;
    vb::Currency RoundingOutError;
    std::int32_t TenderKey = 0;
    std::string Description;
    std::string Key;
};

} // namespace vx::eft
