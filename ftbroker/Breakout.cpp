// Breakout.cpp - the breakout virtual port over the serial driver.
#include "ftbroker/Breakout.h"

#include "ports/async/Async.h"
#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include <mutex>
#include <string>

namespace {

// The process's breakout port and its state, guarded by `mutex`.
struct BreakoutPort {
    // Held by every export for its whole run, driver calls included, so a receive waiting out its
    // time-out makes the other operations wait too.
    std::mutex mutex;
    // Has meaning only while `acquired` is true; after a release the old number stays here unused.
    ULONG port = 0;
    bool acquired = false;
    // True only while `acquired` is true as well: MakeReady sets it second, and close clears it
    // first.
    bool opened = false;
};

// The function-local static is built on first use, and C++ makes that construction happen once
// even when threads race to it.
BreakoutPort& Breakout() {
    static BreakoutPort breakout;
    return breakout;
}

// Each operation's trace: the file and its line as the function.
#define BREAKOUT_HELLO() ::hello(__FILE__, std::to_string(__LINE__).c_str())
// A macro rather than a function, so that the function and line logged are those of the failing
// call.
#define BREAKOUT_FAILED(code, text) ::event('5', __FILE__, __func__, __LINE__, (code), "%s", (text))

// After a failed driver call: the port closed and released, back to free.
// A handle that was never acquired is left alone: it may be another's port.
APIRET Reset(BreakoutPort& breakout, APIRET code) {
    // Tests `acquired` and not `opened`, so a port whose opening failed is still closed and
    // released. The results of both calls are dropped, because the caller must get the code of the
    // first failure.
    if (breakout.acquired) {
        port_async_close(breakout.port);
        port_async_release(breakout.port);
    }
    breakout.opened = false;
    breakout.acquired = false;
    return code;
}

// The caller must hold the mutex. Each step is skipped when its flag is already set, so a ready
// port costs no driver call.
APIRET MakeReady(BreakoutPort& breakout) {
    if (!breakout.acquired) {
        const char* named = lookup_get_string("this_reader.service_config_tag");
        // A null lookup result becomes an empty tag, since a std::string cannot be built from
        // null.
        const std::string tag = named == nullptr ? "" : named;
        const APIRET rc = port_async_acquire(&breakout.port, tag.c_str());
        if (rc != 0) {
            BREAKOUT_FAILED(rc, "port_acquire failed ");
            // `acquired` is still false here, so Reset makes no driver call and just hands back
            // the code.
            return Reset(breakout, rc);
        }
        breakout.acquired = true;
    }
    if (!breakout.opened) {
        const APIRET rc = port_async_open(breakout.port);
        if (rc != 0) {
            BREAKOUT_FAILED(rc, "port_open failed ");
            return Reset(breakout, rc);
        }
        breakout.opened = true;
    }
    return 0;
}

} // namespace

extern "C" {

APIRET breakout_virtual_open(ULONG, ULONG) {
    BREAKOUT_HELLO();
    BreakoutPort& breakout = Breakout();
    std::lock_guard lock(breakout.mutex);
    return MakeReady(breakout);
}

APIRET breakout_virtual_transmit(const void* data, ULONG length) {
    BREAKOUT_HELLO();
    BreakoutPort& breakout = Breakout();
    std::lock_guard lock(breakout.mutex);
    // A nonzero code here has already been logged and the port reset by MakeReady.
    if (const APIRET rc = MakeReady(breakout)) return rc;
    if (const APIRET rc = port_async_transmit(breakout.port, data, length)) {
        BREAKOUT_FAILED(rc, "port_transmit failed ");
        return Reset(breakout, rc);
    }
    return 0;
}

APIRET breakout_virtual_receive(void* buffer, ULONG size, ULONG* received, ULONG timeout_ms) {
    BREAKOUT_HELLO();
    BreakoutPort& breakout = Breakout();
    std::lock_guard lock(breakout.mutex);
    if (const APIRET rc = MakeReady(breakout)) return rc;
    // Any nonzero code gives the port up, so the next open, transmit or receive acquires it again
    // and rereads the tag.
    if (const APIRET rc = port_async_receive(breakout.port, buffer, size, received, timeout_ms)) {
        BREAKOUT_FAILED(rc, "port_receive failed ");
        return Reset(breakout, rc);
    }
    return 0;
}

APIRET breakout_virtual_port(const void* data, ULONG length, void* buffer, ULONG size, ULONG* received,
                             ULONG timeout_ms) {
    BREAKOUT_HELLO();
    BreakoutPort& breakout = Breakout();
    // One lock spans both the sending and the receiving, so no other thread's operation can slip
    // between a request and its answer.
    std::lock_guard lock(breakout.mutex);
    if (!breakout.acquired || !breakout.opened) return 0;
    if (const APIRET rc = port_async_transmit(breakout.port, data, length)) {
        BREAKOUT_FAILED(rc, "port_transmit failed ");
        return rc;
    }
    if (const APIRET rc = port_async_receive(breakout.port, buffer, size, received, timeout_ms)) {
        BREAKOUT_FAILED(rc, "port_receive failed ");
        return rc;
    }
    return 0;
}

APIRET breakout_virtual_close(ULONG, ULONG) {
    BREAKOUT_HELLO();
    BreakoutPort& breakout = Breakout();
    std::lock_guard lock(breakout.mutex);
    // Closing comes before releasing, and each is skipped when its flag is clear, so closing a
    // free port answers 0 without a driver call.
    if (breakout.opened) {
        if (const APIRET rc = port_async_close(breakout.port)) {
            BREAKOUT_FAILED(rc, "port_close failed ");
            return Reset(breakout, rc);
        }
        breakout.opened = false;
    }
    if (breakout.acquired) {
        if (const APIRET rc = port_async_release(breakout.port)) {
            BREAKOUT_FAILED(rc, "port_release failed ");
            return Reset(breakout, rc);
        }
        breakout.acquired = false;
    }
    return 0;
}

} // extern "C"
