// WinBase.h - the Windows types, constants and error codes that the kernel
// stand-in speaks.
//
// Exports: HANDLE, HMODULE, BOOL, DWORD, LONG, the wait answers (WAIT_OBJECT_0,
// WAIT_ABANDONED, WAIT_TIMEOUT, WAIT_FAILED), INFINITE, the pseudo-handles, the
// thread priorities and the ERROR_* numbers that GetLastError answers.
//
// The values are the Windows ones, because callers compare them with numbers
// taken from the original (a wait answering 0x80, a release failing with 288).
#pragma once

#include <cstdint>

namespace vx::kernel {

using BOOL = int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using HANDLE = void*;
using HMODULE = void*;
using LPCSTR = const char*;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Security attributes are accepted and ignored: every object is owner-only.
struct SECURITY_ATTRIBUTES {
    DWORD nLength = sizeof(SECURITY_ATTRIBUTES);
    void* lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = FALSE;
};

// Handles that Create* answers on failure are null, except CreateFile's,
// which is INVALID_HANDLE_VALUE; CreateFileMapping takes it for the paging file.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr DWORD INFINITE = 0xFFFFFFFFu;

inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000u;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080u;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080u;
inline constexpr DWORD WAIT_TIMEOUT = 258u;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64u;

inline constexpr DWORD STILL_ACTIVE = 259u;
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
inline constexpr DWORD STACK_SIZE_PARAM_IS_A_RESERVATION = 0x00010000u;

inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// Access rights: accepted and checked only where a view's protection follows.
inline constexpr DWORD SYNCHRONIZE = 0x00100000u;
inline constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001u;
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;
inline constexpr DWORD EVENT_MODIFY_STATE = 0x00000002u;
inline constexpr DWORD SEMAPHORE_ALL_ACCESS = 0x001F0003u;
inline constexpr DWORD PAGE_READONLY = 0x02u;
inline constexpr DWORD PAGE_READWRITE = 0x04u;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002u;
inline constexpr DWORD FILE_MAP_READ = 0x0004u;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001Fu;

// MsgWaitForMultipleObjects wake masks (the queue-status bits).
inline constexpr DWORD QS_KEY = 0x0001u;
inline constexpr DWORD QS_MOUSEMOVE = 0x0002u;
inline constexpr DWORD QS_MOUSEBUTTON = 0x0004u;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008u;
inline constexpr DWORD QS_TIMER = 0x0010u;
inline constexpr DWORD QS_PAINT = 0x0020u;
inline constexpr DWORD QS_SENDMESSAGE = 0x0040u;
inline constexpr DWORD QS_HOTKEY = 0x0080u;
inline constexpr DWORD QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON;
inline constexpr DWORD QS_INPUT = QS_MOUSE | QS_KEY;
inline constexpr DWORD QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY;
inline constexpr DWORD QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;

// The error numbers GetLastError answers.
inline constexpr DWORD ERROR_SUCCESS = 0;
inline constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_ACCESS_DENIED = 5;
inline constexpr DWORD ERROR_INVALID_HANDLE = 6;
inline constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr DWORD ERROR_OUTOFMEMORY = 14;
inline constexpr DWORD ERROR_NOT_SUPPORTED = 50;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
inline constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
inline constexpr DWORD ERROR_MAX_THRDS_REACHED = 164;
inline constexpr DWORD ERROR_ALREADY_EXISTS = 183;
inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr DWORD ERROR_NOT_OWNER = 288;
inline constexpr DWORD ERROR_TOO_MANY_POSTS = 298;
inline constexpr DWORD ERROR_INVALID_ADDRESS = 487;
inline constexpr DWORD ERROR_MAPPED_ALIGNMENT = 1132;
inline constexpr DWORD ERROR_NO_SYSTEM_RESOURCES = 1450;

} // namespace vx::kernel
