// Type-erased format arguments.  A FormatArgImpl holds a value (scalars by
// value, everything else by pointer) and the dispatcher of its type, which
// checks a conversion against the set the type accepts and converts.
//
// The set of a type is the template argument of the ArgConvertResult its
// FormatConvertImpl overload returns; ArgumentToConv<T>() reads it, so the
// compile-time checker and the run-time dispatcher agree.  A user type joins
// by providing, found by argument-dependent lookup, either
//
//   zelk::FormatConvertResult<zelk::FormatConversionCharSet::kString>
//   ZelkFormatConvert(const T&, const zelk::FormatConversionSpec&,
//                     zelk::FormatSink*);
//
// or ZelkStringify(Sink&, const T&) (accepted by %v).

#ifndef ZELK_STRINGS_INTERNAL_STR_FORMAT_ARG_H_
#define ZELK_STRINGS_INTERNAL_STR_FORMAT_ARG_H_

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zelk/base/config.h"
#include "zelk/numeric/int128.h"
#include "zelk/strings/internal/str_format/extension.h"

// Erases the type of each format argument so that one non-template engine can run a whole pack.
// The constructor decays the caller's type, stores the value or its address, and keeps the
// Dispatch instantiation that alone knows how to read it back. Convert and ToInt both go through
// that one function pointer: a real conversion character leads to a FormatConvertImpl overload,
// while kConvNone asks for the value as an int. Overload resolution on FormatConvertImpl therefore
// decides both what a type accepts and how it prints. Arguments stored by address must outlive
// every use of the FormatArgImpl and its copies.
ZELK_NAMESPACE_BEGIN
namespace str_format_internal {

// Any pointer other than to char and wchar_t, printed by %p.
struct VoidPtr {
  VoidPtr() = default;
  // Deduction from T* admits real pointers only, so integers and class objects never become a
  // VoidPtr by this route. It has to stay implicit because DecayType tests is_convertible.
  template <typename T, decltype(reinterpret_cast<uintptr_t>(std::declval<T*>())) = 0>
  VoidPtr(T* ptr)  // implicit
      : value(ptr ? reinterpret_cast<uintptr_t>(ptr) : 0) {}
  uintptr_t value = 0;
};

namespace arg_sets {
using S = FormatConversionCharSet;
// Leaves out %v, unlike kInt, so char and wchar_t arguments are refused for it.
inline constexpr S kChar = S::c | S::kIntegral | S::kFloating;
inline constexpr S kInt = S::c | S::kIntegral | S::kFloating | S::v;
inline constexpr S kFloat = S::kFloating | S::v;
// Also without %v: a C string prints by %s or %p, while string objects take %s and %v.
inline constexpr S kCString = S::s | S::p;
inline constexpr S kString = S::s | S::v;
inline constexpr S kPointer = S::p;
}  // namespace arg_sets

// The integer conversions of every integer type, int128 and uint128.
template <typename T>
bool ConvertIntArg(T v, FormatConversionSpecImpl conv, FormatSinkImpl* sink);

// "true" or "false".
bool ConvertBoolArg(bool v, FormatSinkImpl* sink);

// One exact overload per type, because the set is read from the overload's return type. Without an
// exact match, an argument would promote to another type and take its set, or the call would be
// ambiguous.
#define ZELK_INTERNAL_FORMAT_INT(T, kSet)                                             \
  inline ArgConvertResult<kSet> FormatConvertImpl(T v, FormatConversionSpecImpl conv, \
                                                  FormatSinkImpl* sink) {             \
    return {ConvertIntArg<T>(v, conv, sink)};                                         \
  }
ZELK_INTERNAL_FORMAT_INT(char, arg_sets::kChar)
ZELK_INTERNAL_FORMAT_INT(wchar_t, arg_sets::kChar)
ZELK_INTERNAL_FORMAT_INT(signed char, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(unsigned char, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(short, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(unsigned short, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(int, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(unsigned int, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(long, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(unsigned long, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(long long, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(unsigned long long, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(int128, arg_sets::kInt)
ZELK_INTERNAL_FORMAT_INT(uint128, arg_sets::kInt)
#undef ZELK_INTERNAL_FORMAT_INT

ArgConvertResult<arg_sets::kInt> FormatConvertImpl(bool v, FormatConversionSpecImpl conv,
                                                   FormatSinkImpl* sink);

ArgConvertResult<arg_sets::kFloat> FormatConvertImpl(float v, FormatConversionSpecImpl conv,
                                                     FormatSinkImpl* sink);
ArgConvertResult<arg_sets::kFloat> FormatConvertImpl(double v, FormatConversionSpecImpl conv,
                                                     FormatSinkImpl* sink);
ArgConvertResult<arg_sets::kFloat> FormatConvertImpl(long double v, FormatConversionSpecImpl conv,
                                                     FormatSinkImpl* sink);

ArgConvertResult<arg_sets::kCString> FormatConvertImpl(const char* v, FormatConversionSpecImpl conv,
                                                       FormatSinkImpl* sink);
ArgConvertResult<arg_sets::kString> FormatConvertImpl(std::string_view v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink);
ArgConvertResult<arg_sets::kString> FormatConvertImpl(const std::string& v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink);

ArgConvertResult<arg_sets::kCString> FormatConvertImpl(const wchar_t* v,
                                                       FormatConversionSpecImpl conv,
                                                       FormatSinkImpl* sink);
ArgConvertResult<arg_sets::kString> FormatConvertImpl(std::wstring_view v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink);
ArgConvertResult<arg_sets::kString> FormatConvertImpl(const std::wstring& v,
                                                      FormatConversionSpecImpl conv,
                                                      FormatSinkImpl* sink);

ArgConvertResult<arg_sets::kPointer> FormatConvertImpl(VoidPtr v, FormatConversionSpecImpl conv,
                                                       FormatSinkImpl* sink);

// Streams value with print (an operator<< call) and handles the text as %s
// does.
bool ConvertStreamed(void (*print)(std::ostream&, const void*), const void* value,
                     FormatConversionSpecImpl conv, FormatSinkImpl* sink);

// User types.
template <typename T, typename = void>
struct HasUserConvert : std::false_type {};
// Chosen only when the call compiles. The answer for a T is fixed when the trait is first
// instantiated, so the user's overload must be declared before T is first formatted.
template <typename T>
struct HasUserConvert<T, std::void_t<decltype(ZelkFormatConvert(
                             std::declval<const T&>(), std::declval<const FormatConversionSpec&>(),
                             std::declval<FormatSink*>()))>> : std::true_type {};

template <typename T, typename = void>
struct HasUserStringify : std::false_type {};
// Probes with FormatSink as the sink type, so a ZelkStringify that takes only some other sink does
// not count.
template <typename T>
struct HasUserStringify<
    T, std::void_t<decltype(ZelkStringify(std::declval<FormatSink&>(), std::declval<const T&>()))>>
    : std::true_type {};

// Passes the user's return type through unchanged, which is how the set they declared reaches
// ArgumentToConv.
template <typename T, typename = std::enable_if_t<HasUserConvert<T>::value>>
auto FormatConvertImpl(const T& v, FormatConversionSpecImpl conv, FormatSinkImpl* sink)
    -> decltype(ZelkFormatConvert(v, std::declval<const FormatConversionSpec&>(),
                                  std::declval<FormatSink*>())) {
  const FormatConversionSpec spec = ExtensionAccess::MakeSpec(conv);
  // A wrapper local to this call; user code must not keep its address after returning.
  FormatSink user_sink = ExtensionAccess::MakeSink(sink);
  return ZelkFormatConvert(v, spec, &user_sink);
}

// A type with both hooks uses ZelkFormatConvert, since this overload switches off when that one
// exists. The extra unnamed parameter gives the template a parameter list of its own, as default
// arguments do not tell two templates apart.
template <typename T,
          typename = std::enable_if_t<HasUserStringify<T>::value && !HasUserConvert<T>::value>,
          typename = void>
ArgConvertResult<FormatConversionCharSet::v> FormatConvertImpl(const T& v, FormatConversionSpecImpl,
                                                               FormatSinkImpl* sink) {
  FormatSink user_sink = ExtensionAccess::MakeSink(sink);
  ZelkStringify(user_sink, v);
  // The hook's result is not looked at, so this conversion reports success whenever the call
  // returns.
  return {true};
}

// Enumerations without their own conversion print as their underlying type.
template <typename T,
          typename = std::enable_if_t<std::is_enum<T>::value && !HasUserConvert<T>::value &&
                                      !HasUserStringify<T>::value>,
          typename = void, typename = void>
auto FormatConvertImpl(T v, FormatConversionSpecImpl conv, FormatSinkImpl* sink)
    -> decltype(FormatConvertImpl(static_cast<std::underlying_type_t<T>>(v), conv, sink)) {
  // The set comes from the underlying type too: an enum over char gets kChar, one over int gets
  // kInt.
  return {FormatConvertImpl(static_cast<std::underlying_type_t<T>>(v), conv, sink).value};
}

// The type an argument is stored and dispatched as.
template <typename T>
struct DecayType {
  // Types with a hook keep their own type even if they convert to a pointer; otherwise the hook
  // would be bypassed. For the rest the order matters: const char* would also convert to VoidPtr,
  // so the string tests come first. A char[6] is stored as const char*, and so is nullptr, while
  // an int* becomes VoidPtr.
  static constexpr bool kUser = HasUserConvert<T>::value || HasUserStringify<T>::value;
  using type = std::conditional_t<
      !kUser && std::is_convertible<const T&, const char*>::value, const char*,
      std::conditional_t<!kUser && std::is_convertible<const T&, const wchar_t*>::value,
                         const wchar_t*,
                         std::conditional_t<!kUser && !std::is_same<T, std::nullptr_t>::value &&
                                                std::is_convertible<const T&, VoidPtr>::value,
                                            VoidPtr, T>>>;
};

template <FormatConversionCharSet C>
constexpr FormatConversionCharSet ExtractCharSet(ArgConvertResult<C>) {
  return C;
}

// The conversions an argument of type T accepts, with kStar when it can
// serve as a width or precision.
template <typename T>
constexpr FormatConversionCharSet ArgumentToConv() {
  using D = typename DecayType<T>::type;
  // The overload is named only inside decltype, so nothing is formatted; just the set in its
  // return type is used.
  constexpr FormatConversionCharSet set = ExtractCharSet(decltype(FormatConvertImpl(
      std::declval<const D&>(), std::declval<const FormatConversionSpecImpl&>(),
      std::declval<FormatSinkImpl*>())){});
  // The same is_integral test as in ToIntImpl, so the checker admits a * argument exactly when
  // ToInt succeeds. An enum fails both, even though it prints as an integer.
  return std::is_integral<D>::value ? set | FormatConversionCharSet::kStar : set;
}

// Must stay trivially copyable: Streamable copies arrays of these with memcpy.
class FormatArgImpl {
 public:
  template <typename T>
  explicit FormatArgImpl(const T& value) {
    using D = typename DecayType<T>::type;
    // Hands on the caller's own reference, so an address taken by SetValue points at the caller's
    // object and not at a copy.
    if constexpr (std::is_same<D, T>::value) {
      data_ = Manager<D>::SetValue(value);
    } else {
      // The cast makes a temporary, which is fine only because the decayed types are pointers or
      // VoidPtr and fit in Data by value. A larger decayed type would leave a dangling address.
      data_ = Manager<D>::SetValue(static_cast<D>(value));
    }
    // Must be instantiated for the same D as the Manager above, since nothing else records how
    // data_ was stored.
    dispatcher_ = &Dispatch<D>;
  }

  // Converts into sink; false if the conversion does not fit the type.
  bool Convert(FormatConversionSpecImpl conv, FormatSinkImpl* sink) const {
    // conv must carry a real conversion character: with kConvNone, Dispatch would treat the sink
    // as an int*.
    return dispatcher_(data_, conv, sink);
  }
  // The argument as a width or precision; false if it is not an integer.
  bool ToInt(int* out) const { return dispatcher_(data_, FormatConversionSpecImpl(), out); }

 private:
  union Data {
    const void* ptr;
    char buf[8];
  };
  using Dispatcher = bool (*)(Data, FormatConversionSpecImpl, void*);

  template <typename T>
  struct Manager {
    // Both conditions matter: the size keeps the copy inside buf, and trivial copyability makes
    // memcpy a valid way to copy. A double goes by value, a std::string by address.
    static constexpr bool kByValue =
        sizeof(T) <= sizeof(Data) && std::is_trivially_copyable<T>::value;
    static Data SetValue(const T& value) {
      Data d;
      if constexpr (kByValue) {
        // Fills only sizeof(T) bytes; the rest of buf stays unset, and Value reads back just as
        // many.
        std::memcpy(d.buf, &value, sizeof(T));
      } else {
        d.ptr = &value;
      }
      return d;
    }
    // Yields a fresh T for values held in buf and a const T& to the caller's object otherwise, so
    // large arguments are not copied.
    static decltype(auto) Value(const Data& d) {
      if constexpr (kByValue) {
        // T need not be default-constructible.
        union Storage {
          Storage() {}
          T value;
        } storage;
        std::memcpy(&storage.value, d.buf, sizeof(T));
        return T(storage.value);
      } else {
        return static_cast<const T&>(*static_cast<const T*>(d.ptr));
      }
    }
  };

  template <typename T>
  static bool ToIntImpl(const Data& arg, int* out) {
    // Has to be if constexpr, because the comparisons below would not compile for strings or user
    // types.
    if constexpr (std::is_integral<T>::value) {
      const T v = Manager<T>::Value(arg);
      // Clamps instead of wrapping: a long long of 5000000000 gives INT_MAX and -5000000000 gives
      // INT_MIN, which BindWithPack handles when it negates a width. Unsigned types of int size or
      // wider need only the upper bound, so 3000000000u gives INT_MAX. Narrower types fit as they
      // are.
      if constexpr (std::is_signed<T>::value && sizeof(T) > sizeof(int)) {
        *out = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
      } else if constexpr (!std::is_signed<T>::value && sizeof(T) >= sizeof(int)) {
        *out = v > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<int>(v);
      } else {
        *out = static_cast<int>(v);
      }
      return true;
    } else {
      (void)arg;
      (void)out;
      // ResolveStar passes this on, so a string or double given for * makes the binding fail.
      return false;
    }
  }

  // The conversion character decides what out points to: an int for kConvNone, a FormatSinkImpl
  // for anything else. Callers must keep the two in step, as void* hides a mismatch.
  template <typename T>
  static bool Dispatch(Data arg, FormatConversionSpecImpl spec, void* out) {
    if (spec.conversion_char() == kConvNone) {
      return ToIntImpl<T>(arg, static_cast<int*>(out));
    }
    constexpr FormatConversionCharSet kSet = ArgumentToConv<T>();
    // Checked before the call, so an overload never sees a conversion outside its set, even when
    // the format was not checked at compile time.
    if (!Contains(kSet, spec.conversion_char())) return false;
    return FormatConvertImpl(Manager<T>::Value(arg), spec, static_cast<FormatSinkImpl*>(out)).value;
  }

  // Readable only through the Manager of the type that dispatcher_ was instantiated for; the two
  // are set together and copied together.
  Data data_;
  Dispatcher dispatcher_;
};

}  // namespace str_format_internal
ZELK_NAMESPACE_END

#endif  // ZELK_STRINGS_INTERNAL_STR_FORMAT_ARG_H_
