// The fixed-capacity big integer of exact decimal-to-binary rounding.

#include "zelk/strings/internal/charconv_bigint.h"

#include <algorithm>
#include <cstring>
#include <string>

ZELK_NAMESPACE_BEGIN
namespace strings_internal {

const uint32_t kFiveToNth[kMaxSmallPowerOfFive + 1] = {
    1,     5,      25,      125,     625,      3125,      15625,
    78125, 390625, 1953125, 9765625, 48828125, 244140625, 1220703125,
};

const uint32_t kTenToNth[kMaxSmallPowerOfTen + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
};

template <int max_words>
int BigUnsigned<max_words>::ReadFloatMantissa(const ParsedFloat& fp, int significant_digits) {
  SetToZero();
  if (fp.subrange_begin == nullptr) {
    // The mantissa holds every significant digit.
    *this = BigUnsigned(fp.mantissa);
    return fp.exponent;
  }
  return ReadDigits(fp.subrange_begin, fp.subrange_end, significant_digits) + fp.literal_exponent;
}

template <int max_words>
int BigUnsigned<max_words>::ReadDigits(const char* begin, const char* end, int significant_digits) {
  SetToZero();
  const char* point = std::find(begin, end, '.');
  int exponent_adjust = 0;

  // Trailing zeros carry no digits; those before the point scale the value.
  while (end > begin && (end[-1] == '0' || end[-1] == '.')) {
    --end;
    if (*end == '.') {
      point = end;
    } else if (end < point) {
      ++exponent_adjust;
    }
  }
  if (point > end) point = end;
  // Leading zeros only shift the position of the first digit.
  bool after_point = false;
  while (begin < end && (*begin == '0' || *begin == '.')) {
    if (*begin == '.') {
      after_point = true;
    } else if (after_point) {
      --exponent_adjust;
    }
    ++begin;
  }

  uint32_t chunk = 0;
  int chunk_digits = 0;
  int digits_read = 0;
  char last_digit = '0';
  for (; begin < end && digits_read < significant_digits; ++begin) {
    if (*begin == '.') {
      after_point = true;
      continue;
    }
    last_digit = *begin;
    chunk = chunk * 10 + static_cast<uint32_t>(*begin - '0');
    ++digits_read;
    if (after_point) --exponent_adjust;
    if (++chunk_digits == kMaxSmallPowerOfTen) {
      MultiplyBy(kTenToNth[kMaxSmallPowerOfTen]);
      AddWithCarry(0, chunk);
      chunk = 0;
      chunk_digits = 0;
    }
  }
  if (chunk_digits > 0) {
    MultiplyBy(kTenToNth[chunk_digits]);
    AddWithCarry(0, chunk);
  }
  if (begin < end) {
    // Cut digits remain, and they are not all zeros.  A cut value ending in
    // 0 or 5 could sit exactly on a halfway point below the true value; one
    // more unit keeps it strictly between that point and the next digit.
    if (last_digit == '0' || last_digit == '5') AddWithCarry(0, uint32_t{1});
    if (begin < point)
      exponent_adjust +=
          static_cast<int>(std::count_if(begin, point, [](char c) { return c != '.'; }));
  }
  return exponent_adjust;
}

template <int max_words>
void BigUnsigned<max_words>::MultiplyBy(int other_size, const uint32_t* other_words) {
  const int original_size = size_;
  if (original_size == 0) return;
  if (other_size <= 0) {
    SetToZero();
    return;
  }
  // Columns from the top down: column `step` reads only words at or below
  // step, which are still the original ones.
  const int first_step = std::min(original_size + other_size - 2, max_words - 1);
  for (int step = first_step; step >= 0; --step) {
    MultiplyStep(original_size, other_words, other_size, step);
  }
  Trim();
}

template <int max_words>
void BigUnsigned<max_words>::MultiplyStep(int original_size, const uint32_t* other_words,
                                          int other_size, int step) {
  int this_i = std::min(original_size - 1, step);
  int other_i = step - this_i;
  uint64_t this_word = 0;
  uint64_t carry = 0;
  for (; this_i >= 0 && other_i < other_size; --this_i, ++other_i) {
    this_word += uint64_t{words_[this_i]} * other_words[other_i];
    carry += this_word >> 32;
    this_word &= 0xffffffffu;
  }
  AddWithCarry(step + 1, carry);
  words_[step] = static_cast<uint32_t>(this_word);
  if (this_word > 0 && size_ <= step) size_ = step + 1;
}

template <int max_words>
std::string BigUnsigned<max_words>::ToString() const {
  if (size_ == 0) return "0";
  BigUnsigned copy = *this;
  std::string result;
  while (copy.size() > 0) result.push_back(static_cast<char>('0' + copy.template DivMod<10>()));
  std::reverse(result.begin(), result.end());
  return result;
}

template class BigUnsigned<4>;
template class BigUnsigned<84>;

}  // namespace strings_internal
ZELK_NAMESPACE_END
