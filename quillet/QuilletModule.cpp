// QuilletModule.cpp - the module's entries ("Quillet.OCX") over its one class.
#include "platform/com/ModuleClasses.h"
#include "platform/files/Versions.h"
#include "quillet/CQuilletCtrl.h"

namespace vx::quillet {
namespace {

std::vector<com::ClassInfo> QuilletClasses() {
    return {com::DescribeClass<CQuilletCtrl>(QuilletRegistration(), {IID_DQuillet})};
}

} // namespace
} // namespace vx::quillet

VX_COM_MODULE(::vx::files::kQuilletModule, ::vx::quillet::QuilletClasses())
