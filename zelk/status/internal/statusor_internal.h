// The machinery under StatusOr<T>: its storage, the bases that delete copy
// and move operations a T lacks, the conversion traits, and the out-of-line
// failure paths.  Users include zelk/status/statusor.h.

#ifndef ZELK_STATUS_INTERNAL_STATUSOR_INTERNAL_H_
#define ZELK_STATUS_INTERNAL_STATUSOR_INTERNAL_H_

#include <new>
#include <type_traits>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/status/status.h"

#if defined(__cpp_exceptions)
#define ZELK_INTERNAL_STATUSOR_THROWS 1
#else
#define ZELK_INTERNAL_STATUSOR_THROWS 0
#endif

ZELK_NAMESPACE_BEGIN

template <typename T>
class StatusOr;

namespace internal_statusor {

template <typename T>
using RemoveCvRef = std::remove_cv_t<std::remove_reference_t<T>>;

template <typename T>
struct IsStatusOr : std::false_type {};
template <typename T>
struct IsStatusOr<StatusOr<T>> : std::true_type {};

// T can be made from a StatusOr<U> (so conversions between StatusOr types
// must step aside, as std::optional's do).
template <typename T, typename U>
using IsConstructibleOrConvertibleFromStatusOr = std::disjunction<
    std::is_constructible<T, StatusOr<U>&>, std::is_constructible<T, const StatusOr<U>&>,
    std::is_constructible<T, StatusOr<U>&&>, std::is_constructible<T, const StatusOr<U>&&>,
    std::is_convertible<StatusOr<U>&, T>, std::is_convertible<const StatusOr<U>&, T>,
    std::is_convertible<StatusOr<U>&&, T>, std::is_convertible<const StatusOr<U>&&, T>>;

template <typename T, typename U>
using IsConstructibleOrConvertibleOrAssignableFromStatusOr = std::disjunction<
    IsConstructibleOrConvertibleFromStatusOr<T, U>, std::is_assignable<T&, StatusOr<U>&>,
    std::is_assignable<T&, const StatusOr<U>&>, std::is_assignable<T&, StatusOr<U>&&>,
    std::is_assignable<T&, const StatusOr<U>&&>>;

// StatusOr<T>(StatusOr<U> qualified as UQ): allowed, and whether implicit.
template <typename T, typename U, typename UQ>
using IsStatusOrConversionValid =
    std::conjunction<std::negation<std::is_same<T, U>>, std::is_constructible<T, UQ>,
                     std::negation<IsConstructibleOrConvertibleFromStatusOr<T, U>>>;

template <typename T, typename U, typename UQ>
using IsStatusOrConversionAssignmentValid =
    std::conjunction<std::negation<std::is_same<T, U>>, std::is_constructible<T, UQ>,
                     std::is_assignable<T&, UQ>,
                     std::negation<IsConstructibleOrConvertibleOrAssignableFromStatusOr<T, U>>>;

// StatusOr<T>(U&&) makes a value.  Anything a Status can be made from goes
// to the status constructor instead (unless it is a T).
template <typename T, typename U>
using IsValueConstructionValid =
    std::conjunction<std::negation<std::is_same<RemoveCvRef<U>, StatusOr<T>>>,
                     std::negation<std::is_same<RemoveCvRef<U>, std::in_place_t>>,
                     std::is_constructible<T, U&&>,
                     std::disjunction<std::is_same<RemoveCvRef<U>, T>,
                                      std::negation<std::is_constructible<Status, U&&>>>>;

template <typename T, typename U>
using IsValueAssignmentValid =
    std::conjunction<IsValueConstructionValid<T, U>, std::is_assignable<T&, U&&>>;

// StatusOr<T>(U&&) takes a status.
template <typename T, typename U>
using IsStatusConstructionValid =
    std::conjunction<std::negation<std::is_same<RemoveCvRef<U>, StatusOr<T>>>,
                     std::negation<std::is_same<RemoveCvRef<U>, T>>,
                     std::negation<std::is_same<RemoveCvRef<U>, std::in_place_t>>,
                     std::is_constructible<Status, U&&>>;

// The out-of-line failure paths.
class Helper {
 public:
  // An OK status where an error is required: logs an ERROR and replaces
  // *status by an INTERNAL error.
  static void HandleInvalidStatusCtorArg(Status* status);
  // A value requested from an error in a build without exceptions.
  [[noreturn]] static void Crash(const Status& status);
};

// Throws BadStatusOrAccess(status).
[[noreturn]] void ThrowBadStatusOrAccess(Status status);

// status_ and, while status_ is OK, data_.  data_ lives in a union so that
// it exists only while the status is OK.
template <typename T>
class StatusOrData {
  template <typename U>
  friend class StatusOrData;

