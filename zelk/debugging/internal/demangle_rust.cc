// A non-recursive parser for Rust "v0" symbols.
//
// The grammar is recursive (paths hold types, types hold paths), but a
// signal handler cannot afford unbounded machine stack, so the parser is one
// function whose "calls" are gotos: a call pushes a return point naming the
// place to resume and jumps to the callee's label; a callee ends with
// `goto ret`, which pops the return point and jumps back.  All state that
// must survive a call lives in the fixed stacks below, never in locals.
//
//   returns_[256]    where each pending call resumes (one byte each)
//   namespaces_[64]  the upper-case namespace letter of each open nested path
//   positions_[16]   input positions to come back to after a back-reference
//                    (and where each one's target starts)
//   silence_         > 0 while parsing parts that are not printed
//   pos_             index into the symbol;  out_ .. out_end_  free output
//
// Invariants: pos_ <= length_, so encoding_[pos_] is always readable (the
// NUL at length_ reads as "end"); out_ < out_end_ and *out_ == '\0' after
// every emit, so the buffer is a NUL-terminated partial result whenever the
// parse stops.  Every limit (256 pending calls, 64 namespaces, 16 nested
// back-references, 131071 resumptions, 1 MiB of input re-read through
// back-references) fails the parse instead of aborting; each back-reference
// must point strictly backwards.  Together they bound the work on hostile
// input to a few milliseconds.

#include "zelk/debugging/internal/demangle_rust.h"

#include <climits>
#include <cstddef>
#include <cstdint>

#include "zelk/debugging/internal/decode_rust_punycode.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {
namespace {

constexpr int kMaxReturns = 256;
constexpr int kMaxNamespaces = 64;
constexpr int kMaxPositions = 16;
constexpr int kMaxResumptions = (1 << 17) - 1;
// Input bytes parsed again through back-references, summed over all of
// them.  The resumption limit alone does not bound the work: a printed
// back-reference to a path with a long unprinted argument list re-reads the
// whole list in one step, and doubling references repeat that 2^16 times
// (seconds for a 1 MB symbol).  Real symbols re-read a few kilobytes.
constexpr int kMaxReparsedBytes = 1 << 20;
// The longest Punycode identifier decodes to 256 characters of 4 bytes.
constexpr int kMaxPunycodeBytes = 256 * 4 + 1;

// The simulated call sites, one per place a callee returns to.
// clang-format off
#define ZELK_RUST_RETURN_POINTS(X) \
  X(InstantiatingCrate) \
  X(VendorSpecificSuffix) \
  X(IdentifierInUppercaseNamespace) \
  X(IdentifierInLowercaseNamespace) \
  X(InherentImplType) \
  X(InherentImplEnding) \
  X(TraitImplType) \
  X(TraitImplInfix) \
  X(TraitImplEnding) \
  X(ImplPathEnding) \
  X(TraitDefinitionInfix) \
  X(TraitDefinitionEnding) \
  X(ArraySize) \
  X(FinishArray) \
  X(SliceEnding) \
  X(AfterFirstTupleElement) \
  X(AfterSecondTupleElement) \
  X(AfterThirdTupleElement) \
  X(AfterSubsequentTupleElement) \
  X(ContinueParameterList) \
  X(FinishFn) \
  X(BeginAutoTraits) \
  X(ContinueAutoTraits) \
  X(ContinueAssociatedBinding) \
  X(ConstData) \
  X(BeginGenericArgList) \
  X(ContinueGenericArgList) \
  X(PathBackrefEnding) \
  X(TypeBackrefEnding) \
  X(ConstBackrefEnding)
// clang-format on

enum ReturnPoint : uint8_t {
#define ZELK_RUST_ENUMERATOR(name) k##name,
  ZELK_RUST_RETURN_POINTS(ZELK_RUST_ENUMERATOR)
#undef ZELK_RUST_ENUMERATOR
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLowerHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
// Bytes of plain identifiers: letters, digits, "_" and raw UTF-8 (any byte
// with the high bit set).  A table, since identifiers are most of a symbol.
struct IdentifierBytes {
  bool allowed[256] = {};
  constexpr IdentifierBytes() {
    for (int c = 0; c < 256; ++c) {
      allowed[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                   c == '_' || c >= 0x80;
    }
  }
};
constexpr IdentifierBytes kIdentifierBytes;

bool IsIdentifierByte(char c) { return kIdentifierBytes.allowed[static_cast<unsigned char>(c)]; }

// The text of a basic type, or null for a letter that names none.
const char* BasicTypeName(char c) {
  switch (c) {
    case 'a':
      return "i8";
    case 'b':
      return "bool";
    case 'c':
      return "char";
    case 'd':
      return "f64";
    case 'e':
      return "str";
    case 'f':
      return "f32";
    case 'h':
      return "u8";
    case 'i':
      return "isize";
    case 'j':
      return "usize";
    case 'l':
      return "i32";
    case 'm':
      return "u32";
    case 'n':
      return "i128";
    case 'o':
      return "u128";
    case 'p':
      return "_";
    case 's':
      return "i16";
    case 't':
      return "u16";
    case 'u':
      return "()";
    case 'v':
      return "...";
    case 'x':
      return "i64";
    case 'y':
      return "u64";
    case 'z':
      return "!";
    default:
      return nullptr;
  }
}

class RustSymbolParser {
 public:
  RustSymbolParser(const char* encoding, int length, char* out, char* out_end)
      : encoding_(encoding), length_(length), out_(out), out_end_(out_end) {}

