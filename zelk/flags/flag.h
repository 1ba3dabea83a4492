// Command-line flags: typed, process-wide values that the command line
// (zelk/flags/parse.h), flag files, the environment or the program set, and
// that any number of threads read.
//
//   ZELK_FLAG(int, port, 8080, "Port to listen on");
//   ZELK_FLAG(std::string, name, "world", "Whom to greet")
//       .OnUpdate([] { /* runs now and after every change */ });
//
//   int main(int argc, char** argv) {
//     zelk::ParseCommandLine(argc, argv);
//     int port = zelk::GetFlag(FLAGS_port);
//     zelk::SetFlag(&FLAGS_name, "zelk");
//   }
//
// Another file uses the flag after ZELK_DECLARE_FLAG(int, port)
// (zelk/flags/declare.h).  ZELK_RETIRED_FLAG keeps a removed flag's name
// accepted on command lines.  A type T can be a flag's type when it is
// copyable and has ZelkParseFlag/ZelkUnparseFlag (zelk/flags/marshalling.h).
//
// Reading a bool, an integer, a double or another trivially copyable value
// of up to 8 bytes is one atomic load; larger trivially copyable values are
// read under a sequence lock; other types (std::string) are copied, without
// a lock once a value set on the command line has been read once.
//
// Programs that define flags link zelk::flags_parse (or zelk::flags_reflection
// for the registry alone).

#ifndef ZELK_FLAGS_FLAG_H_
#define ZELK_FLAGS_FLAG_H_

#include <new>
#include <string>
#include <type_traits>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/flags/commandlineflag.h"
#include "zelk/flags/declare.h"
#include "zelk/flags/internal/flag.h"

ZELK_NAMESPACE_BEGIN

// The current value of a flag.
template <typename T>
[[nodiscard]] T GetFlag(const Flag<T>& flag) {
  return flag.Get();
}

// Sets a flag's value, as the program (it does not count as given on the
// command line).
template <typename T>
void SetFlag(Flag<T>* flag, const T& v) {
  flag->Set(v);
}

// Any value convertible to T: SetFlag(&FLAGS_name, "text").
template <typename T, typename V>
void SetFlag(Flag<T>* flag, const V& v) {
  T value(v);
  flag->Set(value);
}

// The flag as a CommandLineFlag: its name, help, text values.
template <typename T>
const CommandLineFlag& GetFlagReflectionHandle(const Flag<T>& f) {
  return f.Reflect();
}

ZELK_NAMESPACE_END

// Defines the flag FLAGS_name of type Type.  The help is a string literal.
#define ZELK_FLAG(Type, name, default_value, help)                                           \
  ZELK_FLAGS_INTERNAL_DEFINE(                                                                \
      Type, name, default_value, #name, #Type, __FILE__,                                     \
      (::zelk::flags_internal::FlagHelpArg{::zelk::flags_internal::FlagHelpMsg(help),        \
                                           ::zelk::flags_internal::FlagHelpKind::kLiteral}), \
      true)

// The library's own flags: in a build that strips flag names (the target's
// configuration) they have no name, type, file or help and are not
// registered; the program can still set and read them.
#if ZELK_OPTION_STRIP_FLAG_NAMES
#define ZELK_FLAGS_INTERNAL_OWN_FLAG(Type, name, default_value, help)                     \
  ZELK_FLAGS_INTERNAL_DEFINE(                                                             \
      Type, name, default_value, "", "", "",                                              \
      (::zelk::flags_internal::FlagHelpArg{                                               \
          ::zelk::flags_internal::FlagHelpMsg(&::zelk::flags_internal::StrippedFlagHelp), \
          ::zelk::flags_internal::FlagHelpKind::kGenFunc}),                               \
      false)
#else
#define ZELK_FLAGS_INTERNAL_OWN_FLAG(Type, name, default_value, help) \
  ZELK_FLAG(Type, name, default_value, help)
#endif

#define ZELK_FLAGS_INTERNAL_DEFINE(Type, name, default_value, name_text, type_text, file_text, \
                                   help_arg, do_register)                                      \
  struct ZelkFlagsDefaultFor_##name {                                                          \
    Type value = Type(default_value);                                                          \
    static void Gen(void* dst) { ::new (dst) Type(default_value); }                            \
  };                                                                                           \
  ZELK_CONST_INIT ::zelk::Flag<Type> FLAGS_##name{                                             \
      name_text, type_text, file_text, help_arg,                                               \
      ::zelk::flags_internal::DefaultArg<Type, ZelkFlagsDefaultFor_##name>(0)};                \
  extern ::zelk::flags_internal::FlagRegistrarEmpty FLAGS_no##name;                            \
  ::zelk::flags_internal::FlagRegistrarEmpty FLAGS_no##name =                                  \
      ::zelk::flags_internal::FlagRegistrar<Type, do_register>(FLAGS_##name, file_text)

// Keeps the name of a removed flag accepted (and ignored) on command lines.
// A flag of the same name and another type, or a live flag of the name, is
// an error.
#define ZELK_RETIRED_FLAG(type, name, default_value, explanation)        \
  static ::zelk::flags_internal::RetiredFlag<type> RETIRED_FLAGS_##name; \
  [[maybe_unused]] static const bool RETIRED_FLAGS_REG_##name =          \
      (RETIRED_FLAGS_##name.Retire(#name), true)

#endif  // ZELK_FLAGS_FLAG_H_
