// The printf-syntax parser and the checks of parsed formats against arguments.

#include "zelk/strings/internal/str_format/parser.h"

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

// Parses a format once into a compact text buffer plus a list of items, then checks the listed
// conversions against the argument sets. The parser feeds the consumer, which copies each piece
// into the buffer and records where it ends. Items hold offsets, not pointers, so they stay valid
// when an object is copied or moved.
ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

const char* ConsumeUnboundConversionNoInline(const char* p, const char* end,
                                             UnboundConversion* conv, int* next_arg) {
  return ConsumeUnboundConversion(p, end, conv, next_arg);
}

class ParsedFormatBase::ParsedFormatConsumer {
 public:
  explicit ParsedFormatConsumer(ParsedFormatBase* parsed)
      : parsed_(parsed), out_(parsed->data_.get()) {}

  // Adjacent literals merge into one item: "a%%b" arrives as "a", "%" and "b" but is stored as
  // "a%b" with text_end 3.
  bool Append(std::string_view s) {
    if (s.empty()) return true;
    const size_t end = AppendText(s);
    auto& items = parsed_->items_;
    if (!items.empty() && !items.back().is_conversion) {
      items.back().text_end = end;
    } else {
      items.push_back({false, end, {}});
    }
    return true;
  }

  bool ConvertOne(const UnboundConversion& conv, std::string_view s) {
    const size_t end = AppendText(s);
    parsed_->items_.push_back({true, end, conv});
    return true;
  }

 private:
  // Does no bounds check: the pieces leave out each conversion's '%' and halve "%%", so together
  // they never exceed the format's length.
  size_t AppendText(std::string_view s) {
    std::memcpy(out_, s.data(), s.size());
    out_ += s.size();
    return static_cast<size_t>(out_ - parsed_->data_.get());
  }

  ParsedFormatBase* parsed_;
  char* out_;
};

ParsedFormatBase::ParsedFormatBase(std::string_view format, bool allow_ignored,
                                   std::initializer_list<FormatConversionCharSet> convs)
    : size_(format.size()), data_(new char[format.size() + 1]) {
  // The consumer takes its write pointer from data_, which must already be allocated here. A
  // failed parse skips the argument check.
  has_error_ = !ParseFormatString(format, ParsedFormatConsumer(this)) ||
               !MatchesConversions(allow_ignored, convs);
}

ParsedFormatBase& ParsedFormatBase::operator=(const ParsedFormatBase& other) {
  if (this == &other) return *this;
  has_error_ = other.has_error_;
  size_ = other.size_;
  data_.reset(new char[size_ + 1]);
  std::memcpy(data_.get(), other.data_.get(), size_ + 1);
  items_ = other.items_;
  return *this;
}

ParsedFormatBase& ParsedFormatBase::operator=(ParsedFormatBase&& other) {
  if (this == &other) return *this;
  has_error_ = other.has_error_;
  size_ = other.size_;
  data_ = std::move(other.data_);
  items_ = std::move(other.items_);
  other.items_.clear();
  other.size_ = 0;
  // The moved-from object keeps one byte, because copying it reads size_ + 1 bytes; its error flag
  // makes ProcessFormat fail.
  other.data_.reset(new char[1]);
  other.has_error_ = true;
  return *this;
}

bool ParsedFormatBase::MatchesConversions(
    bool allow_ignored, std::initializer_list<FormatConversionCharSet> convs) const {
  // The parentheses zero the flags, so each argument starts out unused.
  std::unique_ptr<bool[]> used(new bool[convs.size() + 1]());
  ArgCheckConsumer checker(convs.begin(), convs.size(), used.get());
  for (const ConversionItem& item : items_) {
    if (item.is_conversion && !checker.ConvertOne(item.conv, {})) return false;
  }
  return allow_ignored || checker.AllUsed();
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END
