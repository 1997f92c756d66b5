// TestPki.h - certificates for the TLS tests, made at test time with OpenSSL
// (no key is ever stored in the source tree): a test CA, which is written to
// the system root's trust store, and server certificates that are good,
// expired, from an untrusted root, badly signed, or for another host.
#pragma once

#include <filesystem>
#include <string>

namespace vx::net::testing {

struct TestCertificate {
    std::string certPem;
    std::string keyPem;
};

struct TestPki {
    std::string caPem;               // the trusted test CA
    TestCertificate good;            // localhost and 127.0.0.1, valid now
    TestCertificate expired;         // as good, but ended yesterday
    TestCertificate untrusted;       // as good, issued by a CA not in the store
    TestCertificate badSignature;    // as good, with its signature damaged
    TestCertificate wrongHost;       // valid, for "other.example" only

    // Makes everything and writes the CA as "test-ca.pem" into `trustStore`
    // (created owner-only when missing). Throws std::runtime_error when
    // OpenSSL fails.
    static TestPki Make(const std::filesystem::path& trustStore);
};

} // namespace vx::net::testing
