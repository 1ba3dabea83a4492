// The C++ demangler's operator, builtin-type and abbreviation tables.

#include "zelk/debugging/internal/demangle_tables.h"

// Supplies the constant data that turns mangling codes into printed names. The header declares the
// arrays without a size, so code that scans them can find the end only by the last entry, which
// must stay last. Including that header also gives these const arrays external linkage. They hold
// only literals and need no constructor to run before use.
ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

// Matching must respect case: "pl" is "+" while "pL" is "+=". Codes are unique but printed names
// are not, so arity tells "ps" (unary "+", 1) from "pl" (binary "+", 2).
const DemangleOperator kDemangleOperators[] = {
    {"nw", "new", 0},      {"na", "new[]", 0},  {"dl", "delete", 1}, {"da", "delete[]", 1},
    {"aw", "co_await", 1}, {"ps", "+", 1},      {"ng", "-", 1},      {"ad", "&", 1},
    {"de", "*", 1},        {"co", "~", 1},      {"pl", "+", 2},      {"mi", "-", 2},
    {"ml", "*", 2},        {"dv", "/", 2},      {"rm", "%", 2},      {"an", "&", 2},
    {"or", "|", 2},        {"eo", "^", 2},      {"aS", "=", 2},      {"pL", "+=", 2},
    {"mI", "-=", 2},       {"mL", "*=", 2},     {"dV", "/=", 2},     {"rM", "%=", 2},
    {"aN", "&=", 2},       {"oR", "|=", 2},     {"eO", "^=", 2},     {"ls", "<<", 2},
    {"rs", ">>", 2},       {"lS", "<<=", 2},    {"rS", ">>=", 2},    {"ss", "<=>", 2},
    {"eq", "==", 2},       {"ne", "!=", 2},     {"lt", "<", 2},      {"gt", ">", 2},
    {"le", "<=", 2},       {"ge", ">=", 2},     {"nt", "!", 1},      {"aa", "&&", 2},
    {"oo", "||", 2},       {"pp", "++", 1},     {"mm", "--", 1},     {"cm", ",", 2},
    {"pm", "->*", 2},      {"pt", "->", 0},     {"cl", "()", 0},     {"ix", "[]", 2},
    {"qu", "?", 3},        {"st", "sizeof", 0}, {"sz", "sizeof", 1}, {"sZ", "sizeof...", 0},
    {nullptr, nullptr, 0},
};

// No code is a prefix of another, since the two-letter ones start with a capital "D" that is no
// entry by itself; "d" is double and "Dd" is decimal64. The order of entries therefore does not
// affect a match.
const DemangleAbbreviation kDemangleBuiltinTypes[] = {
    {"v", "void"},        {"w", "wchar_t"},
    {"b", "bool"},        {"c", "char"},
    {"a", "signed char"}, {"h", "unsigned char"},
    {"s", "short"},       {"t", "unsigned short"},
    {"i", "int"},         {"j", "unsigned int"},
    {"l", "long"},        {"m", "unsigned long"},
    {"x", "long long"},   {"y", "unsigned long long"},
    {"n", "__int128"},    {"o", "unsigned __int128"},
    {"f", "float"},       {"d", "double"},
    {"e", "long double"}, {"g", "__float128"},
    {"z", "ellipsis"},    {"De", "decimal128"},
    {"Dd", "decimal64"},  {"Dc", "decltype(auto)"},
    {"Da", "auto"},       {"Dn", "std::nullptr_t"},
    {"Df", "decimal32"},  {"Di", "char32_t"},
    {"Du", "char8_t"},    {"Ds", "char16_t"},
    {"Dh", "float16"},    {nullptr, nullptr},
};

// With 's', a constructor name needs the third column: "_ZNSsC1Ev" gives
// "std::basic_string<>::basic_string()". The end marker's letter is NUL, which would equal the NUL
// ending an input, so a scan has to test for the marker before it accepts a match.
const DemangleStdSubstitution kDemangleStdSubstitutions[] = {
    {'t', "std", nullptr},
    {'a', "std::allocator", nullptr},
    {'b', "std::basic_string", nullptr},
    {'s', "std::string", "std::basic_string"},
    {'i', "std::istream", "std::basic_istream"},
    {'o', "std::ostream", "std::basic_ostream"},
    {'d', "std::iostream", "std::basic_iostream"},
    {'\0', nullptr, nullptr},
};

}  // namespace debugging_internal
ZELK_NAMESPACE_END
