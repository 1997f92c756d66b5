// VoveModule.h - the control's module: its classes and its registration.
//
// Exports: kVoveModule, VoveClasses, and the identifiers of the control
// (kPluginClsid, kDPluginIid, kDPluginEventsIid, kPluginTypeLib,
// kPropPageClsid).
//
// The register entry writes the control "PLUGIN.PluginCtrl.1" (type name
// "Plugin Control", apartment threading, miscellaneous status 0x20191, type
// library version 1.0), its property page "PLUGIN.PluginPropPage.1"
// ("Plugin Property Page"), the type library key and the keys of the
// dispatch and event interfaces. The module's Windows name is "Vove.ocx", so
// the loader finds it as "libvove.so".
#pragma once

#include "platform/com/ClassFactory.h"

#include <string_view>
#include <vector>

namespace vx::vove {

inline constexpr std::string_view kVoveModule = "C:\\Vivored\\PE\\Vove.ocx";
inline constexpr const char* kPluginClsid = "{8CD0C066-067C-11D5-9D6B-0090270941F9}";
inline constexpr const char* kDPluginIid = "{8CD0C064-067C-11D5-9D6B-0090270941F9}";
inline constexpr const char* kDPluginEventsIid = "{8CD0C065-067C-11D5-9D6B-0090270941F9}";
inline constexpr const char* kPluginTypeLib = "{8CD0C063-067C-11D5-9D6B-0090270941F9}";
inline constexpr const char* kPropPageClsid = "{8CD0C067-067C-11D5-9D6B-0090270941F9}";

const std::vector<com::ClassInfo>& VoveClasses();

} // namespace vx::vove
