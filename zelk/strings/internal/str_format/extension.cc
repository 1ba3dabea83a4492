// FormatSinkImpl's padding and the names of format flags and length modifiers.

#include "zelk/strings/internal/str_format/extension.h"

#include <string>
#include <string_view>

// Spells flags and length modifiers as printf characters, and pads text through the sink's own
// Append, so its counting and limit cover the padding too.
ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// kNonBasic has no character, so a spec with only a width gives an empty string.
std::string FlagsToString(Flags v) {
  std::string s;
  if (FlagsContains(v, Flags::kLeft)) s += '-';
  if (FlagsContains(v, Flags::kShowPos)) s += '+';
  if (FlagsContains(v, Flags::kSignCol)) s += ' ';
  if (FlagsContains(v, Flags::kAlt)) s += '#';
  if (FlagsContains(v, Flags::kZero)) s += '0';
  return s;
}

std::string_view LengthModToString(LengthMod v) {
  switch (v) {
    case LengthMod::h:
      return "h";
    case LengthMod::hh:
      return "hh";
    case LengthMod::l:
      return "l";
    case LengthMod::ll:
      return "ll";
    case LengthMod::L:
      return "L";
    case LengthMod::j:
      return "j";
    case LengthMod::z:
      return "z";
    case LengthMod::t:
      return "t";
    case LengthMod::q:
      return "q";
    case LengthMod::none:
      return "";
  }
  return "";
}

bool FormatSinkImpl::PutPaddedString(std::string_view value, int width, int precision, bool left) {
  // Cutting comes before measuring the fill: "hello" with width 8 and precision 3 leaves "hel" and
  // 5 spaces.
  if (precision >= 0 && value.size() > static_cast<size_t>(precision)) {
    value = value.substr(0, static_cast<size_t>(precision));
  }
  // A width of -1 must be ruled out before the cast, which would make it huge; the size comparison
  // keeps the subtraction from wrapping.
  const size_t fill = width >= 0 && value.size() < static_cast<size_t>(width)
                          ? static_cast<size_t>(width) - value.size()
                          : 0;
  if (!left) Append(fill, ' ');
  Append(value);
  if (left) Append(fill, ' ');
  return true;
}

}  // namespace str_format_internal
ZELK_NAMESPACE_END
