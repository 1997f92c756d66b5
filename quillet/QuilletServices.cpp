// QuilletServices.cpp - version look-up and the category manager's calls.
#include "quillet/QuilletServices.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ComponentCategories.h"
#include "platform/com/Creation.h"
#include "platform/com/ModuleLoader.h"
#include "platform/files/Versions.h"

#include <cstdio>

namespace vx::quillet {

namespace {

// The category manager's registration face; null with its status when it
// cannot be made.
com::ICatRegister* CategoryManager(vb::ObjectRef& holder, com::HRESULT& status) {
    // The object lands in the caller's `holder`, not in a local, so it is still there when the
    // caller uses the raw interface pointer this returns.
    status = com::CreateInstance(com::CLSID_StdComponentCategoriesMgr, nullptr, com::CLSCTX_INPROC_SERVER,
                                 com::IID_ICatRegister, &holder);
    if (status < 0) return nullptr;
    auto* reg = com::QueryInterface<com::ICatRegister>(holder);
    // Creation left a success status here, so without this line a caller would get null and report
    // success.
    if (!reg) status = com::E_NOINTERFACE;
    return reg;
}

} // namespace

std::string QuilletModulePath() {
    // The variable's address lies inside this module, which lets the loader look-up tell which
    // module is asking; its value is not used.
    static const int anchor = 0;
    return com::LoadedModuleWindowsPath(&anchor).value_or(std::string(files::kQuilletModule));
}

std::string ModuleVersionText(std::string_view windowsModulePath) {
    files::VersionInfo info;
    if (!files::GetFileVersionInfo(windowsModulePath, info)) return {};
    // Four parts of up to five digits and three dots need 23 characters and a terminator; snprintf
    // would cut a longer text at 31.
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", info.fileVersion[0], info.fileVersion[1], info.fileVersion[2],
                  info.fileVersion[3]);
    return text;
}

std::string ModuleProductName(std::string_view windowsModulePath) {
    files::VersionInfo info;
    std::string name;
    if (!files::GetFileVersionInfo(windowsModulePath, info)) return {};
    // Only the block for language 0409 and code page 04B0 is searched, so a name stored under
    // another language also gives "".
    if (!files::VerQueryString(info, "\\StringFileInfo\\040904B0\\ProductName", name)) return {};
    return name;
}

com::HRESULT RegisterCategory(const com::Guid& catid, std::string_view description) {
    vb::ObjectRef holder;
    com::HRESULT status = com::S_OK;
    com::ICatRegister* reg = CategoryManager(holder, status);
    if (!reg) return status;
    com::CATEGORYINFO info;
    info.catid = catid;
    info.lcid = 1033;
    // A description of 200 characters keeps its first 127, and a shorter one passes whole.
    info.description = std::string(description.substr(0, 127));
    return reg->RegisterCategories(std::span<const com::CATEGORYINFO>(&info, 1));
}

com::HRESULT RegisterClassInCategory(const com::Guid& clsid, const com::Guid& catid) {
    vb::ObjectRef holder;
    com::HRESULT status = com::S_OK;
    com::ICatRegister* reg = CategoryManager(holder, status);
    if (!reg) return status;
    return reg->RegisterClassImplCategories(clsid, std::span<const com::Guid>(&catid, 1));
}

} // namespace vx::quillet
