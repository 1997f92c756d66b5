// ProjectConfiguration.h - the options document a provider's configuration
// class loads from the add-in's project configuration table.
//
// Exports: ReadProjectOptions.
#pragma once

#include <cstdint>
#include <string>

namespace vx::eft {

// The "Options" of provider `providerId`'s row: "" when there is no row or
// it is Null. Raises 91 without the query or database object, and the
// database's errors.
std::string ReadProjectOptions(std::int32_t providerId);

} // namespace vx::eft
