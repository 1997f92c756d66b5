// Sha256.cpp - SHA-256 and the key-check helpers (see Sha256.h).
#include "platform/ado/Sha256.h"

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vx::ado {

namespace {

// The round constants and the initial chaining words (FIPS 180-4, 4.2.2
// and 5.3.3).
constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr Sha256::State kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t BigEndianWord(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

#if defined(__x86_64__)
bool CpuHasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

// The chaining words travel as the two halves the instructions expect,
// (a, b, e, f) and (c, d, g, h); these turn the state's words into them and
// back.
struct ShaHalves {
    __m128i abef, cdgh;
};

__attribute__((target("sha,sse4.1,ssse3"))) inline ShaHalves HalvesOf(const Sha256::State& state) {
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    dcba = _mm_shuffle_epi32(dcba, 0xB1);  // c d a b
    hgfe = _mm_shuffle_epi32(hgfe, 0x1B);  // e f g h
    // a b e f, c d g h
    return {_mm_alignr_epi8(dcba, hgfe, 8), _mm_blend_epi16(hgfe, dcba, 0xF0)};
}

// The chaining words as two vectors of four, a to d and e to h, first word
// in the lowest lane: as they are stored, and as the message words of a
// block that begins with their digest.
__attribute__((target("sha,sse4.1,ssse3"))) inline void WordsOf(const ShaHalves& halves, __m128i& abcd,
                                                                 __m128i& efgh) {
    const __m128i feba = _mm_shuffle_epi32(halves.abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(halves.cdgh, 0xB1);
    abcd = _mm_blend_epi16(feba, dchg, 0xF0);
    efgh = _mm_alignr_epi8(dchg, feba, 8);
}

// The 64 rounds of one block whose sixteen message words are w0 to w3 (four
// each, first word in the lowest lane), added to the chaining words: each
// message group takes the group's words plus their round constants.
__attribute__((target("sha,sse4.1,ssse3"))) inline ShaHalves ShaRounds(ShaHalves before, __m128i w0, __m128i w1,
                                                                      __m128i w2, __m128i w3) {
    __m128i abef = before.abef, cdgh = before.cdgh;
    __m128i words[4] = {w0, w1, w2, w3};
#pragma GCC unroll 16
    for (int group = 0; group < 16; ++group) {
        __m128i& w = words[group % 4];
        if (group >= 4) {
            // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at once.
            const __m128i& w4 = words[group % 4];        // W[t-16..t-13]
            const __m128i& w3 = words[(group + 1) % 4];  // W[t-12..t-9]
            const __m128i& w2 = words[(group + 2) % 4];  // W[t-8..t-5]
            const __m128i& w1 = words[(group + 3) % 4];  // W[t-4..t-1]
            __m128i x = _mm_sha256msg1_epu32(w4, w3);
            x = _mm_add_epi32(x, _mm_alignr_epi8(w1, w2, 4));
            w = _mm_sha256msg2_epu32(x, w1);
        }
        __m128i k = _mm_add_epi32(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kRound[4 * group])));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, k);
        k = _mm_shuffle_epi32(k, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, k);
    }
    return {_mm_add_epi32(abef, before.abef), _mm_add_epi32(cdgh, before.cdgh)};
}

__attribute__((target("sha,sse4.1,ssse3"))) inline __m128i ByteSwapped(__m128i words) {
    return _mm_shuffle_epi8(words, _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

__attribute__((target("sha,sse4.1,ssse3"))) void CompressSha(Sha256::State& state, const unsigned char* block) {
    __m128i w[4];
    for (int i = 0; i < 4; ++i) w[i] = ByteSwapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)));
    __m128i abcd, efgh;
    WordsOf(ShaRounds(HalvesOf(state), w[0], w[1], w[2], w[3]), abcd, efgh);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), abcd);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), efgh);
}

