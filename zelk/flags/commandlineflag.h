// CommandLineFlag: the type-erased view of one flag, as the registry, the
// command-line parser and help output see it.  Programs get one from
// FindCommandLineFlag() or GetAllFlags() (zelk/flags/reflection.h), or from
// GetFlagReflectionHandle() (zelk/flags/flag.h).
//
//   const zelk::CommandLineFlag* flag = zelk::FindCommandLineFlag("port");
//   if (flag != nullptr && flag->IsOfType<int>()) {
//     std::optional<int> port = flag->TryGet<int>();
//     std::string error;
//     if (!flag->ParseFrom("8080", &error)) ...
//   }
//
// Flags are never destroyed, so pointers to them stay valid.

#ifndef ZELK_FLAGS_COMMANDLINEFLAG_H_
#define ZELK_FLAGS_COMMANDLINEFLAG_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zelk/base/config.h"
#include "zelk/flags/internal/fast_type_id.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

class PrivateHandleAccessor;
class FlagStateInterface;

using FlagFastTypeId = base_internal::FastTypeIdType;

// How a parse stores the value.
enum FlagSettingMode {
  kSetValue,      // the value
  kSetIfDefault,  // the value, unless the flag was modified already
  kSetDefault,    // the default (and the value, when not modified)
};

// Where a value came from.
enum ValueSource {
  kFromCommandLine,
  kFromProgram,
};

}  // namespace flags_internal

class CommandLineFlag {
 public:
  constexpr CommandLineFlag() = default;
  CommandLineFlag(const CommandLineFlag&) = delete;
  CommandLineFlag& operator=(const CommandLineFlag&) = delete;

  // True when the flag holds values of type T.
  template <typename T>
  bool IsOfType() const {
    return TypeId() == base_internal::FastTypeId<T>();
  }

  // The current value when the flag is of type T, else nothing.
  template <typename T>
  std::optional<T> TryGet() const {
    if (IsRetired() || !IsOfType<T>()) return std::nullopt;
    // T need not be default constructible: read into raw storage.
    union U {
      T value;
      U() {}
      ~U() { value.~T(); }
    };
    U u;
    Read(&u.value);
    return std::make_optional(std::move(u.value));
  }

  virtual std::string_view Name() const = 0;
  // The file that defined the flag, as the usage configuration shows it.
  virtual std::string Filename() const = 0;
  virtual std::string Help() const = 0;
  // A retired flag is accepted on the command line and does nothing.
  virtual bool IsRetired() const;
  virtual std::string DefaultValue() const = 0;
  virtual std::string CurrentValue() const = 0;

  // Sets the value from text, as the program; on failure *error says why.
  bool ParseFrom(std::string_view value, std::string* error);

 protected:
  ~CommandLineFlag() = default;

 private:
  friend class flags_internal::PrivateHandleAccessor;

  virtual bool ParseFrom(std::string_view value, flags_internal::FlagSettingMode set_mode,
                         flags_internal::ValueSource source, std::string& error) = 0;
  virtual flags_internal::FlagFastTypeId TypeId() const = 0;
  virtual std::unique_ptr<flags_internal::FlagStateInterface> SaveState() = 0;
  // Copies the value into dst, which holds raw storage for one value.
  virtual void Read(void* dst) const = 0;
  virtual bool IsSpecifiedOnCommandLine() const = 0;
  virtual bool ValidateInputValue(std::string_view value) const = 0;
  virtual void CheckDefaultValueParsingRoundtrip() const = 0;
  virtual std::string_view TypeName() const;
};

ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_COMMANDLINEFLAG_H_
