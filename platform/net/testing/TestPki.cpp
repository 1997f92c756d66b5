// TestPki.cpp - test certificates made with the OpenSSL API.
#include "platform/net/testing/TestPki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <memory>
#include <stdexcept>

namespace vx::net::testing {
namespace {

// Builds a small certificate hierarchy in memory and returns it as PEM text. TestPki::Make creates
// two self-signed CAs, then has MakeCert sign one server certificate per case, each with its own
// fresh key and differing from the good one in a single respect. Only the first CA reaches the
// trust store. OpenSSL objects are held by owning pointers until CertPem and KeyPem have turned
// them into strings.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

void Check(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test PKI: ") + what + " failed");
    }
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "EVP_EC_gen");
    return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context gives "hash" the subject's public key and "keyid" the issuer's key identifier,
    // so the key must be set on the certificate before this runs.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "X509V3_EXT_conf_nid");
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `cn` with `san` (empty for a CA), valid from `fromDays`
// to `toDays` relative to now, signed by issuer (or itself).
Cert MakeCert(const char* cn, const std::string& san, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
              long fromDays, long toDays, long serial) {
    Cert cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // Versions are encoded from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Offsets are seconds from now, so -1 day becomes -86400; starting in the past keeps small
    // clock differences from making a certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), fromDays * 86400L);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), toDays * 86400L);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
    // Without an issuer the certificate signs itself. Its subject name has to be filled in by now,
    // because it is copied as the issuer name.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (san.empty()) {
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    } else {
        AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), signer, NID_subject_alt_name, san.c_str());
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    }
    // Signing comes last because the signature covers every field and extension set above.
    Check(X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

std::string CertPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    // The memory belongs to the BIO, so it is copied before BIO_free.
    std::string pem(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return pem;
}

std::string KeyPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    // With no cipher given, the key is written as unencrypted PEM, and no passphrase is needed to
    // load it.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(len));
    BIO_free(bio);
    return pem;
}

// Clients match an IP address against IP entries, not DNS ones, so both forms are listed.
const std::string kLocalSan = "DNS:localhost,IP:127.0.0.1";

} // namespace

TestPki TestPki::Make(const std::filesystem::path& trustStore) {
    TestPki pki;
    Key caKey = NewKey();
    Cert ca = MakeCert("Vx Test CA", "", caKey.get(), nullptr, nullptr, -1, 30, 1);
    Key otherCaKey = NewKey();
    Cert otherCa = MakeCert("Vx Other CA", "", otherCaKey.get(), nullptr, nullptr, -1, 30, 2);
    pki.caPem = CertPem(ca.get());

    auto leaf = [&](const std::string& san, X509* issuer, EVP_PKEY* issuerKey, long from, long to, long serial) {
        Key key = NewKey();
        Cert cert = MakeCert("localhost", san, key.get(), issuer, issuerKey, from, to, serial);
        return std::pair{std::move(cert), std::move(key)};
    };
    auto pem = [](const std::pair<Cert, Key>& c) { return TestCertificate{CertPem(c.first.get()), KeyPem(c.second.get())}; };

    pki.good = pem(leaf(kLocalSan, ca.get(), caKey.get(), -1, 30, 10));
    // Valid from ten days ago until one day ago, so only the dates are wrong.
    pki.expired = pem(leaf(kLocalSan, ca.get(), caKey.get(), -10, -1, 11));
    pki.untrusted = pem(leaf(kLocalSan, otherCa.get(), otherCaKey.get(), -1, 30, 12));
    // The common name is still "localhost", but host checks go by the DNS entries when there are
    // any, so this one does not match.
    pki.wrongHost = pem(leaf("DNS:other.example", ca.get(), caKey.get(), -1, 30, 13));

    auto bad = leaf(kLocalSan, ca.get(), caKey.get(), -1, 30, 14);
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, bad.first.get());
    Check(signature != nullptr && ASN1_STRING_length(signature) > 8, "X509_get0_signature");
    // The last byte lies inside the signature's second integer, so the DER
    // stays well formed and only the value is wrong.
    auto* bytes = const_cast<unsigned char*>(ASN1_STRING_get0_data(signature));
    // XOR with a nonzero value always changes the byte, for example 0x00 to 0x5A. It happens after
    // signing and before the PEM is written, so the damage is in the text.
    bytes[ASN1_STRING_length(signature) - 1] ^= 0x5A;
    pki.badSignature = pem(bad);

    std::filesystem::create_directories(trustStore);
    std::filesystem::permissions(trustStore, std::filesystem::perms::owner_all);
    std::ofstream out(trustStore / "test-ca.pem", std::ios::binary | std::ios::trunc);
    out << pki.caPem;
    // Closing first flushes the stream, so the check below also catches a write that fails late.
    out.close();
    Check(!out.fail(), "writing the trust store");
    std::filesystem::permissions(trustStore / "test-ca.pem",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return pki;
}

} // namespace vx::net::testing
