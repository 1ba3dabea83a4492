// Case-insensitive matching and the longest common prefix and suffix.

#include "zelk/strings/match.h"

#include <cstddef>
#include <cstdint>

#include "zelk/base/internal/endian.h"
#include "zelk/base/internal/unaligned_access.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/memutil.h"

// Compares texts without regard to ASCII case and measures how far two texts agree from either
// end. The prefix, suffix and substring tests cut out a piece of the right length and pass it down
// to EqualsIgnoreCase, which relies on memcasecmp. The common prefix search compares whole words
// and then narrows down to a byte, while the suffix search goes byte by byte. Returned views point
// into the first argument and copy nothing.
ZELK_NAMESPACE_BEGIN

bool EqualsIgnoreCase(std::string_view piece1, std::string_view piece2) noexcept {
  // Sizes are compared first, so memcasecmp stays within both texts.
  return piece1.size() == piece2.size() &&
         strings_internal::memcasecmp(piece1.data(), piece2.data(), piece1.size()) == 0;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept {
  return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

bool StrContainsIgnoreCase(std::string_view haystack, std::string_view needle) noexcept {
  // Tries each start in turn, so the cost can reach the product of the two lengths. An empty
  // needle matches in the first round, so remove_prefix never meets an empty haystack.
  while (haystack.size() >= needle.size()) {
    if (StartsWithIgnoreCase(haystack, needle)) return true;
    haystack.remove_prefix(1);
  }
  return false;
}

bool StrContainsIgnoreCase(std::string_view haystack, char needle) noexcept {
  const char upper = ascii_toupper(static_cast<unsigned char>(needle));
  const char lower = ascii_tolower(static_cast<unsigned char>(needle));
  if (upper == lower) return StrContains(haystack, needle);
  // The length 2 keeps the closing NUL out of the searched set.
  const char both[3] = {lower, upper, '\0'};
  return haystack.find_first_of(std::string_view(both, 2)) != std::string_view::npos;
}

namespace {

using base_internal::UnalignedLoad16;
using base_internal::UnalignedLoad32;

// The index of the first differing byte of two differing words loaded in
// host order.
inline size_t FirstDifferentByte(uint32_t x) {
  // x must not be zero, for which both builtins are undefined. On a little-endian host "abcd"
  // against "abXd" has its lowest set bit at 16, and 16 / 8 gives index 2.
  return static_cast<size_t>(base_internal::kIsLittleEndian ? __builtin_ctz(x) : __builtin_clz(x)) /
         8;
}

}  // namespace

std::string_view FindLongestCommonPrefix(std::string_view a, std::string_view b) {
  const size_t limit = a.size() < b.size() ? a.size() : b.size();
  const char* const pa = a.data();
  const char* const pb = b.data();
  size_t count = 0;
  // Eight bytes at a time as two words, then two bytes at a time.
  while (count + 8 <= limit) {
    const uint32_t x0 = UnalignedLoad32(pa + count) ^ UnalignedLoad32(pb + count);
    if (x0 != 0) return std::string_view(pa, count + FirstDifferentByte(x0));
    const uint32_t x1 = UnalignedLoad32(pa + count + 4) ^ UnalignedLoad32(pb + count + 4);
    // For "interview" and "internet" the second words differ at index 1, giving 0 + 4 + 1 = 5.
    if (x1 != 0) return std::string_view(pa, count + 4 + FirstDifferentByte(x1));
    count += 8;
  }
  while (count + 2 <= limit) {
    if (UnalignedLoad16(pa + count) != UnalignedLoad16(pb + count)) {
      return std::string_view(pa, count + (pa[count] == pb[count] ? 1 : 0));
    }
    count += 2;
  }
  if (count < limit && pa[count] == pb[count]) ++count;
  return std::string_view(pa, count);
}

std::string_view FindLongestCommonSuffix(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return std::string_view();
  const size_t limit = a.size() < b.size() ? a.size() : b.size();
  const char* const end_a = a.data() + a.size();
  const char* const end_b = b.data() + b.size();
  size_t count = 0;
  // The cast keeps the index signed; -1 minus a size_t would wrap to a huge value.
  while (count < limit &&
         end_a[-1 - static_cast<ptrdiff_t>(count)] == end_b[-1 - static_cast<ptrdiff_t>(count)]) {
    ++count;
  }
  return std::string_view(end_a - count, count);
}

ZELK_NAMESPACE_END