 public:
  struct StatusTag {};

  StatusOrData() = delete;
  StatusOrData(const StatusOrData& other) : status_(other.status_) {
    if (other.ok()) MakeValue(other.data_);
  }
  StatusOrData(StatusOrData&& other) noexcept(std::is_nothrow_move_constructible<T>::value)
      : status_(other.ok() ? Status() : std::move(other.status_)) {
    if (other.ok()) MakeValue(std::move(other.data_));
  }
  template <typename U>
  explicit StatusOrData(const StatusOrData<U>& other) : status_(other.status_) {
    if (other.ok()) MakeValue(other.data_);
  }
  template <typename U>
  explicit StatusOrData(StatusOrData<U>&& other)
      : status_(other.ok() ? Status() : std::move(other.status_)) {
    if (other.ok()) MakeValue(std::move(other.data_));
  }
  template <typename... Args>
  explicit StatusOrData(std::in_place_t, Args&&... args) : status_() {
    MakeValue(std::forward<Args>(args)...);
  }
  template <typename U>
  StatusOrData(StatusTag, U&& status) : status_(std::forward<U>(status)) {
    if (status_.ok()) Helper::HandleInvalidStatusCtorArg(&status_);
  }

  StatusOrData& operator=(const StatusOrData& other) {
    if (this != &other) {
      if (other.ok()) {
        AssignValue(other.data_);
      } else {
        AssignStatus(other.status_);
      }
    }
    return *this;
  }
  StatusOrData& operator=(StatusOrData&& other) noexcept(
      std::is_nothrow_move_assignable<T>::value&& std::is_nothrow_move_constructible<T>::value) {
    if (this != &other) {
      if (other.ok()) {
        AssignValue(std::move(other.data_));
      } else {
        AssignStatus(std::move(other.status_));
      }
    }
    return *this;
  }

  ~StatusOrData() {
    if (ok()) data_.~T();
  }

  bool ok() const { return status_.ok(); }

  template <typename U>
  void AssignValue(U&& value) {
    if (ok()) {
      data_ = std::forward<U>(value);
    } else {
      MakeValue(std::forward<U>(value));  // on a throw the error stays
      status_ = Status();
    }
  }

  // The status is made first: if that throws, or it aliases this object's
  // own status, the old state is still whole.
  template <typename U>
  void AssignStatus(U&& v) {
    Status status(std::forward<U>(v));
    if (status.ok()) Helper::HandleInvalidStatusCtorArg(&status);
    if (ok()) data_.~T();
    status_ = std::move(status);
  }

  template <typename U>
  void AssignFrom(const StatusOrData<U>& other) {
    if (other.ok()) {
      AssignValue(other.data_);
    } else {
      AssignStatus(other.status_);
    }
  }
  template <typename U>
  void AssignFrom(StatusOrData<U>&& other) {
    if (other.ok()) {
      AssignValue(std::move(other.data_));
    } else {
      AssignStatus(std::move(other.status_));
    }
  }

  template <typename... Args>
  T& Emplace(Args&&... args) {
    if (ok()) {
      data_.~T();
      // A one-word error, so that a throwing constructor leaves an error.
      status_ = Status(StatusCode::kUnknown, std::string_view());
    }
    MakeValue(std::forward<Args>(args)...);
    status_ = Status();
    return data_;
  }

  void EnsureOk() const {
    if (ZELK_PREDICT_FALSE(!ok())) FailAccess(status_);
  }
  void EnsureOkForMove() {
    if (ZELK_PREDICT_FALSE(!ok())) FailAccess(std::move(status_));
  }

