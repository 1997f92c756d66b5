// Sha256.h - SHA-256 (FIPS 180-4) for the simulated server's login keys, and
// the two helpers a key check needs: wiping a secret and comparing in
// constant time.
//
// Exports: Sha256, WipeSecret, SameInConstantTime.
//
// The server's keys are PBKDF2-HMAC-SHA256 (SimulatedServer.cpp): tens of
// thousands of compressions at every till's first connection. A crypto
// library for them cost a till's start more in loading and binding than the
// compressions themselves, so the digest is this one. The compression uses
// the processor's SHA extensions where it has them (each block in a few
// dozen instructions) and plain code elsewhere; both give the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vx::ado {

class Sha256 {
public:
    static constexpr std::size_t kBlock = 64;   // bytes a compression takes
    static constexpr std::size_t kDigest = 32;  // bytes of the digest
    // The eight chaining words, a to h.
    using State = std::array<std::uint32_t, 8>;

    Sha256() { Reset(); }
    Sha256(const Sha256&) = default;
    Sha256& operator=(const Sha256&) = default;
    ~Sha256();

    // Starts a new message.
    void Reset();
    // Adds `size` bytes of the message.
    void Update(const void* data, std::size_t size);
    void Update(std::string_view text) { Update(text.data(), text.size()); }
    // Ends the message: its digest into `out` (kDigest bytes). The object
    // starts a new message afterwards.
    void Final(unsigned char* out);

    // The chaining words after the blocks given so far (whole blocks only:
    // what a caller that compresses on its own continues from).
    const State& ChainingWords() const { return state_; }

    // Compresses one 64-byte block into `state`, with the processor's SHA
    // extensions where it has them.
    static void Compress(State& state, const unsigned char* block);
    // The same with plain code, and with the extensions (only where
    // HasShaExtensions()): for the tests that hold the two to each other.
    static void CompressPlain(State& state, const unsigned char* block);
    static void CompressWithExtensions(State& state, const unsigned char* block);
    static bool HasShaExtensions();

    // The state's words as the digest's bytes (big-endian), kDigest of them.
    static void Digest(const State& state, unsigned char* out);

    // The rounds of one PBKDF2-HMAC-SHA256 block after its first: `first`
    // is the first round's digest U1, and `out` gets U1 ^ U2 ^ ... ^ Uc for
    // `iterations` c, where each U is the HMAC of the one before (kDigest
    // bytes each; `out` may be `first`). `inner` and `outer` are the chaining
    // words after the key's inner and outer pad blocks. A round's digest
    // stays in the compression's own form for the next round, not turned
    // into bytes and back. The two forms, as with Compress, for the tests.
    static void Pbkdf2Rounds(const State& inner, const State& outer, const unsigned char* first, int iterations,
                             unsigned char* out);
    static void Pbkdf2RoundsPlain(const State& inner, const State& outer, const unsigned char* first, int iterations,
                                  unsigned char* out);
    static void Pbkdf2RoundsWithExtensions(const State& inner, const State& outer, const unsigned char* first,
                                           int iterations, unsigned char* out);

private:
    State state_{};
    unsigned char buffer_[kBlock] = {};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes given so far
};

// Overwrites `size` bytes of a secret so that the compiler keeps the write.
void WipeSecret(void* data, std::size_t size);

// Whether the `size` bytes at `a` and `b` are equal, in a time that depends
// on `size` only.
bool SameInConstantTime(const void* a, const void* b, std::size_t size);

} // namespace vx::ado
