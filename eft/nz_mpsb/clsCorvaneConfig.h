// clsCorvaneConfig.h - the New Zealand provider's record in the add-in's
// per-provider configuration table. Its options document carries no values:
// <Configuration><Corvane/></Configuration>.
//
// Exports: clsCorvaneConfig, kCorvaneConfigProgId, kCorvaneProviderId.
//
// Model. One instance in gobjCorvaneConfig, made and loaded by the add-in's
// start-up in mode 10. Used on the host's GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "eft/shared/clsXML.h"
#include "platform/com/MemberTable.h"
#include "platform/vb/ObjectRef.h"

namespace vx::eft {

inline constexpr const char* kCorvaneConfigProgId = "EFT.clsCorvaneConfig";
inline constexpr std::int32_t kCorvaneProviderId = 2;

class clsCorvaneConfig : public com::Dispatchable<clsCorvaneConfig> {
public:
    clsCorvaneConfig();
    static const com::MemberTable& Members();

    double Version = 0;

    // Reads the provider's options document (no row or a null value: an
    // empty text) and hands it to LoadObject; True unless reading failed.
    bool Load();
    // Parses the document and finds its Corvane element; reads no value.
    void LoadObject(const std::string& xmlConfiguration);
    // The provider's document; "" when building it failed.
    std::string LoadXML();

private:
    vb::Ref<clsXML> xml_;
};

} // namespace vx::eft
