// clsSADrovanExchCards.cpp - the agent's tender-type names, the latest
// account-history row, the provider's saved settings, a currency conversion
// and the confirmation of the gift cards loaded during a sale.
//
// Pending loads (VxEFT_CorvaneTrans) carry the register that made them: a
// receipt printed on a till settles the loads of its own register (and any
// stored before the table had a register), never another till's.
#include "eft/south_africa/clsSADrovanExch.h"

#include "eft/data/ProjectConfiguration.h"
#include "eft/data/PreparedCommands.h"
#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "eft/data/modSessionStartup.h"
#include "eft/shared/SessionObjects.h"
#include "eft/south_africa/DrovanApi.h"
#include "eft/south_africa/DrovanShared.h"
#include "eft/us/USExchangeShared.h"
#include "platform/com/LateBinding.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

namespace {

constexpr std::int32_t kDrovanProvider = 4;
constexpr std::int32_t kTransactionSales = 1;
constexpr std::int32_t kTransactionAborted = 14;

const auto Step = drovan::DrovanStep;

// Turns an unset command into Visual Basic's error 91 (object variable not set) instead of a null
// dereference. The returned reference does not own the command, so the global it came from must
// stay set while it is used.
ado::Command& Command(const vb::Ref<ado::Command>& command) {
    if (!command) vb::Raise(91);
    return *command;
}

} // namespace

// The position in the list is the tender code, so the order must not change: 0 gives CREDITCARD,
// 16 gives VOUCHER and 21, the last, gives BUYAID_CARD.
std::string clsSADrovanExch::chkTenderType() {
    static const char* const kNames[] = {
        "CREDITCARD",      "DEBITCARD",          "SMARTCARD",           "PETROL_CARD",       "DIESEL_CARD",
        "DRIVER_CARD",     "GARAGE_CARD",        "FLEET_CARD",          "CO_OPERATIVE_CARD", "VISION21_CARD",
        "IN_HOUSE_CARD",   "CO_BRANDED_CARD",    "PRIVATE_LABEL_CARD",  "PRIVATE_BOWSER_CARD", "CHEQUE",
        "CASH",            "VOUCHER",            "REDEMPTION_CERTIFICATE", "LOYALTY_CARD",  "UNSPECIFIED_BANK_CARD",
        "UNSPECIFIED_CARD", "BUYAID_CARD",
    };
    constexpr auto kCount = static_cast<std::int32_t>(std::size(kNames));
    // Codes below 0 or from 22 up give an empty name instead of reading outside the list.
    return enTenderType_ >= 0 && enTenderType_ < kCount ? kNames[enTenderType_] : "";
}

// Takes the ID of the last row in the order the command returns them. With no recordset, a closed
// one or no rows, the ID loaded earlier is kept and returned.
std::int32_t clsSADrovanExch::LoadAccountHistoryID() {
    vb::Ref<ado::Recordset> rs = Command(gcmdGetAccountHistoryId).Execute();
    if (rs && rs->State() == ado::adStateOpen) {
        // MoveLast needs at least one row, so an empty result skips straight to Close.
        if (!rs->EOF()) {
            rs->MoveLast();
            lngAccountHistoryID = vb::CLng(rs->Field(vb::Variant("ID")));
        }
        rs->Close();
    }
    return lngAccountHistoryID;
}

bool clsSADrovanExch::SaveConfiguration(const std::string& strXML) {
    // The document goes in as a value of both statements.
    SaveProjectOptions(kDrovanProvider, strXML);
    return false;
}

// Text that is no amount gives a default Currency instead of an error, so the caller cannot tell
// bad input from that value.
vb::Currency clsSADrovanExch::ConvertCurrency(const std::string& Key) {
    try {
        return vb::CCur(vb::Variant(Key));
    } catch (const vb::VbError&) {
        return {};
    }
}

// Walks this register's pending loads. In a sale each load is confirmed at the agent and its two
// slips are printed; in an aborted transaction each is aborted. A finished row is deleted, any
// other is kept and flagged. The walk overwrites lngDrvTransHandle and intRctNo, which hold the
// last load's values afterwards.
bool clsSADrovanExch::ConfirmLoadedGC() {
    Step("---------------------- Inside Confirm Loaded GC in Print Receipt hook");
    ado::Command& pending = Command(gcmdGetCorvaneFlag);
    pending.Parameters()->Item(vb::Variant("RegisterID"))->SetValue(CorvaneRegisterID());
    vb::Ref<ado::Recordset> rs = pending.Execute();
    if (!rs) return true;
    // Read once for the whole walk, so all rows are treated alike. For a type that is neither a
    // sale nor an abort the agent is not called and the rows are just flagged.
    const std::int32_t type = vb::CLng(com::GetPath(gobjSession, "Transaction.TransactionType"));
    while (!rs->EOF()) {
        bool printed = false;
        // DrvConfirm, DrvPrintData and DrvAbortTransaction take the transaction from this member,
        // so it must be set before any of them runs.
        lngDrvTransHandle = vb::CLng(rs->Field(vb::Variant("CorvaneTransNo")));
        if (type == kTransactionSales) {
            // A failed confirmation stops the walk: this row and those after it stay as they are,
            // while rows already handled keep their outcome.
            if (!DrvConfirm()) {
                rs->Close();
                return false;
            }
            Step("---------------------- Loaded Card, Drovan Transaction No. : " + std::to_string(lngDrvTransHandle));
            intRctNo = 1;
            // Both results are stored before they are combined, so the second slip is asked for
            // even when the first succeeded. One good slip is enough to settle the row.
            const bool first = DrvPrintData();
            intRctNo = 2;
            const bool second = DrvPrintData();
            printed = first || second;
        } else if (type == kTransactionAborted) {
            DrvAbortTransaction();
            Step("---------------------- Unloaded Card Drovan, Transaction No. : " + std::to_string(lngDrvTransHandle));
            printed = true;
        }
        if (printed) {
            ado::Command& del = Command(gcmdDeleteCorvaneTrans);
            del.Parameters()->Item(vb::Variant("CorvaneTransNo"))->SetValue(vb::Variant(lngDrvTransHandle));
            // The register is part of the key along with the transaction number, so the deletion
            // stays within the rows of this till.
            del.Parameters()->Item(vb::Variant("RegisterID"))->SetValue(CorvaneRegisterID());
            del.Execute();
        } else {
            ado::Command& update = Command(gcmdUpdateCorvaneTrans);
            // Neither slip succeeded, or the type was another one: the row stays in the table with
            // ProFlag set to 1.
            update.Parameters()->Item(vb::Variant("ProFlag"))->SetValue(vb::Variant(std::int32_t{1}));
            update.Parameters()->Item(vb::Variant("CorvaneTransNo"))->SetValue(vb::Variant(lngDrvTransHandle));
            update.Parameters()->Item(vb::Variant("RegisterID"))->SetValue(CorvaneRegisterID());
            update.Execute();
        }
        rs->MoveNext();
    }
    rs->Close();
    return true;
}

} // namespace vx::eft
