// A backtracking recursive-descent parser for Itanium C++ mangled names that
// writes a short demangling straight into the caller's buffer.
//
// State of one call, all on the caller's stack:
//
//   State (call-wide, never restored)         ParseState (16 bytes, restored)
//   +-------------------------------+         +---------------------------+
//   | mangled_begin                 |         | mangled_idx     int       |
//   | out, out_end_idx              |         | out_cur_idx     int       |
//   | recursion_depth, steps        |         | prev_name_idx   int       |
//   | parse_state ----------------------->    | prev_name_length:16       |
//   +-------------------------------+         | nest_level:15 (signed)    |
//                                             | append:1                  |
//                                             +---------------------------+
//
// Every alternative of a production saves `parse_state` in a local and puts
// it back when the alternative fails, so a failed reading leaves no trace
// but the characters it wrote past the restored output cursor (which the
// final NUL, written at the cursor, cuts off).
//
// Invariants:
// - mangled_idx never passes the input's terminating NUL: every read stops
//   at it, and a source name is checked for a NUL among its bytes before
//   the cursor moves past them.
// - out_cur_idx <= out_end_idx - 1 while nothing has overflowed; the first
//   character that does not fit sets it to out_end_idx + 1 (the overflow
//   mark), which only a restore can undo.  Nothing is ever written at or
//   after out[out_end_idx], and nothing is read from out[] outside
//   [0, out_cur_idx).
// - Each production counts one step and one level of depth on entry; the
//   call fails once depth exceeds kMaxDepth or steps exceed kMaxSteps.  Steps
//   are never given back, so the total work of a call is bounded.
// - Numbers above INT_MAX fail instead of wrapping.

#include "zelk/debugging/internal/demangle.h"

#include <cxxabi.h>

#include <climits>
#include <cstdint>
#include <cstdlib>

#include "zelk/debugging/internal/demangle_rust.h"
#include "zelk/debugging/internal/demangle_tables.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {
namespace {

constexpr int kMaxDepth = 256;
constexpr int kMaxSteps = 1 << 17;
constexpr int kMaxNestLevel = (1 << 14) - 1;
constexpr unsigned kMaxPrevNameLength = 0xFFFF;

struct ParseState {
  int mangled_idx;
  int out_cur_idx;
  int prev_name_idx;
  unsigned int prev_name_length : 16;
  signed int nest_level : 15;
  unsigned int append : 1;
};
static_assert(sizeof(ParseState) == 4 * sizeof(int), "ParseState is copied on every alternative");

struct State {
  const char* mangled_begin;
  char* out;
  int out_end_idx;
  int recursion_depth;
  int steps;
  ParseState parse_state;
};

// Counts one step and one level of depth for the production it guards.
class ComplexityGuard {
 public:
  explicit ComplexityGuard(State* state) : state_(state) {
    ++state_->recursion_depth;
    ++state_->steps;
  }
  ~ComplexityGuard() { --state_->recursion_depth; }
  ComplexityGuard(const ComplexityGuard&) = delete;
  ComplexityGuard& operator=(const ComplexityGuard&) = delete;

  bool IsTooComplex() const {
    return state_->recursion_depth > kMaxDepth || state_->steps > kMaxSteps;
  }

 private:
  State* state_;
};

#define ZELK_DEMANGLE_GUARD(state) \
  ComplexityGuard guard(state);    \
  if (guard.IsTooComplex()) return false

// ---------------------------------------------------------------------------
// Characters (hand-written: no locale).

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsAlpha(char c) { return IsLower(c) || IsUpper(c); }
bool IsLowerHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }

bool StrStartsWith(const char* str, const char* prefix) {
  for (; *prefix != '\0'; ++str, ++prefix) {
    if (*str != *prefix) return false;
  }
  return true;
}

int StrLen(const char* str) {
  const char* p = str;
  while (*p != '\0') ++p;
  return static_cast<int>(p - str);
}

// ---------------------------------------------------------------------------
// Input.

const char* RemainingInput(State* state) {
  return state->mangled_begin + state->parse_state.mangled_idx;
}

bool ParseOneCharToken(State* state, char token) {
  if (RemainingInput(state)[0] == token) {
    ++state->parse_state.mangled_idx;
    return true;
  }
  return false;
}

// Matches the whole of `token` (a literal of at least two characters).
template <size_t N>
bool ParseToken(State* state, const char (&token)[N]) {
  const char* const p = RemainingInput(state);
  if (p[0] != token[0]) return false;
  for (size_t i = 1; i + 1 < N; ++i) {
    if (p[i] != token[i]) return false;
  }
  state->parse_state.mangled_idx += static_cast<int>(N - 1);
  return true;
}

// The next input character, without consuming it.
char Peek(State* state) { return RemainingInput(state)[0]; }

bool ParseCharClass(State* state, const char* char_class) {
  const char c = RemainingInput(state)[0];
  if (c == '\0') return false;
  for (const char* p = char_class; *p != '\0'; ++p) {
    if (c == *p) {
      ++state->parse_state.mangled_idx;
      return true;
    }
  }
  return false;
}

bool ParseDigit(State* state, int* digit) {
  const char c = RemainingInput(state)[0];
  if (!IsDigit(c)) return false;
  if (digit != nullptr) *digit = c - '0';
  ++state->parse_state.mangled_idx;
  return true;
}

// Lets an optional element read as a condition in a chain of &&.
bool Optional(bool /*status*/) { return true; }

using ParseFunc = bool (*)(State*);

bool OneOrMore(ParseFunc parse_func, State* state) {
  if (!parse_func(state)) return false;
  while (parse_func(state)) {
  }
  return true;
}

bool ZeroOrMore(ParseFunc parse_func, State* state) {
  while (parse_func(state)) {
  }
  return true;
}

// ---------------------------------------------------------------------------
// Output.

bool Overflowed(const State* state) { return state->parse_state.out_cur_idx >= state->out_end_idx; }

void Append(State* state, const char* str, int length) {
  ParseState& ps = state->parse_state;
  if (length <= 0) return;
  // Room for characters, keeping one byte for the NUL (none once overflowed).
  const int room =
      ps.out_cur_idx < state->out_end_idx ? state->out_end_idx - 1 - ps.out_cur_idx : 0;
  if (length > room) {
    for (int i = 0; i < room; ++i) state->out[ps.out_cur_idx + i] = str[i];
    ps.out_cur_idx = state->out_end_idx + 1;
    return;
  }
  char* const dst = state->out + ps.out_cur_idx;
  for (int i = 0; i < length; ++i) dst[i] = str[i];
  dst[length] = '\0';
  ps.out_cur_idx += length;
}

// Whether the output written so far ends with `c`.  Reads nothing when the
// output is empty or has overflowed.
bool EndsWith(const State* state, char c) {
  const int idx = state->parse_state.out_cur_idx;
  return idx > 0 && idx < state->out_end_idx && state->out[idx - 1] == c;
}

void MaybeAppendWithLength(State* state, const char* str, int length) {
  ParseState& ps = state->parse_state;
  if (!ps.append || length <= 0) return;
  // Two template-argument lists never run together into "<<" (operator<
  // followed by its own "<>").
  if (str[0] == '<' && EndsWith(state, '<')) Append(state, " ", 1);
  // An identifier is remembered as the class name that constructors and
  // destructors repeat.
  if ((IsAlpha(str[0]) || str[0] == '_') && !Overflowed(state)) {
    ps.prev_name_idx = ps.out_cur_idx;
    ps.prev_name_length =
        static_cast<unsigned>(length) <= kMaxPrevNameLength ? static_cast<unsigned>(length) : 0u;
  }
  Append(state, str, length);
}

bool MaybeAppend(State* state, const char* str) {
  MaybeAppendWithLength(state, str, StrLen(str));
  return true;
}

