// ServerTls.cpp - the peers' TLS server context (see ServerTls.h).
#include "peers/support/ServerTls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <stdexcept>

namespace vx::peers {

SSL_CTX* MakeServerContext(const std::string& certPem, const std::string& keyPem) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) throw std::runtime_error("the TLS context cannot be made");
    // The BIOs read straight from the strings' storage without copying it. Only the first
    // certificate in the text is taken.
    BIO* certBio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
    BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 && SSL_CTX_use_PrivateKey(ctx, key) == 1;
    // The context holds its own references by now, so the local ones go on success and failure
    // alike. After a failed parse the pointers are null, which these calls accept.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!ok) {
        // Leftover entries in this thread's OpenSSL error queue could be mistaken for the outcome
        // of a later TLS call.
        ERR_clear_error();
        SSL_CTX_free(ctx);
        throw std::runtime_error("the server's certificate or key cannot be read");
    }
    return ctx;
}

} // namespace vx::peers
