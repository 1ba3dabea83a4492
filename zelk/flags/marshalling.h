// Text conversion of flag values: ParseFlag (text -> value, with an error
// text) and UnparseFlag (value -> text) for every built-in flag type, and
// the extension point for user types.
//
//   int port;
//   std::string err;
//   if (!zelk::ParseFlag("0x1F90", &port, &err)) ...   // 8080
//   std::string text = zelk::UnparseFlag(0.1);        // "0.1"
//
// Built-in types: bool ("1", "t", "true", "y", "yes" / "0", "f", "false",
// "n", "no", any case), every integer type (decimal, or hexadecimal after
// "0x"), float, double, std::string, std::vector<std::string> (split at
// ','), zelk::LogSeverity ("INFO", "kWarning", "DFATAL", a number), int128
// and uint128.
//
// A user type T joins by defining, in T's namespace, functions found by
// argument-dependent lookup:
//   bool ZelkParseFlag(std::string_view text, T* dst, std::string* error);
//   std::string ZelkUnparseFlag(const T& value);

#ifndef ZELK_FLAGS_MARSHALLING_H_
#define ZELK_FLAGS_MARSHALLING_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zelk/base/config.h"
#include "zelk/base/log_severity.h"
#include "zelk/numeric/int128.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

bool ZelkParseFlag(std::string_view text, bool* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, short* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, unsigned short* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, int* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, unsigned int* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, long* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, unsigned long* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, long long* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, unsigned long long* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, int128* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, uint128* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, float* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, double* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, std::string* dst, std::string* error);
bool ZelkParseFlag(std::string_view text, std::vector<std::string>* dst, std::string* error);

// Finds the user type's ZelkParseFlag by argument-dependent lookup, the
// built-in ones here.
template <typename T>
bool InvokeParseFlag(std::string_view input, T* dst, std::string* err) {
  return ZelkParseFlag(input, dst, err);
}

std::string Unparse(bool v);
std::string Unparse(short v);
std::string Unparse(unsigned short v);
std::string Unparse(int v);
std::string Unparse(unsigned int v);
std::string Unparse(long v);
std::string Unparse(unsigned long v);
std::string Unparse(long long v);
std::string Unparse(unsigned long long v);
std::string Unparse(int128 v);
std::string Unparse(uint128 v);
std::string Unparse(float v);
std::string Unparse(double v);
std::string Unparse(std::string_view v);
std::string Unparse(const std::vector<std::string>& v);

template <typename T>
std::string ZelkUnparseFlag(const T& v) {
  return Unparse(v);
}

template <typename T>
std::string InvokeUnparseFlag(const T& v) {
  return ZelkUnparseFlag(v);
}

}  // namespace flags_internal

// Severities as flag values.
bool ZelkParseFlag(std::string_view text, LogSeverity* dst, std::string* err);
std::string ZelkUnparseFlag(LogSeverity v);

// Parses text as a value of type T; on failure *error may say why.
template <typename T>
inline bool ParseFlag(std::string_view input, T* dst, std::string* error) {
  return flags_internal::InvokeParseFlag(input, dst, error);
}

// The text form of a value of type T.
template <typename T>
inline std::string UnparseFlag(const T& v) {
  return flags_internal::InvokeUnparseFlag(v);
}

ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_MARSHALLING_H_
