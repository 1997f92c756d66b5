// AgentRequests.cpp - the agent's own requests, served while a remote call
// waits for its reply. No local operation is offered to the agent yet: every
// request is answered as an unsupported one, "!|gf_handshake|32054||", and
// the waiting call ends with 32054.
#include "ftbroker/Ftbroker.h"

#include "utility/Reports.h"

#include <cstring>

extern "C" APIRET serve_agent_request(ULONG, const char* line) {
    if (std::strlen(line) >= 2048) {
        ::event('3', __FILE__, __func__, __LINE__, FT_INVALID_ARGUMENT, "request-string is too long");
        return FT_INVALID_ARGUMENT;
    }
    agent_send_request("!|gf_handshake|32054||\n");
    ::event('3', __FILE__, __func__, __LINE__, FT_UNSUPPORTED, "dropped unsupported request %s",
            vx::utility::MaskCardData(line).c_str());
    return FT_UNSUPPORTED;
}
