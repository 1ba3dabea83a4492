/*
 * Checks the protobuf wire encoders and the ProtoField decoder against known bytes, short buffers
 * and malformed input, then against each other. The encoders take a span of free space and move
 * its start past what they write, so the distance from the start of the buffer is the number of
 * bytes used. On failure they close the span to size zero. The table tests go through Encode,
 * which turns the output into hex; the others mostly decode a buffer with ProtoField and compare
 * tag, type and value, ending with a sweep over random fields.
 */
#include "zelk/log/internal/proto.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "testing/sweep.h"
#include "zelk/log/internal/structured_proto.h"

namespace {

using zelk::log_internal::ProtoField;
using zelk::log_internal::Span;
using zelk::log_internal::StructuredProtoField;
using zelk::log_internal::WireType;

std::string Hex(const char* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    if (i) out += ' ';
    // Plain char may be signed; without the cast a byte such as 0xff would give a negative index.
    const auto b = static_cast<unsigned char>(data[i]);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Encodes with f into a buffer of `room` bytes; returns the bytes written
// and whether the encoder succeeded.
template <typename F>
std::pair<std::string, bool> Encode(size_t room, F f) {
  // The extra byte is a guard the encoder is not told about; a changed value there reveals a write
  // past the span.
  std::vector<char> buf(room + 1, '\x55');
  Span<char> free(buf.data(), room);
  const bool ok = f(&free);
  // Counts from the data pointer, not from free.size(), which is zero after a failure whatever was
  // written.
  const size_t used = static_cast<size_t>(free.data() - buf.data());
  EXPECT_EQ(buf[room], '\x55') << "wrote past the span";
  if (!ok) {
    EXPECT_EQ(free.size(), 0u) << "a failure must close the span";
  }
  return {Hex(buf.data(), used), ok};
}

TEST(ProtoEncode, FixedFieldsByTable) {
  using zelk::log_internal::Encode32Bit;
  using zelk::log_internal::Encode64Bit;
  using zelk::log_internal::EncodeVarint;
  // Each `want` starts with the key, (tag << 3) | wire type: tag 1 gives 08 for a varint, 09 for
  // fixed64 and 0d for fixed32. 150 has the low seven bits 0x16, sent as 96 with the continuation
  // bit, then 01. Tag 16 makes the key 128, which itself takes two bytes, 80 01. An int32 -1 is
  // sign-extended to 64 bits, hence ten value bytes.
  struct Case {
    const char* name;
    std::pair<std::string, bool> got;
    const char* want;
  } cases[] = {
      {"varint 150", Encode(16, [](Span<char>* b) { return EncodeVarint(1, uint64_t{150}, b); }),
       "08 96 01"},
      {"varint 0", Encode(16, [](Span<char>* b) { return EncodeVarint(3, uint64_t{0}, b); }),
       "18 00"},
      {"int32 -1", Encode(16, [](Span<char>* b) { return EncodeVarint(1, int32_t{-1}, b); }),
       "08 ff ff ff ff ff ff ff ff ff 01"},
      {"uint64 max", Encode(16, [](Span<char>* b) { return EncodeVarint(2, ~uint64_t{0}, b); }),
       "10 ff ff ff ff ff ff ff ff ff 01"},
      {"tag 16", Encode(16, [](Span<char>* b) { return EncodeVarint(16, uint64_t{1}, b); }),
       "80 01 01"},
      {"fixed64",
       Encode(16, [](Span<char>* b) { return Encode64Bit(1, uint64_t{0x0102030405060708}, b); }),
       "09 08 07 06 05 04 03 02 01"},
      {"fixed32", Encode(16, [](Span<char>* b) { return Encode32Bit(1, uint32_t{0x01020304}, b); }),
       "0d 04 03 02 01"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.got.second) << c.name;
    EXPECT_EQ(c.got.first, c.want) << c.name;
  }
  // One byte short of each: nothing written, span closed.
  EXPECT_EQ(Encode(2, [](Span<char>* b) { return EncodeVarint(1, uint64_t{150}, b); }),
            std::make_pair(std::string(), false));
  // A 64-bit field needs 1 + 8 = 9 bytes; the 32-bit one below needs 1 + 4 = 5.
  EXPECT_EQ(Encode(8, [](Span<char>* b) { return Encode64Bit(1, uint64_t{1}, b); }),
            std::make_pair(std::string(), false));
  EXPECT_EQ(Encode(4, [](Span<char>* b) { return Encode32Bit(1, uint32_t{1}, b); }),
            std::make_pair(std::string(), false));
}

TEST(ProtoEncode, BytesAllOrNothingAndTruncate) {
  using zelk::log_internal::EncodeString;
  using zelk::log_internal::EncodeStringTruncate;
  const std::string twenty(20, 'x');
  // An exact fit: one key byte, one length byte (0x14 = 20) and 20 payload bytes make 22.
  EXPECT_EQ(Encode(22, [&](Span<char>* b) { return EncodeString(1, twenty, b); }).first,
            "0a 14 " + Hex(twenty.data(), 20));
  EXPECT_FALSE(Encode(21, [&](Span<char>* b) { return EncodeString(1, twenty, b); }).second);

  // Key and length take two of the ten bytes, so eight payload bytes remain and the length must
  // say 8, not 20.
  auto truncated = Encode(10, [&](Span<char>* b) { return EncodeStringTruncate(1, twenty, b); });
  EXPECT_TRUE(truncated.second);
  EXPECT_EQ(truncated.first, "0a 08 " + Hex(twenty.data(), 8));
  // Only the payload can be cut; without room for key and length the call fails.
  EXPECT_EQ(Encode(1, [&](Span<char>* b) { return EncodeStringTruncate(1, twenty, b); }),
            std::make_pair(std::string(), false));
  // A length that needs two bytes when untruncated but one when cut.
  const std::string big(200, 'y');
  // Sizing the length field for 200 would reserve two bytes and leave room for only 97 payload
  // bytes.
  auto cut = Encode(100, [&](Span<char>* b) { return EncodeStringTruncate(1, big, b); });
  EXPECT_EQ(cut.first.substr(0, 5), "0a 62");  // 98 bytes fill the span
  // 100 bytes print as 200 digits with 99 spaces between them.
  EXPECT_EQ(cut.first.size(), 100u * 3 - 1);
}

TEST(ProtoEncode, MessageStartAndLength) {
  using zelk::log_internal::EncodeMessageLength;
  using zelk::log_internal::EncodeMessageStart;
  for (uint64_t max_size : {uint64_t{5}, uint64_t{200}, uint64_t{100000}}) {
    char buf[300];
    Span<char> free(buf, sizeof(buf));
    Span<char> len = EncodeMessageStart(7, max_size, &free);
    // The key takes one of the 300 bytes, so at most 299 can follow and the reserved width is
    // capped by that: 1 byte for 5, 2 for 200, and 2 rather than 3 for 100000.
    const size_t width = zelk::log_internal::VarintSize(max_size < 299 ? max_size : 299);
    ASSERT_EQ(len.size(), width);
    // The payload is written by hand, and the span must then be advanced, because
    // EncodeMessageLength takes the payload's end from where `free` starts.
    for (size_t i = 0; i < 5; ++i) free[i] = 'a';
    free.remove_prefix(5);
    EncodeMessageLength(len, &free);
    Span<const char> in(buf, static_cast<size_t>(free.data() - buf));
    ProtoField field;
    // With a two-byte width the length 5 is stored padded, as 85 00; the decoder must still read 5
    // and find the payload right after it.
    ASSERT_TRUE(field.DecodeFrom(&in)) << max_size;
    EXPECT_EQ(field.tag(), 7u);
    EXPECT_EQ(field.type(), WireType::kLengthDelimited);
    EXPECT_EQ(field.value(), 5u);
    EXPECT_EQ(field.string_value(), "aaaaa");
    EXPECT_TRUE(in.empty());
  }
  // No room for key and length: empty field, span closed.
  char one[1];
  Span<char> free(one, 1);
  EXPECT_TRUE(EncodeMessageStart(7, 10, &free).empty());
  EXPECT_EQ(free.size(), 0u);
  // A payload longer than the reserved width is clamped, not spilled.
  char buf[400];
  Span<char> big(buf, sizeof(buf));
  Span<char> len = EncodeMessageStart(7, 10, &big);  // one-byte length
  ASSERT_EQ(len.size(), 1u);
  // Only the position matters here, so the 300 payload bytes are skipped without being filled in.
  big.remove_prefix(300);
  EncodeMessageLength(len, &big);
  // One varint byte holds at most 127, so 300 becomes 0x7f and the key 0x3a (7 << 3 | 2) before it
  // stays intact.
  EXPECT_EQ(static_cast<unsigned char>(len[0]), 0x7fu);
  EXPECT_EQ(buf[0], '\x3a');
}

TEST(ProtoDecode, TruncatedAndMalformedInput) {
  // Length beyond the input: the payload is what remains.
  const char len_field[] =
      "\x0a\x10"
      "abc";
  // The length says 16 but three bytes follow. The literal is split because "\x10abc" would be
  // read as one long hex escape, and the size 5 leaves out the terminating NUL.
  Span<const char> in(len_field, 5);
  ProtoField f;
  ASSERT_TRUE(f.DecodeFrom(&in));
  EXPECT_EQ(f.string_value(), "abc");
  EXPECT_TRUE(in.empty());
  // Empty input returns false, which is how a decoding loop ends.
  EXPECT_FALSE(f.DecodeFrom(&in));
  // A varint of continuation bytes stops after ten of them.
  std::string runaway = "\x08" + std::string(20, '\xff');
  Span<const char> r(runaway.data(), runaway.size());
  ASSERT_TRUE(f.DecodeFrom(&r));
  // 21 bytes came in; one key byte and ten value bytes are consumed, leaving 10.
  EXPECT_EQ(r.size(), 10u);
  // Fixed fields cut short read what is there.
  const char fixed[] = "\x09\x01\x02";
  Span<const char> fx(fixed, 3);
  ASSERT_TRUE(f.DecodeFrom(&fx));
  // The key 09 announces eight bytes but two follow; they fill the low end and the missing high
  // bytes count as zero.
  EXPECT_EQ(f.value(), 0x0201u);
  EXPECT_TRUE(fx.empty());
}

TEST(ProtoStructured, EveryKindRoundTrips) {
  using V = StructuredProtoField;
  const char bytes[] = "hi";
  // The second member is what value() must return as 64 bits. Signed varints come back
  // sign-extended, but a negative I32 has only four bytes on the wire, so -9 reads as 0xfffffff7.
  // For bytes the value is the length.
  const std::vector<std::pair<V, uint64_t>> cases = {
      {{1, V::Varint(uint64_t{1} << 63)}, uint64_t{1} << 63},
      {{2, V::Varint(int64_t{-2})}, static_cast<uint64_t>(int64_t{-2})},
      {{3, V::Varint(uint32_t{0xffffffff})}, 0xffffffffu},
      {{4, V::Varint(int32_t{-1})}, ~uint64_t{0}},
      {{5, V::Varint(true)}, 1},
      {{6, V::I64(uint64_t{7})}, 7},
      {{7, V::I64(int64_t{-7})}, static_cast<uint64_t>(int64_t{-7})},
      {{8, V::I64(1.5)}, 0x3ff8000000000000u},
      {{9, V::LengthDelimited(bytes, 2)}, 2},
      {{10, V::I32(uint32_t{9})}, 9},
      {{11, V::I32(int32_t{-9})}, 0xfffffff7u},
      {{12, V::I32(1.5f)}, 0x3fc00000u},
  };
  for (const auto& [field, want] : cases) {
    char buf[32];
    Span<char> free(buf, sizeof(buf));
    ASSERT_TRUE(zelk::log_internal::EncodeStructuredProtoField(field, free));
    const size_t used = sizeof(buf) - free.size();
    // A bound, not an exact size: a varint's room does not depend on its value.
    EXPECT_LE(used, zelk::log_internal::BufferSizeForStructuredProtoField(field));
    Span<const char> in(buf, used);
    ProtoField f;
    ASSERT_TRUE(f.DecodeFrom(&in));
    EXPECT_EQ(f.tag(), field.field_number);
    EXPECT_EQ(f.value(), want) << field.field_number;
    EXPECT_TRUE(in.empty());
  }
  char tiny[3];
  Span<char> free(tiny, sizeof(tiny));
  // An int32 -1 needs 1 + 10 = 11 bytes, far more than the three here.
  EXPECT_FALSE(zelk::log_internal::EncodeStructuredProtoField({1, V::Varint(int32_t{-1})}, free));
  EXPECT_EQ(free.size(), 0u);
}

// Random sequences of fields, encoded into random-sized buffers, decode back
// to the fields that were accepted, in order.
TEST(ProtoSweep, RandomFieldsDecodeBack) {
  std::mt19937_64 rng(zelk_testing::TestSeed());
  const long long n = zelk_testing::SweepCount(3000, 300000);
  for (long long iter = 0; iter < n; ++iter) {
    // Sizes run from 0 to 199, so some rounds have no room at all and others run out partway.
    std::vector<char> buf(rng() % 200);
    Span<char> free(buf.data(), buf.size());
    struct Want {
      uint64_t tag;
      WireType type;
      uint64_t value;
      std::string bytes;
    };
    std::vector<Want> want;
    for (int i = 0; i < 8; ++i) {
      // Tags up to 3000 cover keys of one byte (to 15), two bytes (to 2047) and three.
      const uint64_t tag = 1 + rng() % 3000;
      // The random shift spreads the magnitudes; unshifted values would nearly all need nine or
      // ten varint bytes.
      const uint64_t value = rng() >> (rng() % 64);
      const int kind = static_cast<int>(rng() % 4);
      bool ok = false;
      std::string text(rng() % 40, static_cast<char>('a' + i));
      if (kind == 0) ok = zelk::log_internal::EncodeVarint(tag, value, &free);
      if (kind == 1) ok = zelk::log_internal::Encode64Bit(tag, value, &free);
      if (kind == 2) ok = zelk::log_internal::Encode32Bit(tag, static_cast<uint32_t>(value), &free);
      if (kind == 3) ok = zelk::log_internal::EncodeString(tag, text, &free);
      // The failed field is not recorded, and the closed span would refuse any later one as well.
      if (!ok) break;
      const WireType types[] = {WireType::kVarint, WireType::k64Bit, WireType::k32Bit,
                                WireType::kLengthDelimited};
      // Records what the decoder should report: 32-bit fields keep only the low half of `value`,
      // strings report their length.
      want.push_back({tag, types[kind],
                      kind == 2   ? static_cast<uint32_t>(value)
                      : kind == 3 ? text.size()
                                  : value,
                      kind == 3 ? text : std::string()});
    }
    Span<const char> in(buf.data(), static_cast<size_t>(free.data() - buf.data()));
    for (const Want& w : want) {
      ProtoField f;
      ASSERT_TRUE(f.DecodeFrom(&in));
      ASSERT_EQ(f.tag(), w.tag);
      ASSERT_EQ(f.type(), w.type);
      ASSERT_EQ(f.value(), w.value);
      ASSERT_EQ(std::string(f.string_value()), w.bytes);
    }
    // Leftover input would mean that a rejected field had moved the span.
    ASSERT_TRUE(in.empty());
  }
}

}  // namespace