  bool Parse() &&;

 private:
  char Peek() const { return encoding_[pos_]; }

  bool Eat(char c) {
    if (encoding_[pos_] != c || c == '\0') return false;
    ++pos_;
    return true;
  }

  bool PushReturn(ReturnPoint point) {
    if (returns_depth_ == kMaxReturns) return false;
    returns_[returns_depth_++] = point;
    return true;
  }

  bool PushNamespace(char ns) {
    if (namespace_depth_ == kMaxNamespaces) return false;
    namespaces_[namespace_depth_++] = ns;
    return true;
  }
  char PopNamespace() { return namespaces_[--namespace_depth_]; }

  // Output.  While silent nothing is written and every emit succeeds.
  bool EmitBytes(const char* text, size_t n) {
    if (silence_ > 0) return true;
    if (static_cast<size_t>(out_end_ - out_) <= n) return false;
    // memcpy is plain copying and async-signal-safe.
    __builtin_memcpy(out_, text, n);
    out_ += n;
    *out_ = '\0';
    return true;
  }
  template <size_t N>
  bool Emit(const char (&text)[N]) {
    return EmitBytes(text, N - 1);
  }
  bool EmitString(const char* text) {
    size_t n = 0;
    while (text[n] != '\0') ++n;
    return EmitBytes(text, n);
  }
  bool EmitChar(char c) { return EmitBytes(&c, 1); }
  bool EmitDecimal(int value);

  // Numbers.
  bool ParseBase62(int* value);
  bool ParseDisambiguator(int* value);
  bool ParseDecimal(int* value);
  bool ParseOptionalLifetime();
  bool ParseOptionalBinder();

  // Leaves of the grammar (they call nothing).
  bool ParseIdentifier(char ns);
  bool ParseUndisambiguatedIdentifier(char ns, int disambiguator);
  bool EmitPunycode(const char* begin, const char* end);
  bool ParseConstData();

  // Reads a back-reference's offset (after its "B").  On success *follow
  // says whether to parse the target now; if so the current position has
  // been saved and pos_ is at the target.
  bool BeginBackref(bool* follow);
  // Charges the bytes the target took and returns to after the reference.
  bool EndBackref() {
    --positions_depth_;
    reparsed_bytes_ += pos_ - backref_targets_[positions_depth_];
    pos_ = positions_[positions_depth_];
    return reparsed_bytes_ <= kMaxReparsedBytes;
  }

