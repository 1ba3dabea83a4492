// A fixed-capacity unsigned big integer for the exact rounding decisions of
// decimal-to-binary conversion.
//
//   strings_internal::BigUnsigned<84> digits;
//   int exponent = digits.ReadFloatMantissa(parsed, 768);  // value = digits * 10^exponent
//   digits.MultiplyByFiveToTheNth(20);
//   digits.ShiftLeft(3);
//   if (Compare(digits, other) > 0) ...
//
// The value is held in at most max_words 32-bit words, least significant
// first; anything carried beyond the capacity is dropped, so callers size it
// for their worst case.  No heap memory is used.

#ifndef ZELK_STRINGS_INTERNAL_CHARCONV_BIGINT_H_
#define ZELK_STRINGS_INTERNAL_CHARCONV_BIGINT_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/strings/internal/charconv_parse.h"

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

// 5^0 ... 5^13 (5^13 is the largest power of five below 2^32) and
// 10^0 ... 10^9.
inline constexpr int kMaxSmallPowerOfFive = 13;
inline constexpr int kMaxSmallPowerOfTen = 9;
extern const uint32_t kFiveToNth[kMaxSmallPowerOfFive + 1];
extern const uint32_t kTenToNth[kMaxSmallPowerOfTen + 1];

template <int max_words>
class BigUnsigned {
  static_assert(max_words == 4 || max_words == 84,
                "the out-of-line members are instantiated for 4 and 84 words");

 public:
  BigUnsigned() : size_(0), words_{} {}

  explicit constexpr BigUnsigned(uint64_t v)
      : size_((v >> 32) ? 2
              : v       ? 1
                        : 0),
        words_{static_cast<uint32_t>(v & 0xffffffffu), static_cast<uint32_t>(v >> 32)} {}

  // From a string of decimal digits; anything that is not all digits gives 0.
  explicit BigUnsigned(std::string_view digits) : size_(0), words_{} {
    const bool all_digits =
        !digits.empty() &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (all_digits) {
      const int exponent = ReadDigits(digits.data(), digits.data() + digits.size(), Digits10() + 1);
      MultiplyByTenToTheNth(exponent);
    }
  }

  // The number of decimal digits that always fit: floor(32 * max_words *
  // log10(2)).
  static constexpr int Digits10() { return static_cast<int>(max_words * 9.6329598612473982); }

  // Reads the significand of a parsed decimal number; returns the power of
  // ten to apply to it.  Long significands are cut to significant_digits
  // digits in a way that keeps them on the correct side of every halfway
  // point (see ReadDigits).
  int ReadFloatMantissa(const ParsedFloat& fp, int significant_digits);

  // Reads the decimal digits in [begin, end), which may contain one '.'.
  // Leading and trailing zeros are dropped, at most significant_digits digits
  // are kept, and the return value is the power of ten that scales the kept
  // digits back to the text's value.  When digits are cut and the last kept
  // digit is 0 or 5, it is raised by one: the cut digits are non-zero, so the
  // kept value stays strictly above any halfway point at or below the text.
  int ReadDigits(const char* begin, const char* end, int significant_digits);

  void SetToZero() {
    std::fill_n(words_, size_, 0u);
    size_ = 0;
  }

  void ShiftLeft(int count) {
    if (count <= 0 || size_ == 0) return;
    const int word_shift = count / 32;
    if (word_shift >= max_words) {
      SetToZero();
      return;
    }
    const int bit_shift = count % 32;
    const int new_size = std::min(size_ + word_shift + (bit_shift ? 1 : 0), max_words);
    // Downwards, so every source word is read before it is overwritten.
    for (int i = new_size - 1; i >= word_shift; --i) {
      const int source = i - word_shift;
      uint32_t word = source < size_ ? words_[source] << bit_shift : 0;
      if (bit_shift != 0 && source >= 1 && source - 1 < size_) {
        word |= words_[source - 1] >> (32 - bit_shift);
      }
      words_[i] = word;
    }
    std::fill_n(words_, word_shift, 0u);
    size_ = new_size;
    Trim();
  }

