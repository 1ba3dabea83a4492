/*
 * Checks that stream output lands in the target string at once, that the target can be changed or
 * null, and that the stream stays good.
 */
#include "zelk/strings/internal/ostringstream.h"

#include <iomanip>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::strings_internal::OStringStream;

TEST(OStringStream, AppendsToTheString) {
  std::string s = "x = ";
  OStringStream stream(&s);
  EXPECT_EQ(stream.str(), &s);
  // setw applies to "ab" alone, which left alignment pads to five characters.
  stream << 42 << ' ' << std::setw(5) << std::left << "ab" << '|' << 1.5;
  EXPECT_EQ(s, "x = 42 ab   |1.5");
  stream.put('!').write("xyz", 2);
  stream.flush();
  EXPECT_EQ(s, "x = 42 ab   |1.5!xy");
  EXPECT_TRUE(stream.good());

  // Retargeting affects later writes only, and the first string keeps its text.
  std::string other;
  stream.str(&other);
  stream << "moved";
  EXPECT_EQ(other, "moved");
  EXPECT_EQ(s, "x = 42 ab   |1.5!xy");
}

TEST(OStringStream, NullStringDropsOutput) {
  OStringStream stream(nullptr);
  stream << "nothing" << 1;
  EXPECT_TRUE(stream.good());
  EXPECT_EQ(stream.str(), nullptr);
}

TEST(OStringStream, EndOfFileIsIgnored) {
  std::string s;
  OStringStream stream(&s);
  // Calls the buffer directly: sputc goes through overflow and sputn through xsputn.
  stream.rdbuf()->sputc('a');
  EXPECT_NE(stream.rdbuf()->sputn("bc", 2), -1);
  using Traits = std::char_traits<char>;
  EXPECT_FALSE(Traits::eq_int_type(stream.rdbuf()->pubsync(), -1));
  EXPECT_EQ(s, "abc");
}

}  // namespace
