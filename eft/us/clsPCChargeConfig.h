// clsPCChargeConfig.h - the PC Charge configuration record: the store-wide
// PC Charge settings kept as an XML document in the Options of
// VxEFT_ProjectConfiguration's row for provider 1, read into and built back
// from the PC Charge exchange object (gobjPCChargeExch).
//
// Exports: clsPCChargeConfig, kPCChargeConfigProgId.
//
// Model. One instance per process in gobjPCChargeConfig, made after
// gobjPCChargeExch by the add-in's start-up, which calls Load. The document:
//   <Configuration><PCCharge><PrimaryCCProcessCoIndex/>
//   <PrimaryCCProcessCoMerchantID/><PrimaryDCProcessCoIndex/>
//   <PrimaryDCProcessCoMerchantID/><xmlORLScriptInstalled/><Path/><MSCN/>
//   </PCCharge></Configuration>
// The exchange object has no debit merchant number of its own, so the
// record keeps the one it read (PrimaryDCProcessCoMerchantID) and writes it
// back. Used on the host's GUI thread only.
#pragma once

#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kPCChargeConfigProgId = "EFT.clsPCChargeConfig";

class clsPCChargeConfig : public com::Dispatchable<clsPCChargeConfig> {
public:
    clsPCChargeConfig();
    static const com::MemberTable& Members();

    // Reads the stored document (none: an empty text) into the exchange
    // object; False when reading failed.
    bool Load();
    // Copies the PCCharge node's elements into gobjPCChargeExch; a text
    // without a root or without the node changes nothing. Reading stops at
    // an element that cannot be converted (its error is raised).
    void LoadObject(const std::string& strXML);
    // The document built from gobjPCChargeExch; "" when building failed.
    std::string LoadXML();

    std::string PrimaryDCProcessCoMerchantID;

private:
    vb::Ref<clsXML> xml_;
};

} // namespace vx::eft
