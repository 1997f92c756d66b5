// ConfigStore.cpp - settings in the registry and the message file.
#include "vove/ConfigStore.h"

#include "platform/files/CRuntime.h"
#include "vove/CDatos.h"
#include "vove/NamedLock.h"
#include "vove/ResultCodes.h"

#include <algorithm>
#include <cstring>

namespace vx::vove {

namespace {

// Looks settings up and stores them in the registry, and takes result texts from a message file.
// ReadConfig sends the section "Error" to the file and any other section to the registry. Registry
// reads and writes share one route: OnValueKey works out the key path, runs the caller's lambda on
// it and may run it again on a fallback path, with registryLock_ held across both attempts. The
// message file is guarded by a named lock of the data store instead. Both reads take `length` as
// the room in the buffer and, on success, give back the bytes copied.
constexpr registry::DWORD kMaxValue = 255;
constexpr int kMaxLine = 511;

// The match is exact and case-sensitive. A name listed here makes OnValueKey ignore both section
// and user key, so changing the list moves where that value is read and written.
bool IsSharedValue(const char* key) {
    static constexpr const char* kShared[] = {"TrainingMode", "Store_ID", "POS_ID", "Operator_ID",
                                              "Eps_Rn",       "State",    "EnterpriseCode"};
    return std::any_of(std::begin(kShared), std::end(kShared), [&](const char* k) { return std::strcmp(k, key) == 0; });
}

bool IsBaseSection(const char* section) {
    static constexpr const char* kSections[] = {"Interpreter", "Common", "Data", "Translator", "Communications"};
    return std::any_of(std::begin(kSections), std::end(kSections),
                       [&](const char* s) { return std::strcmp(s, section) == 0; });
}

registry::HKEY RootOf(const char* root) {
    return std::strcmp(root, "CURRENT_USER") == 0 ? registry::HKEY_CURRENT_USER : registry::HKEY_LOCAL_MACHINE;
}

} // namespace

// A status without a text of its own keeps its number in the answer, so the trace still tells
// which one it was.
std::string RegistryErrorText(long status) {
    switch (status) {
    case registry::ERROR_SUCCESS: return "The operation completed successfully.";
    case registry::ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case registry::ERROR_ACCESS_DENIED: return "Access is denied.";
    case registry::ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case registry::ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case registry::ERROR_BAD_PATHNAME: return "The specified path is invalid.";
    case registry::ERROR_MORE_DATA: return "More data is available.";
    case registry::ERROR_REGISTRY_IO_FAILED: return "The registry could not be read or written.";
    default: return "Registry error " + std::to_string(status) + ".";
    }
}

ConfigStore::ConfigStore(CDatos& datos) : datos_(datos) {}

ConfigStore::~ConfigStore() = default;

// The base sections all map to one key, so the same value name asked under "Common" and under
// "Data" reaches the same registry value.
std::string ConfigStore::SectionPath(const char* section) const {
    return IsBaseSection(section) ? std::string(kPluginKey) : std::string(section);
}

// `size` is the room in `buffer` on entry and the text length on success. After a failure it may
// have been changed by the query, so a caller that tries again must set it anew.
long ConfigStore::ReadRegistryValue(const char* root, const std::string& path, const char* name, char* buffer,
                                    registry::DWORD& size) {
    registry::HKEY key = 0;
    long status = registry::RegOpenKeyEx(RootOf(root), path.c_str(), 0, registry::KEY_READ, &key);
    if (status != registry::ERROR_SUCCESS) return status;
    registry::DWORD type = 0;
    status = registry::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<registry::BYTE*>(buffer), &size);
    // Closed before the status is tested, so a failed query does not leave the key open.
    registry::RegCloseKey(key);
    if (status != registry::ERROR_SUCCESS) return status;
    // A value written with its final NUL reads as the text before it.
    size = static_cast<registry::DWORD>(std::find(buffer, buffer + size, '\0') - buffer);
    return registry::ERROR_SUCCESS;
}

