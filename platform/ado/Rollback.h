// Rollback.h - taking back a store write that failed part-way.
#pragma once

#include "platform/ado/Connection.h"

namespace vx::ado {

// Rolls back what `db` holds of a transaction that failed part-way, where
// the connection is still open. An error of the roll-back itself is dropped:
// the error that stopped the work is the one its caller reports.
inline void RollbackIfOpen(Connection& db) noexcept {
    if (db.State() != adStateOpen) return;
    try {
        db.RollbackTrans();
    } catch (...) {
    }
}

} // namespace vx::ado
