// CityHash v1.1, written from the published description of the algorithm.

#include "zelk/hash/internal/city.h"

#include <utility>

#include "zelk/base/internal/endian.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/hash/internal/city_inline.h"

ZELK_NAMESPACE_BEGIN
namespace hash_internal {
namespace {

using city_internal::Fetch64;
using city_internal::HashLen16;
using city_internal::HashLen33to64;
using city_internal::k0;
using city_internal::k1;
using city_internal::k2;
using city_internal::Rotate64;
using city_internal::ShiftMix;

// Both multipliers are odd, so multiplying by them modulo 2^32 is reversible and loses no bits.
constexpr uint32_t c1 = 0xcc9e2d51;
constexpr uint32_t c2 = 0x1b873593;

// Loads are little-endian on every host, so the hash values do not depend on the machine's byte
// order.
inline uint32_t Fetch32(const char* p) { return base_internal::UnalignedLoadLittleEndian32(p); }

inline uint32_t Bswap32(uint32_t v) { return base_internal::ByteSwap32(v); }

inline uint32_t Rotate32(uint32_t v, int shift) {
  // Shifting a 32-bit value by 32 is undefined, so a shift of 0 is handled apart.
  return shift == 0 ? v : (v >> shift) | (v << (32 - shift));
}

// The finaliser of MurmurHash3.
inline uint32_t Fmix(uint32_t h) {
  // The right shifts bring high bits down and the multiplications carry low bits up. Each step is
  // reversible, so different inputs stay different.
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

// Scrambles a, then folds it into the running hash h. For a fixed h, different values of a give
// different results.
inline uint32_t Mur(uint32_t a, uint32_t h) {
  a *= c1;
  a = Rotate32(a, 17);
  a *= c2;
  h ^= a;
  h = Rotate32(h, 19);
  return h * 5 + 0xe6546b64;
}

uint32_t Hash32Len0to4(const char* s, size_t len) {
  uint32_t b = 0;
  uint32_t c = 9;
  for (size_t i = 0; i < len; ++i) {
    // Signed on purpose: the published values were made where char is signed.
    const signed char v = static_cast<signed char>(s[i]);
    // The cast sign-extends: a byte of 0xff adds 0xffffffff, which wraps around to subtracting 1.
    b = b * c1 + static_cast<uint32_t>(v);
    c ^= b;
  }
  return Fmix(Mur(b, Mur(static_cast<uint32_t>(len), c)));
}

uint32_t Hash32Len5to12(const char* s, size_t len) {
  uint32_t a = static_cast<uint32_t>(len), b = a * 5, c = 9, d = b;
  a += Fetch32(s);
  b += Fetch32(s + len - 4);
  // The offset is 0 for lengths 5 to 7 and 4 for lengths 8 to 12. A short input thus reads its
  // first word twice, and the load never passes the end.
  c += Fetch32(s + ((len >> 1) & 4));
  return Fmix(Mur(c, Mur(b, Mur(a, d))));
}

uint32_t Hash32Len13to24(const char* s, size_t len) {
  // With at least 13 bytes the half length is 6 or more, so this starts at s + 2 or later. At
  // length 24 the six loads cover the input exactly once; shorter inputs make them overlap.
  const uint32_t a = Fetch32(s - 4 + (len >> 1));
  const uint32_t b = Fetch32(s + 4);
  const uint32_t c = Fetch32(s + len - 8);
  const uint32_t d = Fetch32(s + (len >> 1));
  const uint32_t e = Fetch32(s);
  const uint32_t f = Fetch32(s + len - 4);
  const uint32_t h = static_cast<uint32_t>(len);
  return Fmix(Mur(f, Mur(e, Mur(d, Mur(c, Mur(b, Mur(a, h)))))));
}

uint64_t HashLen0to16(const char* s, size_t len) {
  if (len >= 8) {
    // The length goes into the multiplier, so inputs whose overlapping loads give the same words
    // still hash with different constants when their lengths differ.
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch64(s) + k2;
    const uint64_t b = Fetch64(s + len - 8);
    const uint64_t c = Rotate64(b, 37) * mul + a;
    const uint64_t d = (Rotate64(a, 25) + b) * mul;
    return HashLen16(c, d, mul);
  }
  if (len >= 4) {
    const uint64_t mul = k2 + len * 2;
    const uint64_t a = Fetch32(s);
    // The first word was widened to 64 bits, so the shift drops nothing. It frees the low three
    // bits, which hold a length of 4 to 7 without a carry.
    return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
  }
  if (len > 0) {
    // The first, middle and last bytes cover lengths 1 to 3: length 1 reads s[0] three times, and
    // length 2 reads s[1] twice. Unlike in Hash32Len0to4, the bytes are unsigned here.
    const uint8_t a = static_cast<uint8_t>(s[0]);
    const uint8_t b = static_cast<uint8_t>(s[len >> 1]);
    const uint8_t c = static_cast<uint8_t>(s[len - 1]);
    const uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
    const uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
    return ShiftMix(y * k2 ^ z * k0) * k2;
  }
  // An empty input gives this constant without reading s.
  return k2;
}

uint64_t HashLen17to32(const char* s, size_t len) {
  const uint64_t mul = k2 + len * 2;
  // The first 16 and the last 16 bytes are loaded. They overlap below 32 bytes and meet exactly at
  // 32.
  const uint64_t a = Fetch64(s) * k1;
  const uint64_t b = Fetch64(s + 8);
  const uint64_t c = Fetch64(s + len - 8) * mul;
  const uint64_t d = Fetch64(s + len - 16) * k2;
  return HashLen16(Rotate64(a + b, 43) + Rotate64(c, 30) + d, a + Rotate64(b + k2, 18) + c, mul);
}

using Pair64 = std::pair<uint64_t, uint64_t>;

// Mixes four words and two seeds into 128 bits with additions and rotations alone. It does not
// multiply, so callers multiply some of the state between rounds.
inline Pair64 WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a,
                                     uint64_t b) {
  a += w;
  b = Rotate64(b + a + z, 21);
  // Keeps a as it is after w but before x and y, so the second result depends on that earlier sum.
  const uint64_t c = a;
  a += x;
  a += y;
  b += Rotate64(a, 44);
  return Pair64(a + z, b + c);
}

inline Pair64 WeakHashLen32WithSeeds(const char* s, uint64_t a, uint64_t b) {
  return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

}  // namespace

uint32_t CityHash32(const char* s, size_t len) {
  if (len <= 24) {
    return len <= 12 ? (len <= 4 ? Hash32Len0to4(s, len) : Hash32Len5to12(s, len))
                     : Hash32Len13to24(s, len);
  }
  uint32_t h = static_cast<uint32_t>(len), g = c1 * h, f = g;
  {
    // The last 20 bytes are mixed in first, because the loop below handles whole 20-byte blocks
    // from the front and can leave up to 20 bytes unread.
    const uint32_t a0 = Rotate32(Fetch32(s + len - 4) * c1, 17) * c2;
    const uint32_t a1 = Rotate32(Fetch32(s + len - 8) * c1, 17) * c2;
    const uint32_t a2 = Rotate32(Fetch32(s + len - 16) * c1, 17) * c2;
    const uint32_t a3 = Rotate32(Fetch32(s + len - 12) * c1, 17) * c2;
    const uint32_t a4 = Rotate32(Fetch32(s + len - 20) * c1, 17) * c2;
    h ^= a0;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64;
    h ^= a2;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64;
    g ^= a1;
    g = Rotate32(g, 19);
    g = g * 5 + 0xe6546b64;
    g ^= a3;
    g = Rotate32(g, 19);
    g = g * 5 + 0xe6546b64;
    f += a4;
    f = Rotate32(f, 19);
    f = f * 5 + 0xe6546b64;
  }
  // Length 25 gives one round, 40 also one and 41 two; the bytes left over were covered above. The
  // length exceeds 24 here, so the count is at least 1, as the do loop needs.
  size_t iters = (len - 1) / 20;
  do {
    const uint32_t a0 = Rotate32(Fetch32(s) * c1, 17) * c2;
    const uint32_t a1 = Fetch32(s + 4);
    const uint32_t a2 = Rotate32(Fetch32(s + 8) * c1, 17) * c2;
    const uint32_t a3 = Rotate32(Fetch32(s + 12) * c1, 17) * c2;
    const uint32_t a4 = Fetch32(s + 16);
    h ^= a0;
    h = Rotate32(h, 18);
    h = h * 5 + 0xe6546b64;
    f += a1;
    f = Rotate32(f, 19);
    f = f * c1;
    g += a2;
    g = Rotate32(g, 18);
    g = g * 5 + 0xe6546b64;
    h ^= a3 + a1;
    h = Rotate32(h, 19);
    h = h * 5 + 0xe6546b64;
    g ^= a4;
    // Multiplication carries changes only upward, so reversing the bytes moves the better mixed
    // high bits to the bottom.
    g = Bswap32(g) * 5;
    h += a4 * 5;
    h = Bswap32(h);
    f += a0;
    // Rotate the roles: (f, g, h) <- (g, h, f).
    const uint32_t t = f;
    f = g;
    g = h;
    h = t;
    s += 20;
  } while (--iters != 0);
  g = Rotate32(g, 11) * c1;
  g = Rotate32(g, 17) * c1;
  f = Rotate32(f, 11) * c1;
  f = Rotate32(f, 17) * c1;
  h = Rotate32(h + g, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotate32(h, 17) * c1;
  h = Rotate32(h + f, 19);
  h = h * 5 + 0xe6546b64;
  h = Rotate32(h, 17) * c1;
  return h;
}

namespace {

// The body of CityHash64, called directly by the seeded forms so that they
// do not go through the exported (interposable) symbol.
uint64_t CityHash64Impl(const char* s, size_t len) {
  if (len <= 32) {
    return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
  }
  if (len <= 64) return HashLen33to64(s, len);

  // Longer inputs: keep 56 bytes of state, v, w, x, y and z.
  uint64_t x = Fetch64(s + len - 40);
  // More than 64 bytes are present, so these loads from the end stay inside the input. They seed
  // the state with the tail, which the loop may not reach.
  uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
  uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
  Pair64 v = WeakHashLen32WithSeeds(s + len - 64, len, z);
  Pair64 w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
  x = x * k1 + Fetch64(s);

  // Rounds len - 1 down to a multiple of 64: 65 and 128 give 64, 129 gives 128. It cannot be 0
  // here; a 0 would wrap at the subtraction in the loop.
  size_t remaining = (len - 1) & ~static_cast<size_t>(63);
  do {
    x = Rotate64(x + y + v.first + Fetch64(s + 8), 37) * k1;
    y = Rotate64(y + v.second + Fetch64(s + 48), 42) * k1;
    x ^= w.second;
    y += v.first + Fetch64(s + 40);
    z = Rotate64(z + w.first, 33) * k1;
    // The order of the updates is part of the result: v is rebuilt from the old w, and w then uses
    // the z and y computed just above, before z and x trade places.
    v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
    w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
    std::swap(z, x);
    s += 64;
    remaining -= 64;
  } while (remaining != 0);
  // Folds all seven state words into 64 bits, pairing the first halves of v and w and then their
  // second halves.
  return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z,
                   HashLen16(v.second, w.second) + x);
}

}  // namespace

uint64_t CityHash64(const char* s, size_t len) { return CityHash64Impl(s, len); }

uint64_t CityHash64WithSeed(const char* s, size_t len, uint64_t seed) {
  // Gives the same result as CityHash64WithSeeds with k2 as seed0.
  return HashLen16(CityHash64Impl(s, len) - k2, seed);
}

uint64_t CityHash64WithSeeds(const char* s, size_t len, uint64_t seed0, uint64_t seed1) {
  // The subtraction wraps modulo 2^64. The seeds play different parts, so swapping them generally
  // changes the result.
  return HashLen16(CityHash64Impl(s, len) - seed0, seed1);
}

}  // namespace hash_internal
ZELK_NAMESPACE_END
