// EftModule.h - the add-in's list of public classes and its module entries.
//
// Exports: kEftModule, EftClassRegistrar, VX_EFT_CLASS, DescribeForm,
// EftStateRegistrar, VX_EFT_STATE, ResetAddInState.
//
// Model: every public class of the add-in (a hook, CardAuth, OutRecord, the
// bridges, the service classes) describes itself once in its own source file
// with VX_EFT_CLASS; the module's entries (DllGetClassObject and the
// registration entries, EftModule.cpp) serve the collected list, so the host
// creates them by ProgID exactly as it creates the add-in's classes on Windows.
#pragma once

#include <string_view>
#include <vector>

#include "platform/com/ClassFactory.h"

namespace vx::eft {

// Where the add-in's module is installed.
inline constexpr std::string_view kEftModule = "C:\\Program Files\\Zarezuzedu\\Vx Tender\\EFT.dll";

// Adds a class to the module's list when the library loads.
struct EftClassRegistrar {
    explicit EftClassRegistrar(com::ClassInfo (*describe)());
};

// Every class the module serves, in the order the source files were loaded.
const std::vector<com::ClassInfo>& EftClasses();

// The registration of a public class: ProgID, class id and description.
com::ClassRegistration EftRegistration(const char* progId, const char* clsid);

// The description of a window the host or the add-in makes by ProgID: the
// class's own members, and a create that runs the new window's Initialize,
// as a VB form runs it when it is made.
template <typename F>
com::ClassInfo DescribeForm(const char* progId, const char* clsid) {
    com::ClassInfo info = com::DescribeClass<F>(EftRegistration(progId, clsid));
    info.create = [] {
        auto* form = new F();
        vb::ObjectRef ref(form);
        form->Initialize();
        return ref;
    };
    return info;
}

// Adds a reset of module-wide values (shared objects, flags, prepared
// commands) when the library loads; see ResetAddInState.
struct EftStateRegistrar {
    explicit EftStateRegistrar(void (*reset)());
};

// Returns every module-wide value of the add-in to its state before the
// start-up, newest registration first, as a fresh process would have it.
// Tests call it between cases; the add-in itself never does.
void ResetAddInState();

} // namespace vx::eft

// In one source file per public class: `describe` is a function returning the
// class's com::ClassInfo.
#define VX_EFT_CLASS_CAT2(a, b) a##b
#define VX_EFT_CLASS_CAT(a, b) VX_EFT_CLASS_CAT2(a, b)
#define VX_EFT_CLASS(describe) \
    static const ::vx::eft::EftClassRegistrar VX_EFT_CLASS_CAT(vxEftClass_, __LINE__)(describe)

// In the source file that owns module-wide values: `reset` is a function
// that returns them to their initial state.
#define VX_EFT_STATE(reset) \
    static const ::vx::eft::EftStateRegistrar VX_EFT_CLASS_CAT(vxEftState_, __LINE__)(reset)
