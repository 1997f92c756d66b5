// EftModule.cpp - the add-in module's entries over the classes its source
// files register.
#include "eft/EftModule.h"

#include "platform/com/ModuleClasses.h"

namespace vx::eft {

namespace {

std::vector<com::ClassInfo>& ClassList() {
    static std::vector<com::ClassInfo> classes;
    return classes;
}

std::vector<void (*)()>& ResetList() {
    static std::vector<void (*)()> resets;
    return resets;
}

} // namespace

EftStateRegistrar::EftStateRegistrar(void (*reset)()) {
    ResetList().push_back(reset);
}

void ResetAddInState() {
    // Newest first: a later module's values may hold objects of an earlier one.
    for (auto it = ResetList().rbegin(); it != ResetList().rend(); ++it) (*it)();
}

EftClassRegistrar::EftClassRegistrar(com::ClassInfo (*describe)()) {
    ClassList().push_back(describe());
}

const std::vector<com::ClassInfo>& EftClasses() {
    return ClassList();
}

com::ClassRegistration EftRegistration(const char* progId, const char* clsid) {
    com::ClassRegistration registration;
    registration.clsid = com::GuidOf(clsid);
    registration.description = progId;
    registration.progId = progId;
    return registration;
}

} // namespace vx::eft

// The list is complete once the library has loaded, before any entry runs.
VX_COM_MODULE(::vx::eft::kEftModule, ::vx::eft::EftClasses())
