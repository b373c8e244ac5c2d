// The number of PBKDF2 rounds is chosen for optimised code (a fraction of a second per
// password). Unoptimised debug builds would make the password gate wait many seconds, so this
// unit is always compiled with optimisation; the pragma comes first to cover the inline library
// code it uses too.
#if defined(__GNUC__) && !defined(__clang__) && !defined(__OPTIMIZE__)
#pragma GCC optimize("O2")
#endif

#include "core/shell/password_hash.h"

#include <algorithm>

namespace pellucor::core {

namespace {

constexpr std::array<std::uint32_t, 64> kRoundConstants{
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<std::uint32_t, 8> kInitialState{
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr std::size_t kBlockSize = 64;

using State = std::array<std::uint32_t, 8>;

constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

void compress(State& state, const std::uint8_t* block) {
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (int i = 16; i < 64; ++i) {
        const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t* h = state.data();
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
    const std::uint32_t* constants = kRoundConstants.data();
    for (int i = 0; i < 64; ++i) {
        const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = k + s1 + choice + constants[i] + w[i];
        const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        k = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + s0 + majority;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += k;
}

void store_big_endian(const State& state, std::uint8_t* out) {
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            out[4 * i + j] = static_cast<std::uint8_t>(state[i] >> (24 - 8 * j));
        }
    }
}

// A running SHA-256 computation.
class Sha256 {
public:
    Sha256() = default;
    // Continues from a state that has already absorbed `length` bytes (whole blocks).
    Sha256(const State& state, std::uint64_t length) : state_(state), length_(length) {}

    void update(std::span<const std::uint8_t> data) {
        for (std::uint8_t byte : data) {
            buffer_[buffered_++] = byte;
            if (buffered_ == kBlockSize) {
                compress(state_, buffer_.data());
                buffered_ = 0;
            }
        }
        length_ += data.size();
    }

    Sha256Digest finish() {
        const std::uint64_t bit_length = length_ * 8;
        buffer_[buffered_++] = 0x80;
        if (buffered_ > kBlockSize - 8) {
            std::fill(buffer_.begin() + static_cast<long>(buffered_), buffer_.end(), 0);
            compress(state_, buffer_.data());
            buffered_ = 0;
        }
        std::fill(buffer_.begin() + static_cast<long>(buffered_), buffer_.end() - 8, 0);
        for (std::size_t i = 0; i < 8; ++i) {
            buffer_[kBlockSize - 8 + i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
        }
        compress(state_, buffer_.data());
        Sha256Digest digest{};
        store_big_endian(state_, digest.data());
        return digest;
    }

private:
    State state_ = kInitialState;
    std::array<std::uint8_t, kBlockSize> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

// HMAC with the key already absorbed: the inner and outer hash states after their key block.
class KeyedHmac {
public:
    explicit KeyedHmac(std::span<const std::uint8_t> key) {
        std::array<std::uint8_t, kBlockSize> block{};
        if (key.size() > kBlockSize) {
            const Sha256Digest hashed = sha256(key);
            std::copy(hashed.begin(), hashed.end(), block.begin());
        } else {
            std::copy(key.begin(), key.end(), block.begin());
        }
        std::array<std::uint8_t, kBlockSize> pad{};
        for (std::size_t i = 0; i < kBlockSize; ++i)
            pad[i] = block[i] ^ 0x36;
        compress(inner_, pad.data());
        for (std::size_t i = 0; i < kBlockSize; ++i)
            pad[i] = block[i] ^ 0x5c;
        compress(outer_, pad.data());
    }

    Sha256Digest mac(std::span<const std::uint8_t> message) const {
        Sha256 inner(inner_, kBlockSize);
        inner.update(message);
        const Sha256Digest inner_digest = inner.finish();
        Sha256 outer(outer_, kBlockSize);
        outer.update(inner_digest);
        return outer.finish();
    }

    // The MAC of a 32-byte message in place: the PBKDF2 round, where every message is the
    // previous digest. Both hashes then take exactly one padded block.
    void mac_digest(Sha256Digest& digest) const {
        std::array<std::uint8_t, kBlockSize> block{};
        std::copy(digest.begin(), digest.end(), block.begin());
        block[32] = 0x80;
        // Bit length of key block plus digest: (64 + 32) * 8 = 768 = 0x0300.
        block[kBlockSize - 2] = 0x03;
        State state = inner_;
        compress(state, block.data());
        store_big_endian(state, block.data());
        state = outer_;
        compress(state, block.data());
        store_big_endian(state, digest.data());
    }

private:
    State inner_ = kInitialState;
    State outer_ = kInitialState;
};

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Sha256Digest sha256(std::span<const std::uint8_t> data) {
    Sha256 hash;
    hash.update(data);
    return hash.finish();
}

Sha256Digest sha256(std::string_view text) {
    return sha256(as_bytes(text));
}

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    return KeyedHmac(key).mac(message);
}

Bytes pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt,
                         std::uint32_t iterations, std::size_t length) {
    const KeyedHmac prf(as_bytes(password));
    Bytes derived;
    derived.reserve(length);
    for (std::uint32_t block_index = 1; derived.size() < length; ++block_index) {
        Bytes first_message(salt.begin(), salt.end());
        for (int shift = 24; shift >= 0; shift -= 8) {
            first_message.push_back(static_cast<std::uint8_t>(block_index >> shift));
        }
        Sha256Digest round = prf.mac(first_message);
        Sha256Digest block = round;
        for (std::uint32_t i = 1; i < iterations; ++i) {
            prf.mac_digest(round);
            for (std::size_t j = 0; j < block.size(); ++j)
                block[j] ^= round[j];
        }
        const std::size_t take = std::min(block.size(), length - derived.size());
        derived.insert(derived.end(), block.begin(), block.begin() + static_cast<long>(take));
    }
    return derived;
}

bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size())
        return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace pellucor::core