  void MultiplyBy(uint32_t v) {
    if (size_ == 0 || v == 1) return;
    if (v == 0) {
      SetToZero();
      return;
    }
    const uint64_t factor = v;
    uint64_t window = 0;
    for (int i = 0; i < size_; ++i) {
      window += factor * words_[i];
      words_[i] = static_cast<uint32_t>(window);
      window >>= 32;
    }
    if (window && size_ < max_words) words_[size_++] = static_cast<uint32_t>(window);
  }

  void MultiplyBy(uint64_t v) {
    const uint32_t words[2] = {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
    if (words[1] == 0) {
      MultiplyBy(words[0]);
    } else {
      MultiplyBy(2, words);
    }
  }

  // Multiplies by the other_size-word value at other_words.
  void MultiplyBy(int other_size, const uint32_t* other_words);

  void MultiplyByFiveToTheNth(int n) {
    for (; n >= kMaxSmallPowerOfFive; n -= kMaxSmallPowerOfFive) {
      MultiplyBy(kFiveToNth[kMaxSmallPowerOfFive]);
    }
    if (n > 0) MultiplyBy(kFiveToNth[n]);
  }

  void MultiplyByTenToTheNth(int n) {
    if (n > kMaxSmallPowerOfTen) {
      MultiplyByFiveToTheNth(n);
      ShiftLeft(n);
    } else if (n > 0) {
      MultiplyBy(kTenToNth[n]);
    }
  }

  static BigUnsigned FiveToTheNth(int n) {
    BigUnsigned result(1u);
    result.MultiplyByFiveToTheNth(n);
    return result;
  }

  // Adds value at word index, carrying upwards.
  void AddWithCarry(int index, uint32_t value) {
    for (; index < max_words && value > 0; ++index) {
      words_[index] += value;
      value = words_[index] < value ? 1 : 0;  // the carry
      if (index >= size_) size_ = index + 1;
    }
  }

  void AddWithCarry(int index, uint64_t value) {
    AddWithCarry(index, static_cast<uint32_t>(value));
    AddWithCarry(index + 1, static_cast<uint32_t>(value >> 32));
  }

  // One column of schoolbook multiplication: the words of this value and of
  // other that contribute to result word `step`, stored into this value at
  // `step` (this value's words below step are still the original ones).
  void MultiplyStep(int original_size, const uint32_t* other_words, int other_size, int step);

  // Divides in place by divisor (a small constant); returns the remainder.
  template <uint32_t divisor>
  uint32_t DivMod() {
    uint64_t accumulator = 0;
    for (int i = size_ - 1; i >= 0; --i) {
      accumulator = (accumulator << 32) + words_[i];
      words_[i] = static_cast<uint32_t>(accumulator / divisor);
      accumulator %= divisor;
    }
    Trim();
    return static_cast<uint32_t>(accumulator);
  }

  std::string ToString() const;

  uint32_t GetWord(int index) const { return index < 0 || index >= size_ ? 0 : words_[index]; }
  int size() const { return size_; }
  const uint32_t* words() const { return words_; }

 private:
  void Trim() {
    while (size_ > 0 && words_[size_ - 1] == 0) --size_;
  }

  // Words at and above size_ are always zero.
  int size_;
  uint32_t words_[max_words];
};

// -1, 0 or 1 as lhs is below, equal to or above rhs.
template <int N, int M>
int Compare(const BigUnsigned<N>& lhs, const BigUnsigned<M>& rhs) {
  for (int i = std::max(lhs.size(), rhs.size()) - 1; i >= 0; --i) {
    const uint32_t a = lhs.GetWord(i);
    const uint32_t b = rhs.GetWord(i);
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

template <int N, int M>
bool operator==(const BigUnsigned<N>& lhs, const BigUnsigned<M>& rhs) {
  return Compare(lhs, rhs) == 0;
}
template <int N, int M>
bool operator!=(const BigUnsigned<N>& lhs, const BigUnsigned<M>& rhs) {
  return Compare(lhs, rhs) != 0;
}
template <int N, int M>
bool operator<(const BigUnsigned<N>& lhs, const BigUnsigned<M>& rhs) {
  return Compare(lhs, rhs) < 0;
}
template <int N, int M>
bool operator>(const BigUnsigned<N>& lhs, const BigUnsigned<M>& rhs) {
  return Compare(lhs, rhs) > 0;
}

extern template class BigUnsigned<4>;
extern template class BigUnsigned<84>;

}  // namespace strings_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_CHARCONV_BIGINT_H_