 protected:
  Status status_;
  union {
    T data_;
  };

 private:
  template <typename... Args>
  void MakeValue(Args&&... args) {
    ::new (static_cast<void*>(&data_)) T(std::forward<Args>(args)...);
  }

  [[noreturn]] static void FailAccess(Status status) {
#if ZELK_INTERNAL_STATUSOR_THROWS
    ThrowBadStatusOrAccess(std::move(status));
#else
    Helper::Crash(status);
#endif
  }
};

// Empty bases that delete StatusOr's copy and move operations when T lacks
// them; StatusOr defaults its own, which then follow.
template <typename T, bool = std::is_copy_constructible<T>::value>
struct CopyCtorBase {
  CopyCtorBase() = default;
  CopyCtorBase(const CopyCtorBase&) = default;
  CopyCtorBase(CopyCtorBase&&) = default;
  CopyCtorBase& operator=(const CopyCtorBase&) = default;
  CopyCtorBase& operator=(CopyCtorBase&&) = default;
};
template <typename T>
struct CopyCtorBase<T, false> {
  CopyCtorBase() = default;
  CopyCtorBase(const CopyCtorBase&) = delete;
  CopyCtorBase(CopyCtorBase&&) = default;
  CopyCtorBase& operator=(const CopyCtorBase&) = default;
  CopyCtorBase& operator=(CopyCtorBase&&) = default;
};

template <typename T, bool = std::is_move_constructible<T>::value>
struct MoveCtorBase {
  MoveCtorBase() = default;
  MoveCtorBase(const MoveCtorBase&) = default;
  MoveCtorBase(MoveCtorBase&&) = default;
  MoveCtorBase& operator=(const MoveCtorBase&) = default;
  MoveCtorBase& operator=(MoveCtorBase&&) = default;
};
template <typename T>
struct MoveCtorBase<T, false> {
  MoveCtorBase() = default;
  MoveCtorBase(const MoveCtorBase&) = default;
  MoveCtorBase(MoveCtorBase&&) = delete;
  MoveCtorBase& operator=(const MoveCtorBase&) = default;
  MoveCtorBase& operator=(MoveCtorBase&&) = default;
};

template <typename T,
          bool = std::is_copy_constructible<T>::value&& std::is_copy_assignable<T>::value>
struct CopyAssignBase {
  CopyAssignBase() = default;
  CopyAssignBase(const CopyAssignBase&) = default;
  CopyAssignBase(CopyAssignBase&&) = default;
  CopyAssignBase& operator=(const CopyAssignBase&) = default;
  CopyAssignBase& operator=(CopyAssignBase&&) = default;
};
template <typename T>
struct CopyAssignBase<T, false> {
  CopyAssignBase() = default;
  CopyAssignBase(const CopyAssignBase&) = default;
  CopyAssignBase(CopyAssignBase&&) = default;
  CopyAssignBase& operator=(const CopyAssignBase&) = delete;
  CopyAssignBase& operator=(CopyAssignBase&&) = default;
};

template <typename T,
          bool = std::is_move_constructible<T>::value&& std::is_move_assignable<T>::value>
struct MoveAssignBase {
  MoveAssignBase() = default;
  MoveAssignBase(const MoveAssignBase&) = default;
  MoveAssignBase(MoveAssignBase&&) = default;
  MoveAssignBase& operator=(const MoveAssignBase&) = default;
  MoveAssignBase& operator=(MoveAssignBase&&) = default;
};
template <typename T>
struct MoveAssignBase<T, false> {
  MoveAssignBase() = default;
  MoveAssignBase(const MoveAssignBase&) = default;
  MoveAssignBase(MoveAssignBase&&) = default;
  MoveAssignBase& operator=(const MoveAssignBase&) = default;
  MoveAssignBase& operator=(MoveAssignBase&&) = delete;
};

}  // namespace internal_statusor
ZELK_NAMESPACE_END

#endif  // ZELK_STATUS_INTERNAL_STATUSOR_INTERNAL_H_