// Appends a decimal number without library formatting.
bool MaybeAppendDecimal(State* state, int64_t value) {
  char buf[20];
  char* p = buf + sizeof(buf);
  const bool negative = value < 0;
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--p = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  MaybeAppendWithLength(state, p, static_cast<int>(buf + sizeof(buf) - p));
  return true;
}

bool DisableAppend(State* state) {
  state->parse_state.append = 0;
  return true;
}

bool RestoreAppend(State* state, bool prev_value) {
  state->parse_state.append = prev_value ? 1 : 0;
  return true;
}

// Puts the NUL back at the output cursor after a restore.
void RewriteTerminator(State* state) {
  if (state->parse_state.out_cur_idx < state->out_end_idx) {
    state->out[state->parse_state.out_cur_idx] = '\0';
  }
}

bool EnterNestedName(State* state) {
  state->parse_state.nest_level = 0;
  return true;
}

bool LeaveNestedName(State* state, int prev_value) {
  state->parse_state.nest_level = prev_value;
  return true;
}

void MaybeAppendSeparator(State* state) {
  if (state->parse_state.nest_level >= 1) MaybeAppend(state, "::");
}

void MaybeIncreaseNestLevel(State* state) {
  const int level = state->parse_state.nest_level;
  if (level > -1 && level < kMaxNestLevel) state->parse_state.nest_level = level + 1;
}

// Takes back the "::" that MaybeAppendSeparator wrote when no component
// followed it, by returning to the output state saved before it.  That
// also undoes an overflow the separator alone caused, so a name that fits
// is not refused for a separator it never keeps.
void CancelSeparator(State* state, const ParseState& before_separator) {
  ParseState& ps = state->parse_state;
  ps.out_cur_idx = before_separator.out_cur_idx;
  ps.prev_name_idx = before_separator.prev_name_idx;
  ps.prev_name_length = before_separator.prev_name_length;
  RewriteTerminator(state);
}

// Repeats the last identifier written (the class whose constructor or
// destructor is named).  Fails if there is none or it is no longer intact.
bool MaybeAppendPrevName(State* state) {
  const ParseState& ps = state->parse_state;
  if (!ps.append) return true;
  const int length = static_cast<int>(ps.prev_name_length);
  if (length == 0 || ps.prev_name_idx < 0 || Overflowed(state) ||
      ps.prev_name_idx > ps.out_cur_idx - length) {
    return false;
  }
  MaybeAppendWithLength(state, state->out + ps.prev_name_idx, length);
  return true;
}

// ---------------------------------------------------------------------------
// Grammar.  Each function parses one production of the Itanium C++ ABI's
// mangling grammar.

bool ParseMangledName(State* state);
bool ParseEncoding(State* state);
bool ParseName(State* state);
bool ParseUnscopedName(State* state);
bool ParseNestedName(State* state);
bool ParsePrefix(State* state);
bool ParseUnqualifiedName(State* state);
bool ParseSourceName(State* state);
bool ParseLocalSourceName(State* state);
bool ParseUnnamedTypeName(State* state);
bool ParseNumber(State* state, int* number_out);
bool ParseFloatNumber(State* state);
bool ParseSeqId(State* state);
bool ParseIdentifier(State* state, int length);
bool ParseOperatorName(State* state, int* arity);
bool ParseConversionType(State* state);
bool ParseSpecialName(State* state);
bool ParseCallOffset(State* state);
bool ParseNVOffset(State* state);
bool ParseVOffset(State* state);
bool ParseAbiTags(State* state);
bool ParseCtorDtorName(State* state);
bool ParseDecltype(State* state);
bool ParseType(State* state);
bool ParseCVQualifiers(State* state);
bool ParseRefQualifier(State* state);
bool ParseBuiltinType(State* state);
bool ParseVendorExtendedType(State* state);
bool ParseFunctionType(State* state);
bool ParseBareFunctionType(State* state);
bool ParseOverloadAttribute(State* state);
bool ParseClassEnumType(State* state);
bool ParseArrayType(State* state);
bool ParsePointerToMemberType(State* state);
bool ParseTemplateParam(State* state);
bool ParseTemplateParamDecl(State* state);
bool ParseTemplateTemplateParam(State* state);
bool ParseTemplateArgs(State* state);
bool ParseTemplateArg(State* state);
bool ParseTypeConstraint(State* state);
bool ParseBaseUnresolvedName(State* state);
bool ParseUnresolvedName(State* state);
bool ParseUnresolvedType(State* state);
bool ParseSimpleId(State* state);
bool ParseExpression(State* state);
bool ParseBracedExpression(State* state);
bool ParseInitializer(State* state);
bool ParseExprPrimary(State* state);
bool ParseExprCastValueAndTrailingE(State* state);
bool ParseFunctionParam(State* state);
bool ParseQRequiresClauseExpr(State* state);
bool ParseRequirement(State* state);
bool ParseLocalName(State* state);
bool ParseDiscriminator(State* state);
bool ParseSubstitution(State* state, bool accept_std, bool in_prefix);

// <mangled-name> ::= _Z <encoding>
bool ParseMangledName(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  return ParseToken(state, "_Z") && ParseEncoding(state);
}

// <encoding> ::= <(function) name> <bare-function-type> [Q <requires-clause>]
//            ::= <(data) name>
//            ::= <special-name>
bool ParseEncoding(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  if (ParseName(state)) {
    if (!ParseBareFunctionType(state)) return true;
    ParseQRequiresClauseExpr(state);
    return true;
  }
  return ParseSpecialName(state);
}

// <name> ::= <nested-name>
//        ::= <local-name>
//        ::= <unscoped-template-name> <template-args>
//        ::= <unscoped-name>
// <unscoped-template-name> ::= <unscoped-name> | <substitution>
bool ParseName(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const char c = Peek(state);
  if (c == 'N') return ParseNestedName(state);
  if (c == 'Z') return ParseLocalName(state);

  // A substitution names a template here only with its arguments; "St"
  // alone is the start of an unscoped name instead.
  if (c == 'S') {
    const ParseState copy = state->parse_state;
    if (ParseSubstitution(state, /*accept_std=*/false, /*in_prefix=*/false) &&
        ParseTemplateArgs(state)) {
      return true;
    }
    state->parse_state = copy;
  }

  if (ParseUnscopedName(state)) {
    ParseTemplateArgs(state);
    return true;
  }
  return false;
}

// <unscoped-name> ::= <unqualified-name>
//                 ::= St <unqualified-name>
bool ParseUnscopedName(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  if (ParseUnqualifiedName(state)) return true;
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "St") && MaybeAppend(state, "std::") && ParseUnqualifiedName(state)) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <ref-qualifier> ::= R | O
bool ParseRefQualifier(State* state) { return ParseCharClass(state, "RO"); }

// <nested-name> ::= N [<CV-qualifiers>] [<ref-qualifier>] <prefix> E
//               ::= N H <prefix> E   (explicit object parameter)
bool ParseNestedName(State* state) {
  if (Peek(state) != 'N') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'N') && EnterNestedName(state) &&
      (ParseOneCharToken(state, 'H') ||
       (Optional(ParseCVQualifiers(state)) && Optional(ParseRefQualifier(state)))) &&
      ParsePrefix(state) && LeaveNestedName(state, copy.nest_level) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <prefix> ::= <prefix> <unqualified-name>
