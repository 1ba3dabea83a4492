// StrCat and StrAppend: sizing, then copying every piece once; Hex, Dec and 128-bit pieces.

#include "zelk/strings/str_cat.h"

#include <cstring>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/internal/resize_uninitialized.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

namespace {

// Widths are cut to the scratch area the text is formatted into.
inline size_t BoundedWidth(uint8_t width) {
  return width < numbers_internal::kFastToBufferSize ? width : numbers_internal::kFastToBufferSize;
}

}  // namespace

char* FormatHexBackward(const Hex& hex, char* end) {
  char* p = end;
  uint64_t value = hex.value;
  do {
    *--p = numbers_internal::kHexChar[value & 0xf];
    value >>= 4;
  } while (value != 0);
  char* const first = end - BoundedWidth(hex.width);
  while (p > first) *--p = hex.fill;
  return p;
}

char* FormatDecBackward(const Dec& dec, char* end) {
  char digits[numbers_internal::kFastToBufferSize];
  const size_t length =
      static_cast<size_t>(numbers_internal::FastIntToBuffer(dec.value, digits) - digits);
  const size_t text = length + (dec.neg ? 1 : 0);
  const size_t width = BoundedWidth(dec.width);
  const size_t pad = width > text ? width - text : 0;
  char* p = end - length;
  std::memcpy(p, digits, length);
  if (dec.fill == '0' && dec.neg) {
    // "-005": the sign goes before the padding.
    p -= pad;
    std::memset(p, '0', pad);
    *--p = '-';
  } else {
    if (dec.neg) *--p = '-';
    p -= pad;
    std::memset(p, dec.fill, pad);
  }
  return p;
}

char* FormatUint128Backward(uint128 v, bool negative, char* end) {
  char* p = int128_internal::WriteUint128DecimalBackward(v, end);
  if (negative) *--p = '-';
  return p;
}

namespace {

// The size of the concatenation, or a value no string can hold when the sum
// wraps around.
inline size_t SumOfSizes(size_t initial, const std::string_view* pieces, size_t count) {
  size_t total = initial;
  for (size_t i = 0; i < count; ++i) {
    if (__builtin_add_overflow(total, pieces[i].size(), &total)) {
      return static_cast<size_t>(-1);
    }
  }
  return total;
}

// Results up to this size are built in a stack buffer first.
constexpr size_t kSmallResult = 64;

// The concatenation of pieces whose sizes add up to size: one exact
// allocation, and append copies without filling first.
std::string Concatenate(const std::string_view* pieces, size_t count, size_t size) {
  if (size <= kSmallResult) {
    // Assembled on the stack and copied once: one constructor call in place
    // of a reserve and an append per piece.
    char buffer[kSmallResult];
    char* out = buffer;
    for (size_t i = 0; i < count; ++i) {
      if (!pieces[i].empty()) std::memcpy(out, pieces[i].data(), pieces[i].size());
      out += pieces[i].size();
    }
    return std::string(buffer, size);
  }
  std::string result;
  result.reserve(size);
  for (size_t i = 0; i < count; ++i) result.append(pieces[i].data(), pieces[i].size());
  return result;
}

std::string CatArray(const std::string_view* pieces, size_t count) {
  const size_t kMaxSize = std::string().max_size();
  const size_t result_size = SumOfSizes(0, pieces, count);
  ZELK_INTERNAL_CHECK(result_size <= kMaxSize, "size_t overflow");
  return Concatenate(pieces, count, result_size);
}

// Whether p points into [begin, begin + size).  Compared as integers: the
// pointers may belong to different objects.
inline bool PointsInto(const char* p, const char* begin, size_t size) {
  return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(begin) < size;
}

void AppendArray(std::string* dest, const std::string_view* pieces, size_t count) {
  const size_t old_size = dest->size();
  const size_t kMaxSize = dest->max_size();
  const size_t result_size = SumOfSizes(old_size, pieces, count);
  ZELK_INTERNAL_CHECK(result_size <= kMaxSize, "size_t overflow");
  if (result_size == old_size) return;
  // Pieces may be views of dest itself, which growing may move: they are
  // read back at the same offsets of the grown string.
  const char* const old_data = dest->data();
  STLStringReserveAmortized(dest, result_size);
  const char* const data = dest->data();
  for (size_t i = 0; i < count; ++i) {
    const char* src = pieces[i].data();
    if (PointsInto(src, old_data, old_size)) src = data + (src - old_data);
    dest->append(src, pieces[i].size());
  }
}

}  // namespace

std::string CatPieces(std::initializer_list<std::string_view> pieces) {
  const size_t kMaxSize = std::string().max_size();
  const size_t total_size = SumOfSizes(0, pieces.begin(), pieces.size());
  ZELK_INTERNAL_CHECK(total_size <= kMaxSize, "size_t overflow");
  return Concatenate(pieces.begin(), pieces.size(), total_size);
}

void AppendPieces(std::string* dest, std::initializer_list<std::string_view> pieces) {
  AppendArray(dest, pieces.begin(), pieces.size());
}

}  // namespace strings_internal

AlphaNum::AlphaNum(Hex hex) {
  char* const end = digits_ + sizeof(digits_);
  const char* begin = strings_internal::FormatHexBackward(hex, end);
  piece_ = std::string_view(begin, static_cast<size_t>(end - begin));
}

AlphaNum::AlphaNum(Dec dec) {
  char* const end = digits_ + sizeof(digits_);
  const char* begin = strings_internal::FormatDecBackward(dec, end);
  piece_ = std::string_view(begin, static_cast<size_t>(end - begin));
}

std::string StrCat(const AlphaNum& a, const AlphaNum& b) {
  const std::string_view pieces[] = {a.Piece(), b.Piece()};
  return strings_internal::CatArray(pieces, 2);
}

std::string StrCat(const AlphaNum& a, const AlphaNum& b, const AlphaNum& c) {
  const std::string_view pieces[] = {a.Piece(), b.Piece(), c.Piece()};
  return strings_internal::CatArray(pieces, 3);
}

std::string StrCat(const AlphaNum& a, const AlphaNum& b, const AlphaNum& c, const AlphaNum& d) {
  const std::string_view pieces[] = {a.Piece(), b.Piece(), c.Piece(), d.Piece()};
  return strings_internal::CatArray(pieces, 4);
}

void StrAppend(std::string* dest, const AlphaNum& a) {
  const std::string_view pieces[] = {a.Piece()};
  strings_internal::AppendArray(dest, pieces, 1);
}

void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b) {
  const std::string_view pieces[] = {a.Piece(), b.Piece()};
  strings_internal::AppendArray(dest, pieces, 2);
}

void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b, const AlphaNum& c) {
  const std::string_view pieces[] = {a.Piece(), b.Piece(), c.Piece()};
  strings_internal::AppendArray(dest, pieces, 3);
}

void StrAppend(std::string* dest, const AlphaNum& a, const AlphaNum& b, const AlphaNum& c,
               const AlphaNum& d) {
  const std::string_view pieces[] = {a.Piece(), b.Piece(), c.Piece(), d.Piece()};
  strings_internal::AppendArray(dest, pieces, 4);
}

ZELK_NAMESPACE_END
