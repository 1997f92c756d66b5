// Sha256Test.cpp - the login keys' digest against the crypto library's.
#include "platform/ado/Sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace vx::ado {
namespace {

std::string Hex(const unsigned char* p, std::size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string LibraryDigest(const std::string& message) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(message.data()), message.size(), md);
    return Hex(md, sizeof md);
}

// Every message length around the block and padding edges, given whole and
// in uneven pieces, as the library digests it; "abc" as FIPS 180-4 gives it.
TEST(Sha256Test, DigestsAsTheStandardGivesThem) {
    std::string abc(32, '\0');
    Sha256 hash;
    hash.Update("abc");
    hash.Final(reinterpret_cast<unsigned char*>(abc.data()));
    EXPECT_EQ(Hex(reinterpret_cast<const unsigned char*>(abc.data()), 32),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    std::mt19937 random(20261217);
    for (std::size_t length : {0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 100000}) {
        SCOPED_TRACE(length);
        std::string message(length, '\0');
        for (char& c : message) c = static_cast<char>(random());
        unsigned char whole[Sha256::kDigest];
        hash.Update(message);
        hash.Final(whole);
        EXPECT_EQ(Hex(whole, sizeof whole), LibraryDigest(message));
        // The same message in pieces of 1, 7, 64 and 65 bytes, over and over.
        std::size_t at = 0;
        for (std::size_t piece = 0; at < message.size(); ++piece) {
            const std::size_t take = std::min<std::size_t>(std::vector<std::size_t>{1, 7, 64, 65}[piece % 4],
                                                           message.size() - at);
            hash.Update(message.data() + at, take);
            at += take;
        }
        unsigned char pieces[Sha256::kDigest];
        hash.Final(pieces);
        EXPECT_EQ(Hex(pieces, sizeof pieces), Hex(whole, sizeof whole));
    }
}

// The processor's SHA extensions and the plain code compress alike, from
// any chaining words.
TEST(Sha256Test, ExtensionsAndPlainCodeCompressAlike) {
    if (!Sha256::HasShaExtensions()) GTEST_SKIP() << "this processor has no SHA extensions";
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
        Sha256::State plain;
        for (auto& word : plain) word = random();
        Sha256::State extensions = plain;
        unsigned char block[Sha256::kBlock];
        for (auto& b : block) b = static_cast<unsigned char>(random());
        Sha256::CompressPlain(plain, block);
        Sha256::CompressWithExtensions(extensions, block);
        ASSERT_EQ(plain, extensions) << "round " << round;
    }
}

// PBKDF2-HMAC-SHA256 of one block from the two pad states and the later
// rounds of `rounds` (the plain or the extensions' form).
using Rounds = void (*)(const Sha256::State&, const Sha256::State&, const unsigned char*, int, unsigned char*);
std::string Pbkdf2(Rounds rounds, const std::string& password, const std::string& salt, int iterations) {
    unsigned char key[Sha256::kBlock] = {};
    std::memcpy(key, password.data(), password.size());
    unsigned char pad[Sha256::kBlock];
    Sha256 inner, outer;
    for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = key[i] ^ 0x36;
    inner.Update(pad, sizeof pad);
    for (std::size_t i = 0; i < sizeof pad; ++i) pad[i] = key[i] ^ 0x5c;
    outer.Update(pad, sizeof pad);
    unsigned char u[Sha256::kDigest];
    Sha256 first = inner;
    first.Update(salt);
    first.Update("\0\0\0\1", 4);
    first.Final(u);
    Sha256 firstOuter = outer;
    firstOuter.Update(u, sizeof u);
    firstOuter.Final(u);
    unsigned char out[Sha256::kDigest];
    rounds(inner.ChainingWords(), outer.ChainingWords(), u, iterations, out);
    return Hex(out, sizeof out);
}

std::string LibraryPbkdf2(const std::string& password, const std::string& salt, int iterations) {
    unsigned char out[Sha256::kDigest];
    PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                      reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), iterations,
                      EVP_sha256(), sizeof out, out);
    return Hex(out, sizeof out);
}

// The later rounds of a key, in plain code and with the extensions, give
// the standard derivation for any count of rounds, one included.
TEST(Sha256Test, KeyRoundsGiveTheStandardDerivation) {
    std::vector<Rounds> forms = {&Sha256::Pbkdf2RoundsPlain};
    if (Sha256::HasShaExtensions()) forms.push_back(&Sha256::Pbkdf2RoundsWithExtensions);
    for (const Rounds rounds : forms) {
        SCOPED_TRACE(rounds == &Sha256::Pbkdf2RoundsPlain ? "plain" : "extensions");
        for (const int iterations : {1, 2, 3, 1000}) {
            SCOPED_TRACE(iterations);
            EXPECT_EQ(Pbkdf2(rounds, "Till#Pass1", "0123456789abcdef", iterations),
                      LibraryPbkdf2("Till#Pass1", "0123456789abcdef", iterations));
        }
    }
    // RFC 7914, 11: the first half of PBKDF2-HMAC-SHA256("passwd", "salt", 1).
    EXPECT_EQ(Pbkdf2(&Sha256::Pbkdf2Rounds, "passwd", "salt", 1),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

} // namespace
} // namespace vx::ado
