// Breakout.h - the breakout virtual port: the payment agent's way through
// the proxy to a serial device at the till. One port of the serial driver
// "async" per process, acquired under the tag that
// "this_reader.service_config_tag" names (read at each acquisition) and
// kept open between requests until the agent closes it or a failure resets
// it; the bytes pass through unchanged.
//
// Exports (C names): breakout_virtual_open, breakout_virtual_close,
// breakout_virtual_port, breakout_virtual_transmit,
// breakout_virtual_receive. They are exported under these plain names, as
// every function of the library is; callers that know them by decorated
// names map them in their own binding: "_breakout_virtual_open@8",
// "_breakout_virtual_close@8", "_breakout_virtual_port@24",
// "_breakout_virtual_transmit@8", "_breakout_virtual_receive@16".
//
// Open, transmit and receive first make the port ready (acquired, then
// opened); their driver failures are logged (class '5', the driver's code,
// "port_... failed "), close and release the port and answer the driver's
// code. breakout_virtual_port sends and then receives only on a port that
// is ready (else it answers 0 and leaves `received` alone); its failures
// leave the port open. One process-local lock serialises the operations,
// so that threads driving the port at once never acquire it twice or use
// it while another closes it.
#pragma once

#include "utility/SystemLayer.h"

extern "C" {

APIRET breakout_virtual_open(ULONG unused1, ULONG unused2);
APIRET breakout_virtual_close(ULONG unused1, ULONG unused2);
APIRET breakout_virtual_port(const void* data, ULONG length, void* buffer, ULONG size, ULONG* received,
                             ULONG timeout_ms);
APIRET breakout_virtual_transmit(const void* data, ULONG length);
APIRET breakout_virtual_receive(void* buffer, ULONG size, ULONG* received, ULONG timeout_ms);

} // extern "C"