//          ::= <template-prefix> <template-args>
//          ::= <template-param>
//          ::= <decltype>
//          ::= <substitution>
//          ::= <closure-prefix>: [<prefix>] <unqualified-name> M <unnamed-type-name>
// Parsed as a loop of components joined by "::"; template arguments may
// follow any component.
bool ParsePrefix(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  bool has_something = false;
  bool after_component = false;
  while (true) {
    const ParseState before_separator = state->parse_state;
    MaybeAppendSeparator(state);
    const char c = Peek(state);
    bool found;
    switch (c) {
      case 'T':
        found = ParseTemplateParam(state);
        break;
      case 'D':
        found = ParseDecltype(state) || ParseUnscopedName(state);
        break;
      case 'S':
        found = ParseSubstitution(state, /*accept_std=*/true, /*in_prefix=*/true) ||
                ParseUnscopedName(state);
        break;
      case 'u':
        found = ParseVendorExtendedType(state) || ParseUnscopedName(state);
        break;
      case 'M': {
        const ParseState before_m = state->parse_state;
        found = has_something && ParseOneCharToken(state, 'M') && ParseUnnamedTypeName(state);
        if (!found) state->parse_state = before_m;
        break;
      }
      case 'E':
      case 'I':
      case '\0':
        found = false;
        break;
      default:
        found = ParseUnscopedName(state);
        break;
    }
    if (found) {
      has_something = true;
      after_component = true;
      MaybeIncreaseNestLevel(state);
      continue;
    }
    CancelSeparator(state, before_separator);
    if (after_component && ParseTemplateArgs(state)) {
      after_component = false;
      continue;
    }
    break;
  }
  return has_something;
}

// <unqualified-name> ::= <operator-name> [<abi-tags>]
//                    ::= <ctor-dtor-name> [<abi-tags>]
//                    ::= <source-name> [<abi-tags>]
//                    ::= <local-source-name> [<abi-tags>]
//                    ::= <unnamed-type-name> [<abi-tags>]
//                    ::= DC <source-name>+ E          (structured binding)
//                    ::= F <source-name>              (constrained friend)
//                    ::= F <operator-name>
bool ParseUnqualifiedName(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const char c = Peek(state);
  if (IsDigit(c)) return ParseSourceName(state) && ParseAbiTags(state);
  if (IsLower(c)) return ParseOperatorName(state, nullptr) && ParseAbiTags(state);
  if (ParseCtorDtorName(state) || ParseLocalSourceName(state) || ParseUnnamedTypeName(state)) {
    return ParseAbiTags(state);
  }

  const ParseState copy = state->parse_state;
  if (ParseToken(state, "DC") && MaybeAppend(state, "[") && ParseSourceName(state)) {
    while (true) {
      const ParseState before = state->parse_state;
      if (MaybeAppend(state, ", ") && ParseSourceName(state)) continue;
      state->parse_state = before;
      break;
    }
    if (ParseOneCharToken(state, 'E') && MaybeAppend(state, "]")) return true;
  }
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'F') && MaybeAppend(state, "friend ") &&
      (ParseSourceName(state) || ParseOperatorName(state, nullptr))) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <abi-tags> ::= <abi-tag> [<abi-tags>]
// <abi-tag>  ::= B <source-name>
// A tag is not a class name: the name before it stays the one that
// constructors repeat.
bool ParseAbiTags(State* state) {
  if (Peek(state) != 'B') return true;
  ZELK_DEMANGLE_GUARD(state);
  while (true) {
    const ParseState copy = state->parse_state;
    if (ParseOneCharToken(state, 'B') && MaybeAppend(state, "[abi:") && ParseSourceName(state) &&
        MaybeAppend(state, "]")) {
      state->parse_state.prev_name_idx = copy.prev_name_idx;
      state->parse_state.prev_name_length = copy.prev_name_length;
      continue;
    }
    state->parse_state = copy;
    return true;
  }
}

// <source-name> ::= <positive length number> <identifier>
bool ParseSourceName(State* state) {
  if (!IsDigit(Peek(state))) return false;
  ZELK_DEMANGLE_GUARD(state);
  // The length's digits, refused above INT_MAX; only the cursor moves, so
  // only the cursor is put back on failure.
  const int start = state->parse_state.mangled_idx;
  const char* p = RemainingInput(state);
  uint64_t length = 0;
  for (; IsDigit(*p); ++p) {
    length = length * 10 + static_cast<uint64_t>(*p - '0');
    if (length > static_cast<uint64_t>(INT_MAX)) return false;
  }
  state->parse_state.mangled_idx += static_cast<int>(p - RemainingInput(state));
  if (length > 0 && ParseIdentifier(state, static_cast<int>(length))) return true;
  state->parse_state.mangled_idx = start;
  return false;
}

// <local-source-name> ::= L <source-name> [<discriminator>]
bool ParseLocalSourceName(State* state) {
  if (Peek(state) != 'L') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'L') && ParseSourceName(state) &&
      Optional(ParseDiscriminator(state))) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// Digits of a non-negative number, or false (leaving the input alone).
bool ParseNonNegativeNumber(State* state, int* number_out) {
  const ParseState copy = state->parse_state;
  int number = -1;
  if (IsDigit(RemainingInput(state)[0]) && ParseNumber(state, &number)) {
    if (number_out != nullptr) *number_out = number;
    return true;
  }
  state->parse_state = copy;
  return false;
}

// The number printed in "{unnamed type#N}" and "{lambda()#N}": 1 for an
// absent number, else number + 2.
bool MaybeAppendSeqNumber(State* state, int number) {
  return MaybeAppendDecimal(state, number < 0 ? 1 : static_cast<int64_t>(number) + 2);
}

