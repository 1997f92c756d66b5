// SysInfo.cpp - the system-information program and the registry reader.
#include "eft/shared/SysInfo.h"

#include "eft/shared/MessageBoxes.h"
#include "platform/files/FileSystemObject.h"
#include "platform/vb/Interaction.h"
#include "platform/vb/Strings.h"
#include "platform/vb/VbError.h"

namespace vx::eft {
namespace {

// Finds the system-information program through the registry and starts it, and reads single
// registry values as text. StartSysInfo calls GetKeyValue up to twice: first for a complete
// program path, then for a folder that must contain the program. The reader reports failure by its
// answer, while the launcher turns a failed search or a raised run-time error into the error box.
constexpr registry::DWORD kOpenAccess = 0x2003F;
// Also the largest value that can be read: a longer one makes the query fail, and GetKeyValue then
// answers False.
constexpr std::size_t kBufferSize = 1024;

} // namespace

void StartSysInfo() {
    try {
        std::string program;
        if (!GetKeyValue(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", program)) {
            std::string folder;
            const files::FileSystemObject fso;
            // The order matters: the file is looked for only once the folder has been read,
            // because a failed read leaves the folder empty.
            if (!GetKeyValue(registry::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
                             folder) ||
                !fso.FileExists(folder + "\\MSINFO32.EXE")) {
                // Neither value leads to the program: the error box tells so.
                msgError(vb::VbError(53, "EFT", vb::ErrorText(53)), "", 0);
                return;
            }
            program = folder + "\\MSINFO32.EXE";
        }
        // Reached with a path from either lookup. A run-time error raised here goes to the handler
        // below, so the caller never sees it.
        vb::Shell(program, vb::vbNormalFocus);
    } catch (const vb::VbError& e) {
        msgError(e, "", 0);
    }
}

bool GetKeyValue(registry::HKEY KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal) {
    registry::HKEY key = 0;
    if (registry::RegOpenKeyEx(KeyRoot, KeyName.c_str(), 0, kOpenAccess, &key) != 0) {
        KeyVal.clear();
        return false;
    }
    std::string buffer(kBufferSize, '\0');
    registry::DWORD type = 0;
    registry::DWORD size = static_cast<registry::DWORD>(buffer.size());
    const auto status = registry::RegQueryValueEx(key, SubKeyRef.c_str(), nullptr, &type,
                                                  reinterpret_cast<registry::BYTE*>(buffer.data()), &size);
    // Closed before the status is tested, so the failure path below cannot leave the key open.
    registry::RegCloseKey(key);
    if (status != 0) {
        KeyVal.clear();
        return false;
    }
    // The query has replaced the capacity in size by the value's byte count, so this cuts off the
    // unused rest of the buffer.
    buffer.resize(size);
    // The returned size counts the terminating zero when there is one.
    if (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
    if (type == registry::REG_SZ) {
        KeyVal = buffer;
    } else if (type == registry::REG_DWORD) {
        std::string hex;
        for (auto it = buffer.rbegin(); it != buffer.rend(); ++it)
            hex += vb::Hex(vb::Variant(static_cast<std::int32_t>(static_cast<unsigned char>(*it))));
        KeyVal = vb::CStr(vb::Variant(vb::CLng(vb::Variant("&h" + hex))));
    }
    return true;
}

} // namespace vx::eft
