/*
 * Sends one awkward string through the escapers and back, then shows Base64 and hex, and ends with
 * number parsing on inputs chosen for their rounding or range.
 */
#include <cstdio>
#include <iostream>
#include <string>

#include "demo.h"
#include "zelk/strings/charconv.h"
#include "zelk/strings/escaping.h"

ZELK_DEMO(escaping, "Escaping, Base64, hex and correctly rounded text-to-double") {
  // The literal is split because a hex escape takes every hex digit that follows; unsplit, \x01
  // would swallow "abc".
  const std::string raw =
      "tab\there, \"quoted\", caf\xc3\xa9, \x01"
      "abc";
  std::cout << "CEscape:            " << zelk::CEscape(raw) << "\n"
            << "CHexEscape:         " << zelk::CHexEscape(raw) << "\n"
            << "Utf8SafeCHexEscape: " << zelk::Utf8SafeCHexEscape(raw) << "\n";
  std::string back, error;
  zelk::CUnescape(zelk::CEscape(raw), &back, &error);
  std::cout << "CUnescape(CEscape(s)) == s: " << std::boolalpha << (back == raw) << "\n";
  if (!zelk::CUnescape("\\x100000041", &back, &error))
    std::cout << "CUnescape error: " << error << "\n";

  const std::string b64 = zelk::Base64Escape("any carnal pleasure.");
  std::string decoded;
  zelk::Base64Unescape(b64, &decoded);
  // The bytes fb ff fe form the 6-bit values 62, 63, 63, 62, the two digits where the alphabets
  // differ: "+//+" in plain Base64, "-__-" in the web-safe one.
  std::cout << "Base64:             " << b64 << " -> \"" << decoded << "\"\n"
            << "WebSafeBase64:      " << zelk::WebSafeBase64Escape("\xfb\xff\xfe") << "\n"
            << "BytesToHexString:   " << zelk::BytesToHexString("zelk") << "\n";

  // 9007199254740993 is 2^53 + 1, halfway between two doubles, and the next text lies just above
  // half the smallest subnormal.
  for (const char* text :
       {"0.1", "9007199254740993", "2.4703282292062328e-324", "0x1.8p-3", "1e999", "nan(123)"}) {
    double v = 0;
    const std::string s = text;
    const auto r = zelk::from_chars(s.data(), s.data() + s.size(), v);
    char shown[64];
    // 17 significant digits are enough to tell any two doubles apart.
    std::snprintf(shown, sizeof(shown), "%.17g", v);
    std::cout << "from_chars(\"" << s << "\") = " << shown
              << (r.ec == std::errc::result_out_of_range ? "  (out of range)" : "") << "\n";
  }
  double d = 0;
  if (zelk::SimpleAtod(" +1e999 ", &d)) std::cout << "SimpleAtod(\" +1e999 \") = " << d << "\n";
}
