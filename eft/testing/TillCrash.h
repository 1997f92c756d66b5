// TillCrash.h - what the tests that kill a till program mid-sale share: a
// wait on the real clock (the till and its peers run on it), what the till
// left in its root (kept approvals, the card tenders the host stored) and the
// names of a table's cases.
//
// Exports: Eventually, HoldsFileWithExtension, HoldsKeptApprovals, StoredCardTenders, CaseName.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vx::eft::testing {

// Polls `done` until it holds; false once `limit` has passed without it.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));

// Whether any file under `root` has the extension `extension` (".wdr").
bool HoldsFileWithExtension(const std::filesystem::path& root, const std::string& extension);
// Whether any file under `root` is a record of kept approvals (".apv").
bool HoldsKeptApprovals(const std::filesystem::path& root);

// The card tenders stored in the root's host database, in transaction order:
// each one's transaction number and approval code. Empty when the database
// cannot be read.
std::vector<std::pair<std::string, std::string>> StoredCardTenders(const std::filesystem::path& root);

// A case id ("approval-shown") as a test name may carry it ("approval_shown").
std::string CaseName(std::string id);

} // namespace vx::eft::testing
