// SaleRoot.h - the seeded root the sale benchmarks run on: the sample store
// with the host's test add-in and its five hooks, and one cash sale through
// the hooks on it.
#pragma once

#include <filesystem>

#include "host/PosHost.h"
#include "host/StoreSeed.h"

namespace vx::bench {

// A fresh root seeded with `options` (its store on the root, or on the
// server they name), with the test add-in's five hooks; the root stays open.
std::filesystem::path SeededRoot(const host::SeedOptions& options = {});
// Closes the open root and removes it.
void CloseRoot(const std::filesystem::path& root);

// One sale of `item` on `pos`, tendered 20.00 cash on the host's tender path
// after the tender hook, then the next sale begun.
void CashSale(host::PosHost& pos, const host::ItemInfo& item);

} // namespace vx::bench
