// TableUpgrades.h - the texts that add to an older database the columns
// later versions of the add-in's tables carry.
//
// Exports: ColumnGroup, UpgradeTransactions.
//
// Model: a database made before a column existed lacks it; the start-up's
// table check flags each missing group and the console's table set-up adds
// the group with these texts. Each group is a list of transactions, each
// transaction a list of texts run together; the printer group adds its two
// columns in two transactions, as the original did.
#pragma once

#include <string>
#include <vector>

namespace vx::eft {

// The column groups in the order the console's table set-up adds them.
enum class ColumnGroup {
    APRAndMCR,         // APR and MCR of VxEFT_Configuration, with ReceiptName of VxEFT_Settings
    MaximumNoOfUsers,  // MaximumNoOfUsers of VxEFT_Settings
    CCSCNP,            // CCSCNP of VxEFT_Configuration
    Printers,          // Printer1 and Printer2 of VxEFT_Configuration
    Updated,           // Updated of VxEFT_ChangedTenders
    EComm,             // EComm of VxEFT_Configuration
    CorvaneRegister,   // RegisterID of VxEFT_CorvaneTrans
};

// The upgrade of `group`: its transactions in order, each with its texts in
// order. Never empty.
std::vector<std::vector<std::string>> UpgradeTransactions(ColumnGroup group);

} // namespace vx::eft