// <unnamed-type-name> ::= Ut [<non-negative number>] _
//                     ::= <closure-type-name>
// <closure-type-name> ::= Ul <lambda-sig> E [<non-negative number>] _
// <lambda-sig>        ::= <template-param-decl>* <(parameter) type>+
bool ParseUnnamedTypeName(State* state) {
  if (Peek(state) != 'U') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  int which = -1;
  if (ParseToken(state, "Ut") && Optional(ParseNonNegativeNumber(state, &which)) &&
      ParseOneCharToken(state, '_')) {
    MaybeAppend(state, "{unnamed type#");
    MaybeAppendSeqNumber(state, which);
    MaybeAppend(state, "}");
    return true;
  }
  state->parse_state = copy;

  which = -1;
  if (ParseToken(state, "Ul") && DisableAppend(state) &&
      ZeroOrMore(ParseTemplateParamDecl, state) && OneOrMore(ParseType, state) &&
      RestoreAppend(state, copy.append) && ParseOneCharToken(state, 'E') &&
      Optional(ParseNonNegativeNumber(state, &which)) && ParseOneCharToken(state, '_')) {
    MaybeAppend(state, "{lambda()#");
    MaybeAppendSeqNumber(state, which);
    MaybeAppend(state, "}");
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <number> ::= [n] <non-negative decimal integer>
// Values whose magnitude exceeds INT_MAX fail.
bool ParseNumber(State* state, int* number_out) {
  const ParseState copy = state->parse_state;
  const bool negative = ParseOneCharToken(state, 'n');
  const char* const start = RemainingInput(state);
  const char* p = start;
  uint64_t number = 0;
  for (; IsDigit(*p); ++p) {
    number = number * 10 + static_cast<uint64_t>(*p - '0');
    if (number > static_cast<uint64_t>(INT_MAX)) {
      state->parse_state = copy;
      return false;
    }
  }
  if (p == start) {
    state->parse_state = copy;
    return false;
  }
  state->parse_state.mangled_idx += static_cast<int>(p - start);
  if (number_out != nullptr) {
    *number_out = negative ? -static_cast<int>(number) : static_cast<int>(number);
  }
  return true;
}

// Floating-point literals are lower-case hexadecimal digits.
bool ParseFloatNumber(State* state) {
  const char* const start = RemainingInput(state);
  const char* p = start;
  while (IsLowerHexDigit(*p)) ++p;
  if (p == start) return false;
  state->parse_state.mangled_idx += static_cast<int>(p - start);
  return true;
}

// <seq-id> ::= <0-9A-Z>+  (base 36)
bool ParseSeqId(State* state) {
  const char* const start = RemainingInput(state);
  const char* p = start;
  while (IsDigit(*p) || IsUpper(*p)) ++p;
  if (p == start) return false;
  state->parse_state.mangled_idx += static_cast<int>(p - start);
  return true;
}

// <identifier> ::= <unqualified source code identifier> (of `length` bytes)
bool ParseIdentifier(State* state, int length) {
  // The identifier must lie within the input: no NUL among its bytes (the
  // scan stops at the first), and the cursor stays an int.
  if (length <= 0 || length > INT_MAX - state->parse_state.mangled_idx) return false;
  const char* const name = RemainingInput(state);
  for (int i = 0; i < length; ++i) {
    if (name[i] == '\0') return false;
  }
  static const char kAnonymousNamespacePrefix[] = "_GLOBAL__N_";
  if (length > static_cast<int>(sizeof(kAnonymousNamespacePrefix) - 1) &&
      StrStartsWith(name, kAnonymousNamespacePrefix)) {
    MaybeAppend(state, "(anonymous namespace)");
  } else {
    MaybeAppendWithLength(state, name, length);
  }
  state->parse_state.mangled_idx += length;
  return true;
}

// <operator-name> ::= nw, and other two-letter codes of the table
//                 ::= cv <type>          (a conversion)
//                 ::= li <source-name>   (a literal operator)
//                 ::= v <digit> <source-name>   (a vendor operator)
bool ParseOperatorName(State* state, int* arity) {
  if (!IsLower(Peek(state))) return false;
  ZELK_DEMANGLE_GUARD(state);
  const char* const p = RemainingInput(state);
  if (p[0] == '\0' || p[1] == '\0') return false;

  const ParseState copy = state->parse_state;
  if (ParseToken(state, "cv") && MaybeAppend(state, "operator ") && EnterNestedName(state) &&
      ParseConversionType(state) && LeaveNestedName(state, copy.nest_level)) {
    if (arity != nullptr) *arity = 1;
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "li") && MaybeAppend(state, "operator\"\" ") && ParseSourceName(state)) {
    return true;
  }
  state->parse_state = copy;

  int vendor_arity = 0;
  if (ParseOneCharToken(state, 'v') && ParseDigit(state, &vendor_arity) &&
      MaybeAppend(state, "operator ") && ParseSourceName(state)) {
    if (arity != nullptr) *arity = vendor_arity;
    return true;
  }
  state->parse_state = copy;

  if (!IsLower(p[0]) || !IsAlpha(p[1])) return false;
  for (const DemangleOperator* op = kDemangleOperators; op->abbrev != nullptr; ++op) {
    if (p[0] == op->abbrev[0] && p[1] == op->abbrev[1]) {
      if (arity != nullptr) *arity = op->arity;
      MaybeAppend(state, "operator");
      if (IsLower(op->real_name[0])) MaybeAppend(state, " ");
      MaybeAppend(state, op->real_name);
      state->parse_state.mangled_idx += 2;
      return true;
    }
  }
  return false;
}

// The type of a conversion operator, printed with its qualifiers:
//   <qualifier run> <type>, the run replayed from its end.
bool ParseConversionType(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  const char* const run = RemainingInput(state);
  int run_length = 0;
  while (run[run_length] != '\0') {
    const char c = run[run_length];
    if (c != 'O' && c != 'P' && c != 'R' && c != 'C' && c != 'G' && c != 'r' && c != 'V' &&
        c != 'K') {
      break;
    }
    ++run_length;
  }
  state->parse_state.mangled_idx += run_length;
  if (!ParseType(state)) {
    state->parse_state = copy;
    return false;
  }
  for (int i = run_length - 1; i >= 0; --i) {
    switch (run[i]) {
      case 'O':
        MaybeAppend(state, "&&");
        break;
      case 'P':
        MaybeAppend(state, "*");
        break;
      case 'R':
        MaybeAppend(state, "&");
        break;
      case 'C':
        MaybeAppend(state, " _Complex");
        break;
      case 'G':
        MaybeAppend(state, " _Imaginary");
        break;
      case 'r':
        MaybeAppend(state, " restrict");
        break;
      case 'V':
        MaybeAppend(state, " volatile");
        break;
      case 'K':
        MaybeAppend(state, " const");
        break;
    }
  }
  return true;
}

// <special-name> ::= TW <name>          thread-local wrapper
//                ::= TH <name>          thread-local initialization
//                ::= TV <type>          vtable
//                ::= TT <type>          VTT
//                ::= TI <type>          typeinfo
//                ::= TS <type>          typeinfo name
//                ::= Tc <call-offset> <call-offset> <encoding>
//                ::= GV <name>          guard variable
//                ::= T <call-offset> <encoding>
//                ::= TC <type> <number> _ <type>   construction vtable
//                ::= TF <type> | TJ <type>
//                ::= GR <name> [<seq-id>] _        reference temporary
//                ::= GA <encoding>      hidden alias
//                ::= GTt <encoding>     transaction clone
//                ::= TA <template-arg>  template parameter object
bool ParseSpecialName(State* state) {
  if (Peek(state) != 'T' && Peek(state) != 'G') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;

  if (ParseToken(state, "TW") && MaybeAppend(state, "thread-local wrapper routine for ") &&
      ParseName(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "TH") && MaybeAppend(state, "thread-local initialization routine for ") &&
      ParseName(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'T') && ParseCharClass(state, "VTIS") && ParseType(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "Tc") && ParseCallOffset(state) && ParseCallOffset(state) &&
      ParseEncoding(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "GV") && ParseName(state)) return true;
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'T') && ParseCallOffset(state) && ParseEncoding(state)) {
    return true;
  }
  state->parse_state = copy;

  // The second type (the complete object the vtable is built for) is parsed
  // silently.
  if (ParseToken(state, "TC") && ParseType(state) && ParseNumber(state, nullptr) &&
      ParseOneCharToken(state, '_') && DisableAppend(state) && ParseType(state)) {
    RestoreAppend(state, copy.append);
    return true;
  }
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'T') && ParseCharClass(state, "FJ") && ParseType(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "GR") && MaybeAppend(state, "reference temporary for ") &&
      ParseName(state)) {
    const ParseState after_name = state->parse_state;
    if (ParseSeqId(state)) {
      if (ParseOneCharToken(state, '_')) return true;
    } else {
      state->parse_state = after_name;
      ParseOneCharToken(state, '_');
      return true;
    }
  }
  state->parse_state = copy;

  if (ParseToken(state, "GA") && ParseEncoding(state)) return true;
  state->parse_state = copy;

  if (ParseToken(state, "GTt") && MaybeAppend(state, "transaction clone for ") &&
      ParseEncoding(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "TA") && DisableAppend(state) && ParseTemplateArg(state) &&
      RestoreAppend(state, copy.append) && MaybeAppend(state, "template parameter object")) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <call-offset> ::= h <nv-offset> _
//               ::= v <v-offset> _
bool ParseCallOffset(State* state) {
  if (Peek(state) != 'h' && Peek(state) != 'v') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'h') && ParseNVOffset(state) && ParseOneCharToken(state, '_')) {
    return true;
  }
  state->parse_state = copy;
  if (ParseOneCharToken(state, 'v') && ParseVOffset(state) && ParseOneCharToken(state, '_')) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <nv-offset> ::= <(offset) number>
bool ParseNVOffset(State* state) { return ParseNumber(state, nullptr); }

