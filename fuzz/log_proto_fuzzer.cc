// The wire-format decoder on arbitrary bytes: every field stays inside the
// input, decoding always advances, and re-encoding the decoded fields gives
// bytes that decode to the same fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "zelk/log/internal/proto.h"

namespace li = zelk::log_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* begin = reinterpret_cast<const char*>(data);
  li::Span<const char> in(begin, size);
  std::vector<li::ProtoField> fields;
  li::ProtoField f;
  while (true) {
    const size_t before = in.size();
    // DecodeFrom takes each field off the front of `in`; a false return ends the loop, at the end
    // of the input or on bytes it cannot decode.
    if (!f.DecodeFrom(&in)) break;
    if (in.size() >= before) std::abort();  // no progress
    // A length-delimited value must be a view into the input itself, so its start and end are
    // checked against the original buffer, not the shrinking span.
    if (f.type() == li::WireType::kLengthDelimited &&
        (f.bytes_value().data() < begin ||
         f.bytes_value().data() + f.bytes_value().size() > begin + size)) {
      std::abort();
    }
    fields.push_back(f);
  }
  // A failed decode must also leave the span empty, so malformed input may not leave a remainder
  // behind.
  if (!in.empty()) std::abort();

  // Re-encode the fields of the known wire types with their values.
  std::vector<char> out(size * 2 + 64);
  // The encoders shrink `free` from the front as they write, so out.size() - free.size() is later
  // the number of bytes produced.
  li::Span<char> free(out.data(), out.size());
  std::vector<li::ProtoField> kept;
  for (const li::ProtoField& field : fields) {
    // The wire format stores the tag shifted left by three bits beside the wire type; 2^60 becomes
    // 2^63, which fits 64 bits, while 2^61 would overflow.
    if (field.tag() > (uint64_t{1} << 60)) continue;
    bool ok = true;
    switch (field.type()) {
      case li::WireType::kVarint:
        ok = li::EncodeVarint(field.tag(), field.value(), &free);
        break;
      case li::WireType::k64Bit:
        ok = li::Encode64Bit(field.tag(), field.value(), &free);
        break;
      case li::WireType::k32Bit:
        ok = li::Encode32Bit(field.tag(), static_cast<uint32_t>(field.value()), &free);
        break;
      case li::WireType::kLengthDelimited:
        ok = li::EncodeBytes(field.tag(), field.bytes_value(), &free);
        break;
      default:
        // This continues the field loop, so a skipped field never reaches `kept`, which must match
        // the encoded output one for one and in order.
        continue;
    }
    if (!ok) std::abort();
    kept.push_back(field);
  }
  li::Span<const char> again(out.data(), out.size() - free.size());
  for (const li::ProtoField& want : kept) {
    li::ProtoField got;
    if (!got.DecodeFrom(&again)) std::abort();
    if (got.tag() != want.tag() || got.type() != want.type()) std::abort();
    const bool len = want.type() == li::WireType::kLengthDelimited;
    // The 32-bit encoder was given a truncated value, so only the low 32 bits of the original are
    // compared.
    if (len ? got.string_value() != want.string_value()
            : (want.type() == li::WireType::k32Bit ? got.value() != (want.value() & 0xffffffffu)
                                                   : got.value() != want.value())) {
      std::abort();
    }
  }
  // Bytes left over would mean that an encoder wrote more than its field needs.
  if (!again.empty()) std::abort();
  return 0;
}
