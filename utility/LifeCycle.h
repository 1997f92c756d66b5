// LifeCycle.h - the exit list and the life cycle that the four libraries of
// this family share: a machine-wide use count, the first initialiser, the
// initialisation between start_initialisation and finish_initialisation, and
// the thread-exit and process-exit procedures run in exit order.
//
// Exports (C names): DosExitList, register_exit, deregister_exit,
// AttachThreadProc, specific_cleanup_all, general_cleanup_all, ExitListProc,
// start_initialisation, finish_initialisation, synchronise, start_thread,
// kill_thread, utility_initialise; EXIT_PROC, INIT_CALLBACK. C++:
// vx::utility::LibraryEntry, EntryReason, ExitListNames, CurrentModuleName.
//
// How the library lives here: a process initialises it with
// utility_initialise (the other libraries of the family run LibraryEntry's
// attach the same way, with their own initialisation); once initialised, a
// thread's first report or line runs thread attach and registers a
// kernel::AtThreadExit hook that runs thread detach when the thread ends;
// process detach (the thread-exit procedures of the detaching thread, then
// the process-exit procedures) runs at the process's end, before the
// kernel's own state goes.
#pragma once

#include "utility/SystemLayer.h"

#include <string>
#include <vector>

extern "C" {

typedef void (*EXIT_PROC)(ULONG argument);
typedef APIRET (*INIT_CALLBACK)(const char* configuration_file, EXIT_PROC thread_exit, EXIT_PROC process_exit,
                                int first);

// The low byte of `code`: 1 adds an entry under the current module name
// (exit order in bits 8 to 15), 2 lowers its registration count, 3 does
// nothing. Answers 0; 65001 when the list cannot grow; 1 for another
// operation ("DosExitList failed - invalid parameter"); 640 when the exit
// list lock cannot be had within 2000 ms (nothing changed).
APIRET DosExitList(ULONG code, EXIT_PROC thread_exit, EXIT_PROC process_exit);
APIRET register_exit(ULONG order, EXIT_PROC thread_exit, EXIT_PROC process_exit);
APIRET deregister_exit(EXIT_PROC procedure);
void AttachThreadProc(const char* module_name);
void specific_cleanup_all(const char* module_name);
APIRET general_cleanup_all(const char* module_name);
// Runs every thread-exit procedure and empties the list: 1, or 258.
ULONG ExitListProc(void);

// Opens the module's sync event and first-initialiser mutex, waits for the
// first initialiser when this process is not first, sets the current module
// name and calls init_callback(file, thread_exit, process_exit, first).
APIRET start_initialisation(const char* module_name, INIT_CALLBACK init_callback, const char* configuration_file,
                            EXIT_PROC process_exit, EXIT_PROC thread_exit, HEV* sync_event);
APIRET finish_initialisation(const char* module_name, const char* version_text, HEV sync_event);
APIRET synchronise(HEV sync_event);
APIRET start_thread(PFNTHREAD function, TID* thread_id, ULONG stack_size, std::uintptr_t argument);
APIRET kill_thread(TID thread_id);

// The library's own initialisation: settings, control tables, scrambling
// table, banner, version check against "6.0.1.01", identifier and memory
// check. An empty name means ".\system.dna".
APIRET utility_initialise(const char* configuration_file);

} // extern "C"

namespace vx::utility {

enum class EntryReason { ProcessAttach, ThreadAttach, ThreadDetach, ProcessDetach };

// The entry routine every library of the family runs under its own module
// name with its own initialisation; true accepts.
bool LibraryEntry(const char* module_name, APIRET (*initialise)(const char*), EntryReason reason);

// The module names of the exit list in list order, with their orders and
// registration counts.
struct ExitListEntryView {
    std::string module;
    int order;
    long registrations;
    long attachedThreads;
};
std::vector<ExitListEntryView> ExitListEntries();
std::string CurrentModuleName();
void SetCurrentModuleName(const char* module_name);

} // namespace vx::utility
