// AdoErrors.cpp - raising the provider's errors (see AdoErrors.h).
#include "platform/ado/AdoErrors.h"

#include "platform/vb/VbError.h"

namespace vx::ado {

void RaiseProvider(std::int32_t number, const std::string& description) {
    throw vx::vb::VbError(number, kProviderSource, description);
}

} // namespace vx::ado
