// QuilletServices.h - small services of the control: its own version
// information and the registration of classes in component categories.
//
// Exports: ModuleVersionText, ModuleProductName, QuilletModulePath,
// RegisterCategory, RegisterClassInCategory.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

namespace vx::quillet {

// The Windows path of the control's module: the path it was loaded under, or
// the path it registers when it is linked into the program.
std::string QuilletModulePath();

// The fixed file version of `windowsModulePath` as "%d.%d.%d.%d", or "" when
// the file or its version information cannot be read.
std::string ModuleVersionText(std::string_view windowsModulePath);
// "\StringFileInfo\040904B0\ProductName" of the module, "" when absent.
std::string ModuleProductName(std::string_view windowsModulePath);

// Registers category `catid` with locale 1033 and `description` cut to 127
// characters, through the system's category manager; its status.
com::HRESULT RegisterCategory(const com::Guid& catid, std::string_view description);
// Registers `clsid` as implementing `catid`; the manager's status.
com::HRESULT RegisterClassInCategory(const com::Guid& clsid, const com::Guid& catid);

} // namespace vx::quillet
