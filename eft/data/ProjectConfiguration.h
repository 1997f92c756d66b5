// ProjectConfiguration.h - the options document a provider's configuration
// class loads from the add-in's project configuration table.
//
// Exports: ReadProjectOptions, SaveProjectOptions.
#pragma once

#include <cstdint>
#include <string>

namespace vx::eft {

// The "Options" of provider `providerId`'s row: "" when there is no row or
// it is Null. Raises 91 without the query or database object, and the
// database's errors.
std::string ReadProjectOptions(std::int32_t providerId);

// Stores `options` as provider `providerId`'s document: its row updated,
// or added when it has none, in one transaction of the shared connection
// (one write of the store, which the back offices of every register share:
// two saving at once never make the provider two rows). The values reach
// the database as parameters only. Raises 91 without the query or database
// object, and the database's errors (the transaction rolled back).
void SaveProjectOptions(std::int32_t providerId, const std::string& options);

} // namespace vx::eft
