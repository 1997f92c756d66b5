// TableUpgrades.cpp - the upgrade texts of the add-in's tables (see
// TableUpgrades.h), kept exactly as the original sent them; the register
// of VxEFT_CorvaneTrans is this system's own.
#include "eft/data/TableUpgrades.h"

namespace vx::eft {

std::vector<std::vector<std::string>> UpgradeTransactions(ColumnGroup group) {
    switch (group) {
        case ColumnGroup::APRAndMCR:
            return {{std::string("ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD ") +
                         "[APR] [smallint] NOT NULL CONSTRAINT [DF_VxEFT_Configuration_APR] DEFAULT (0), " +
                         "[MCR] [smallint] NOT NULL CONSTRAINT [DF_VxEFT_Configuration_MCR] DEFAULT (0) ",
                     std::string("ALTER TABLE [dbo].[VxEFT_Settings] WITH NOCHECK ADD ") +
                         "[ReceiptName] nvarchar(30) NOT NULL CONSTRAINT [DF_VxEFT_Settings_ReceiptName] DEFAULT "
                         "('POS Receipt')"}};
        case ColumnGroup::MaximumNoOfUsers:
            return {{std::string("ALTER TABLE [dbo].[VxEFT_Settings] WITH NOCHECK ADD ") +
                     "[MaximumNoOfUsers]  [int] not null CONSTRAINT [DF_VxEFT_Settings_MaximumNoOfUsers] DEFAULT (4)"}};
        case ColumnGroup::CCSCNP:
            return {{std::string("ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD ") +
                     "[CCSCNP]  [smallint] not null CONSTRAINT [DF_VxEFT_Configuration_CCSCNP] DEFAULT (0)"}};
        case ColumnGroup::Printers:
            return {{std::string("ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD ") +
                     " [Printer1]  [smallint] not null DEFAULT (0)"},
                    {std::string("ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD ") +
                     " [Printer2]  [smallint] not null DEFAULT (0)"}};
        case ColumnGroup::Updated:
            return {{std::string("ALTER TABLE [dbo].[VxEFT_ChangedTenders] WITH NOCHECK ADD ") +
                     " [Updated]  [smallint] not null DEFAULT (0)"}};
        case ColumnGroup::EComm:
            return {{std::string("ALTER TABLE [dbo].[VxEFT_Configuration] WITH NOCHECK ADD ") +
                     " [EComm]  [smallint] not null DEFAULT (-1)"}};
        case ColumnGroup::CorvaneRegister:
            // No default: the rows already stored keep no register (NULL),
            // which every register reads as its own, as before.
            return {{"ALTER TABLE [dbo].[VxEFT_CorvaneTrans] ADD [RegisterID] int NULL"}};
    }
    return {};
}

} // namespace vx::eft
