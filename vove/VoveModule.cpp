// VoveModule.cpp - the module's entries over its two classes.
#include "vove/VoveModule.h"

#include "platform/com/ClassesRoot.h"
#include "platform/com/ModuleClasses.h"
#include "platform/com/Registration.h"
#include "vove/CPluginCtrl.h"
#include "vove/CPluginPropPage.h"

#include <string>

namespace vx::vove {

namespace {

// The dispatch interfaces as automation keeps them: marshalled by the
// standard dispatch proxy, described by the control's type library.
constexpr const char* kDispatchProxy = "{00020420-0000-0000-C000-000000000046}";

// Writes (or removes) the type library's key and its two interfaces' keys.
com::HRESULT TypeLibraryKeys(const com::ClassRegistration& registration, bool registering) {
    const std::string library = std::string("TypeLib\\") + kPluginTypeLib;
    const std::pair<const char*, const char*> interfaces[] = {{kDPluginIid, "_DPlugin"},
                                                              {kDPluginEventsIid, "_DPluginEvents"}};
    // Removing mirrors registering at the level of whole trees: deleting the library key takes its
    // 1.0 branch along, and deleting an interface key takes its proxy and TypeLib subkeys.
    if (!registering) {
        for (const auto& [iid, name] : interfaces) com::ClassesRoot::DeleteTree(std::string("Interface\\") + iid);
        com::ClassesRoot::DeleteTree(library);
        return com::S_OK;
    }
    com::ClassesRoot::SetText(library + "\\1.0", "", "Plugin Control");
    // The path registered for the control's class is preferred; kVoveModule stands in when that
    // lookup yields nothing, so the key gets a path either way.
    com::ClassesRoot::SetText(library + "\\1.0\\0\\win32", "",
                              com::InprocServerPath(registration.clsid).value_or(std::string(kVoveModule)));
    com::ClassesRoot::SetText(library + "\\1.0\\FLAGS", "", "0");
    // The Version value has to match the "1.0" branch written above, because the type library is
    // looked up by its id and version together. Raising one without the other leaves the
    // interfaces without a description.
    for (const auto& [iid, name] : interfaces) {
        const std::string key = std::string("Interface\\") + iid;
        com::ClassesRoot::SetText(key, "", name);
        com::ClassesRoot::SetText(key + "\\ProxyStubClsid32", "", kDispatchProxy);
        com::ClassesRoot::SetText(key + "\\TypeLib", "", kPluginTypeLib);
        com::ClassesRoot::SetText(key + "\\TypeLib", "Version", "1.0");
    }
    return com::S_OK;
}

} // namespace

const std::vector<com::ClassInfo>& VoveClasses() {
    // The lambda runs once, on the first call, and later callers get a reference to the same
    // vector for the life of the process.
    static const std::vector<com::ClassInfo> classes = [] {
        com::ClassRegistration control;
        control.clsid = com::GuidOf(kPluginClsid);
        control.description = "Plugin Control";
        control.progId = "PLUGIN.PluginCtrl.1";
        control.threadingModel = "Apartment";
        control.typeLib = com::GuidOf(kPluginTypeLib);
        control.version = "1.0";
        control.control = true;
        control.miscStatus = 0x20191;
        com::ClassInfo controlInfo = com::DescribeClass<CPluginCtrl>(control, {com::GuidOf(kDPluginIid)});
        // Only the control carries this hook, so the type library and interface keys come and go
        // with the control and not with the property page.
        controlInfo.extra = TypeLibraryKeys;

        com::ClassRegistration page;
        page.clsid = com::GuidOf(kPropPageClsid);
        page.description = "Plugin Property Page";
        page.progId = "PLUGIN.PluginPropPage.1";
        page.threadingModel = "Apartment";
        page.programmable = false;
        return std::vector<com::ClassInfo>{std::move(controlInfo), com::DescribeClass<CPluginPropPage>(page)};
    }();
    return classes;
}

} // namespace vx::vove

// This stands outside the namespace, so both names are spelled from the global scope.
VX_COM_MODULE(::vx::vove::kVoveModule, ::vx::vove::VoveClasses())
