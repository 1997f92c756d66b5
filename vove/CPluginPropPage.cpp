// CPluginPropPage.cpp - the property page's members.
#include "vove/CPluginPropPage.h"

namespace vx::vove {

// Builds the page's dispatch table once, on the first call, in a function-local static that later
// calls share; both members are read-only, so nothing can be set through it.
const com::MemberTable& CPluginPropPage::Members() {
    static const com::MemberTable table = com::MemberTableBuilder<CPluginPropPage>("CPluginPropPage")
                                              .ReadOnly("Caption", &CPluginPropPage::Caption)
                                              .ReadOnly("DialogId", &CPluginPropPage::DialogId)
                                              .Build();
    return table;
}

} // namespace vx::vove
