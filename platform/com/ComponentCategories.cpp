// ComponentCategories.cpp - the component-category manager over HKCR.
#include "platform/com/ComponentCategories.h"

#include <cstdio>

#include "platform/com/ClassFactory.h"
#include "platform/com/ClassesRoot.h"
#include "platform/com/MemberTable.h"
#include "platform/registry/RegistryValues.h"
#include "platform/vb/VbError.h"

namespace vx::com {

namespace {

// Registers component categories and records which classes implement or require them, all as keys
// under HKCR. Each category has a key whose values are descriptions named by locale, and each
// class has a subkey per category it is linked to. The manager holds no data of its own, so each
// call works straight on the registry, and the registering calls turn registry errors into
// statuses. A static initialiser puts the class in the process's table as a built-in one.
constexpr std::size_t kMaxDescription = 127;

std::string CategoryKey(const Guid& catid) { return "Component Categories\\" + ToString(catid); }

// Lower-case hexadecimal without leading zeros: 1033 is 0x409 and gives "409". Eight digits and
// the NUL are the most a 32-bit number needs, so 16 bytes are enough.
std::string LocaleName(std::uint32_t lcid) {
    char name[16];
    std::snprintf(name, sizeof name, "%x", static_cast<unsigned>(lcid));
    return name;
}

// Runs the writes and turns a run-time error into a status. A loop inside `fn` stops at its first
// failure, and what it wrote before stays.
template <typename Fn>
HRESULT Guarded(Fn&& fn) {
    try {
        fn();
    } catch (const vb::VbError& error) {
        return ReportError(error);
    }
    return S_OK;
}

class CategoriesManager : public Dispatchable<CategoriesManager>, public ICatRegister, public ICatInformation {
public:
    static const MemberTable& Members() {
        static const MemberTable table = MemberTableBuilder<CategoriesManager>("StdComponentCategoriesMgr")
                                             .FreeThreaded()
                                             .Build();
        return table;
    }

    HRESULT RegisterCategories(std::span<const CATEGORYINFO> categories) override {
        return Guarded([&] {
            for (const auto& c : categories) {
                // SetText creates the category key when needed. Another locale adds a value beside
                // the first; the same locale replaces its text. A description of 200 characters is
                // cut to its first 127.
                ClassesRoot::SetText(CategoryKey(c.catid), LocaleName(c.lcid),
                                     c.description.substr(0, kMaxDescription));
            }
        });
    }
    HRESULT UnRegisterCategories(std::span<const Guid> catids) override {
        return Guarded([&] {
            // Takes the descriptions of every locale with it. An unknown category is no error, as
            // DeleteTree accepts a missing key.
            for (const auto& id : catids) ClassesRoot::DeleteTree(CategoryKey(id));
        });
    }
    HRESULT RegisterClassImplCategories(const Guid& clsid, std::span<const Guid> catids) override {
        return Link(clsid, "Implemented Categories", catids, true);
    }
    HRESULT UnRegisterClassImplCategories(const Guid& clsid, std::span<const Guid> catids) override {
        return Link(clsid, "Implemented Categories", catids, false);
    }
    HRESULT RegisterClassReqCategories(const Guid& clsid, std::span<const Guid> catids) override {
        return Link(clsid, "Required Categories", catids, true);
    }
    HRESULT UnRegisterClassReqCategories(const Guid& clsid, std::span<const Guid> catids) override {
        return Link(clsid, "Required Categories", catids, false);
    }

    HRESULT GetCategoryDesc(const Guid& catid, std::uint32_t lcid, std::string* description) override {
        if (!description) return E_POINTER;
        const std::string key = CategoryKey(catid);
        if (!ClassesRoot::KeyExists(key)) return CAT_E_CATIDNOEXIST;
        // The exact locale is preferred. `description` is written only on the paths that return
        // S_OK.
        if (auto text = ClassesRoot::Text(key, LocaleName(lcid))) {
            *description = *text;
            return S_OK;
        }
        // Falls back to the first text value listed: asking for 0x407 when only "409" is stored
        // gives the text of "409". A category with no text at all is reported as not existing.
        for (const auto& value : registry::KeyValues(registry::HKEY_CLASSES_ROOT, key)) {
            if (value.type == registry::REG_SZ) {
                *description = ClassesRoot::Text(key, value.name).value_or("");
                return S_OK;
            }
        }
        return CAT_E_CATIDNOEXIST;
    }
    HRESULT IsClassOfCategory(const Guid& clsid, const Guid& catid) override {
        const std::string key = "CLSID\\" + ToString(clsid) + "\\Implemented Categories\\" + ToString(catid);
        // S_FALSE is a success code too, so callers must compare with S_OK rather than test for
        // failure. Required categories are not looked at.
        return ClassesRoot::KeyExists(key) ? S_OK : S_FALSE;
    }

private:
    static HRESULT Link(const Guid& clsid, const char* kind, std::span<const Guid> catids, bool add) {
        return Guarded([&] {
            const std::string base = "CLSID\\" + ToString(clsid) + "\\" + kind;
            for (const auto& id : catids) {
                if (add) {
                    // The bare key is the link and needs no value; IsClassOfCategory tests just
                    // for its existence. Adding a link twice changes nothing.
                    ClassesRoot::CreateKey(base + "\\" + ToString(id));
                } else {
                    // Removes this category's key only; the parent key stays even when it is left
                    // empty.
                    ClassesRoot::DeleteTree(base + "\\" + ToString(id));
                }
            }
        });
    }
};

// Creatable by class identifier in every process, as on every machine.
const std::uint32_t kRegistered = [] {
    // Runs during static initialisation, before main in a normally linked program. No ProgID is
    // set, so the class is registered by its identifier alone.
    ClassRegistration registration;
    registration.clsid = CLSID_StdComponentCategoriesMgr;
    registration.description = "Component Categories Manager";
    registration.threadingModel = "Both";
    return ClassTable::RegisterBuiltIn(
        DescribeClass<CategoriesManager>(registration, {IID_ICatRegister, IID_ICatInformation}));
}();

} // namespace

} // namespace vx::com
