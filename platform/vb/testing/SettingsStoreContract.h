// SettingsStoreContract.h - the behaviour every SettingsStore must show, as
// one check that a store's own tests run on a fresh instance.
//
// Exports (namespace vx::vb::testing): CheckSettingsStoreContract.
//
// The registry's store runs it over a fresh root's database; the in-memory
// store runs it in the runtime's own tests, so both behave alike.
#pragma once

#include "platform/vb/SettingsStore.h"

namespace vx::vb::testing {

// Writes, reads and deletes values under keys of its own ("Software\Vx
// Contract..."), reporting each difference as a test failure. The store
// must hold nothing under those keys beforehand.
void CheckSettingsStoreContract(SettingsStore& store);

} // namespace vx::vb::testing
