// The fixed vocabularies of Itanium C++ mangling: operator abbreviations,
// built-in type codes and the standard substitutions after "S".  Each table
// ends with an entry whose abbreviation is null and is searched by a linear
// scan (they are short, and a scan needs no setup in a signal handler).

#ifndef ZELK_DEBUGGING_INTERNAL_DEMANGLE_TABLES_H_
#define ZELK_DEBUGGING_INTERNAL_DEMANGLE_TABLES_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

struct DemangleOperator {
  const char* abbrev;     // two characters, e.g. "pl"
  const char* real_name;  // e.g. "+"
  int arity;              // operands in an expression (0: a form of its own)
};

struct DemangleAbbreviation {
  const char* abbrev;     // e.g. "i" or "Dn"
  const char* real_name;  // e.g. "int" or "std::nullptr_t"
};

// "S" followed by one lower-case letter.  `real_name` is the name of the
// entity; where the abbreviation stands for a specialization
// (std::string is std::basic_string<char, ...>), `template_name` is the
// template it specializes, which is the name a nested name shows (and its
// constructors repeat).  Otherwise `template_name` is null.
struct DemangleStdSubstitution {
  char letter;
  const char* real_name;
  const char* template_name;
};

extern const DemangleOperator kDemangleOperators[];
extern const DemangleAbbreviation kDemangleBuiltinTypes[];
extern const DemangleStdSubstitution kDemangleStdSubstitutions[];

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_DEMANGLE_TABLES_H_
