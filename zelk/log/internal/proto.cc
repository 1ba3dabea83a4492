// Wire-format primitives.  A varint is little-endian base-128: seven bits
// per byte, the high bit set on every byte but the last, so a 64-bit value
// takes at most ten bytes:
//
//   150 -> 0x96 0x01        (0x96 = 0x80 | (150 & 0x7f), 0x01 = 150 >> 7)
//
// A length reserved by EncodeMessageStart is written in a fixed width,
// padded with continuation bytes (0x80 ... 0x00 decodes as zero), so the
// payload can be written before its length is known.
#include "zelk/log/internal/proto.h"

#include <cstring>

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

constexpr size_t kMaxVarintSize = 10;

void WriteVarint(uint64_t value, Span<char>* buf) {
  char* p = buf->data();
  while (value >= 0x80) {
    *p++ = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<char>(value);
  buf->remove_prefix(static_cast<size_t>(p - buf->data()));
}

// Writes value in exactly width bytes (the caller has checked it fits).
void WriteVarintWidth(uint64_t value, size_t width, char* out) {
  for (size_t i = 0; i + 1 < width; ++i) {
    out[i] = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  out[width - 1] = static_cast<char>(value & 0x7f);
}

void WriteLittleEndian(uint64_t value, size_t bytes, Span<char>* buf) {
  for (size_t i = 0; i < bytes; ++i) {
    (*buf)[i] = static_cast<char>(value & 0xff);
    value >>= 8;
  }
  buf->remove_prefix(bytes);
}

bool Fail(Span<char>* buf) {
  buf->set_size(0);
  return false;
}

// Reads a varint from the front of *data: at most ten bytes, so that a run of
// continuation bytes cannot shift bits out of range.  Stops at the end of
// input; false when there was no byte at all.
bool ReadVarint(Span<const char>* data, uint64_t* value) {
  uint64_t result = 0;
  size_t i = 0;
  for (; i < data->size() && i < kMaxVarintSize; ++i) {
    const auto byte = static_cast<unsigned char>((*data)[i]);
    result |= static_cast<uint64_t>(byte & 0x7f) << (7 * i);
    if ((byte & 0x80) == 0) {
      ++i;
      break;
    }
  }
  data->remove_prefix(i);
  *value = result;
  return i > 0;
}

uint64_t ReadLittleEndian(Span<const char>* data, size_t bytes) {
  if (bytes > data->size()) bytes = data->size();
  uint64_t result = 0;
  for (size_t i = 0; i < bytes; ++i) {
    result |= static_cast<uint64_t>(static_cast<unsigned char>((*data)[i])) << (8 * i);
  }
  data->remove_prefix(bytes);
  return result;
}

}  // namespace

bool EncodeVarint(uint64_t tag, uint64_t value, Span<char>* buf) {
  const uint64_t key = MakeTagType(tag, WireType::kVarint);
  if (VarintSize(key) + VarintSize(value) > buf->size()) return Fail(buf);
  WriteVarint(key, buf);
  WriteVarint(value, buf);
  return true;
}

bool Encode64Bit(uint64_t tag, uint64_t value, Span<char>* buf) {
  const uint64_t key = MakeTagType(tag, WireType::k64Bit);
  if (VarintSize(key) + 8 > buf->size()) return Fail(buf);
  WriteVarint(key, buf);
  WriteLittleEndian(value, 8, buf);
  return true;
}

bool Encode32Bit(uint64_t tag, uint32_t value, Span<char>* buf) {
  const uint64_t key = MakeTagType(tag, WireType::k32Bit);
  if (VarintSize(key) + 4 > buf->size()) return Fail(buf);
  WriteVarint(key, buf);
  WriteLittleEndian(value, 4, buf);
  return true;
}

bool EncodeBytes(uint64_t tag, Span<const char> value, Span<char>* buf) {
  const uint64_t key = MakeTagType(tag, WireType::kLengthDelimited);
  const size_t header = VarintSize(key) + VarintSize(value.size());
  if (header > buf->size() || value.size() > buf->size() - header) {
    return Fail(buf);
  }
  WriteVarint(key, buf);
  WriteVarint(value.size(), buf);
  if (!value.empty()) std::memcpy(buf->data(), value.data(), value.size());
  buf->remove_prefix(value.size());
  return true;
}

bool EncodeBytesTruncate(uint64_t tag, Span<const char> value, Span<char>* buf) {
  const uint64_t key = MakeTagType(tag, WireType::kLengthDelimited);
  const size_t key_size = VarintSize(key);
  if (key_size >= buf->size()) return Fail(buf);
  // The length's width depends on the length, which depends on the space
  // left after the length: take the width for the largest candidate, then
  // shrink it while a narrower one still fits all that is left.
  size_t room = buf->size() - key_size;
  size_t length = value.size();
  if (length + VarintSize(length) > room) {
    length = room - VarintSize(room);
    while (length + 1 + VarintSize(length + 1) <= room) ++length;
  }
  if (VarintSize(length) + length > room) return Fail(buf);
  WriteVarint(key, buf);
  WriteVarint(length, buf);
  if (length != 0) std::memcpy(buf->data(), value.data(), length);
  buf->remove_prefix(length);
  return true;
}

Span<char> EncodeMessageStart(uint64_t tag, uint64_t max_size, Span<char>* buf) {
  const uint64_t key = MakeTagType(tag, WireType::kLengthDelimited);
  const size_t key_size = VarintSize(key);
  const uint64_t bound = max_size < buf->size() ? max_size : static_cast<uint64_t>(buf->size());
  const size_t width = VarintSize(bound);
  if (key_size + width > buf->size()) {
    buf->set_size(0);
    return Span<char>();
  }
  WriteVarint(key, buf);
  Span<char> length_field(buf->data(), width);
  WriteVarintWidth(0, width, length_field.data());
  buf->remove_prefix(width);
  return length_field;
}

void EncodeMessageLength(Span<char> msg, const Span<char>* buf) {
  if (msg.empty()) return;
  const char* payload = msg.data() + msg.size();
  uint64_t length = static_cast<uint64_t>(buf->data() - payload);
  // A payload longer than its reserved width can express would corrupt the
  // bytes before it; the length is clamped to the width instead, so the
  // message stays decodable (its tail is then read as following fields).
  const size_t width = msg.size();
  if (width < kMaxVarintSize) {
    const uint64_t max_length = (uint64_t{1} << (7 * width)) - 1;
    if (length > max_length) length = max_length;
  }
  WriteVarintWidth(length, width, msg.data());
}

bool ProtoField::DecodeFrom(Span<const char>* data) {
  if (data->empty()) return false;
  uint64_t key;
  if (!ReadVarint(data, &key)) return false;
  tag_ = key >> 3;
  type_ = static_cast<WireType>(key & 0x7);
  value_ = 0;
  data_ = Span<const char>();
  switch (type_) {
    case WireType::kVarint:
      ReadVarint(data, &value_);
      break;
    case WireType::k64Bit:
      value_ = ReadLittleEndian(data, 8);
      break;
    case WireType::k32Bit:
      value_ = ReadLittleEndian(data, 4);
      break;
    case WireType::kLengthDelimited: {
      ReadVarint(data, &value_);
      const size_t length = value_ < data->size() ? static_cast<size_t>(value_) : data->size();
      data_ = Span<const char>(data->data(), length);
      data->remove_prefix(length);
      break;
    }
  }
  return true;
}

double ProtoField::double_value() const {
  double d;
  std::memcpy(&d, &value_, sizeof(d));
  return d;
}

float ProtoField::float_value() const {
  const auto bits = static_cast<uint32_t>(value_);
  float f;
  std::memcpy(&f, &bits, sizeof(f));
  return f;
}

}  // namespace log_internal
ZELK_NAMESPACE_END
