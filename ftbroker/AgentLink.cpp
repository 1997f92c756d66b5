// AgentLink.cpp - the link to the payment agent: one TCP port of the
// "sockets" driver per calling thread, acquired under
// "ftbroker.service_config_tag" on the thread's first call and kept open
// between calls; every failure closes and releases it, so the thread's next
// call connects afresh. Messages travel with the driver's leading length:
// one transmit is one line, one receive one whole line.
//
// A transmit that finds the connection closed (30007) goes out once more on
// a fresh connection; when that one is closed as well the call ends with
// 32072, so that an agent dropping every connection cannot keep the caller
// sending for ever.
//
// A wait has one deadline, its time-out from the start: each receive is
// given only what is left of it, and notices, the agent's own requests and
// replies to other calls do not extend it. A remote call's wait takes only
// the reply that names its own function; a reply naming another one is
// logged and passed over.
#include "ftbroker/Ftbroker.h"

#include "ports/sockets/Sockets.h"
#include "utility/LogSinks.h"
#include "utility/LookupAccessors.h"
#include "utility/Reports.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr APIRET kPortTimeout = 30006;
constexpr APIRET kPortClosed = 30007;
// The code that ends a wait on a line that is neither a reply, a request nor
// a notice: the agent spoke outside the protocol.
constexpr APIRET kUnrecognised = FT_SUBSYSTEM_FAILURE;

#define LINK_EVENT(cls, code, ...) ::event((cls), __FILE__, __func__, __LINE__, (code), __VA_ARGS__)

// Shows a line that may hold outside text: card numbers are masked first.
void Display(std::string text) {
    text = vx::utility::MaskCardData(std::move(text));
    display_txt(text.data());
}

void ClosePort(FTBROKER_INSTANCE& entry) {
    if (entry.port_open == 1) port_sockets_close(entry.port_handle);
    if (entry.port_acquired == 1) port_sockets_release(entry.port_handle);
    entry.port_open = 0;
    entry.port_acquired = 0;
}

// Which step of finding the port failed.
enum class PortStep { None, Instance, Acquire, Open };

// The calling thread's entry with its port acquired and open.
FTBROKER_INSTANCE* ThreadPort(ULONG& index, APIRET& rc, PortStep& failed) {
    failed = PortStep::None;
    rc = find_instance(&index);
    if (rc != 0) rc = allocate_instance(&index);
    if (rc != 0) {
        failed = PortStep::Instance;
        return nullptr;
    }
    ULONG count = 0;
    FTBROKER_INSTANCE& entry = vx::ftbroker::InstanceTable(&count)[index];
    if (entry.port_acquired == 0) {
        ULONG handle = 0;
        rc = port_sockets_acquire(&handle, lookup_get_string("ftbroker.service_config_tag"));
        if (rc != 0) {
            failed = PortStep::Acquire;
            return &entry;
        }
        entry.port_handle = handle;
        entry.port_acquired = 1;
    }
    if (entry.port_open == 0) {
        rc = port_sockets_open(entry.port_handle);
        if (rc != 0) {
            failed = PortStep::Open;
            return &entry;
        }
        entry.port_open = 1;
    }
    return &entry;
}

} // namespace

