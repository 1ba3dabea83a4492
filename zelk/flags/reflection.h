// The flag registry as programs see it: look a flag up by name, list all
// flags, and save every flag's value to put it back later.
//
//   zelk::CommandLineFlag* flag = zelk::FindCommandLineFlag("port");
//   for (const auto& [name, flag] : zelk::GetAllFlags()) ...
//
//   {
//     zelk::FlagSaver saver;                 // e.g. in a test fixture
//     zelk::SetFlag(&FLAGS_port, 1);
//   }                                        // FLAGS_port is back

#ifndef ZELK_FLAGS_REFLECTION_H_
#define ZELK_FLAGS_REFLECTION_H_

#include <memory>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/container/flat_hash_map.h"
#include "zelk/flags/commandlineflag.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {
class FlagSaverImpl;
}  // namespace flags_internal

// The flag of this name (retired flags included), or null.
CommandLineFlag* FindCommandLineFlag(std::string_view name);

// Every flag that is not retired, by name.
flat_hash_map<std::string_view, CommandLineFlag*> GetAllFlags();

// Saves every flag on construction and restores the ones that changed on
// destruction.
class FlagSaver {
 public:
  FlagSaver();
  ~FlagSaver();
  FlagSaver(const FlagSaver&) = delete;
  FlagSaver& operator=(const FlagSaver&) = delete;

 private:
  std::unique_ptr<flags_internal::FlagSaverImpl> impl_;
};

ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_REFLECTION_H_
