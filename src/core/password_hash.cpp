/*
 * Implements SHA-256 and builds HMAC and PBKDF2 key derivation on it. Sha256 gathers input into
 * 64-byte blocks and passes each full one to compress, which folds it into eight state words.
 * KeyedHmac absorbs the key once and copies the prepared states for each message, which spares
 * PBKDF2 two compressions of key material per round. The output is defined by the algorithms bit
 * for bit, so a change in byte order, constants or step order gives different digests and derived
 * keys.
 */
#include "core/password_hash.h"

#include <algorithm>
#include <bit>

namespace pellucor::core {

namespace {

// Fixed by the SHA-256 standard, one word per round of compress.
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

// Reads exactly 64 bytes from the pointer, so the caller must supply a full block. Additions are
// meant to wrap modulo 2^32, which unsigned arithmetic guarantees.
void compress(State& state, const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w{};
    for (std::size_t i = 0; i < 16; ++i) {
        // Words are assembled big-endian by shifts, so the result does not depend on the host:
        // bytes 01 02 03 04 become 0x01020304.
        w[i] = (std::uint32_t{block[4 * i]} << 24) | (std::uint32_t{block[4 * i + 1]} << 16) |
               (std::uint32_t{block[4 * i + 2]} << 8) | std::uint32_t{block[4 * i + 3]};
    }
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 =
            std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 =
            std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        // Each further word mixes four earlier ones, the oldest 16 places back, so the schedule
        // has to be filled in ascending order.
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The binding works on a copy; the incoming state stays untouched because it is added back
    // after the rounds.
    auto [a, b, c, d, e, f, g, h] = state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRoundConstants[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        // The words shift one place from the end backwards, so each is read before it is
        // overwritten. In particular e must take the old d before d receives c.
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const State rounds{a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i)
        state[i] += rounds[i];
}

// A running SHA-256 computation that can be copied, so HMAC's keyed inner and outer states are
// computed once and reused for every PBKDF2 round.
class Sha256 {
public:
    void update(std::span<const std::uint8_t> data) {
        for (std::uint8_t byte : data) {
            buffer_[buffered_++] = byte;
            // A full block is consumed at once, so between calls the buffer holds at most 63 bytes
            // and finish has room for its marker.
            if (buffered_ == kBlockSize) {
                compress(state_, buffer_.data());
                buffered_ = 0;
            }
        }
        length_ += data.size();
    }

    // Padding goes through update and changes the state, so the object is used up afterwards. Copy
    // it first if the hash is to continue, as KeyedHmac does.
    Sha256Digest finish() {
        // Must be taken before padding, because update also adds the padding bytes to length_.
        const std::uint64_t bit_length = length_ * 8;
        const std::uint8_t marker = 0x80;
        update({&marker, 1});
        const std::uint8_t zero = 0;
        // Fills up to byte 56, leaving eight for the length. A 3-byte message takes 52 zeros after
        // the marker. With 60 bytes the marker makes 61, so three zeros complete that block and 56
        // more go into another.
        while (buffered_ != kBlockSize - 8)
            update({&zero, 1});
        std::array<std::uint8_t, 8> length_bytes{};
        for (std::size_t i = 0; i < 8; ++i) {
            length_bytes[i] = static_cast<std::uint8_t>(bit_length >> (56 - 8 * i));
        }
        // These eight bytes complete the block, which triggers the last compression; only then is
        // state_ ready to be read out.
        update(length_bytes);
        Sha256Digest digest{};
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t j = 0; j < 4; ++j) {
                digest[4 * i + j] = static_cast<std::uint8_t>(state_[i] >> (24 - 8 * j));
            }
        }
        return digest;
    }

private:
    State state_ = kInitialState;
    std::array<std::uint8_t, kBlockSize> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;
};

// HMAC with the key already absorbed into the inner and outer hash states.
class KeyedHmac {
public:
    explicit KeyedHmac(std::span<const std::uint8_t> key) {
        std::array<std::uint8_t, kBlockSize> block{};
        // A key longer than 64 bytes is replaced by its 32-byte digest. Shorter keys are padded by
        // the zeros already in the block, and one of exactly 64 bytes is used as it is.
        if (key.size() > kBlockSize) {
            const Sha256Digest hashed = sha256(key);
            std::copy(hashed.begin(), hashed.end(), block.begin());
        } else {
            std::copy(key.begin(), key.end(), block.begin());
        }
        std::array<std::uint8_t, kBlockSize> pad{};
        for (std::size_t i = 0; i < kBlockSize; ++i)
            pad[i] = block[i] ^ 0x36;
        inner_.update(pad);
        for (std::size_t i = 0; i < kBlockSize; ++i)
            pad[i] = block[i] ^ 0x5c;
        outer_.update(pad);
    }

    // Works on copies of the keyed states, so one object can serve many messages, each starting
    // from the same point.
    Sha256Digest mac(std::span<const std::uint8_t> message) const {
        Sha256 inner = inner_;
        inner.update(message);
        const Sha256Digest inner_digest = inner.finish();
        Sha256 outer = outer_;
        outer.update(inner_digest);
        return outer.finish();
    }

private:
    Sha256 inner_;
    Sha256 outer_;
};

// Only a view of the text's bytes: the text must outlive it.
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

// Output is made in 32-byte blocks, each computed independently from its index, and the last is
// cut to fit. A length of 40 takes all of block 1 and 8 bytes of block 2; a length of 0 gives an
// empty result.
Bytes pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt,
                         std::uint32_t iterations, std::size_t length) {
    const KeyedHmac prf(as_bytes(password));
    Bytes derived;
    derived.reserve(length);
    for (std::uint32_t block_index = 1; derived.size() < length; ++block_index) {
        Bytes first_message(salt.begin(), salt.end());
        // Appends the block index to the salt as four big-endian bytes; counting starts at 1, as
        // PBKDF2 requires.
        for (int shift = 24; shift >= 0; shift -= 8) {
            first_message.push_back(static_cast<std::uint8_t>(block_index >> shift));
        }
        Sha256Digest round = prf.mac(first_message);
        Sha256Digest block = round;
        // Starts at 1 because the first round is already done above, so an iteration count of 0
        // gives the same result as 1.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            // Each round takes the previous round's output as its message, so rounds must run one
            // after another; the block is the XOR of them all.
            round = prf.mac(round);
            for (std::size_t j = 0; j < block.size(); ++j)
                block[j] ^= round[j];
        }
        const std::size_t take = std::min(block.size(), length - derived.size());
        derived.insert(derived.end(), block.begin(), block.begin() + static_cast<long>(take));
    }
    return derived;
}

// Different lengths return at once, so only the content comparison avoids an early exit.
// Differences are gathered with OR over all bytes, so the loop runs equally long wherever the
// first mismatch lies. Two empty spans are equal.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.size() != b.size())
        return false;
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference |= static_cast<std::uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

}  // namespace pellucor::core
