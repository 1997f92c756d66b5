// TrustStore.cpp - reading the trust store of the system root.
#include "platform/net/TrustStore.h"

#include "platform/files/SystemRoot.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace vx::net {
namespace {

std::vector<std::filesystem::path> StoreFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // The error code keeps a missing folder from throwing: the loop then has no entries and the
    // list is empty. Subfolders are not entered.
    for (const auto& entry : std::filesystem::directory_iterator(TrustStorePath(), ec)) {
        if (entry.is_regular_file(ec)) {
            files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting gives the same PEM text for the same files.
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

std::filesystem::path TrustStorePath() { return files::SystemRoot::Path() / "certs"; }

std::string TrustStorePem() {
    std::string all;
    for (const auto& file : StoreFiles()) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all += text.str();
        // Without this an END line and the next file's BEGIN line would join.
        if (!all.empty() && all.back() != '\n') {
            all += '\n';
        }
    }
    return all;
}

} // namespace vx::net
