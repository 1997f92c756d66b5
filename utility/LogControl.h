// LogControl.h - the process's view of the control tables shared by every
// process of this library family, and the switches that its initialisation
// reads. Internal to the utility library.
//
// Exports (vx::utility): SystemControlEntry, LogControlEntry, ScrambleEntry,
// Process, FindOwnEntry, IsSet.
#pragma once

#include "utility/SystemLayer.h"

#include <cstdint>

namespace vx::utility {

#pragma pack(push, 1)
// One process using the library; 16 bytes in "\SYSTEM_CONTROL\SYSTEM".
struct SystemControlEntry {
    std::uint16_t inUse;
    std::uint32_t processId;
    std::uint16_t logAttached;
    std::uint16_t releaseRequest;
    std::uint16_t closeRequest;
    std::uint32_t logIndex;
};
static_assert(sizeof(SystemControlEntry) == 16);

// The state of one file (log or upload) of a working directory.
struct FileControl {
    std::uint32_t handle; // 0: the open file stays with the process that opened it
    std::uint16_t open;
    std::uint16_t headingPending;
    std::uint16_t releaseRequested;
    std::uint16_t closeRequested;
    std::uint32_t reserved;
};
static_assert(sizeof(FileControl) == 16);

// One working directory; 302 bytes in "\LOG_CONTROL\LOG".
struct LogControlEntry {
    std::uint16_t inUse;
    char directory[260];
    std::uint32_t firstWriter;
    FileControl log;
    FileControl upload;
    std::uint32_t attached; // its last two bytes were once a reserved field of their own
};
static_assert(sizeof(LogControlEntry) == 302);

// One scramble string and its option; 102 bytes in "\TEXT_ENCRYPT\TEXT".
struct ScrambleEntry {
    char text[100];
    std::uint16_t option;
};
static_assert(sizeof(ScrambleEntry) == 102);
#pragma pack(pop)

inline constexpr const char* kSystemControlPool = "\\SYSTEM_CONTROL\\SYSTEM";
inline constexpr const char* kDirectoryPool = "\\SYSTEM_CONTROL\\DIRECTRI";
inline constexpr const char* kLogControlPool = "\\LOG_CONTROL\\LOG";
inline constexpr const char* kScramblePool = "\\TEXT_ENCRYPT\\TEXT";
inline constexpr const char* kEventBuffer = "\\EVENT\\BUFFER";
inline constexpr const char* kLoggerBuffer = "\\LOGGER\\BUFFER";

// What this process holds of the shared state; filled by utility_initialise
// and emptied by its process-exit procedure.
struct Process {
    // Switches read once by the initialisation.
    std::uint16_t eventRecording = 0;
    std::uint16_t synchronising = 0;
    std::uint16_t tracing = 0;

    void* directory = nullptr;
    HMTX directoryMutex = nullptr;
    SystemControlEntry* systemControl = nullptr;
    ULONG systemControlCount = 0;
    HMTX systemControlMutex = nullptr;
    LogControlEntry* logControl = nullptr;
    ULONG logControlCount = 0;
    HMTX logControlMutex = nullptr;
    ScrambleEntry* scramble = nullptr;
    ULONG scrambleCount = 0;
    HMTX scrambleMutex = nullptr;
    char scrambleKey[11] = {};

    void* eventBuffer = nullptr;
    HMTX eventBufferMutex = nullptr;
    void* loggerBuffer = nullptr;
    HMTX loggerBufferMutex = nullptr;

    // Failed holds in a row of the system control and log control semaphores.
    int systemControlFailures = 0;
    int logControlFailures = 0;
    // The log control entry of the working directory was found.
    bool logAttached = false;
    // Set after the emergency line: this process writes "system.log" no more.
    bool logFileStopped = false;
};

// This process's state (never destroyed: lines may come from late threads).
Process& ThisProcess();

// The in-use system control entry of the calling process, or null.
SystemControlEntry* FindOwnEntry();

// The ring buffer `name`, made by this process's first use (once, whichever
// thread comes first); false when it cannot be made (the next use tries again).
bool EnsureBuffer(const char* name, ULONG capacity, void*& buffer, HMTX& mutex);

// Thread attach on a thread's first call into the library once it is
// initialised; its thread detach runs when the thread ends.
void NoteCallingThread();

// A switch: present and its byte value not 0. A missing key writes no line.
bool IsSet(const char* key);

// Gives back, by the process-exit procedure, what the initialisation and the
// sinks made.
void FreeLogState();

} // namespace vx::utility