// <v-offset> ::= <(offset) number> _ <(virtual offset) number>
bool ParseVOffset(State* state) {
  const ParseState copy = state->parse_state;
  if (ParseNumber(state, nullptr) && ParseOneCharToken(state, '_') && ParseNumber(state, nullptr)) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <ctor-dtor-name> ::= C1 | C2 | C3 | C4
//                  ::= CI1 <base class type> | CI2 <base class type>
//                  ::= D0 | D1 | D2 | D4
bool ParseCtorDtorName(State* state) {
  if (Peek(state) != 'C' && Peek(state) != 'D') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'C')) {
    if (ParseCharClass(state, "1234")) {
      if (MaybeAppendPrevName(state)) return true;
    } else if (ParseOneCharToken(state, 'I') && ParseCharClass(state, "12")) {
      // The inherited-from base class is not printed; the name stays the
      // derived class's.
      const ParseState before_base = state->parse_state;
      if (DisableAppend(state) && ParseClassEnumType(state)) {
        RestoreAppend(state, before_base.append);
        state->parse_state.prev_name_idx = before_base.prev_name_idx;
        state->parse_state.prev_name_length = before_base.prev_name_length;
        if (MaybeAppendPrevName(state)) return true;
      }
    }
  }
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'D') && ParseCharClass(state, "0124") && MaybeAppend(state, "~") &&
      MaybeAppendPrevName(state)) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <decltype> ::= Dt <expression> E   (of an id-expression or member access)
//            ::= DT <expression> E   (of an expression)
bool ParseDecltype(State* state) {
  if (Peek(state) != 'D') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'D') && ParseCharClass(state, "tT") && ParseExpression(state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <type> ::= <CV-qualifiers> <type>
//        ::= P <type> | R <type> | O <type> | C <type> | G <type>
//        ::= Dp <type>          (pack expansion)
//        ::= <builtin-type>
//        ::= <function-type>
//        ::= <class-enum-type>
//        ::= <array-type>
//        ::= <pointer-to-member-type>
//        ::= <decltype>
//        ::= <template-template-param> <template-args>
//        ::= <substitution>
//        ::= <template-param>
//        ::= Dv <number> _ <type> | Dv <expression> _ <type>   (vectors)
//        ::= Dk <type-constraint>
//        ::= _SUBSTPACK_
// Qualifiers and the O/P/R/C/G prefixes commit: once read, only a type may
// follow.  Trying the other readings of such a prefix is what made inputs
// like _Z4aoeuIrMvvE take exponential time.
bool ParseType(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  const char c = Peek(state);

  if (c == 'r' || c == 'V' || c == 'K' || c == 'U') {
    if (ParseCVQualifiers(state)) {
      if (ParseType(state)) return true;
      state->parse_state = copy;
      return false;
    }
  }
  if (c == 'O' || c == 'P' || c == 'R' || c == 'C' || c == 'G') {
    ++state->parse_state.mangled_idx;
    if (ParseType(state)) return true;
    state->parse_state = copy;
    return false;
  }

  switch (c) {
    case 'D':
      if (ParseToken(state, "Dp") && ParseType(state)) return true;
      state->parse_state = copy;
      if (ParseBuiltinType(state) || ParseFunctionType(state) || ParseDecltype(state)) {
        return true;
      }
      if (ParseToken(state, "Dv") && ParseNumber(state, nullptr) && ParseOneCharToken(state, '_') &&
          ParseType(state)) {
        return true;
      }
      state->parse_state = copy;
      if (ParseToken(state, "Dv") && ParseExpression(state) && ParseOneCharToken(state, '_') &&
          ParseType(state)) {
        return true;
      }
      state->parse_state = copy;
      if (ParseToken(state, "Dk") && ParseTypeConstraint(state)) return true;
      state->parse_state = copy;
      return false;
    case 'F':
      return ParseFunctionType(state);
    case 'A':
      return ParseArrayType(state);
    case 'M':
      return ParsePointerToMemberType(state);
    case '_':
      return ParseToken(state, "_SUBSTPACK_");
    case 'T':
    case 'S':
      // A class name (Ts/Tu/Te, St, or a substitution with arguments), a
      // template template parameter with its arguments, or a parameter or
      // substitution alone.
      if (ParseClassEnumType(state)) return true;
      if (ParseTemplateTemplateParam(state) && ParseTemplateArgs(state)) return true;
      state->parse_state = copy;
      return ParseSubstitution(state, /*accept_std=*/false, /*in_prefix=*/false) ||
             ParseTemplateParam(state);
    default:
      if (IsLower(c)) return ParseBuiltinType(state);
      return ParseClassEnumType(state);
  }
}

// <CV-qualifiers> ::= [<vendor-qualifier>*] [r] [V] [K]
// <vendor-qualifier> ::= U <source-name> [<template-args>]
// True only if at least one qualifier was read.  Vendor qualifiers are not
// printed.
bool ParseCVQualifiers(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  bool found = false;
  while (true) {
    const ParseState copy = state->parse_state;
    if (ParseOneCharToken(state, 'U') && DisableAppend(state) && ParseSourceName(state) &&
        Optional(ParseTemplateArgs(state)) && RestoreAppend(state, copy.append)) {
      found = true;
      continue;
    }
    state->parse_state = copy;
    break;
  }
  found |= ParseOneCharToken(state, 'r');
  found |= ParseOneCharToken(state, 'V');
  found |= ParseOneCharToken(state, 'K');
  return found;
}

// <builtin-type> ::= v | w | b | c | ... (the table)
//                ::= u <source-name> [<template-args>]   (vendor type)
//                ::= DB <number> _ | DB <expression> _   (_BitInt(N))
//                ::= DU <number> _ | DU <expression> _   (unsigned _BitInt(N))
//                ::= DF <number> _ | DF <number> x       (_FloatN, _FloatNx)
//                ::= DF16b                               (std::bfloat16_t)
bool ParseBuiltinType(State* state) {
  if (!IsLower(Peek(state)) && Peek(state) != 'D') return false;
  ZELK_DEMANGLE_GUARD(state);
  const char* const p = RemainingInput(state);
  for (const DemangleAbbreviation* t = kDemangleBuiltinTypes; t->abbrev != nullptr; ++t) {
    if (t->abbrev[1] == '\0') {
      if (p[0] == t->abbrev[0]) {
        MaybeAppend(state, t->real_name);
        ++state->parse_state.mangled_idx;
        return true;
      }
    } else if (p[0] == t->abbrev[0] && p[1] == t->abbrev[1]) {
      MaybeAppend(state, t->real_name);
      state->parse_state.mangled_idx += 2;
      return true;
    }
  }

  const ParseState copy = state->parse_state;
  if (ParseToken(state, "DF16b")) {
    MaybeAppend(state, "std::bfloat16_t");
    return true;
  }

  if (ParseToken(state, "DB") || ParseToken(state, "DU")) {
    const bool is_unsigned = p[1] == 'U';
    const ParseState after_code = state->parse_state;
    int bits = -1;
    if (ParseNonNegativeNumber(state, &bits) && ParseOneCharToken(state, '_')) {
      MaybeAppend(state, is_unsigned ? "unsigned _BitInt(" : "_BitInt(");
      MaybeAppendDecimal(state, bits);
      MaybeAppend(state, ")");
      return true;
    }
    state->parse_state = after_code;
    if (DisableAppend(state) && ParseExpression(state) && RestoreAppend(state, copy.append) &&
        ParseOneCharToken(state, '_')) {
      MaybeAppend(state, is_unsigned ? "unsigned _BitInt(?)" : "_BitInt(?)");
      return true;
    }
  }
  state->parse_state = copy;

  if (ParseToken(state, "DF")) {
    int bits = -1;
    if (ParseNonNegativeNumber(state, &bits)) {
      const bool extended = ParseOneCharToken(state, 'x');
      if (extended || ParseOneCharToken(state, '_')) {
        MaybeAppend(state, "_Float");
        MaybeAppendDecimal(state, bits);
        if (extended) MaybeAppend(state, "x");
        return true;
      }
    }
  }
  state->parse_state = copy;

  return ParseVendorExtendedType(state);
}

// u <source-name> [<template-args>]
bool ParseVendorExtendedType(State* state) {
  if (Peek(state) != 'u') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'u') && ParseSourceName(state)) {
    ParseTemplateArgs(state);
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <exception-spec> ::= Do | DO <expression> E | Dw <type>+ E
// <function-type> ::= [<exception-spec>] [Dx] F [Y] <bare-function-type>
//                     [<ref-qualifier>] E
bool ParseFunctionType(State* state) {
  if (Peek(state) != 'F' && Peek(state) != 'D') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;

  if (ParseToken(state, "Do")) {
  } else if (ParseToken(state, "DO")) {
    if (!ParseExpression(state) || !ParseOneCharToken(state, 'E')) {
      state->parse_state = copy;
      return false;
    }
  } else if (ParseToken(state, "Dw")) {
    if (!OneOrMore(ParseType, state) || !ParseOneCharToken(state, 'E')) {
      state->parse_state = copy;
      return false;
    }
  }
  ParseToken(state, "Dx");

  if (ParseOneCharToken(state, 'F') && Optional(ParseOneCharToken(state, 'Y')) &&
      ParseBareFunctionType(state) && Optional(ParseRefQualifier(state)) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <bare-function-type> ::= <overload-attribute>* <(signature) type>+
// Printed as "()".
bool ParseBareFunctionType(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  DisableAppend(state);
  ZeroOrMore(ParseOverloadAttribute, state);
  if (OneOrMore(ParseType, state)) {
    RestoreAppend(state, copy.append);
    MaybeAppend(state, "()");
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <overload-attribute> ::= Ua <name>   (e.g. clang's enable_if)
bool ParseOverloadAttribute(State* state) {
  if (Peek(state) != 'U') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "Ua") && ParseName(state)) return true;
  state->parse_state = copy;
  return false;
}

// <class-enum-type> ::= <name>
//                   ::= Ts <name> | Tu <name> | Te <name>
bool ParseClassEnumType(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'T') && ParseCharClass(state, "sue") && ParseName(state)) {
    return true;
  }
  state->parse_state = copy;
  return ParseName(state);
}

// <array-type> ::= A <(positive dimension) number> _ <(element) type>
//              ::= A [<(dimension) expression>] _ <(element) type>
bool ParseArrayType(State* state) {
  if (Peek(state) != 'A') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'A') && ParseNumber(state, nullptr) &&
      ParseOneCharToken(state, '_') && ParseType(state)) {
    return true;
  }
  state->parse_state = copy;
  if (ParseOneCharToken(state, 'A') && Optional(ParseExpression(state)) &&
      ParseOneCharToken(state, '_') && ParseType(state)) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <pointer-to-member-type> ::= M <(class) type> <(member) type>
bool ParsePointerToMemberType(State* state) {
  if (Peek(state) != 'M') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'M') && ParseType(state) && ParseType(state)) return true;
  state->parse_state = copy;
  return false;
}

