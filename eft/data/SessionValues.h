// SessionValues.h - module-wide values of the add-in's session that the SQL
// catalogue reads: the register's database ID, the host store record and the
// batch number of the changed-tenders list.
//
// Exports: gstrRegisterID, udtStore, gStore, gintBatchNumber,
// ResetSessionValues.
//
// Model: plain module-wide variables that live until the add-in unloads; the
// start-up, the back-office start-up and the UK changed-tenders command fill
// them, and tests reset them.
#pragma once

#include <cstdint>
#include <string>

namespace vx::eft {

// The host store record (public record of the type library). Only the
// back-office start-up fills it; on a till its texts stay empty and its
// numbers 0.
struct udtStore {
    std::int32_t StoreID = 0;
    std::string StoreName;
    std::string StoreAddress1;
    std::string StoreAddress2;
    std::string StoreCity;
    std::string StoreState;
    std::string StoreZip;
    std::string StoreCountry;
    std::string StorePhone;
    std::string StoreFax;
    std::string StoreLogo;  // registry value "Logo"
    double Options = 0;
    double Options2 = 0;
};

// The host register's database ID (Register.ID) as text; empty until the
// start-up or a bridge request sets it.
extern std::string gstrRegisterID;
// The host's store row.
extern udtStore gStore;
// The batch whose changed tenders the UK changed-tenders window lists.
extern std::int16_t gintBatchNumber;

// Puts the values back to their load state.
void ResetSessionValues();

} // namespace vx::eft
