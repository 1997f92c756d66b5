// Async.h - the serial port driver "async": the port-driver interface
// (ports/driver/PortDriver.h) over the serial devices of the system root
// ("COMn", platform/serial/CommApi.h), with a modem exchange at open and
// close.
//
// Exports (C names): port_async_acquire, port_async_open, port_async_listen,
// port_async_checkpoint, port_async_receive, port_async_transmit,
// port_async_close, port_async_release, port_async_statistics,
// async_initialise; with the monitor and the generic_ dispatch functions of
// the driver interface.
//
// Ports are 364-byte blocks in the shared pool "\COMMS\ASYNCP"
// ("async.max_instances" of them, 1 when 0); settings are read per port as
// tag "." key. Several ports may name one device; an open on a busy device
// waits (one attempt every 200 ms, "congestion_ms_timeout" at most) and the
// waiter that began first is served first. Its start is taken from the
// machine's monotonic clock in milliseconds, so waiters of different
// processes compare. 30004 is a busy device, 30006 a time-out, 30009 a
// congestion time-out, 30012 a failed modem exchange, 30001 any other
// failure (reported). A close pauses for the device to settle: 1000 ms, or
// the global "async.close_ms_settle" when that is above 0.
//
// Not available on this platform: DTR handshake ("handshake" 2) and DSR
// flow control and sensitivity (16, 32) are accepted and ignored by the
// device layer; the modem control lines of a pseudo-terminal do not move.
#pragma once

#include "ports/driver/PortDriver.h"

extern "C" {

APIRET port_async_acquire(ULONG* handle, const char* tag);
APIRET port_async_open(ULONG handle);
APIRET port_async_listen(ULONG handle, ULONG* new_handle, ULONG timeout_ms);
APIRET port_async_checkpoint(ULONG handle);
APIRET port_async_receive(ULONG handle, void* buffer, ULONG size, ULONG* received, ULONG timeout_ms);
APIRET port_async_transmit(ULONG handle, const void* data, ULONG length);
APIRET port_async_close(ULONG handle);
APIRET port_async_release(ULONG handle);
APIRET port_async_statistics(ULONG handle, PORT_STATISTICS* record);

// The driver's initialisation (once a process, after utility_initialise).
APIRET async_initialise(const char* configuration_file);

} // extern "C"
