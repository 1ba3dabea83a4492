/*
 * Runs string helpers over fixed inputs and prints the results. Numbers are parsed and printed
 * first, then text is substituted, split, joined, replaced, trimmed and compared. The steps are
 * independent apart from a few hand-overs: the split containers go to StrJoin, and the string
 * cleaned in place goes to AsciiStrToUpper.
 */
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "demo.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/damerau_levenshtein_distance.h"
#include "zelk/strings/match.h"
#include "zelk/strings/numbers.h"
#include "zelk/strings/str_cat.h"
#include "zelk/strings/str_join.h"
#include "zelk/strings/str_replace.h"
#include "zelk/strings/str_split.h"
#include "zelk/strings/strip.h"
#include "zelk/strings/substitute.h"

ZELK_DEMO(strings, "Strings: numbers, StrCat, Substitute, StrSplit, StrJoin, ASCII") {
  int port = 0;
  const bool ok = zelk::SimpleAtoi(" 8080 ", &port);
  uint64_t mask = 0;
  (void)zelk::SimpleHexAtoi("0xff00", &mask);
  // The text parsed below is 2^128 - 1, the largest value that fits in the type.
  zelk::uint128 big;
  (void)zelk::SimpleAtoi("340282366920938463463374607431768211455", &big);
  std::cout << "SimpleAtoi(\" 8080 \") = " << ok << ", " << port
            << "; SimpleHexAtoi(\"0xff00\") = " << mask << "; uint128 max = " << zelk::StrCat(big)
            << "\n";

  std::cout << zelk::StrCat("StrCat: pi~", 3.14159265, " e=", 2.718281828e-10,
                            " hex=", zelk::Hex(48879, zelk::kZeroPad8),
                            " dec=", zelk::Dec(-42, zelk::kZeroPad6), " ch=", '!')
            << "\n";

  // "$$" stands for one dollar sign, so "$$$2" prints a dollar sign followed by argument 2, the
  // price 12.5.
  std::cout << zelk::Substitute("Substitute: $0 bought $1 items for $$$2 ($3)\n", "Alice", 3, 12.5,
                                true);

  // Adjacent commas give an empty field, so this yields four fields with the third one empty. The
  // whitespace split below passes SkipEmpty to drop the empty pieces at both ends of its text.
  std::vector<std::string> fields = zelk::StrSplit("a,b,,c", ',');
  std::vector<std::string> words =
      zelk::StrSplit("  split   on\twhitespace ", zelk::ByAsciiWhitespace(), zelk::SkipEmpty());
  // A map takes the pieces in turn as key and value, giving host the value example.org and port
  // the value 80.
  std::map<std::string, std::string> kv = zelk::StrSplit("host,example.org,port,80", ',');
  std::cout << "StrSplit: [" << zelk::StrJoin(fields, "|") << "] [" << zelk::StrJoin(words, "|")
            << "] {" << zelk::StrJoin(kv, ", ") << "}\n";
  std::cout << "StrJoin numbers: " << zelk::StrJoin({1, 2, 3, 5, 8}, "+") << "\n";

  std::cout << "StrReplaceAll: "
            << zelk::StrReplaceAll("<a & b>", {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}})
            << "\n";

  std::string messy = "  too   many\t spaces  ";
  zelk::RemoveExtraAsciiWhitespace(&messy);
  std::cout << "ASCII: \"" << messy << "\", upper \"" << zelk::AsciiStrToUpper(messy)
            << "\", StripPrefix(\"--verbose\", \"--\") = \"" << zelk::StripPrefix("--verbose", "--")
            << "\"\n";
  // Swapping two neighbours counts as one edit in this distance, so "verbose" and "vrebose" are 1
  // apart. The int{} makes the result print as a number even if its type is a character-sized
  // integer.
  std::cout << "match: EqualsIgnoreCase(\"Content-Type\", \"content-type\") = "
            << zelk::EqualsIgnoreCase("Content-Type", "content-type")
            << ", common prefix of interview/internet = \""
            << zelk::FindLongestCommonPrefix("interview", "internet") << "\""
            << ", distance(verbose, vrebose) = "
            << int{zelk::strings_internal::CappedDamerauLevenshteinDistance("verbose", "vrebose",
                                                                            5)}
            << "\n";
}
