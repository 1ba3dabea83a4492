// Early returns on errors.
//
//   zelk::Status Save(const Config& config) {
//     ZELK_RETURN_IF_ERROR(Validate(config));
//     ZELK_ASSIGN_OR_RETURN(std::string text, Serialize(config));
//     ZELK_ASSIGN_OR_RETURN(auto file, OpenFile(config.path));   // move-only ok
//     return file->Write(text);
//   }
//
// ZELK_RETURN_IF_ERROR(expr): expr is a Status (or a StatusOr, through its
// status()); when it is not OK, the enclosing function returns it.
//
// ZELK_ASSIGN_OR_RETURN(lhs, expr): expr is a StatusOr<T>; on an error the
// enclosing function returns its status, otherwise lhs (a declaration or an
// existing variable, in parentheses if it holds a comma) is assigned the
// moved value.  The function's return type must be constructible from a
// Status: Status or any StatusOr.  Each macro evaluates expr once.

#ifndef ZELK_STATUS_STATUS_MACROS_H_
#define ZELK_STATUS_STATUS_MACROS_H_

#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/status/status.h"
#include "zelk/status/statusor.h"

ZELK_NAMESPACE_BEGIN
namespace status_macros_internal {

inline const Status& GetStatus(const Status& status) { return status; }
inline Status GetStatus(Status&& status) { return std::move(status); }
template <typename T>
const Status& GetStatus(const StatusOr<T>& status_or) {
  return status_or.status();
}
template <typename T>
Status GetStatus(StatusOr<T>&& status_or) {
  return std::move(status_or).status();
}

}  // namespace status_macros_internal
ZELK_NAMESPACE_END

#define ZELK_RETURN_IF_ERROR(expr)                                                     \
  do {                                                                                 \
    auto&& zelk_status_macro_value = (expr);                                           \
    if (ZELK_PREDICT_FALSE(!zelk_status_macro_value.ok())) {                           \
      return ::zelk::status_macros_internal::GetStatus(                                \
          ::std::forward<decltype(zelk_status_macro_value)>(zelk_status_macro_value)); \
    }                                                                                  \
  } while (0)

#define ZELK_ASSIGN_OR_RETURN(lhs, expr)                                                        \
  ZELK_INTERNAL_ASSIGN_OR_RETURN_IMPL(ZELK_INTERNAL_TOKEN_CAT(zelk_status_or_value_, __LINE__), \
                                      lhs, expr)

// lhs may be "(std::pair<int, int> p)": the parentheses are removed.
#define ZELK_INTERNAL_ASSIGN_OR_RETURN_IMPL(statusor, lhs, expr) \
  auto statusor = (expr);                                        \
  if (ZELK_PREDICT_FALSE(!statusor.ok())) {                      \
    return ::std::move(statusor).status();                       \
  }                                                              \
  ZELK_INTERNAL_STATUS_MACROS_UNPAREN(lhs) = *::std::move(statusor)

#define ZELK_INTERNAL_STATUS_MACROS_UNPAREN(x) \
  ZELK_INTERNAL_STATUS_MACROS_UNPAREN_I(ZELK_INTERNAL_STATUS_MACROS_STRIP x)
#define ZELK_INTERNAL_STATUS_MACROS_STRIP(...) ZELK_INTERNAL_STATUS_MACROS_STRIP __VA_ARGS__
#define ZELK_INTERNAL_STATUS_MACROS_UNPAREN_I(...) \
  ZELK_INTERNAL_STATUS_MACROS_UNPAREN_II(__VA_ARGS__)
#define ZELK_INTERNAL_STATUS_MACROS_UNPAREN_II(...) ZELK_INTERNAL_STATUS_MACROS_NO_##__VA_ARGS__
#define ZELK_INTERNAL_STATUS_MACROS_NO_ZELK_INTERNAL_STATUS_MACROS_STRIP

#endif  // ZELK_STATUS_STATUS_MACROS_H_