long ConfigStore::WriteRegistryValue(const char* root, const std::string& path, const char* name, const char* value,
                                     registry::DWORD size) {
    registry::HKEY key = 0;
    // This opens an existing key and never creates one; a missing user subkey therefore fails here
    // and sends OnValueKey on to "All Users".
    long status = registry::RegOpenKeyEx(RootOf(root), path.c_str(), 0, registry::KEY_SET_VALUE, &key);
    if (status != registry::ERROR_SUCCESS) return status;
    status = registry::RegSetValueEx(key, name, 0, registry::REG_SZ, reinterpret_cast<const registry::BYTE*>(value),
                                     size);
    // Success is reported only once the key is flushed; a failed flush answers an error although
    // the value has already been set.
    if (status == registry::ERROR_SUCCESS) status = registry::RegFlushKey(key);
    registry::RegCloseKey(key);
    return status;
}

// For section "Common", key "Limit_Eps" and user key "T1", the first attempt goes to kPluginKey +
// "\T1" and the second to kPluginKey + "\All Users". `path` is set before each attempt, so the
// callers can name the last one in their error traces.
long ConfigStore::OnValueKey(const char* section, const char* key, std::string& path,
                             const std::function<long(const std::string&)>& access) {
    if (IsSharedValue(key)) {
        path = kPluginKey;
        return access(path);
    }
    const std::string sectionPath = SectionPath(section);
    const std::string userKey = datos_.UserKey();
    // With "All Users" already in force the first attempt would use the same path as the second,
    // so it is skipped.
    if (userKey != kAllUsers) {
        path = sectionPath + "\\" + userKey;
        const long status = access(path);
        if (status == registry::ERROR_SUCCESS) return status;
        // Any failure status leads here, not just a missing value, and the switch stays in force
        // even when the second attempt fails too.
        datos_.SwitchToAllUsers();
    }
    path = sectionPath + "\\" + kAllUsers;
    return access(path);
}

int ConfigStore::ReadConfig(const char* section, const char* key, char* buffer, int& length) {
    if (std::strcmp(section, "Error") == 0) return ReadMessageFile(section, key, buffer, length);
    return ReadRegistry(section, key, buffer, length);
}

int ConfigStore::ReadRegistry(const char* section, const char* key, char* buffer, int& length) {
    datos_.Trace(3, kTraceDatos, "### Funcion ReadConfigRegistry ###");
    LocalLockHold hold(registryLock_);
    datos_.Trace(3, kTraceDatos, ">>>> REGISTRO BLOQUEADO >>>>");
    // One byte more than the query may fill, all zero at the start.
    char value[kMaxValue + 1] = {};
    registry::DWORD size = kMaxValue;
    std::string path;
    const long status = OnValueKey(section, key, path, [&](const std::string& keyPath) {
        // Reset for each attempt, because a failed query can leave another size behind, which
        // would misstate the room for the second one.
        size = kMaxValue;
        return ReadRegistryValue("LOCAL_MACHINE", keyPath, key, value, size);
    });
    if (status != registry::ERROR_SUCCESS) {
        datos_.Trace(1, kTraceDatos, "    Error al acceder al registro con clave <%s\\%s>", path.c_str(), key);
        datos_.Trace(3, kTraceDatos, ">>>> REGISTRO DESBLOQUEADO >>>>");
        return kDatosFile;
    }
    // The value is cut to the caller's room: with `length` 6 and an 8-byte value, 6 bytes are
    // copied and no NUL is added. A negative `length` copies nothing and comes back as 0.
    const int copied = std::min<int>(length, static_cast<int>(size));
    std::memcpy(buffer, value, static_cast<std::size_t>(std::max(copied, 0)));
    length = std::max(copied, 0);
    datos_.Trace(3, kTraceDatos, ">>>> REGISTRO DESBLOQUEADO >>>>");
    datos_.Trace(3, kTraceDatos, "    <--- Value <%.*s>, Long <%d>", length, buffer, length);
    return kDatosOk;
}

