// PrivateHandleAccessor: the parser's, registry's and help printer's way to
// the private operations of a CommandLineFlag.

#ifndef ZELK_FLAGS_INTERNAL_PRIVATE_HANDLE_ACCESSOR_H_
#define ZELK_FLAGS_INTERNAL_PRIVATE_HANDLE_ACCESSOR_H_

#include <memory>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/flags/commandlineflag.h"
#include "zelk/flags/internal/commandlineflag.h"

// Gathers static functions that reach operations a CommandLineFlag does not offer publicly, so no
// object of the class is needed. Queries take the flag as const, while saving and parsing need a
// mutable one.
ZELK_NAMESPACE_BEGIN
namespace flags_internal {

class PrivateHandleAccessor {
 public:
  static FlagFastTypeId TypeId(const CommandLineFlag& flag);
  // The caller owns the returned state and calls Restore() on it to put the flag back.
  static std::unique_ptr<FlagStateInterface> SaveState(CommandLineFlag& flag);
  static bool IsSpecifiedOnCommandLine(const CommandLineFlag& flag);
  static bool ValidateInputValue(const CommandLineFlag& flag, std::string_view value);
  static void CheckDefaultValueParsingRoundtrip(const CommandLineFlag& flag);
  // Also returns true when kSetIfDefault skips a flag that was already modified.
  static bool ParseFrom(CommandLineFlag& flag, std::string_view value, FlagSettingMode set_mode,
                        ValueSource source, std::string& error);
  static std::string_view TypeName(const CommandLineFlag& flag);
};

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_PRIVATE_HANDLE_ACCESSOR_H_
