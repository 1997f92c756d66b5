// TillCrash.cpp - what the till-killing tests share (see TillCrash.h).
#include "eft/testing/TillCrash.h"

#include <sqlite3.h>

#include <thread>

namespace vx::eft::testing {

namespace fs = std::filesystem;

// Helpers that look at a till from outside, through the clock, the files below its root and its
// database. The file and database readers report trouble as false or an empty list instead of
// throwing, so a test can poll them through Eventually while the till is still starting or
// writing.
bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // The deadline is tested only after a failed try, so the condition is checked at least
        // once even with a limit of zero.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool HoldsFileWithExtension(const fs::path& root, const std::string& extension) {
    std::error_code ec;
    // The error code keeps a missing root from throwing; the walk then ends and the answer is
    // false.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() == extension) return true;
    }
    return false;
}

bool HoldsKeptApprovals(const fs::path& root) { return HoldsFileWithExtension(root, ".apv"); }

std::vector<std::pair<std::string, std::string>> StoredCardTenders(const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> rows;
    sqlite3* db = nullptr;
    // Opened read-only, so a missing database is not created by looking for it.
    if (sqlite3_open_v2((root / "host.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // Waits up to five seconds for a lock held by another connection before a read fails.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT TransactionNumber, CreditCardApprovalCode FROM TenderEntry "
                               "WHERE CreditCardNumber <> '' ORDER BY TransactionNumber",
                               -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const auto text = [statement](int column) {
                    const unsigned char* value = sqlite3_column_text(statement, column);
                    // A NULL column comes back as a null pointer, from which a std::string must
                    // not be built.
                    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
                };
                rows.emplace_back(text(0), text(1));
            }
        }
        sqlite3_finalize(statement);
    }
    // The statement is finalized first, as an open one would keep the connection from closing. A
    // failed open needs the close as well.
    sqlite3_close(db);
    return rows;
}

std::string CaseName(std::string id) {
    for (char& c : id) {
        if (c == '-') c = '_';
    }
    return id;
}

} // namespace vx::eft::testing
