// clsTenderSettle.h - the add-in's public class for the back-office
// settlement ("EFT.clsTenderSettle"): its caller names the receipt printers
// and, optionally, a parent window, then runs the settlement window.
//
// Exports: clsTenderSettle, kTenderSettleProgId, UseAddInSettlementServices.
//
// Model. Members in slot order: ProcessBackofficeSettlement, then the
// write-only properties Printer1Name, Printer1Type, Printer1Enabled,
// Printer2Name, Printer2Type, Printer2Enabled and ParentHandle. Each
// property writes the module state of modEFTSettlement.h, shared by every
// instance and kept until written again; the class has no fields of its
// own.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/MemberTable.h"

namespace vx::eft {

inline constexpr const char* kTenderSettleProgId = "EFT.clsTenderSettle";

class clsTenderSettle : public com::Dispatchable<clsTenderSettle> {
public:
    static const com::MemberTable& Members();

    // Hands the window the add-in's services and runs the back-office
    // settlement (modEFTSettlement.h): True when the window's last
    // settlement succeeded.
    bool ProcessBackofficeSettlement();
    void Printer1Name(const std::string& value);
    // EnumPrinterType: 0 OPOS, 1 Windows.
    void Printer1Type(std::int32_t value);
    void Printer1Enabled(bool value);
    void Printer2Name(const std::string& value);
    void Printer2Type(std::int32_t value);
    void Printer2Enabled(bool value);
    void ParentHandle(std::int32_t value);
};

// Gives the settlement window the add-in's log ("POS2009AUSSettle.log"),
// boxes and version number.
void UseAddInSettlementServices();

} // namespace vx::eft
