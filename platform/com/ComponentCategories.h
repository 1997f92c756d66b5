// ComponentCategories.h - the system's component-category manager: the
// categories a class implements or requires, kept in HKCR.
//
// Exports: CATEGORYINFO, ICatRegister, ICatInformation,
// CLSID_StdComponentCategoriesMgr, IID_ICatRegister, IID_ICatInformation.
//
// Keys: HKCR "Component Categories\{catid}" with one text value per locale,
// named by the locale in hexadecimal ("409" for 1033), holding the
// description; a class's categories are the subkeys of HKCR
// "CLSID\{clsid}\Implemented Categories" and "...\Required Categories".
// Created by class identifier (in every process) and asked for
// IID_ICatRegister or IID_ICatInformation; the instance gives both.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"

namespace vx::com {

inline constexpr Guid CLSID_StdComponentCategoriesMgr{0x0002E005, 0x0000, 0x0000,
                                                      {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_ICatRegister{0x0002E012, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr Guid IID_ICatInformation{0x0002E013, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct CATEGORYINFO {
    Guid catid;
    std::uint32_t lcid = 1033;
    std::string description; // at most 127 characters are kept
};

class ICatRegister {
public:
    virtual ~ICatRegister() = default;
    // Creates each category (or replaces its description for that locale).
    virtual HRESULT RegisterCategories(std::span<const CATEGORYINFO> categories) = 0;
    // Removes each category's key; a missing one is no error.
    virtual HRESULT UnRegisterCategories(std::span<const Guid> catids) = 0;
    virtual HRESULT RegisterClassImplCategories(const Guid& clsid, std::span<const Guid> catids) = 0;
    virtual HRESULT UnRegisterClassImplCategories(const Guid& clsid, std::span<const Guid> catids) = 0;
    virtual HRESULT RegisterClassReqCategories(const Guid& clsid, std::span<const Guid> catids) = 0;
    virtual HRESULT UnRegisterClassReqCategories(const Guid& clsid, std::span<const Guid> catids) = 0;
};

class ICatInformation {
public:
    virtual ~ICatInformation() = default;
    // The description of a category for `lcid`, else for any locale it has;
    // CAT_E_CATIDNOEXIST (0x80040160) when the category is missing.
    virtual HRESULT GetCategoryDesc(const Guid& catid, std::uint32_t lcid, std::string* description) = 0;
    // S_OK when the class implements `catid`, S_FALSE when not.
    virtual HRESULT IsClassOfCategory(const Guid& clsid, const Guid& catid) = 0;
};

inline constexpr HRESULT CAT_E_CATIDNOEXIST = MakeHResult(0x80040160);

} // namespace vx::com
