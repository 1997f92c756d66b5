// TillNumbers.h - the numbers a provider's kept approval is filed under:
// the till (the session's register) and the host's sale in hand.
//
// Exports: TillRegisterNumber, HostSaleNumber.
#pragma once

#include <cstdint>

namespace vx::eft {

// The session's register number; without a register in the session, the
// till of the last card transaction (`gCardAuth.TillID`).
std::int32_t TillRegisterNumber();

// The host's number of the sale in hand (the transaction information of the
// 2009 host, or the session's transaction); 0 when the host cannot say.
std::int32_t HostSaleNumber();

} // namespace vx::eft
