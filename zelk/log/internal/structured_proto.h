// One structured field of a log message, by value kind, and its encoder.
//
//   log_internal::StructuredProtoField f{
//       5, log_internal::StructuredProtoField::Varint(int32_t{-1})};
//   log_internal::EncodeStructuredProtoField(f, free_span);  // 10-byte varint

#ifndef ZELK_LOG_INTERNAL_STRUCTURED_PROTO_H_
#define ZELK_LOG_INTERNAL_STRUCTURED_PROTO_H_

#include <cstdint>
#include <variant>

#include "zelk/base/config.h"
#include "zelk/log/internal/proto.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

struct StructuredProtoField {
  using Varint = std::variant<uint64_t, int64_t, uint32_t, int32_t, bool>;
  using I64 = std::variant<uint64_t, int64_t, double>;
  using LengthDelimited = Span<const char>;
  using I32 = std::variant<uint32_t, int32_t, float>;
  using Value = std::variant<Varint, I64, LengthDelimited, I32>;

  uint64_t field_number = 0;
  Value value;
};

// The most bytes the field can take when encoded.
size_t BufferSizeForStructuredProtoField(const StructuredProtoField& field);

// Unsigned 32-bit values and bools are zero-extended, signed 32-bit values
// sign-extended; doubles and floats go by their bit patterns.
bool EncodeStructuredProtoField(const StructuredProtoField& field, Span<char>& buf);

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_STRUCTURED_PROTO_H_