// <template-param> ::= T_
//                  ::= T <parameter-2 non-negative number> _
//                  ::= TL <level-1> __
//                  ::= TL <level-1> _ <parameter-2 non-negative number> _
// Printed as "?": the argument it stands for is not tracked.
bool ParseTemplateParam(State* state) {
  if (Peek(state) != 'T') return false;
  ZELK_DEMANGLE_GUARD(state);
  if (ParseToken(state, "T_")) {
    MaybeAppend(state, "?");
    return true;
  }
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'T') && ParseNonNegativeNumber(state, nullptr) &&
      ParseOneCharToken(state, '_')) {
    MaybeAppend(state, "?");
    return true;
  }
  state->parse_state = copy;
  if (ParseToken(state, "TL") && ParseNonNegativeNumber(state, nullptr)) {
    if (ParseToken(state, "__")) {
      MaybeAppend(state, "?");
      return true;
    }
    if (ParseOneCharToken(state, '_') && ParseNonNegativeNumber(state, nullptr) &&
        ParseOneCharToken(state, '_')) {
      MaybeAppend(state, "?");
      return true;
    }
  }
  state->parse_state = copy;
  return false;
}

// <template-param-decl> ::= Ty                       (type parameter)
//                       ::= Tk <type-constraint>     (constrained type)
//                       ::= Tn <type>                (non-type parameter)
//                       ::= Tt <template-param-decl>* E   (template template)
//                       ::= Tp <template-param-decl>      (parameter pack)
bool ParseTemplateParamDecl(State* state) {
  if (Peek(state) != 'T') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "Ty")) return true;
  if (ParseToken(state, "Tk") && ParseTypeConstraint(state)) return true;
  state->parse_state = copy;
  if (ParseToken(state, "Tn") && ParseType(state)) return true;
  state->parse_state = copy;
  if (ParseToken(state, "Tt") && ZeroOrMore(ParseTemplateParamDecl, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;
  if (ParseToken(state, "Tp") && ParseTemplateParamDecl(state)) return true;
  state->parse_state = copy;
  return false;
}

// <template-template-param> ::= <template-param>
//                           ::= <substitution>
bool ParseTemplateTemplateParam(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  return ParseTemplateParam(state) ||
         ParseSubstitution(state, /*accept_std=*/false, /*in_prefix=*/false);
}

// <template-args> ::= I <template-arg>+ [Q <requires-clause expr>] E
// Printed as "<>".
bool ParseTemplateArgs(State* state) {
  if (Peek(state) != 'I') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  DisableAppend(state);
  if (ParseOneCharToken(state, 'I') && OneOrMore(ParseTemplateArg, state) &&
      Optional(ParseQRequiresClauseExpr(state)) && ParseOneCharToken(state, 'E')) {
    RestoreAppend(state, copy.append);
    MaybeAppend(state, "<>");
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <template-arg> ::= <type>
//                ::= <expr-primary>
//                ::= J <template-arg>* E        (argument pack)
//                ::= X <expression> E
//                ::= <template-param-decl> <template-arg>
bool ParseTemplateArg(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'J') && ZeroOrMore(ParseTemplateArg, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseType(state) || ParseExprPrimary(state)) return true;
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'X') && ParseExpression(state) && ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseTemplateParamDecl(state) && ParseTemplateArg(state)) return true;
  state->parse_state = copy;
  return false;
}

// <type-constraint> ::= <name>
bool ParseTypeConstraint(State* state) { return ParseName(state); }

// <unresolved-type> ::= <template-param> [<template-args>]
//                   ::= <decltype>
//                   ::= <substitution>
bool ParseUnresolvedType(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseTemplateParam(state) && Optional(ParseTemplateArgs(state))) return true;
  state->parse_state = copy;
  if (ParseDecltype(state) || ParseSubstitution(state, /*accept_std=*/false, /*in_prefix=*/false)) {
    return true;
  }
  return false;
}

// <simple-id> ::= <source-name> [<template-args>]
bool ParseSimpleId(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  return ParseSourceName(state) && Optional(ParseTemplateArgs(state));
}

// <base-unresolved-name> ::= <simple-id>
//                        ::= on <operator-name> [<template-args>]
//                        ::= dn <destructor-name>
// <destructor-name> ::= <unresolved-type> | <simple-id>
bool ParseBaseUnresolvedName(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  if (ParseSimpleId(state)) return true;
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "on") && ParseOperatorName(state, nullptr) &&
      Optional(ParseTemplateArgs(state))) {
    return true;
  }
  state->parse_state = copy;
  if (ParseToken(state, "dn") && (ParseUnresolvedType(state) || ParseSimpleId(state))) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <unresolved-name> ::= [gs] <base-unresolved-name>
