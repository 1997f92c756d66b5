// ServerTls.h - what the simulated peers that serve TLS share: the server
// context made from a certificate and key given as PEM text.
//
// Exports: MakeServerContext.
#pragma once

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace vx::peers {

// A TLS server context holding `certPem` and `keyPem`; the caller frees it
// with SSL_CTX_free. Throws std::runtime_error when the context cannot be
// made or the certificate or key cannot be read.
SSL_CTX* MakeServerContext(const std::string& certPem, const std::string& keyPem);

} // namespace vx::peers
