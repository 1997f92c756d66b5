// StoreSeed.h - the sample store a host installation leaves on a fresh
// root: the host's registry keys, the simulated server's catalogue and
// login, the register's OPOS receipt printer "Receipt1", the host tables
// with their sample rows, and the host's files.
//
// Exports: SeedOptions, AddInSetup, SeedSampleStore, HostFolder.
//
// The add-in's own part (its tables, hook entries and settings) is made by
// the add-in's own setup, passed in as one step and run after the host's
// part; without it the store has the host part only.
#pragma once

#include <functional>
#include <string>

#include "host/HostContext.h"

namespace vx::host {

struct SeedOptions {
    Schema schema = Schema::Classic;
    Product product = Product::Dozez;
    std::string catalog = "VxStore";
    std::string password;  // empty: the store password setting (HostDatabase.h)
};

// The add-in's setup step (its administrator's Create), run on the seeded root.
using AddInSetup = std::function<void()>;

// The host's installation folder on drive C ("C:\Program Files\Dozez
// Ezezezedud" or "...\QuickSell Commerce"), without a trailing backslash.
std::string HostFolder(Product product);

// Seeds the open root. Running it again on a seeded root changes nothing
// of what is there. Raises vb::VbError when the registry, the database or
// a file refuses.
void SeedSampleStore(const SeedOptions& options, const AddInSetup& addInSetup = {});

} // namespace vx::host