//                   ::= sr <unresolved-type> <base-unresolved-name>
//                   ::= srN <unresolved-type> <unresolved-qualifier-level>+ E
//                         <base-unresolved-name>
//                   ::= [gs] sr <unresolved-qualifier-level>+ E
//                         <base-unresolved-name>
// <unresolved-qualifier-level> ::= <simple-id>
bool ParseUnresolvedName(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (Optional(ParseToken(state, "gs")) && ParseBaseUnresolvedName(state)) return true;
  state->parse_state = copy;

  if (ParseToken(state, "sr") && ParseUnresolvedType(state) && ParseBaseUnresolvedName(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "srN") && ParseUnresolvedType(state) && OneOrMore(ParseSimpleId, state) &&
      ParseOneCharToken(state, 'E') && ParseBaseUnresolvedName(state)) {
    return true;
  }
  state->parse_state = copy;

  if (Optional(ParseToken(state, "gs")) && ParseToken(state, "sr") &&
      OneOrMore(ParseSimpleId, state) && ParseOneCharToken(state, 'E') &&
      ParseBaseUnresolvedName(state)) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <union-selector> ::= _ [<number>]
bool ParseUnionSelector(State* state) {
  return ParseOneCharToken(state, '_') && Optional(ParseNumber(state, nullptr));
}

// <expression> ::= <unary operator-name> <expression>
//              ::= <binary operator-name> <expression> <expression>
//              ::= <ternary operator-name> <expression> <expression> <expression>
//              ::= pp_ <expression> | mm_ <expression>
//              ::= cl <expression>+ E
//              ::= cp <base-unresolved-name> <expression>* E
//              ::= cv <type> <expression> | cv <type> _ <expression>* E
//              ::= tl <type> <braced-expression>* E | il <braced-expression>* E
//              ::= [gs] nw <expression>* _ <type> [<initializer>] E
//              ::= [gs] na <expression>* _ <type> [<initializer>] E
//              ::= [gs] dl <expression> | [gs] da <expression>
//              ::= dc | sc | cc | rc <type> <expression>
//              ::= ti <type> | te <expression> | st <type> | sz <expression>
//              ::= at <type> | az <expression> | nx <expression>
//              ::= sZ <template-param> | sZ <function-param>
//              ::= sP <template-arg>* E
//              ::= so <type> <expression> [<number>] <union-selector>* [p] E
//              ::= fl | fr <binary operator-name> <expression>
//              ::= fL | fR <binary operator-name> <expression> <expression>
//              ::= tw <expression> | tr
//              ::= dt <expression> <unresolved-name>
//              ::= pt <expression> <unresolved-name>
//              ::= ds <expression> <expression>
//              ::= sp <expression>
//              ::= rq <requirement>+ E | rQ <bare-function-type> _ <requirement>+ E
//              ::= <template-param> | <function-param> | <expr-primary>
//              ::= <unresolved-name>
bool ParseExpression(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  if (ParseTemplateParam(state) || ParseExprPrimary(state)) return true;

  const ParseState copy = state->parse_state;
  if (ParseFunctionParam(state)) return true;
  state->parse_state = copy;

  if (ParseToken(state, "il") && ZeroOrMore(ParseBracedExpression, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "tl") && ParseType(state) && ZeroOrMore(ParseBracedExpression, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "cl") && OneOrMore(ParseExpression, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "cp") && ParseSimpleId(state) && ZeroOrMore(ParseExpression, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if ((ParseToken(state, "pp_") || ParseToken(state, "mm_")) && ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "cv") && ParseType(state)) {
    const ParseState after_type = state->parse_state;
    if (ParseOneCharToken(state, '_') && ZeroOrMore(ParseExpression, state) &&
        ParseOneCharToken(state, 'E')) {
      return true;
    }
    state->parse_state = after_type;
    if (ParseExpression(state)) return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "so") && ParseType(state) && ParseExpression(state) &&
      Optional(ParseNumber(state, nullptr)) && ZeroOrMore(ParseUnionSelector, state) &&
      Optional(ParseOneCharToken(state, 'p')) && ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "sP") && ZeroOrMore(ParseTemplateArg, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if ((ParseToken(state, "fl") || ParseToken(state, "fr")) && ParseOperatorName(state, nullptr) &&
      ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  if ((ParseToken(state, "fL") || ParseToken(state, "fR")) && ParseOperatorName(state, nullptr) &&
      ParseExpression(state) && ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  if (Optional(ParseToken(state, "gs")) && (ParseToken(state, "nw") || ParseToken(state, "na")) &&
      ZeroOrMore(ParseExpression, state) && ParseOneCharToken(state, '_') && ParseType(state) &&
      Optional(ParseInitializer(state)) && ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (Optional(ParseToken(state, "gs")) && (ParseToken(state, "dl") || ParseToken(state, "da")) &&
      ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseCharClass(state, "dscr") && ParseOneCharToken(state, 'c') && ParseType(state) &&
      ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  if ((ParseToken(state, "ti") || ParseToken(state, "st") || ParseToken(state, "at")) &&
      ParseType(state)) {
    return true;
  }
  state->parse_state = copy;

  if ((ParseToken(state, "te") || ParseToken(state, "sz") || ParseToken(state, "az") ||
       ParseToken(state, "nx") || ParseToken(state, "tw") || ParseToken(state, "sp")) &&
      ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "sZ") && (ParseFunctionParam(state) || ParseTemplateParam(state))) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "tr")) return true;

  if ((ParseToken(state, "dt") || ParseToken(state, "pt")) && ParseExpression(state) &&
      ParseUnresolvedName(state)) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "ds") && ParseExpression(state) && ParseExpression(state)) return true;
  state->parse_state = copy;

  if (ParseToken(state, "rq") && OneOrMore(ParseRequirement, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseToken(state, "rQ") && ParseBareFunctionType(state) && ParseOneCharToken(state, '_') &&
      OneOrMore(ParseRequirement, state) && ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  // Operators by arity.  Forms of arity 0 in the table have productions of
  // their own above.
  int arity = -1;
  if (ParseOperatorName(state, &arity) && arity > 0 && (arity < 3 || ParseExpression(state)) &&
      (arity < 2 || ParseExpression(state)) && ParseExpression(state)) {
    return true;
  }
  state->parse_state = copy;

  return ParseUnresolvedName(state);
}

// <braced-expression> ::= <expression>
//                     ::= di <field source-name> <braced-expression>
//                     ::= dx <index expression> <braced-expression>
//                     ::= dX <range-begin expression> <range-end expression>
//                           <braced-expression>
bool ParseBracedExpression(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "di") && ParseSourceName(state) && ParseBracedExpression(state)) {
    return true;
  }
  state->parse_state = copy;
  if (ParseToken(state, "dx") && ParseExpression(state) && ParseBracedExpression(state)) {
    return true;
  }
  state->parse_state = copy;
  if (ParseToken(state, "dX") && ParseExpression(state) && ParseExpression(state) &&
      ParseBracedExpression(state)) {
    return true;
  }
  state->parse_state = copy;
  return ParseExpression(state);
}

// <initializer> ::= pi <expression>* E
bool ParseInitializer(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "pi") && ZeroOrMore(ParseExpression, state) &&
      ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <expr-primary> ::= L <type> <(value) number> E
//                ::= L <type> <(value) float> E
//                ::= L <type> E              (string literals, nullptr)
//                ::= L <mangled-name> E      (external names)
//                ::= L _Z <encoding> E       (an old compiler's spelling)
bool ParseExprPrimary(State* state) {
  if (Peek(state) != 'L') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;

  if (ParseToken(state, "LZ") && ParseEncoding(state) && ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'L') && ParseMangledName(state) && ParseOneCharToken(state, 'E')) {
    return true;
  }
  state->parse_state = copy;

  if (ParseOneCharToken(state, 'L') && ParseType(state) && ParseExprCastValueAndTrailingE(state)) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// [n] <value digits> [_ <imaginary digits>] E, or just E.
bool ParseExprCastValueAndTrailingE(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  ParseOneCharToken(state, 'n');
  if (ParseFloatNumber(state)) {
    if (ParseOneCharToken(state, '_')) {
      ParseOneCharToken(state, 'n');
      if (!ParseFloatNumber(state)) {
        state->parse_state = copy;
        return false;
      }
    }
  }
  if (ParseOneCharToken(state, 'E')) return true;
  state->parse_state = copy;
  return false;
}

// <function-param> ::= fp <CV-qualifiers> _
//                  ::= fp <CV-qualifiers> <number> _
//                  ::= fL <number> p <CV-qualifiers> _
//                  ::= fL <number> p <CV-qualifiers> <number> _
//                  ::= fpT    (this)
bool ParseFunctionParam(State* state) {
  if (Peek(state) != 'f') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "fpT")) return true;
  if (ParseToken(state, "fp") && Optional(ParseCVQualifiers(state)) &&
      Optional(ParseNumber(state, nullptr)) && ParseOneCharToken(state, '_')) {
    return true;
  }
  state->parse_state = copy;
  if (ParseToken(state, "fL") && ParseNumber(state, nullptr) && ParseOneCharToken(state, 'p') &&
      Optional(ParseCVQualifiers(state)) && Optional(ParseNumber(state, nullptr)) &&
      ParseOneCharToken(state, '_')) {
    return true;
  }
  state->parse_state = copy;
  return false;
}

