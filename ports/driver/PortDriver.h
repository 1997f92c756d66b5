// PortDriver.h - what every port driver shares: the pool of port control
// blocks with its acquire, release and statistics, the common frame of the
// nine operations, the closing of a thread's ports at its end, the
// communications monitor and the generic dispatch functions.
//
// Exports (C names, from each driver library that links this one): monitor,
// generic_open, generic_close, generic_release, generic_acquire,
// generic_checkpoint, generic_statistics, generic_listen, generic_transmit,
// generic_receive; PORT_STATISTICS. C++: vx::ports::PortDriver and its
// functions, which a driver calls from its own port_<driver>_ exports.
//
// A port control block starts with in use, owner process id and owner
// thread id (32 bits each) and ends with the statistics record; the
// configuration tag lies where the driver says. A handle is the index of
// its block in the driver's pool. The pool mutex guards only the claiming of
// blocks; one thread uses a port at a time.
//
// The monitor writes the bytes of a message only after the card-data mask,
// and for the agent link and the breakout port (the tags named by
// "ftbroker.service_config_tag" and "this_reader.service_config_tag") only
// the direction, the tag and the byte count: their messages carry card data
// as hexadecimal text or short digit fields that no mask recognises.
#pragma once

#include "utility/SystemLayer.h"

#include <cstdint>
#include <string>

extern "C" {

// The statistics record at the end of every port control block.
struct PORT_STATISTICS {
    ULONG start_time; // seconds since 1970, at acquisition or listening
    ULONG transmit_count;
    ULONG receive_count;
    ULONG bytes_transmitted;
    ULONG bytes_received;
};

// Traces a transmitted (direction 0) or received (direction 1) message in
// form 1 (heading, dump), 2 (coloured, standard output) or 4 (one line); any
// other mode writes nothing.
void monitor(int mode, int direction, const char* tag, const char* context, const void* data, ULONG length,
             ULONG timeout_ms);

// The port operations' types, as the dispatch functions take them.
typedef APIRET (*PORT_HANDLE_FN)(ULONG handle);
typedef APIRET (*PORT_ACQUIRE_FN)(ULONG* handle, const char* tag);
typedef APIRET (*PORT_STATISTICS_FN)(ULONG handle, PORT_STATISTICS* record);
typedef APIRET (*PORT_LISTEN_FN)(ULONG handle, ULONG* new_handle, ULONG timeout_ms);
typedef APIRET (*PORT_TRANSMIT_FN)(ULONG handle, const void* data, ULONG length);
typedef APIRET (*PORT_RECEIVE_FN)(ULONG handle, void* buffer, ULONG size, ULONG* received, ULONG timeout_ms);

// Each calls `function` with the remaining arguments and answers its
// result; 65001 without calling anything when it is absent. The checkpoint
// takes the handle alone, as the operation does.
APIRET generic_open(PORT_HANDLE_FN function, ULONG handle);
APIRET generic_close(PORT_HANDLE_FN function, ULONG handle);
APIRET generic_release(PORT_HANDLE_FN function, ULONG handle);
APIRET generic_checkpoint(PORT_HANDLE_FN function, ULONG handle);
APIRET generic_acquire(PORT_ACQUIRE_FN function, ULONG* handle, const char* tag);
APIRET generic_statistics(PORT_STATISTICS_FN function, ULONG handle, PORT_STATISTICS* record);
APIRET generic_listen(PORT_LISTEN_FN function, ULONG handle, ULONG* new_handle, ULONG timeout_ms);
APIRET generic_transmit(PORT_TRANSMIT_FN function, ULONG handle, const void* data, ULONG length);
APIRET generic_receive(PORT_RECEIVE_FN function, ULONG handle, void* buffer, ULONG size, ULONG* received,
                       ULONG timeout_ms);

} // extern "C"

namespace vx::ports {

// One driver's description and its process's view of the pool.
struct PortDriver {
    const char* poolName;     // "\COMMS\SOCKETS\PORT"
    const char* defaultTag;   // "sockets.default"
    const char* instancesKey; // "sockets.max_instances"
    ULONG blockSize;
    ULONG tagOffset;
    ULONG tagSize;
    APIRET (*close)(ULONG handle); // the driver's close, run at the thread's end
    APIRET (*release)(ULONG handle);

    unsigned char* pool = nullptr;
    HMTX mutex = nullptr;
    ULONG count = 0;
    HEV sync = nullptr;
};

// The instance count ("max_instances", 1 when 0) and the pool of that many
// blocks; reports "failed to allocate control-block of %u bytes".
APIRET OpenPortPool(PortDriver& driver);
// Unmaps this process's view.
void FreePortPool(PortDriver& driver);

// The common frame: 30005 when the driver's initialisation has not
// finished; with a handle, 30001 ("invalid port handle") when it is not
// below the instance count. 0 lets the operation go on.
APIRET PortFrame(PortDriver& driver);
APIRET PortFrame(PortDriver& driver, ULONG handle);

unsigned char* PortBlock(PortDriver& driver, ULONG handle);
PORT_STATISTICS& Statistics(PortDriver& driver, ULONG handle);
std::string PortTag(PortDriver& driver, ULONG handle);

// Claims the first free block under the pool mutex, zero-filled and in use:
// 0 and *handle, or 30001 ("no vacant ports", or the mutex failed).
APIRET ClaimPortBlock(PortDriver& driver, ULONG* handle);

// The operations every driver does the same way (after the frame).
APIRET AcquirePort(PortDriver& driver, ULONG* handle, const char* tag);
APIRET ReleasePort(PortDriver& driver, ULONG handle);
APIRET CopyStatistics(PortDriver& driver, ULONG handle, PORT_STATISTICS* record);

// Closes and releases every port the calling thread of this process owns.
void ClosePortsOfThread(PortDriver& driver);

// Called by a driver's acquire: the calling thread's first call ties its
// end to the closing of its ports (the exit list of module `module`).
void NoteCallingThread(const char* module);

// The monitor of a successful transmit or receive, as the port's
// "monitor_enabled" and "monitor_mode" say.
void MonitorPort(PortDriver& driver, ULONG handle, int direction, const void* data, ULONG length,
                 ULONG timeout_ms);

} // namespace vx::ports
