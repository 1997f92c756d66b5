// CPluginPropPage.h - the control's property page "General": dialog 200,
// no controls, no properties exchanged.
//
// Exports: CPluginPropPage.
//
// The page is registered as its own class ("PLUGIN.PluginPropPage.1") so
// that a container can list it; its only members are its caption and the
// number of its dialog template.
#pragma once

#include "platform/com/MemberTable.h"

#include <cstdint>
#include <string>

namespace vx::vove {

class CPluginPropPage : public com::Dispatchable<CPluginPropPage> {
public:
    static constexpr std::int32_t kDialog = 200;

    static const com::MemberTable& Members();

    std::string Caption = "General";
    std::int32_t DialogId = kDialog;
};

} // namespace vx::vove
