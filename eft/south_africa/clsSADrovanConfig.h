// clsSADrovanConfig.h - the South-African provider's configuration record
// ("EFT.clsSADrovanConfig"): its switches for budget periods and the
// pre-authorisation code, kept in the options document of the provider's
// row (ProviderID 4) of VxEFT_ProjectConfiguration:
// <Configuration><SADrovan><BudgetPeriod>1</BudgetPeriod>
// <PreAuthCode>0</PreAuthCode></SADrovan></Configuration>, element texts,
// no attributes, no declaration.
//
// Exports: clsSADrovanConfig, kSADrovanConfigProgId, kSADrovanProviderId.
//
// Model. The start-up creates one (gobjDrovanConfig) in mode 11 and runs its
// Load; the settings window makes one for its own life in another mode.
// LoadObject always writes the switches of the module's gobjDrovanConfig,
// whichever instance runs it, and LoadXML builds the document from the
// shared exchange's switches (gobjDrovanExch), as the original did: the
// settings window edits the exchange's copy and the running provider keeps
// the values it loaded. Used on the host's GUI thread only.
//
// Failures. Load shows the error box and answers False when the row cannot
// be read. LoadObject stops silently at the first element whose text is no
// number (an absent BudgetPeriod): switches set before it keep their
// values. LoadXML raises 91 without a shared exchange.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kSADrovanConfigProgId = "EFT.clsSADrovanConfig";
// The provider's row of the project configuration table (enProvider Drovan).
inline constexpr std::int32_t kSADrovanProviderId = 4;

class clsSADrovanConfig : public com::Dispatchable<clsSADrovanConfig> {
public:
    clsSADrovanConfig();
    static const com::MemberTable& Members();

    std::int16_t EnableBudgetPeriod = 0; // 1 = on
    std::int16_t EnablePreAuthCode = 0;  // 1 = on

    // Reads the provider's options document (no row or Null: "") and hands
    // it to LoadObject; True unless reading failed.
    bool Load();
    // Parses `strXML` and sets gobjDrovanConfig's switches from its SADrovan
    // element; nothing changes without a root or without that element.
    void LoadObject(const std::string& strXML);
    // The document of the shared exchange's two switches.
    std::string LoadXML();

private:
    vb::Ref<clsXML> xml_;
};

} // namespace vx::eft
