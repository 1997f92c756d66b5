// DosModules.cpp - modules, entry points, sleeping and the beep.
//
// A module is loaded by its Windows name through the kernel, which finds
// "x.dll" as libx.so in the module directories: the folder part of the name
// (a composed "<libpath>/sequence.dll") chooses nothing on this machine.
#include "utility/Reports.h"
#include "utility/SystemLayer.h"

#include "platform/kernel/Handles.h"
#include "platform/kernel/Modules.h"
#include "platform/kernel/SystemServices.h"
#include "platform/kernel/Threads.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using namespace vx;

extern "C" APIRET DosLoadModule(char* error_buffer, ULONG error_buffer_length, const char* module_name,
                                HMODULE* module_handle) {
    std::string windowsName;
    try {
        windowsName = module_name ? module_name : "";
    } catch (const std::bad_alloc&) {
        UTILITY_REPORT(kernel::ERROR_NOT_ENOUGH_MEMORY, "unable to do strdup");
        return kernel::ERROR_NOT_ENOUGH_MEMORY;
    }
    std::replace(windowsName.begin(), windowsName.end(), '/', '\\');
    HMODULE module = kernel::LoadLibrary(windowsName.c_str());
    if (module) {
        *module_handle = module;
        return NO_ERROR;
    }
    const APIRET error = kernel::GetLastError();
    *module_handle = nullptr;
    if (error_buffer && error_buffer_length > 0) {
        const std::size_t length = module_name ? std::strlen(module_name) : 0;
        const std::size_t kept = std::min<std::size_t>(length, error_buffer_length - 1);
        if (kept > 0) std::memcpy(error_buffer, module_name, kept);
        error_buffer[kept] = '\0';
    }
    UTILITY_REPORT(error, " LoadLibrary failure %s", windowsName.c_str());
    return error;
}

extern "C" APIRET DosQueryProcAddr(HMODULE module_handle, ULONG ordinal, const char* procedure_name, PFN* address) {
    if (!module_handle) return ERROR_INVALID_HANDLE;
    // An ordinal (16 bits) travels in the name's place, as a value below 0x10000.
    const char* wanted =
        ordinal ? reinterpret_cast<const char*>(static_cast<std::uintptr_t>(ordinal & 0xFFFFu)) : procedure_name;
    const kernel::FARPROC found = kernel::GetProcAddress(module_handle, wanted);
    *address = reinterpret_cast<PFN>(found);
    return found ? NO_ERROR : kernel::GetLastError();
}

extern "C" APIRET DosSleep(ULONG milliseconds) {
    kernel::Sleep(milliseconds);
    return NO_ERROR;
}

extern "C" APIRET DosBeep(ULONG frequency, ULONG duration_ms) {
    kernel::Beep(frequency, duration_ms);
    return NO_ERROR;
}
