// ProjectConfiguration.cpp - a provider's options document (see
// ProjectConfiguration.h).
#include "eft/data/ProjectConfiguration.h"

#include "eft/data/clsDatabase.h"
#include "eft/data/clsSQL.h"
#include "platform/ado/Fields.h"
#include "platform/vb/Variant.h"
#include "platform/vb/VbError.h"

namespace vx::eft {

std::string ReadProjectOptions(std::int32_t providerId) {
    if (!gobjSQL || !gobjDatabase) vb::Raise(91);
    const vb::Ref<ado::Recordset> rs = gobjDatabase->GetRecordset(gobjSQL->SelectProjectConfiguration(providerId));
    std::string options;
    if (rs && !rs->EOF()) {
        const vb::Variant value = rs->Field(vb::Variant("Options"));
        if (!vb::IsNull(value)) options = vb::CStr(value);
    }
    if (rs && rs->State() != 0) rs->Close();
    return options;
}

} // namespace vx::eft
