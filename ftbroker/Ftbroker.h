// Ftbroker.h - the agent proxy "ftbroker": the library that carries the
// till's South-African card payment calls to the payment agent over TCP.
// Each remote-call function turns its parameters into one request line,
// sends it on the calling thread's own agent connection, waits for the
// agent's reply line and hands its fields back as outputs and a return code.
//
// Exports (C names): the life cycle (ftbroker_dll_entry, ftbroker_initialise,
// ftbroker_init_callback, ftbroker_thread_exit, ftbroker_process_exit,
// find_instance, allocate_instance), the agent link (agent_send_request,
// agent_await_reply), every function of FTBROKER_REMOTE_CALLS
// (RemoteCallTable.h), gf_translate_rc and the card-reader operations
// (CardReader.h). serve_agent_request is the library's own: only the wait
// calls it, for a request that arrived on the thread's agent port.
//
// Names. Every function is exported under its plain name
// (ft_set_payment_amount). Callers that know some of them by a decorated
// name ("_ft_set_payment_amount@8": underscore, name, "@", parameter bytes)
// keep that map in their own binding; the byte counts are the table's second
// column.
//
// Wire. A request line is "?|name|field|...|" and a line feed; a reply is
// "!", a separator S of the agent's choosing, the name, S, the return code,
// S, and each output closed by S. Fields are never escaped, so a text
// parameter holding "|", a carriage return or a line feed is refused with
// 32020 before anything is sent. A request line longer than 2047 characters
// is refused the same way. The link is plain TCP as the agent speaks it;
// the shipped configuration points it at loopback.
//
// A remote call takes only the reply that names its own function (others
// are logged and passed over within the call's time-out), and its return
// code must be a decimal number (an optional sign and digits, nothing
// else): any other code ends the call with FT_COMMS_INVALID_ARGUMENT
// (32073), never 0.
//
// Outputs are written only on an agent code of 0, in order, up to the first
// missing field (32020). A text output takes at most the characters the
// table gives it (its buffer needs one more for the terminator) and a byte
// output at most the count the call sends for it; a longer field gives 32020
// and writes nothing into that output.
//
// Library entry: ftbroker_dll_entry(1) is the process attach (the use count
// "\USECOUNT\ftbroker", then ftbroker_initialise), 2 a thread attach, 3 a
// thread detach and 0 the process detach; a loader calls it once the
// library and "utility" and "sockets" are initialised. A thread that gets an
// instance entry has its thread detach run when it ends.
#pragma once

#include "ftbroker/RemoteCallTable.h"
#include "utility/Codecs.h"
#include "utility/LifeCycle.h"
#include "utility/SystemLayer.h"

#include <cstdint>

// One entry of the instance table "\PROXY\FTBROKER", shared by every
// process. reader_module only marks a loaded reader library (1); the
// module's handle itself is kept per process (vx::ftbroker::ReaderModule).
struct FTBROKER_INSTANCE {
    std::uint32_t in_use;
    std::uint32_t process_id;
    std::uint32_t thread_id;
    std::uint32_t port_acquired;
    std::uint32_t port_open;
    std::uint32_t port_handle;
    char reader_tag[100];
    std::uint32_t reader_module;
};
static_assert(sizeof(FTBROKER_INSTANCE) == 128);

extern "C" {

// The entry reasons of ftbroker_dll_entry.
enum : ULONG { FTBROKER_PROCESS_DETACH = 0, FTBROKER_PROCESS_ATTACH = 1, FTBROKER_THREAD_ATTACH = 2,
               FTBROKER_THREAD_DETACH = 3 };

// The library's entry: true accepts; a process attach whose use count or
// initialisation fails answers false.
int ftbroker_dll_entry(ULONG reason);
// Initialises the library under the life cycle of "utility"; 0 or the code
// of start_initialisation, the callback or finish_initialisation.
APIRET ftbroker_initialise(const char* configuration_file);
// Opens the instance table ("ftbroker.max_instances" entries; 32060 when it
// is missing or 0) and registers the exit procedures (32051 on failure).
APIRET ftbroker_init_callback(const char* configuration_file, EXIT_PROC thread_exit, EXIT_PROC process_exit,
                              int first);
void ftbroker_thread_exit(ULONG argument);
void ftbroker_process_exit(ULONG argument);

// The calling thread's entry: 0 and its index; 32051 when it has none; 30001
// when the thread's ids cannot be read.
APIRET find_instance(ULONG* index);
// A fresh entry for the calling thread: 0 and its index; 32050 when every
// entry is taken; 30001 when the ids or the table's semaphore fail.
APIRET allocate_instance(ULONG* index);

// Sends one line (its characters without the terminator) on the calling
// thread's agent port, connecting first when needed: 0; 32051 when no port
// can be acquired or the transmit fails; 32072 when the agent cannot be
// reached or closes the fresh connection as well; an instance code.
APIRET agent_send_request(const char* line);
// Waits for the agent's reply line in `buffer` (`capacity` bytes), serving
// notices and the agent's own requests meanwhile: 0 with the separator and
// the cursor (the terminated end of the reply's name field); 32063 on a
// time-out, 32051 on a lost connection, 32020 for a reply without a
// separator after its name, the dispatcher's code, or a code the driver
// gave from 32000 to 33000. After a failure the thread's port is closed.
// The time-out is the whole wait's: whatever arrives meanwhile, the wait
// ends with 32063 once it has passed. A reply of any name is taken; the
// remote calls wait with AwaitReplyTo.
APIRET agent_await_reply(char* buffer, ULONG capacity, ULONG timeout_ms, char* separator, char** cursor);
// Serves one request line that the agent sent during a wait on `port`, the
// calling thread's agent port (AgentRequests.cpp): 0 once answered; another
// code ends the wait. Not exported.
APIRET serve_agent_request(ULONG port, const char* line);

#define FTBROKER_DECLARE(name, bytes, sent, received, ...) APIRET name(FT_PARAMETERS(__VA_ARGS__));
FTBROKER_REMOTE_CALLS(FTBROKER_DECLARE)
#undef FTBROKER_DECLARE

// The brief operator text of `code` (rc_translation.brief.<name>) in
// `buffer` (512 characters and the terminator); answers `buffer`. Local: no
// agent call.
char* gf_translate_rc(ULONG code, char* buffer);

} // extern "C"

namespace vx::ftbroker {

// A row of the remote-call table as the calls read it.
struct CallRow {
    const char* name;
    unsigned bytes;
    const char* sent;
    const char* received;
    const char* kinds; // "u, i", as the table writes them
};
// Every row, in table order.
const CallRow* CallRows(std::size_t* count);

// The reader library of an entry of this process (null when none).
HMODULE ReaderModule(ULONG index);
void SetReaderModule(ULONG index, HMODULE module);

// agent_await_reply for the call of function `name` (the request name):
// a reply that names another function (compared without regard to case) is
// logged and passed over, and the wait goes on within its time-out. A null
// `name` takes any reply.
APIRET AwaitReplyTo(const char* name, char* buffer, ULONG capacity, ULONG timeout_ms, char* separator,
                    char** cursor);

// The process's view of the instance table (null before initialisation).
FTBROKER_INSTANCE* InstanceTable(ULONG* count);

} // namespace vx::ftbroker
