// clsTenderSettlement.h - the settlement program's public class
// ("VeRovudaSettlement.clsTenderSettlement"): the caller's receipt printers
// and window, and the two settlement runs.
//
// Exports: kTenderSettlementClsid, kTenderSettlementIid,
// kTenderSettlementProgId, kTenderSettlementProgram, clsTenderSettlement,
// UseProgramSettlementServices, TenderSettlementApp.
//
// Model. The write-only properties store the module-wide values of the
// settlement window (modEFTSettlement.h) and outlive the object.
// ProcessBackofficeSettlement shows the one kept window parented to
// ParentHandle and answers whether its last settlement succeeded; Process
// takes the printers from the session's register, shows a window of its
// own, releases it and answers True (False, silently, for an empty session
// or any failure). Members run on the program's GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/LocalServerSetup.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::settlement {

inline const com::Guid kTenderSettlementClsid = com::GuidOf("{27b91724-ecf3-408c-9ec9-e4c037349e0c}");
inline const com::Guid kTenderSettlementIid = com::GuidOf("{9d26e5d3-2eb7-40c2-b7bd-cbd5fdabc597}");
inline constexpr const char* kTenderSettlementProgId = "VeRovudaSettlement.clsTenderSettlement";
inline constexpr const char* kTenderSettlementProgram =
    "C:\\Program Files\\Zarezuzedu\\Vx Tender\\VeRovudaSettlement.exe";

class clsTenderSettlement : public com::Dispatchable<clsTenderSettlement> {
public:
    static const com::MemberTable& Members();

    bool Process(const vb::ObjectRef& objSession);
    bool ProcessBackofficeSettlement();
    void Printer1Name(const std::string& value);
    void Printer1Type(std::int32_t value);
    void Printer1Enabled(bool value);
    void Printer2Name(const std::string& value);
    void Printer2Type(std::int32_t value);
    void Printer2Enabled(bool value);
    void ParentHandle(std::int32_t value);
};

// Makes the program's log ("VeRovudaSettlement.log" in its folder) and hands
// the settlement window (gSettlementOwner) that log, the program's boxes
// and the build's version.
void UseProgramSettlementServices();

// The program's registration: its AppID and the one class.
com::LocalServerApp TenderSettlementApp();

} // namespace vx::settlement
