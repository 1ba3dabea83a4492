// Access to a flag's private operations for the registry and the parser.

#include "zelk/flags/internal/private_handle_accessor.h"

// Forwards each call with its arguments unchanged to the matching member of the flag it is given.
// It holds no state and adds no checks or locking, so results, errors and fatal stops are those of
// the flag itself.
ZELK_NAMESPACE_BEGIN
namespace flags_internal {

FlagFastTypeId PrivateHandleAccessor::TypeId(const CommandLineFlag& flag) { return flag.TypeId(); }

std::unique_ptr<FlagStateInterface> PrivateHandleAccessor::SaveState(CommandLineFlag& flag) {
  return flag.SaveState();
}

bool PrivateHandleAccessor::IsSpecifiedOnCommandLine(const CommandLineFlag& flag) {
  return flag.IsSpecifiedOnCommandLine();
}

bool PrivateHandleAccessor::ValidateInputValue(const CommandLineFlag& flag,
                                               std::string_view value) {
  return flag.ValidateInputValue(value);
}

void PrivateHandleAccessor::CheckDefaultValueParsingRoundtrip(const CommandLineFlag& flag) {
  flag.CheckDefaultValueParsingRoundtrip();
}

// The mode and source arguments select the private overload. The public ParseFrom takes only the
// text and an error pointer, and always sets as the program.
bool PrivateHandleAccessor::ParseFrom(CommandLineFlag& flag, std::string_view value,
                                      FlagSettingMode set_mode, ValueSource source,
                                      std::string& error) {
  return flag.ParseFrom(value, set_mode, source, error);
}

std::string_view PrivateHandleAccessor::TypeName(const CommandLineFlag& flag) {
  return flag.TypeName();
}

}  // namespace flags_internal
ZELK_NAMESPACE_END
