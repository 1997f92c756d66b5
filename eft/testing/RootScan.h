// RootScan.h - the byte scan of a system root for card data left behind:
// every file under the root read whole, whatever its kind (databases, logs,
// spools, exchange files).
//
// Exports: FilesHolding.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vx::eft::testing {

// One line "<path below root>: <secret>" for every file under `root` whose
// bytes hold one of `secrets`, files whose path ends with one of `except`
// passed over. Empty when the root is clean.
std::vector<std::string> FilesHolding(const std::filesystem::path& root, const std::vector<std::string>& secrets,
                                      const std::vector<std::string>& except = {});

} // namespace vx::eft::testing
