// TableChecks.cpp - the check of the add-in's tables and columns.
#include "eft/data/TableChecks.h"

#include "eft/EftModule.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/shared/MessageBoxes.h"
#include "eft/shared/NothingCheck.h"
#include "platform/ado/AdoErrors.h"
#include "platform/ado/Recordset.h"
#include "platform/vb/VbError.h"

#include <cstdint>
#include <string>

namespace vx::eft {

// --- Table check -------------------------------------------------------------

bool gflagMissingColumnAPR = false;
bool gflagMissingColumnMaximumNoOfUsers = false;
bool gflagMissingColumnCCSCNP = false;
bool gflagMissingColumnPrinter1 = false;
bool gflagMissingColumnUpdated = false;
bool gflagMissingColumnEComm = false;
bool gflagMissingColumnCorvaneRegister = false;
bool gflagVxCCTableExists = false;

namespace {

bool tablesPassed = false;

// Runs `text` and releases the recordset unread: whether it runs is the
// answer. Raises the provider's error.
void SelectOnly(const std::string& text) {
    vb::Ref<ado::Recordset> rs = Use(gobjDatabase).GetRecordset(text);
    rs.Reset();
}

// The first three column groups: a missing column sets the flag quietly,
// any other error shows the box and leaves the flag False.
bool CheckColumnQuietly(bool& flag, std::string (clsSQL::*text)() const) {
    flag = false;
    try {
        SelectOnly((Use(gobjSQL).*text)());
        return true;
    } catch (const vb::VbError& e) {
        if (e.Number() == ado::kErrCommandText) {
            flag = true;
        } else {
            msgError(e, "", 0);
        }
        return false;
    }
}

// The last three column groups set the flag for any error, as the original
// did; only a missing column goes without the box.
bool CheckColumnFlaggingAnyError(bool& flag, std::string (clsSQL::*text)() const) {
    flag = false;
    try {
        SelectOnly((Use(gobjSQL).*text)());
        return true;
    } catch (const vb::VbError& e) {
        flag = true;
        if (e.Number() != ado::kErrCommandText) msgError(e, "", 0);
        return false;
    }
}

} // namespace

bool CheckTables() {
    tablesPassed = false;
    std::int32_t line = 0;
    try {
        line = 1;
        const clsSQL& sql = Use(gobjSQL);
        const std::string tables[] = {sql.CheckVxEFT_ConfigurationTable(),
                                      sql.CheckVxEFT_SettingsTable(),
                                      sql.CheckVxEFT_DCCTable(),
                                      sql.CheckTableVxEFT_AccountHistory(),
                                      sql.CheckTableVxEFT_ProjectConfiguration(),
                                      sql.CheckTableVxEFT_MerchantDirectories(),
                                      sql.CheckTableVxEFT_BudgetPeriod(),
                                      sql.CheckTableVxEFT_CorvaneTransTable(),
                                      sql.CheckTableVxEFT_ChangedTenders()};
        // Statements 2 to 10 are the existence tests of the nine tables.
        for (std::size_t i = 0; i < std::size(tables); ++i) {
            line = 2 + static_cast<std::int32_t>(i);
            vb::Ref<ado::Recordset> rs = Use(gobjDatabase).GetRecordset(tables[i]);
            // No recordset counts as present, as in the original.
            if (rs) {
                const bool missing = rs->EOF();
                rs->Close();
                if (missing) return false;
            }
        }
        line = 11;
        tablesPassed = CheckAPRColumns() && CheckMaximumNoOfUsersColumn() && CheckCCSCNPColumn() &&
                       CheckRctPrinterColumn() && CheckUpdatedColumn() && CheckECommColumn() &&
                       CheckCorvaneRegisterColumn();
        return tablesPassed;
    } catch (const vb::VbError& e) {
        msgError(e, "CheckTables in ModSession", line);
        return false;
    }
}

void ForgetTablesPassed() { tablesPassed = false; }

bool TablesPassed() { return tablesPassed; }

bool CheckAPRColumns() {
    return CheckColumnQuietly(gflagMissingColumnAPR, &clsSQL::CheckColApp);
}

bool CheckMaximumNoOfUsersColumn() {
    return CheckColumnQuietly(gflagMissingColumnMaximumNoOfUsers, &clsSQL::CheckColMaximumNoOfUsers);
}

bool CheckCCSCNPColumn() {
    return CheckColumnQuietly(gflagMissingColumnCCSCNP, &clsSQL::CheckColCCSCNP);
}

bool CheckRctPrinterColumn() {
    return CheckColumnFlaggingAnyError(gflagMissingColumnPrinter1, &clsSQL::CheckColRctPrinter);
}

bool CheckUpdatedColumn() {
    return CheckColumnFlaggingAnyError(gflagMissingColumnUpdated, &clsSQL::CheckColUpdated);
}

bool CheckECommColumn() {
    return CheckColumnFlaggingAnyError(gflagMissingColumnEComm, &clsSQL::CheckColECom);
}

bool CheckCorvaneRegisterColumn() {
    return CheckColumnQuietly(gflagMissingColumnCorvaneRegister, &clsSQL::CheckColCorvaneRegister);
}

bool CheckVxCTables() {
    std::int32_t line = 0;
    try {
        line = 1;
        vb::Ref<ado::Recordset> rs = Use(gobjDatabase).GetRecordset(Use(gobjSQL).CheckTable_SMSUKCustomerCreditCard());
        line = 2;
        // The flag changes only when the test gives a recordset.
        if (rs) {
            gflagVxCCTableExists = !rs->EOF();
            rs->Close();
        }
        return gflagVxCCTableExists;
    } catch (const vb::VbError& e) {
        msgError(e, "CheckVxCTables in ModSession", line);
        return false;
    }
}

void ResetTableChecks() {
    gflagMissingColumnAPR = false;
    gflagMissingColumnMaximumNoOfUsers = false;
    gflagMissingColumnCCSCNP = false;
    gflagMissingColumnPrinter1 = false;
    gflagMissingColumnUpdated = false;
    gflagMissingColumnEComm = false;
    gflagMissingColumnCorvaneRegister = false;
    gflagVxCCTableExists = false;
    tablesPassed = false;
}

VX_EFT_STATE(ResetTableChecks);

} // namespace vx::eft
