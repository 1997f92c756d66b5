// RootScan.cpp - the byte scan of a system root (see RootScan.h).
#include "eft/testing/RootScan.h"

#include <fstream>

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
        // Read in one call: the scan reads every file of the root, the
        // program libraries installed in it among them.
        std::ifstream in(it->path(), std::ios::binary | std::ios::ate);
        std::string bytes(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        for (const std::string& secret : secrets) {
            if (!secret.empty() && bytes.find(secret) != std::string::npos) found.push_back(below + ": " + secret);
        }
    }
    return found;
}

} // namespace vx::eft::testing