  const char* const encoding_;
  const int length_;
  int pos_ = 0;
  char* out_;
  char* const out_end_;
  int silence_ = 0;
  int resumptions_ = 0;

  uint8_t returns_[kMaxReturns];
  int returns_depth_ = 0;
  char namespaces_[kMaxNamespaces];
  int namespace_depth_ = 0;
  int positions_[kMaxPositions];
  int backref_targets_[kMaxPositions];
  int positions_depth_ = 0;
  int reparsed_bytes_ = 0;
};

bool RustSymbolParser::EmitDecimal(int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  char text[12];
  for (int k = 0; k < n; ++k) text[k] = digits[n - 1 - k];
  return EmitBytes(text, static_cast<size_t>(n));
}

// "_" is 0; otherwise base-62 digits (0-9, a-z, A-Z) and "_" give their
// value + 1.  A value that would pass INT_MAX is read to its end and
// reported as -1.
bool RustSymbolParser::ParseBase62(int* value) {
  if (Eat('_')) {
    *value = 0;
    return true;
  }
  int v = 0;
  bool too_large = false;
  for (;;) {
    const char c = Peek();
    int digit;
    if (IsDigit(c)) {
      digit = c - '0';
    } else if (IsLower(c)) {
      digit = c - 'a' + 10;
    } else if (IsUpper(c)) {
      digit = c - 'A' + 36;
    } else {
      break;
    }
    ++pos_;
    if (v < INT_MAX / 62) {
      v = v * 62 + digit;
    } else {
      too_large = true;
    }
  }
  if (!Eat('_')) return false;
  *value = too_large ? -1 : v + 1;
  return true;
}

// Absent is 0; "s" base-62 is that value + 1 (-1 when too large).
bool RustSymbolParser::ParseDisambiguator(int* value) {
  if (!Eat('s')) {
    *value = 0;
    return true;
  }
  int base62;
  if (!ParseBase62(&base62)) return false;
  *value = base62 < 0 ? -1 : base62 + 1;
  return true;
}

// A leading "0" is the whole number; otherwise digits up to about INT_MAX.
bool RustSymbolParser::ParseDecimal(int* value) {
  if (!IsDigit(Peek())) return false;
  if (Eat('0')) {
    *value = 0;
    return true;
  }
  int v = 0;
  while (IsDigit(Peek())) {
    if (v >= INT_MAX / 10) return false;
    v = v * 10 + (encoding_[pos_++] - '0');
  }
  *value = v;
  return true;
}

bool RustSymbolParser::ParseOptionalLifetime() {
  int ignored;
  return !Eat('L') || ParseBase62(&ignored);
}

bool RustSymbolParser::ParseOptionalBinder() {
  int ignored;
  return !Eat('G') || ParseBase62(&ignored);
}

bool RustSymbolParser::ParseIdentifier(char ns) {
  int disambiguator;
  return ParseDisambiguator(&disambiguator) && ParseUndisambiguatedIdentifier(ns, disambiguator);
}

// ["u"] decimal-count ["_"] bytes.  ns is the upper-case namespace letter
// of a compiler-made item ("{closure#0}"), or '\0' for a plain name.
bool RustSymbolParser::ParseUndisambiguatedIdentifier(char ns, int disambiguator) {
  const bool punycode = Eat('u');
  int count;
  if (!ParseDecimal(&count)) return false;
  Eat('_');
  // Checked before any pointer into the bytes is formed.
  if (count > length_ - pos_) return false;
  const char* const begin = encoding_ + pos_;
  const char* const end = begin + count;

  if (ns != '\0') {
    if (!Emit("{")) return false;
    if (ns == 'C') {
      if (!Emit("closure")) return false;
    } else if (ns == 'S') {
      if (!Emit("shim")) return false;
    } else if (!EmitChar(ns)) {
      return false;
    }
    if (count > 0 && !Emit(":")) return false;
  }

  if (punycode) {
    if (!EmitPunycode(begin, end)) return false;
  } else {
    for (const char* p = begin; p != end; ++p) {
      if (!IsIdentifierByte(*p)) return false;
    }
    if (!EmitBytes(begin, static_cast<size_t>(count))) return false;
  }
  pos_ += count;

  if (ns != '\0') {
    if (!Emit("#")) return false;
    if (disambiguator < 0) {
      if (!Emit("?")) return false;
    } else if (!EmitDecimal(disambiguator)) {
      return false;
    }
    if (!Emit("}")) return false;
  }
  return true;
}

// Decodes straight into the output.  A silent identifier is still decoded,
// into scratch space, so that whether a symbol is accepted never depends on
// what is printed or on the size of the caller's buffer.
bool RustSymbolParser::EmitPunycode(const char* begin, const char* end) {
  if (silence_ > 0) {
    char scratch[kMaxPunycodeBytes];
    return DecodeRustPunycode({begin, end, scratch, scratch + sizeof(scratch)}) != nullptr;
  }
  char* const decoded_end = DecodeRustPunycode({begin, end, out_, out_end_});
  if (decoded_end == nullptr) {
    *out_ = '\0';
    return false;
  }
  out_ = decoded_end;
  return true;
}

// ["n"] hex-digits "_", printed as "-0x..." ("0_" is zero).
bool RustSymbolParser::ParseConstData() {
  if (Eat('n') && !Emit("-")) return false;
  if (!Emit("0x")) return false;
  if (Peek() == '0' && encoding_[pos_ + 1] == '_') {
    pos_ += 2;
    return Emit("0");
  }
  if (!IsLowerHexDigit(Peek())) return false;
  while (IsLowerHexDigit(Peek())) {
    if (!EmitChar(encoding_[pos_++])) return false;
  }
  return Eat('_');
}

bool RustSymbolParser::BeginBackref(bool* follow) {
  // Offsets count from the first byte after "_R".
  const int backref_start = pos_ - 1 - 2;
  int offset;
  if (!ParseBase62(&offset)) return false;
  if (offset < 0 || offset >= backref_start) return false;
  *follow = silence_ == 0;
  if (!*follow) return true;
  if (positions_depth_ == kMaxPositions) return false;
  positions_[positions_depth_] = pos_;
  backref_targets_[positions_depth_] = offset + 2;
  ++positions_depth_;
  pos_ = offset + 2;
  return true;
}

// ZELK_RUST_CALL(callee, point): push `point`, run `callee`, and continue
// after this statement when the callee reaches `goto ret`.
#define ZELK_RUST_CALL(callee, point)        \
  do {                                       \
    if (!PushReturn(k##point)) return false; \
    goto callee;                             \
    resume_##point:;                         \
  } while (0)

bool RustSymbolParser::Parse() && {
  // Scratch values that never live across a call.
  int number;
  bool follow;
  char ns;
  const char* basic;

  // symbol = "_R" path [instantiating-crate] [vendor-suffix]
  if (!Eat('_') || !Eat('R')) return false;
  ZELK_RUST_CALL(path, InstantiatingCrate);
  if (IsUpper(Peek()) || IsLower(Peek())) {
    ++silence_;
    ZELK_RUST_CALL(path, VendorSpecificSuffix);
    --silence_;
  }
  return Peek() == '\0' || Peek() == '.' || Peek() == '$';

path:
  if (Eat('C')) {  // crate root
    if (!ParseIdentifier('\0')) return false;
    goto ret;
  }
  if (Eat('M')) {  // <T>, an inherent impl
    if (!Emit("<")) return false;
    ZELK_RUST_CALL(impl_path, InherentImplType);
    ZELK_RUST_CALL(type, InherentImplEnding);
    if (!Emit(">")) return false;
    goto ret;
  }
  if (Eat('X')) {  // <T as Trait>, a trait impl
    if (!Emit("<")) return false;
    ZELK_RUST_CALL(impl_path, TraitImplType);
    ZELK_RUST_CALL(type, TraitImplInfix);
    if (!Emit(" as ")) return false;
    ZELK_RUST_CALL(path, TraitImplEnding);
    if (!Emit(">")) return false;
    goto ret;
  }
  if (Eat('Y')) {  // <T as Trait>, a trait definition
    if (!Emit("<")) return false;
    ZELK_RUST_CALL(type, TraitDefinitionInfix);
    if (!Emit(" as ")) return false;
    ZELK_RUST_CALL(path, TraitDefinitionEnding);
    if (!Emit(">")) return false;
    goto ret;
  }
  if (Eat('N')) {  // nested path: namespace letter, parent path, identifier
    ns = Peek();
    if (IsUpper(ns)) {
      ++pos_;
      if (!PushNamespace(ns)) return false;
      ZELK_RUST_CALL(path, IdentifierInUppercaseNamespace);
      if (!Emit("::")) return false;
      if (!ParseIdentifier(PopNamespace())) return false;
      goto ret;
    }
    if (IsLower(ns)) {
      ++pos_;
      ZELK_RUST_CALL(path, IdentifierInLowercaseNamespace);
      if (!Emit("::")) return false;
      if (!ParseIdentifier('\0')) return false;
      goto ret;
    }
    return false;
  }
  if (Eat('I')) {  // generic arguments, printed as "::<>"
    ZELK_RUST_CALL(path, BeginGenericArgList);
    if (!Emit("::<>")) return false;
    ++silence_;
  generic_args:
    if (Eat('E')) {
      --silence_;
      goto ret;
    }
    if (Eat('L')) {
      if (!ParseBase62(&number)) return false;
      goto generic_args;
    }
    if (Eat('K')) {
      if (!PushReturn(kContinueGenericArgList)) return false;
      goto constant;
    }
    ZELK_RUST_CALL(type, ContinueGenericArgList);
    goto generic_args;
  }
  if (Eat('B')) {
    if (!BeginBackref(&follow)) return false;
    if (!follow) goto ret;
    ZELK_RUST_CALL(path, PathBackrefEnding);
    if (!EndBackref()) return false;
    goto ret;
  }
  return false;

impl_path:  // silently: [disambiguator] path
  ++silence_;
  if (!ParseDisambiguator(&number)) return false;
  ZELK_RUST_CALL(path, ImplPathEnding);
  --silence_;
  goto ret;

type:
  basic = BasicTypeName(Peek());
  if (basic != nullptr) {
    ++pos_;
    if (!EmitString(basic)) return false;
    goto ret;
  }
  if (IsLower(Peek())) return false;
  if (Eat('A')) {  // [T; N]
    if (!Emit("[")) return false;
    ZELK_RUST_CALL(type, ArraySize);
    if (!Emit("; ")) return false;
    ZELK_RUST_CALL(constant, FinishArray);
    if (!Emit("]")) return false;
    goto ret;
  }
  if (Eat('S')) {  // [T]
    if (!Emit("[")) return false;
    ZELK_RUST_CALL(type, SliceEnding);
    if (!Emit("]")) return false;
    goto ret;
  }
  if (Eat('T')) {  // (), (A,), (A, B), (A, B, C), (A, B, C, ...)
    if (!Emit("(")) return false;
    if (Eat('E')) {
      if (!Emit(")")) return false;
      goto ret;
    }
    ZELK_RUST_CALL(type, AfterFirstTupleElement);
    if (Eat('E')) {
      if (!Emit(",)")) return false;
      goto ret;
    }
    if (!Emit(", ")) return false;
    ZELK_RUST_CALL(type, AfterSecondTupleElement);
    if (Eat('E')) {
      if (!Emit(")")) return false;
      goto ret;
    }
    if (!Emit(", ")) return false;
    ZELK_RUST_CALL(type, AfterThirdTupleElement);
    if (Eat('E')) {
      if (!Emit(")")) return false;
      goto ret;
    }
    if (!Emit(", ...)")) return false;
    ++silence_;
  more_tuple_elements:
    ZELK_RUST_CALL(type, AfterSubsequentTupleElement);
    if (Eat('E')) {
      --silence_;
      goto ret;
    }
    goto more_tuple_elements;
  }
  if (Eat('R')) {  // &T; the lifetime is not printed
    if (!Emit("&") || !ParseOptionalLifetime()) return false;
    goto type;
  }
  if (Eat('Q')) {
    if (!Emit("&mut ") || !ParseOptionalLifetime()) return false;
    goto type;
  }
  if (Eat('P')) {
    if (!Emit("*const ")) return false;
    goto type;
  }
  if (Eat('O')) {
    if (!Emit("*mut ")) return false;
    goto type;
  }
  if (Eat('F')) {  // fn type: [binder] ["U"] ["K" abi] params "E" return
    if (!Emit("fn...")) return false;
    ++silence_;
    if (!ParseOptionalBinder()) return false;
    Eat('U');
    if (Eat('K') && !Eat('C') && !ParseUndisambiguatedIdentifier('\0', 0)) {
      return false;
    }
  fn_parameters:
    if (Eat('E')) {
      ZELK_RUST_CALL(type, FinishFn);
      --silence_;
      goto ret;
    }
    ZELK_RUST_CALL(type, ContinueParameterList);
    goto fn_parameters;
  }
  if (Eat('D')) {  // dyn Trait + Trait ... lifetime
    if (!Emit("dyn ") || !ParseOptionalBinder()) return false;
    if (Eat('E')) goto dyn_lifetime;
    ZELK_RUST_CALL(path, BeginAutoTraits);
  dyn_trait_bindings:  // "p" name type, printed as "<>"
    if (Peek() == 'p') {
      if (!Emit("<>")) return false;
      ++silence_;
      while (Eat('p')) {
        if (!ParseUndisambiguatedIdentifier('\0', 0)) return false;
        ZELK_RUST_CALL(type, ContinueAssociatedBinding);
      }
      --silence_;
    }
    if (Eat('E')) goto dyn_lifetime;
    if (!Emit(" + ")) return false;
    ZELK_RUST_CALL(path, ContinueAutoTraits);
    goto dyn_trait_bindings;
  dyn_lifetime:
    if (!Eat('L') || !ParseBase62(&number)) return false;
    goto ret;
  }
  if (Eat('B')) {
    if (!BeginBackref(&follow)) return false;
    if (!follow) goto ret;
    ZELK_RUST_CALL(type, TypeBackrefEnding);
    if (!EndBackref()) return false;
    goto ret;
  }
  goto path;

constant:
  if (Eat('B')) {
    if (!BeginBackref(&follow)) return false;
    if (!follow) goto ret;
    ZELK_RUST_CALL(constant, ConstBackrefEnding);
    if (!EndBackref()) return false;
    goto ret;
  }
  if (Eat('p')) {  // placeholder
    if (!Emit("_")) return false;
    goto ret;
  }
  ++silence_;
  ZELK_RUST_CALL(type, ConstData);
  --silence_;
  if (!ParseConstData()) return false;
  goto ret;

ret:
  if (returns_depth_ == 0 || ++resumptions_ > kMaxResumptions) return false;
  switch (returns_[--returns_depth_]) {
#define ZELK_RUST_RESUME(name) \
  case k##name:                \
    goto resume_##name;
    ZELK_RUST_RETURN_POINTS(ZELK_RUST_RESUME)
#undef ZELK_RUST_RESUME
  }
  return false;
}

#undef ZELK_RUST_CALL

}  // namespace

bool DemangleRustSymbolEncoding(const char* mangled, char* out, size_t out_size) {
  if (out_size == 0) return false;
  out[0] = '\0';
  if (mangled == nullptr) return false;
  int length = 0;
  while (mangled[length] != '\0') {
    if (length == INT_MAX - 1) return false;
    ++length;
  }
  return RustSymbolParser(mangled, length, out, out + out_size).Parse();
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
