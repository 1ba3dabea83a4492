// Encoding and decoding of the protocol-buffer wire format, just enough for
// the structured form of log messages.
//
//   char buf[64];
//   log_internal::Span<char> free(buf, sizeof(buf));
//   log_internal::EncodeVarint(3, 150, &free);          // 18 96 01
//   log_internal::Span<char> len = log_internal::EncodeMessageStart(7, 100, &free);
//   log_internal::EncodeString(1, "text", &free);
//   log_internal::EncodeMessageLength(len, &free);        // fills in the length
//
// Every encoder writes into the free span, advances it past what it wrote and
// returns true.  When a field does not fit, the encoder writes nothing, sets
// the free span's size to zero (so that nothing is written after a failure)
// and returns false.  Decoding never reads past its input.

#ifndef ZELK_LOG_INTERNAL_PROTO_H_
#define ZELK_LOG_INTERNAL_PROTO_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/base/internal/span.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

// The free space encoders write into and the input decoders read from.
using base_internal::Span;

enum class WireType : uint64_t {
  kVarint = 0,
  k64Bit = 1,
  kLengthDelimited = 2,
  k32Bit = 5,
};

constexpr uint64_t MakeTagType(uint64_t tag, WireType type) {
  return tag << 3 | static_cast<uint64_t>(type);
}

// Bytes in the varint encoding of value (1 to 10).
constexpr size_t VarintSize(uint64_t value) {
  size_t size = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++size;
  }
  return size;
}

// The most bytes a field with this tag and a payload of max_size bytes takes.
constexpr size_t BufferSizeFor(uint64_t tag, WireType type) {
  return VarintSize(MakeTagType(tag, type)) + (type == WireType::kVarint  ? 10
                                               : type == WireType::k64Bit ? 8
                                               : type == WireType::k32Bit ? 4
                                                                          : 10);
}

bool EncodeVarint(uint64_t tag, uint64_t value, Span<char>* buf);
inline bool EncodeVarint(uint64_t tag, int64_t value, Span<char>* buf) {
  return EncodeVarint(tag, static_cast<uint64_t>(value), buf);
}
inline bool EncodeVarint(uint64_t tag, uint32_t value, Span<char>* buf) {
  return EncodeVarint(tag, static_cast<uint64_t>(value), buf);
}
// Sign-extended to 64 bits, as the wire format wants for int32.
inline bool EncodeVarint(uint64_t tag, int32_t value, Span<char>* buf) {
  return EncodeVarint(tag, static_cast<uint64_t>(static_cast<int64_t>(value)), buf);
}

bool Encode64Bit(uint64_t tag, uint64_t value, Span<char>* buf);
inline bool Encode64Bit(uint64_t tag, int64_t value, Span<char>* buf) {
  return Encode64Bit(tag, static_cast<uint64_t>(value), buf);
}
inline bool EncodeDouble(uint64_t tag, double value, Span<char>* buf) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return Encode64Bit(tag, bits, buf);
}

bool Encode32Bit(uint64_t tag, uint32_t value, Span<char>* buf);
inline bool Encode32Bit(uint64_t tag, int32_t value, Span<char>* buf) {
  return Encode32Bit(tag, static_cast<uint32_t>(value), buf);
}
inline bool EncodeFloat(uint64_t tag, float value, Span<char>* buf) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return Encode32Bit(tag, bits, buf);
}

// All or nothing.
bool EncodeBytes(uint64_t tag, Span<const char> value, Span<char>* buf);
inline bool EncodeString(uint64_t tag, std::string_view value, Span<char>* buf) {
  return EncodeBytes(tag, Span<const char>(value.data(), value.size()), buf);
}

// Writes as much of value as fits once the tag and a length fit; fails only
// when not even those fit.
bool EncodeBytesTruncate(uint64_t tag, Span<const char> value, Span<char>* buf);
inline bool EncodeStringTruncate(uint64_t tag, std::string_view value, Span<char>* buf) {
  return EncodeBytesTruncate(tag, Span<const char>(value.data(), value.size()), buf);
}

// Opens a length-delimited field whose payload will be at most max_size
// bytes: writes the tag and reserves a length field as wide as the varint of
// min(max_size, space left).  Returns the reserved bytes, to be filled in by
// EncodeMessageLength once the payload is written; an empty span (and no
// more free space) when they do not fit.
Span<char> EncodeMessageStart(uint64_t tag, uint64_t max_size, Span<char>* buf);

// Fills in a length field from EncodeMessageStart with the bytes written
// since, using exactly its reserved width.  An empty field is left alone.
void EncodeMessageLength(Span<char> msg, const Span<char>* buf);

// One decoded field.
class ProtoField final {
 public:
  // Reads one field from the front of *data and advances it.  False on
  // empty input or a truncated key.  A value cut short by the end of input
  // is read as far as present; a length-delimited payload is clamped to
  // what remains.
  bool DecodeFrom(Span<const char>* data);

  uint64_t tag() const { return tag_; }
  WireType type() const { return type_; }

  // The varint, the fixed-width number or the payload length.
  uint64_t value() const { return value_; }
  double double_value() const;
  float float_value() const;
  int32_t int32_value() const { return static_cast<int32_t>(value_); }
  int64_t int64_value() const { return static_cast<int64_t>(value_); }
  uint32_t uint32_value() const { return static_cast<uint32_t>(value_); }
  bool bool_value() const { return value_ != 0; }

  Span<const char> bytes_value() const { return data_; }
  std::string_view string_value() const { return std::string_view(data_.data(), data_.size()); }

 private:
  uint64_t tag_ = 0;
  WireType type_ = WireType::kVarint;
  uint64_t value_ = 0;
  Span<const char> data_;
};

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_PROTO_H_
