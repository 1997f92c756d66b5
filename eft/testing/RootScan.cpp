// RootScan.cpp - the byte scan of a system root (see RootScan.h).
#include "eft/testing/RootScan.h"

#include <fstream>
#include <iterator>

namespace vx::eft::testing {

std::vector<std::string> FilesHolding(const std::filesystem::path& root, const std::vector<std::string>& secrets,
                                      const std::vector<std::string>& except) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        const std::string below = std::filesystem::relative(it->path(), root, error).string();
        bool skipped = false;
        for (const std::string& end : except) {
            skipped = skipped || (below.size() >= end.size() && below.compare(below.size() - end.size(), end.size(), end) == 0);
        }
        if (skipped) continue;
        std::ifstream in(it->path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const std::string& secret : secrets) {
            if (!secret.empty() && bytes.find(secret) != std::string::npos) found.push_back(below + ": " + secret);
        }
    }
    return found;
}

} // namespace vx::eft::testing
