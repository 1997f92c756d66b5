// ConfigStore.h - the control's settings: the registry under the plug-in's
// key, and the message file of result texts.
//
// Exports: ConfigStore, kPluginKey, RegistryErrorText.
//
// Registry, all under HKEY_LOCAL_MACHINE "SOFTWARE\DOVOD\Vivored\Plug-in PE":
// the base key holds path_name and the seven shared values (TrainingMode,
// Store_ID, POS_ID, Operator_ID, Eps_Rn, State, EnterpriseCode), whatever
// section they are asked under; the subkey named by the user key holds the
// other values of the sections Interpreter, Common, Data, Translator and
// Communications, and the subkey "All Users" the same for tills without a set
// of their own. Any other section is itself a key path, with the user key or
// "All Users" below it. A per-user value missing under the user key is read
// under "All Users", and from then on the data store's user key is
// "All Users". Values are REG_SZ read up to 255 bytes and written without
// their final NUL.
// Message file: the installation folder + "MSGPE.INI", CR LF lines; section
// "[Error]" and "code=text" lines below it. The first key line after the
// section line matches, wherever it is below it.
#pragma once

#include "platform/registry/Registry.h"
#include "vove/LocalLock.h"

#include <functional>
#include <string>

namespace vx::vove {

class CDatos;

inline constexpr const char* kPluginKey = "SOFTWARE\\DOVOD\\Vivored\\Plug-in PE";

// A short text of a registry status code.
std::string RegistryErrorText(long status);

class ConfigStore {
public:
    explicit ConfigStore(CDatos& datos);
    virtual ~ConfigStore();

    // Copies at most `length` bytes of the value into `buffer` (not ended
    // when it fills it) and sets `length` to the count copied. 200; for the
    // section "Error" 201 section missing, 202 key missing, 206 close
    // failure, 211 open or position failure; for the registry 211 when the
    // value is missing.
    int ReadConfig(const char* section, const char* key, char* buffer, int& length);

    // Writes `length` bytes of `value` as REG_SZ under the key the read would
    // choose. 200 with `length` the count written, or 211.
    int UpdateConfigRegistry(const char* section, const char* key, const char* value, int& length);

    // The registry primitives: "CURRENT_USER" selects HKEY_CURRENT_USER, any
    // other root name HKEY_LOCAL_MACHINE. Answer the registry's status (0 on
    // success); a read gives the value up to its first NUL in `size` bytes.
    long ReadRegistryValue(const char* root, const std::string& path, const char* name, char* buffer,
                           registry::DWORD& size);
    long WriteRegistryValue(const char* root, const std::string& path, const char* name, const char* value,
                            registry::DWORD size);

private:
    int ReadRegistry(const char* section, const char* key, char* buffer, int& length);
    int ReadMessageFile(const char* section, const char* key, char* buffer, int& length);
    // Runs `access` on the key path of the value: the base key for a shared
    // value, else the section's path with the user key, then, when that
    // fails, with "All Users" (the store then keeps "All Users"). Answers
    // the last status, with the path tried last in `path`.
    long OnValueKey(const char* section, const char* key, std::string& path,
                    const std::function<long(const std::string&)>& access);
    // The key path of a per-user value of `section`.
    std::string SectionPath(const char* section) const;

    CDatos& datos_;
    LocalLock registryLock_;
};

} // namespace vx::vove