int ConfigStore::ReadMessageFile(const char* section, const char* key, char* buffer, int& length) {
    NamedLock* lock = datos_.FileLock(3);
    if (lock) lock->Wait();
    datos_.Trace(3, kTraceDatos, ">>>> REGCONF BLOQUEADO >>>>");
    const std::string file = datos_.InstallFolder() + "MSGPE.INI";
    // Every return below goes through this lambda; one that bypassed it would leave the named lock
    // held.
    const auto unlock = [&](int code) {
        if (lock) lock->Release();
        datos_.Trace(3, kTraceDatos, ">>>> REGCONF DESBLOQUEADO >>>>");
        return code;
    };
    files::CrtFile* in = files::fopen(file, "rb");
    if (!in || files::fseek(in, 0, SEEK_SET) != 0) {
        if (in) files::fclose(in);
        datos_.Trace(1, kTraceDatos, "    Error al abrir el fichero %s", file.c_str());
        return unlock(kDatosFile);
    }
    const std::string sectionName(section);
    const std::string keyName(key);
    char line[kMaxLine + 1];
    bool inSection = false;
    bool found = false;
    std::string value;
    while (files::fgets(line, sizeof line, in)) {
        std::string_view text(line);
        if (!inSection) {
            // "[name]", the name ending at the line's last ']'.
            const std::size_t close = text.rfind(']');
            // For "[Error]" plus line end the last ']' is at 6, so the 5 characters from 1 are
            // compared. Once true the flag is never cleared, so later section lines are treated
            // like ordinary lines.
            inSection = !text.empty() && text.front() == '[' && close != std::string_view::npos &&
                        text.substr(1, close - 1) == sectionName;
            continue;
        }
        const std::size_t equals = text.rfind('=');
        // The name must match exactly up to the '=', with no blanks trimmed; "100 =text" does not
        // answer for "100".
        if (equals == std::string_view::npos || text.substr(0, equals) != keyName) continue;
        std::size_t start = equals + 1;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        // The file is opened in binary mode, so the CR is still in the line and has to be cut
        // along with the LF. Blanks at the end of the text are kept.
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        value.assign(text.substr(start, end - start));
        found = true;
        break;
    }
    // Closed before any result is judged, so the not-found answers release the file as well; a
    // close failure counts only when the key was found.
    const bool closed = files::fclose(in) == 0;
    if (!inSection) {
        datos_.Trace(1, kTraceDatos, "    INFO: Clave <%s> no encontrada en el fichero %s", section, file.c_str());
        return unlock(kDatosNoSection);
    }
    if (!found) {
        datos_.Trace(1, kTraceDatos, "    INFO: Campo <%s> no encontrado en el fichero %s", key, file.c_str());
        return unlock(kDatosNoField);
    }
    if (!closed) return unlock(kDatosUnreadable);
    const int copied = std::min<int>(std::max(length, 0), static_cast<int>(value.size()));
    std::memcpy(buffer, value.data(), static_cast<std::size_t>(copied));
    length = copied;
    return unlock(kDatosOk);
}

int ConfigStore::UpdateConfigRegistry(const char* section, const char* key, const char* value, int& length) {
    datos_.Trace(3, kTraceDatos, "### Funcion UpdateConfigRegistry ###");
    LocalLockHold hold(registryLock_);
    // `length` is the number of bytes to write, so `value` needs no NUL; a negative count writes
    // an empty value.
    const auto size = static_cast<registry::DWORD>(std::max(length, 0));
    std::string path;
    const long status = OnValueKey(section, key, path, [&](const std::string& keyPath) {
        return WriteRegistryValue("LOCAL_MACHINE", keyPath, key, value, size);
    });
    if (status != registry::ERROR_SUCCESS) {
        datos_.Trace(1, kTraceDatos, "    %s", RegistryErrorText(status).c_str());
        datos_.Trace(1, kTraceDatos, "    Error %ld al modificar en registro la clave <%s\\%s>", status, path.c_str(),
                     key);
        return kDatosFile;
    }
    length = static_cast<int>(size);
    return kDatosOk;
}

} // namespace vx::vove
