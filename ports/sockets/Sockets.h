// Sockets.h - the TCP port driver "sockets": the port-driver interface
// (ports/driver/PortDriver.h) over IPv4 stream sockets, client or owner side.
//
// Exports (C names): port_sockets_acquire, port_sockets_open,
// port_sockets_listen, port_sockets_checkpoint, port_sockets_receive,
// port_sockets_transmit, port_sockets_close, port_sockets_release,
// port_sockets_statistics, sockets_initialise; with the monitor and the
// generic_ dispatch functions of the driver interface.
//
// Ports are 344-byte blocks in the shared pool "\COMMS\SOCKETS\PORT"
// ("sockets.max_instances" of them, 1 when 0); settings are read per port
// as tag "." key when needed. Framing: "send_leading_length" puts six
// decimal digits ("%06d") before each message; "delivery_confirmation" has
// the receiver answer each message with the 7 unframed bytes "DELACK" and a
// NUL. Sockets are non-blocking: receives poll every 10 ms within their
// budget, connects every 300 ms ("sockets.open_ms_timeout" / 300 + 1
// tries). 30006 is a time-out, 30007 the peer's close or reset, 30001 any
// other failure (reported).
//
// Where this differs from the old driver: a send that the socket takes only
// in part is completed, polling every 10 ms for at most 30 seconds, so the
// framing never breaks under a slow reader; then "send failed" and 30001.
// A receive's time-out is one deadline for the whole message (its length,
// its body and any tail it discards), measured on the steady clock, so a
// peer that sends the length and then a byte now and then cannot stretch it.
#pragma once

#include "ports/driver/PortDriver.h"

extern "C" {

APIRET port_sockets_acquire(ULONG* handle, const char* tag);
APIRET port_sockets_open(ULONG handle);
APIRET port_sockets_listen(ULONG handle, ULONG* new_handle, ULONG timeout_ms);
APIRET port_sockets_checkpoint(ULONG handle);
APIRET port_sockets_receive(ULONG handle, void* buffer, ULONG size, ULONG* received, ULONG timeout_ms);
APIRET port_sockets_transmit(ULONG handle, const void* data, ULONG length);
APIRET port_sockets_close(ULONG handle);
APIRET port_sockets_release(ULONG handle);
APIRET port_sockets_statistics(ULONG handle, PORT_STATISTICS* record);

// The driver's initialisation (once a process, after utility_initialise).
APIRET sockets_initialise(const char* configuration_file);

} // extern "C"
