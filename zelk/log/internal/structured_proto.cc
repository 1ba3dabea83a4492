/*
 * Turns a StructuredProtoField into wire bytes, or into an upper bound on their number, by
 * dispatching on its nested variants. The outer visit picks the wire type and, when encoding, an
 * inner visit picks the C++ type, which decides the proto.h encoder call. Callers can size a
 * buffer with the first function and then encode into it with the second.
 */
#include "zelk/log/internal/structured_proto.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {
namespace {

// Inherits the call operators of several lambdas, so that std::visit picks one by overload
// resolution on the held type.
template <typename... Fs>
struct Overload : Fs... {
  using Fs::operator()...;
};
// Lets Overload{...} deduce its bases from the lambdas; C++17 does not do this for aggregates by
// itself.
template <typename... Fs>
Overload(Fs...) -> Overload<Fs...>;

}  // namespace

size_t BufferSizeForStructuredProtoField(const StructuredProtoField& field) {
  const uint64_t n = field.field_number;
  return std::visit(
      Overload{
          [n](const StructuredProtoField::Varint&) { return BufferSizeFor(n, WireType::kVarint); },
          [n](const StructuredProtoField::I64&) { return BufferSizeFor(n, WireType::k64Bit); },
          [n](const StructuredProtoField::LengthDelimited& v) {
            // Exact, unlike the varint bound: field 9 with two bytes takes 1 + 1 + 2 = 4.
            return VarintSize(MakeTagType(n, WireType::kLengthDelimited)) + VarintSize(v.size()) +
                   v.size();
          },
          [n](const StructuredProtoField::I32&) { return BufferSizeFor(n, WireType::k32Bit); }},
      field.value);
}

// `buf` is captured by reference and passed on by address, so the caller's own span advances or is
// closed.
bool EncodeStructuredProtoField(const StructuredProtoField& field, Span<char>& buf) {
  const uint64_t n = field.field_number;
  return std::visit(
      Overload{
          [n, &buf](const StructuredProtoField::Varint& v) {
            // Each alternative has its own exact lambda; dropping the int32_t one, for example,
            // would leave several equally good conversions and fail to compile.
            return std::visit(Overload{[n, &buf](uint64_t x) { return EncodeVarint(n, x, &buf); },
                                       [n, &buf](int64_t x) { return EncodeVarint(n, x, &buf); },
                                       [n, &buf](uint32_t x) { return EncodeVarint(n, x, &buf); },
                                       [n, &buf](int32_t x) { return EncodeVarint(n, x, &buf); },
                                       [n, &buf](bool x) {
                                         return EncodeVarint(n, uint64_t{x ? 1u : 0u}, &buf);
                                       }},
                              v);
          },
          [n, &buf](const StructuredProtoField::I64& v) {
            // Doubles need their own encoder: converted to an integer, 1.5 would lose its
            // fraction.
            return std::visit(Overload{[n, &buf](uint64_t x) { return Encode64Bit(n, x, &buf); },
                                       [n, &buf](int64_t x) { return Encode64Bit(n, x, &buf); },
                                       [n, &buf](double x) { return EncodeDouble(n, x, &buf); }},
                              v);
          },
          [n, &buf](const StructuredProtoField::LengthDelimited& v) {
            return EncodeBytes(n, v, &buf);
          },
          [n, &buf](const StructuredProtoField::I32& v) {
            // Signed values stay four bytes wide here, whereas a negative int32_t in a Varint
            // takes ten.
            return std::visit(Overload{[n, &buf](uint32_t x) { return Encode32Bit(n, x, &buf); },
                                       [n, &buf](int32_t x) { return Encode32Bit(n, x, &buf); },
                                       [n, &buf](float x) { return EncodeFloat(n, x, &buf); }},
                              v);
          }},
      field.value);
}

}  // namespace log_internal
ZELK_NAMESPACE_END