// PBKDF2's later rounds (see Sha256::Pbkdf2Rounds) in registers: a round's
// digest is the next block's first eight message words as it comes out of
// the compression, and the other eight are the padding of a 96-byte message.
__attribute__((target("sha,sse4.1,ssse3"))) void Pbkdf2Sha(const Sha256::State& inner, const Sha256::State& outer,
                                                           const unsigned char* first, int iterations,
                                                           unsigned char* out) {
    const ShaHalves innerHalves = HalvesOf(inner), outerHalves = HalvesOf(outer);
    const __m128i pad0 = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));  // W8 to W11
    const __m128i pad1 = _mm_set_epi32(768, 0, 0, 0);                           // W12 to W15
    __m128i u0 = ByteSwapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)));
    __m128i u1 = ByteSwapped(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 16)));
    __m128i sum0 = u0, sum1 = u1;
    for (int i = 1; i < iterations; ++i) {
        WordsOf(ShaRounds(innerHalves, u0, u1, pad0, pad1), u0, u1);
        WordsOf(ShaRounds(outerHalves, u0, u1, pad0, pad1), u0, u1);
        sum0 = _mm_xor_si128(sum0, u0);
        sum1 = _mm_xor_si128(sum1, u1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), ByteSwapped(sum0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), ByteSwapped(sum1));
}
#endif

} // namespace

Sha256::~Sha256() {
    WipeSecret(state_.data(), sizeof state_);
    WipeSecret(buffer_, sizeof buffer_);
}

void Sha256::Reset() {
    state_ = kInitial;
    buffered_ = 0;
    length_ = 0;
}

void Sha256::Update(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    length_ += size;
    if (buffered_ > 0) {
        const std::size_t take = size < kBlock - buffered_ ? size : kBlock - buffered_;
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        if (buffered_ < kBlock) return;
        Compress(state_, buffer_);
        buffered_ = 0;
    }
    for (; size >= kBlock; p += kBlock, size -= kBlock) Compress(state_, p);
    std::memcpy(buffer_, p, size);
    buffered_ = size;
}

void Sha256::Final(unsigned char* out) {
    const std::uint64_t bits = length_ * 8;
    buffer_[buffered_++] = 0x80;
    if (buffered_ > kBlock - 8) {
        std::memset(buffer_ + buffered_, 0, kBlock - buffered_);
        Compress(state_, buffer_);
        buffered_ = 0;
    }
    std::memset(buffer_ + buffered_, 0, kBlock - 8 - buffered_);
    for (int i = 0; i < 8; ++i) buffer_[kBlock - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Compress(state_, buffer_);
    Digest(state_, out);
    WipeSecret(buffer_, sizeof buffer_);
    Reset();
}

void Sha256::Digest(const State& state, unsigned char* out) {
    for (std::size_t i = 0; i < state.size(); ++i) {
        out[4 * i] = static_cast<unsigned char>(state[i] >> 24);
        out[4 * i + 1] = static_cast<unsigned char>(state[i] >> 16);
        out[4 * i + 2] = static_cast<unsigned char>(state[i] >> 8);
        out[4 * i + 3] = static_cast<unsigned char>(state[i]);
    }
}

namespace {

// One block of plain code over its sixteen message words `w`, which it uses
// up. The message schedule is kept as its last sixteen words, each round
// replacing the word it no longer needs; the chaining words rotate by
// renaming (the eight rounds of a pass unrolled), not by moving.
void CompressPlainWords(Sha256::State& state, std::uint32_t (&w)[16]) {
    std::uint32_t v[8] = {state[0], state[1], state[2], state[3], state[4], state[5], state[6], state[7]};
    for (int t = 0; t < 64; t += 8) {
#pragma GCC unroll 8
        for (int r = 0; r < 8; ++r) {
            const int i = t + r;
            std::uint32_t& x = w[r + (t & 8)];
            if (t >= 16) {
                const std::uint32_t w15 = w[(i + 1) & 15], w2 = w[(i + 14) & 15];
                x += (Rotr(w15, 7) ^ Rotr(w15, 18) ^ (w15 >> 3)) + w[(i + 9) & 15] +
                     (Rotr(w2, 17) ^ Rotr(w2, 19) ^ (w2 >> 10));
            }
            const std::uint32_t a = v[(8 - r) & 7], b = v[(9 - r) & 7], c = v[(10 - r) & 7];
            const std::uint32_t e = v[(12 - r) & 7], f = v[(13 - r) & 7], g = v[(14 - r) & 7];
            std::uint32_t& d = v[(11 - r) & 7];
            std::uint32_t& h = v[(15 - r) & 7];
            const std::uint32_t t1 = h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + (g ^ (e & (f ^ g))) + kRound[i] + x;
            const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) | (c & (a | b)));
            d += t1;
            h = t1 + t2;
        }
    }
    for (int i = 0; i < 8; ++i) state[i] += v[i];
}

} // namespace