// Q <constraint-expression>
bool ParseQRequiresClauseExpr(State* state) {
  if (Peek(state) != 'Q') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  DisableAppend(state);
  if (ParseOneCharToken(state, 'Q') && ParseExpression(state)) {
    RestoreAppend(state, copy.append);
    return true;
  }
  state->parse_state = copy;
  return false;
}

// <requirement> ::= X <expression> [N] [R <type-constraint>]
//               ::= T <type>
//               ::= Q <constraint-expression>
bool ParseRequirement(State* state) {
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'X') && ParseExpression(state) &&
      Optional(ParseOneCharToken(state, 'N'))) {
    const ParseState before_constraint = state->parse_state;
    if (ParseOneCharToken(state, 'R') && ParseTypeConstraint(state)) return true;
    state->parse_state = before_constraint;
    return true;
  }
  state->parse_state = copy;
  if (ParseOneCharToken(state, 'T') && ParseType(state)) return true;
  state->parse_state = copy;
  if (ParseOneCharToken(state, 'Q') && ParseExpression(state)) return true;
  state->parse_state = copy;
  return false;
}

// <local-name> ::= Z <(function) encoding> E <(entity) name> [<discriminator>]
//              ::= Z <(function) encoding> E s [<discriminator>]
//              ::= Z <(function) encoding> E d [<(parameter) number>] _ <(entity) name>
// The function's encoding is parsed once; the readings of what follows it
// are tried in turn.
bool ParseLocalName(State* state) {
  if (Peek(state) != 'Z') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (!(ParseOneCharToken(state, 'Z') && ParseEncoding(state) && ParseOneCharToken(state, 'E'))) {
    state->parse_state = copy;
    return false;
  }
  const ParseState after_encoding = state->parse_state;

  int number = -1;
  if (ParseOneCharToken(state, 'd') && Optional(ParseNonNegativeNumber(state, &number)) &&
      ParseOneCharToken(state, '_') && MaybeAppend(state, "::{default arg#") &&
      MaybeAppendSeqNumber(state, number) && MaybeAppend(state, "}::") && ParseName(state)) {
    return true;
  }
  state->parse_state = after_encoding;
  RewriteTerminator(state);

  if (MaybeAppend(state, "::") && ParseName(state) && Optional(ParseDiscriminator(state))) {
    return true;
  }
  state->parse_state = after_encoding;
  RewriteTerminator(state);

  if (ParseOneCharToken(state, 's') && Optional(ParseDiscriminator(state))) return true;

  state->parse_state = copy;
  RewriteTerminator(state);
  return false;
}

// <discriminator> ::= _ <digit>
//                 ::= __ <number> _
bool ParseDiscriminator(State* state) {
  if (Peek(state) != '_') return false;
  ZELK_DEMANGLE_GUARD(state);
  const ParseState copy = state->parse_state;
  if (ParseToken(state, "__") && ParseNonNegativeNumber(state, nullptr) &&
      ParseOneCharToken(state, '_')) {
    return true;
  }
  state->parse_state = copy;
  if (ParseOneCharToken(state, '_') && ParseNonNegativeNumber(state, nullptr)) return true;
  state->parse_state = copy;
  return false;
}

// <substitution> ::= S_
//                ::= S <seq-id> _
//                ::= St | Sa | Sb | Ss | Si | So | Sd
// Back-references print "?" (the entities they name are not tracked).
// "St" is accepted only where `accept_std`.  In a nested-name prefix the
// abbreviations of specializations print as their template (so a
// constructor's name is "basic_string", as in the source).
bool ParseSubstitution(State* state, bool accept_std, bool in_prefix) {
  if (Peek(state) != 'S') return false;
  ZELK_DEMANGLE_GUARD(state);
  if (ParseToken(state, "S_")) {
    MaybeAppend(state, "?");
    return true;
  }
  const ParseState copy = state->parse_state;
  if (ParseOneCharToken(state, 'S') && ParseSeqId(state) && ParseOneCharToken(state, '_')) {
    MaybeAppend(state, "?");
    return true;
  }
  state->parse_state = copy;

  const char* const p = RemainingInput(state);
  if (p[0] != 'S' || p[1] == '\0') return false;
  for (const DemangleStdSubstitution* s = kDemangleStdSubstitutions; s->letter != '\0'; ++s) {
    if (p[1] != s->letter) continue;
    if (s->letter == 't' && !accept_std) return false;
    if (in_prefix && s->template_name != nullptr) {
      MaybeAppend(state, "std::");
      MaybeAppend(state, s->template_name + 5);  // the part after "std::"
      MaybeAppend(state, "<>");
    } else if (s->letter == 't') {
      MaybeAppend(state, "std");
    } else {
      MaybeAppend(state, "std::");
      MaybeAppend(state, s->real_name + 5);
    }
    state->parse_state.mangled_idx += 2;
    return true;
  }
  return false;
}

// <top-level> ::= <mangled-name> [. <clone suffix>... | @ <version>]
bool ParseTopLevelMangledName(State* state) {
  if (!ParseMangledName(state)) return false;
  const char* const rest = RemainingInput(state);
  if (rest[0] == '\0' || rest[0] == '.') return true;
  if (rest[0] == '@') {
    MaybeAppend(state, rest);
    return true;
  }
  return false;
}

}  // namespace

bool Demangle(const char* mangled, char* out, size_t out_size) {
  if (mangled == nullptr) return false;
  if (mangled[0] == '_' && mangled[1] == 'R') {
    return DemangleRustSymbolEncoding(mangled, out, out_size);
  }

  // Indices are ints: the output is limited to what an int can index (far
  // beyond any real name), and the input cursor never passes INT_MAX.
  State state;
  state.mangled_begin = mangled;
  state.out = out;
  state.out_end_idx =
      out_size < static_cast<size_t>(INT_MAX - 1) ? static_cast<int>(out_size) : INT_MAX - 1;
  state.recursion_depth = 0;
  state.steps = 0;
  state.parse_state.mangled_idx = 0;
  state.parse_state.out_cur_idx = 0;
  state.parse_state.prev_name_idx = 0;
  state.parse_state.prev_name_length = 0;
  state.parse_state.nest_level = -1;
  state.parse_state.append = 1;

  if (!ParseTopLevelMangledName(&state)) return false;
  const int end = state.parse_state.out_cur_idx;
  if (end <= 0 || end >= state.out_end_idx) return false;
  // A restored alternative may have left text past the cursor.
  out[end] = '\0';
  return true;
}

std::string DemangleString(const char* mangled) {
  if (mangled == nullptr) return std::string();
  std::string result;
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) {
    result = demangled;
  } else {
    result = mangled;
  }
  std::free(demangled);
  return result;
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