extern "C" {

APIRET agent_send_request(const char* line) {
    const ULONG length = static_cast<ULONG>(std::strlen(line));
    for (int attempt = 0;; ++attempt) {
        ULONG index = 0;
        APIRET rc = 0;
        PortStep failed = PortStep::None;
        FTBROKER_INSTANCE* entry = ThreadPort(index, rc, failed);
        if (failed == PortStep::Instance) return rc;
        if (failed == PortStep::Acquire) {
            LINK_EVENT('2', rc, "port_sockets_acquire failed (prt cntrl blk %u)", static_cast<unsigned>(index));
            ClosePort(*entry);
            return FT_SUBSYSTEM_FAILURE;
        }
        if (failed == PortStep::Open) {
            LINK_EVENT('2', rc, "port_sockets_open failed (prt cntrl blk %u)", static_cast<unsigned>(index));
            ClosePort(*entry);
            return FT_SERVER_UNAVAILABLE;
        }
        rc = port_sockets_transmit(entry->port_handle, line, length);
        if (rc == 0) return 0;
        ClosePort(*entry);
        if (rc != kPortClosed) {
            LINK_EVENT('2', rc, "port_sockets_transmit failed");
            return FT_SUBSYSTEM_FAILURE;
        }
        if (attempt == 1) {
            LINK_EVENT('2', FT_SERVER_UNAVAILABLE, "agent closed the fresh connection (prt cntrl blk %u)",
                       static_cast<unsigned>(index));
            return FT_SERVER_UNAVAILABLE;
        }
    }
}

APIRET agent_await_reply(char* buffer, ULONG capacity, ULONG timeout_ms, char* separator, char** cursor) {
    return vx::ftbroker::AwaitReplyTo(nullptr, buffer, capacity, timeout_ms, separator, cursor);
}

} // extern "C"

namespace vx::ftbroker {

APIRET AwaitReplyTo(const char* name, char* buffer, ULONG capacity, ULONG timeout_ms, char* separator,
                    char** cursor) {
    ULONG index = 0;
    APIRET rc = 0;
    PortStep failed = PortStep::None;
    FTBROKER_INSTANCE* entry = ThreadPort(index, rc, failed);
    if (failed == PortStep::Instance) return rc;
    if (failed != PortStep::None) {
        LINK_EVENT('2', rc, failed == PortStep::Acquire ? "port_sockets_acquire failed " : "port_sockets_open failed ");
        ClosePort(*entry);
        return FT_SUBSYSTEM_FAILURE;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const auto timedOut = [&] {
        char line[64];
        std::snprintf(line, sizeof line, "timeout of ( %dms ) reached", static_cast<int>(timeout_ms));
        Display(line);
        return FT_HOST_TIMEOUT;
    };
    APIRET result = 0;
    while (result == 0) {
        // A time-out of 0 leaves each receive to the port tag's own.
        ULONG wait = 0;
        if (timeout_ms != 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) {
                result = timedOut();
                break;
            }
            wait = static_cast<ULONG>(left);
        }
        ULONG got = 0;
        rc = port_sockets_receive(entry->port_handle, buffer, capacity - 1, &got, wait);
        if (rc != 0) {
            if (rc % 10 == kPortTimeout % 10) {
                result = FT_HOST_TIMEOUT;
            } else if (rc < 32000 || rc > 33000) {
                result = FT_SUBSYSTEM_FAILURE;
            } else {
                result = rc;
            }
            break;
        }
        buffer[got] = '\0';
        switch (got == 0 ? '\0' : buffer[0]) {
        case '?':
            result = serve_agent_request(entry->port_handle, buffer);
            break;
        case '*':
            // Outside text: logged as it stands, card numbers masked.
            LINK_EVENT('2', 0, "%s", vx::utility::MaskCardData(buffer + 1).c_str());
            break;
        case '!': {
            const char sep = buffer[1];
            char* end = got > 2 ? std::strchr(buffer + 2, sep) : nullptr;
            if (sep == '\0' || end == nullptr) {
                result = FT_INVALID_ARGUMENT;
                break;
            }
            *end = '\0';
            if (name != nullptr && ::strcasecmp(buffer + 2, name) != 0) {
                // Not this call's reply: its fields are never read.
                const std::string other(buffer + 2, std::min<std::size_t>(end - (buffer + 2), 64));
                LINK_EVENT('2', FT_INVALID_SEQUENCE, "dropped the reply of %s while waiting for the reply of %s",
                           vx::utility::MaskCardData(other).c_str(), name);
                break;
            }
            *separator = sep;
            *cursor = end;
            return 0;
        }
        case '\0':
            if (timeout_ms == 0 || Clock::now() >= deadline) result = timedOut();
            break;
        default:
            Display(std::string("dropped unrecognised command ") + buffer);
            result = kUnrecognised;
            break;
        }
    }
    ClosePort(*entry);
    return result;
}

} // namespace vx::ftbroker