void Sha256::CompressPlain(State& state, const unsigned char* block) {
    std::uint32_t w[16];
    for (int t = 0; t < 16; ++t) w[t] = BigEndianWord(block + 4 * t);
    CompressPlainWords(state, w);
    WipeSecret(w, sizeof w);
}

bool Sha256::HasShaExtensions() {
#if defined(__x86_64__)
    static const bool has = CpuHasShaExtensions();
    return has;
#else
    return false;
#endif
}

void Sha256::CompressWithExtensions(State& state, const unsigned char* block) {
#if defined(__x86_64__)
    CompressSha(state, block);
#else
    CompressPlain(state, block);
#endif
}

void Sha256::Compress(State& state, const unsigned char* block) {
    if (HasShaExtensions()) {
        CompressWithExtensions(state, block);
    } else {
        CompressPlain(state, block);
    }
}

void Sha256::Pbkdf2RoundsPlain(const State& inner, const State& outer, const unsigned char* first, int iterations,
                               unsigned char* out) {
    State u;
    for (int i = 0; i < 8; ++i) u[i] = BigEndianWord(first + 4 * i);
    State sum = u;
    std::uint32_t w[16];
    for (int i = 1; i < iterations; ++i) {
        for (const State* key : {&inner, &outer}) {
            for (int t = 0; t < 8; ++t) w[t] = u[t];
            w[8] = 0x80000000u;
            for (int t = 9; t < 15; ++t) w[t] = 0;
            w[15] = 768;  // a key block and a digest, in bits
            u = *key;
            CompressPlainWords(u, w);
        }
        for (int t = 0; t < 8; ++t) sum[t] ^= u[t];
    }
    Digest(sum, out);
    WipeSecret(u.data(), sizeof u);
    WipeSecret(sum.data(), sizeof sum);
    WipeSecret(w, sizeof w);
}

void Sha256::Pbkdf2RoundsWithExtensions(const State& inner, const State& outer, const unsigned char* first,
                                        int iterations, unsigned char* out) {
#if defined(__x86_64__)
    Pbkdf2Sha(inner, outer, first, iterations, out);
#else
    Pbkdf2RoundsPlain(inner, outer, first, iterations, out);
#endif
}

void Sha256::Pbkdf2Rounds(const State& inner, const State& outer, const unsigned char* first, int iterations,
                          unsigned char* out) {
    if (HasShaExtensions()) {
        Pbkdf2RoundsWithExtensions(inner, outer, first, iterations, out);
    } else {
        Pbkdf2RoundsPlain(inner, outer, first, iterations, out);
    }
}

void WipeSecret(void* data, std::size_t size) {
    std::memset(data, 0, size);
    // The barrier tells the compiler the zeros are read, so the write stays.
    asm volatile("" : : "r"(data) : "memory");
}

bool SameInConstantTime(const void* a, const void* b, std::size_t size) {
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    unsigned char differ = 0;
    for (std::size_t i = 0; i < size; ++i) differ |= static_cast<unsigned char>(x[i] ^ y[i]);
    return differ == 0;
}

} // namespace vx::ado
