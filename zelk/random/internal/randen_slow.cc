// Randen on table-driven AES rounds.
//
// Layout.  The 256-byte state is 16 blocks of 16 bytes; each block is read
// as four little-endian 32-bit words, word c holding column c of the AES
// state (row r in byte r), so the memory order of a block is the byte order
// of FIPS-197.  Every computation works on a local copy of the state in that
// word form, and the result is stored back in the same byte order, so the
// output is identical on every host.
//
// The AES round uses the four encryption T-tables: T0[x] is the column
// (2·S[x], S[x], S[x], 3·S[x]) that SubBytes followed by MixColumns makes of
// byte x in row 0; T1, T2 and T3 are T0 rotated by one, two and three bytes
// for rows 1 to 3.  ShiftRows is folded into which column each row's byte is
// taken from.  The tables are computed at compile time from the S-box, which
// is itself computed from inverses in GF(2^8) and the affine map.
//
// Invariant of Generate: keys are consumed strictly in order, 8 per round;
// even blocks feed the round functions and are never changed within a
// round; block 0 after the step is permuted block 0 XOR block 0 before it.

#include "zelk/random/internal/randen_slow.h"

#include <cstdint>
#include <cstring>

#include "zelk/base/attributes.h"
#include "zelk/base/internal/endian.h"
#include "zelk/random/internal/randen_round_keys.h"

ZELK_NAMESPACE_BEGIN
namespace random_internal {
namespace {

constexpr uint8_t TimesX(uint8_t v) {
  return static_cast<uint8_t>((v << 1) ^ ((v & 0x80) != 0 ? 0x1B : 0));
}

constexpr uint8_t Rotl8(uint8_t v, int n) {
  return static_cast<uint8_t>((v << n) | (v >> (8 - n)));
}

struct AesTables {
  uint32_t t[4][256];
};

constexpr AesTables MakeAesTables() {
  // Powers of the generator 3 give logarithms, and so inverses.
  uint8_t power[255] = {};
  uint8_t log[256] = {};
  uint8_t p = 1;
  for (int i = 0; i < 255; ++i) {
    power[i] = p;
    log[p] = static_cast<uint8_t>(i);
    p = static_cast<uint8_t>(p ^ TimesX(p));
  }
  AesTables tables = {};
  for (int x = 0; x < 256; ++x) {
    const uint8_t inverse = x == 0 ? 0 : power[(255 - log[x]) % 255];
    const uint8_t s = static_cast<uint8_t>(inverse ^ Rotl8(inverse, 1) ^ Rotl8(inverse, 2) ^
                                           Rotl8(inverse, 3) ^ Rotl8(inverse, 4) ^ 0x63);
    const uint8_t s2 = TimesX(s);
    const uint8_t s3 = static_cast<uint8_t>(s2 ^ s);
    const uint32_t column =
        uint32_t{s2} | uint32_t{s} << 8 | uint32_t{s} << 16 | uint32_t{s3} << 24;
    tables.t[0][x] = column;
    tables.t[1][x] = column << 8 | column >> 24;
    tables.t[2][x] = column << 16 | column >> 16;
    tables.t[3][x] = column << 24 | column >> 8;
  }
  return tables;
}

constexpr AesTables kAes = MakeAesTables();

inline uint32_t LoadLittleEndian32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return base_internal::little_endian::ToHost32(v);
}

inline void StoreLittleEndian32(uint32_t v, unsigned char* p) {
  v = base_internal::little_endian::FromHost32(v);
  std::memcpy(p, &v, sizeof(v));
}

struct Block {
  uint32_t w[4];
};

inline Block LoadBlock(const unsigned char* p) {
  return Block{{LoadLittleEndian32(p), LoadLittleEndian32(p + 4), LoadLittleEndian32(p + 8),
                LoadLittleEndian32(p + 12)}};
}

inline void StoreBlock(const Block& b, unsigned char* p) {
  for (int i = 0; i < 4; ++i) StoreLittleEndian32(b.w[i], p + 4 * i);
}

ZELK_ATTRIBUTE_ALWAYS_INLINE inline Block EncryptRound(const Block& s, const Block& key) {
  Block out;
  for (int c = 0; c < 4; ++c) {
    out.w[c] = kAes.t[0][s.w[c] & 0xFF] ^ kAes.t[1][(s.w[(c + 1) & 3] >> 8) & 0xFF] ^
               kAes.t[2][(s.w[(c + 2) & 3] >> 16) & 0xFF] ^ kAes.t[3][s.w[(c + 3) & 3] >> 24] ^
               key.w[c];
  }
  return out;
}

// After each round, new block i is old block kShuffle[i].
constexpr int kShuffle[RandenTraits::kFeistelBlocks] = {7,  2, 13, 4,  11, 8,  3, 6,
                                                        15, 0, 9,  10, 1,  14, 5, 12};

// The inverse: old block j becomes new block kDestination[j].
struct Destinations {
  int of[RandenTraits::kFeistelBlocks];
  constexpr int operator[](int j) const { return of[j]; }
};
constexpr Destinations InvertShuffle() {
  Destinations d = {};
  for (int i = 0; i < static_cast<int>(RandenTraits::kFeistelBlocks); ++i) {
    d.of[kShuffle[i]] = i;
  }
  return d;
}
constexpr Destinations kDestination = InvertShuffle();

}  // namespace

const void* RandenSlow::GetKeys() { return kRandenRoundKeys; }

void RandenSlow::Absorb(const void* seed, void* state) {
  const auto* in = static_cast<const unsigned char*>(seed);
  auto* out = static_cast<unsigned char*>(state) + RandenTraits::kCapacityBytes;
  for (size_t i = 0; i < RandenTraits::kSeedBytes; i += 4) {
    StoreLittleEndian32(LoadLittleEndian32(out + i) ^ LoadLittleEndian32(in + i), out + i);
  }
}

void RandenSlow::Generate(const void* keys, void* state) {
  constexpr int kBlocks = RandenTraits::kFeistelBlocks;
  auto* bytes = static_cast<unsigned char*>(state);
  const auto* key_bytes = static_cast<const unsigned char*>(keys);

  // Each round reads one buffer and writes every block straight to its
  // shuffled place in the other.
  Block buffers[2][kBlocks];
  Block* from = buffers[0];
  Block* to = buffers[1];
  for (int i = 0; i < kBlocks; ++i) from[i] = LoadBlock(bytes + 16 * i);
  const Block capacity = from[0];

  for (size_t round = 0; round < RandenTraits::kFeistelRounds; ++round) {
    for (int even = 0; even < kBlocks; even += 2) {
      const Block f = EncryptRound(from[even], LoadBlock(key_bytes));
      key_bytes += 16;
      to[kDestination[even]] = from[even];
      to[kDestination[even + 1]] = EncryptRound(f, from[even + 1]);
    }
    Block* const next = to;
    to = from;
    from = next;
  }

  for (int i = 0; i < 4; ++i) from[0].w[i] ^= capacity.w[i];
  for (int i = 0; i < kBlocks; ++i) StoreBlock(from[i], bytes + 16 * i);
}

void RandenSlow::AesRound(const void* block, const void* key, void* out) {
  const Block result = EncryptRound(LoadBlock(static_cast<const unsigned char*>(block)),
                                    LoadBlock(static_cast<const unsigned char*>(key)));
  StoreBlock(result, static_cast<unsigned char*>(out));
}

}  // namespace random_internal
ZELK_NAMESPACE_END
