// StatusOr<T>: a value of type T, or the non-OK Status that explains why
// there is none.
//
//   zelk::StatusOr<int> ParsePort(std::string_view text) {
//     int port;
//     if (!zelk::SimpleAtoi(text, &port) || port < 0 || port > 65535) {
//       return zelk::InvalidArgumentError("bad port");
//     }
//     return port;
//   }
//
//   zelk::StatusOr<int> port = ParsePort(arg);
//   if (!port.ok()) return port.status();
//   Listen(*port);
//
// Conversions follow std::optional: a StatusOr<T> is made implicitly from
// anything implicitly convertible to T, from a Status, and from a StatusOr<U>
// whose U converts to T; explicitly where only an explicit conversion exists.
// value() on an error throws BadStatusOrAccess (or, built without
// exceptions, ends the process with the status in the message); * and ->
// do not check.  Giving a StatusOr an OK status where it needs an error logs
// an ERROR and stores an INTERNAL error instead.  A default-constructed
// StatusOr holds UNKNOWN.

#ifndef ZELK_STATUS_STATUSOR_H_
#define ZELK_STATUS_STATUSOR_H_

#include <exception>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include "zelk/base/attributes.h"
#include "zelk/base/call_once.h"
#include "zelk/base/config.h"
#include "zelk/status/internal/statusor_internal.h"
#include "zelk/status/status.h"

ZELK_NAMESPACE_BEGIN

// Thrown by StatusOr<T>::value() on an error.  what() is
// "Bad StatusOr access: " + the status text with payloads, built on first
// use (safe from several threads at once).
class BadStatusOrAccess : public std::exception {
 public:
  explicit BadStatusOrAccess(Status status);
  ~BadStatusOrAccess() override;
  BadStatusOrAccess(const BadStatusOrAccess& other);
  BadStatusOrAccess& operator=(const BadStatusOrAccess& other);
  BadStatusOrAccess(BadStatusOrAccess&& other) noexcept;
  BadStatusOrAccess& operator=(BadStatusOrAccess&& other);

  const char* what() const noexcept override;
  const Status& status() const;

 private:
  void InitWhat() const;

  Status status_;
  mutable once_flag init_what_;
  mutable std::string what_;
};

template <typename T>
class ZELK_MUST_USE_RESULT StatusOr : private internal_statusor::StatusOrData<T>,
                                      private internal_statusor::CopyCtorBase<T>,
                                      private internal_statusor::MoveCtorBase<T>,
                                      private internal_statusor::CopyAssignBase<T>,
                                      private internal_statusor::MoveAssignBase<T> {
  template <typename U>
  friend class StatusOr;

  using Base = internal_statusor::StatusOrData<T>;
  template <typename U>
  using RemoveCvRef = internal_statusor::RemoveCvRef<U>;

  static_assert(!std::is_reference<T>::value, "StatusOr<T&> is not supported");
  static_assert(!std::is_same<std::remove_cv_t<T>, Status>::value,
                "StatusOr<Status> is not allowed: use Status");
  static_assert(!std::is_same<std::remove_cv_t<T>, std::in_place_t>::value,
                "StatusOr<std::in_place_t> is not allowed");
  static_assert(!std::is_array<T>::value, "StatusOr of an array is not allowed");

 public:
  using value_type = T;

  // UNKNOWN, with no message.
  StatusOr() : Base(typename Base::StatusTag(), Status(StatusCode::kUnknown, "")) {}

  StatusOr(const StatusOr&) = default;
  StatusOr& operator=(const StatusOr&) = default;
  StatusOr(StatusOr&&) = default;
  StatusOr& operator=(StatusOr&&) = default;

  // From StatusOr<U>.
  template <typename U,
            std::enable_if_t<internal_statusor::IsStatusOrConversionValid<T, U, const U&>::value &&
                                 std::is_convertible<const U&, T>::value,
                             int> = 0>
  StatusOr(const StatusOr<U>& other)  // implicit
      : Base(static_cast<const internal_statusor::StatusOrData<U>&>(other)) {}
  template <typename U,
            std::enable_if_t<internal_statusor::IsStatusOrConversionValid<T, U, const U&>::value &&
                                 !std::is_convertible<const U&, T>::value,
                             int> = 0>
  explicit StatusOr(const StatusOr<U>& other)
      : Base(static_cast<const internal_statusor::StatusOrData<U>&>(other)) {}
  template <typename U,
            std::enable_if_t<internal_statusor::IsStatusOrConversionValid<T, U, U&&>::value &&
                                 std::is_convertible<U&&, T>::value,
                             int> = 0>
  StatusOr(StatusOr<U>&& other)  // implicit
      : Base(static_cast<internal_statusor::StatusOrData<U>&&>(other)) {}
  template <typename U,
            std::enable_if_t<internal_statusor::IsStatusOrConversionValid<T, U, U&&>::value &&
                                 !std::is_convertible<U&&, T>::value,
                             int> = 0>
  explicit StatusOr(StatusOr<U>&& other)
      : Base(static_cast<internal_statusor::StatusOrData<U>&&>(other)) {}

  template <
      typename U,
      std::enable_if_t<
          internal_statusor::IsStatusOrConversionAssignmentValid<T, U, const U&>::value, int> = 0>
  StatusOr& operator=(const StatusOr<U>& other) {
    this->AssignFrom(static_cast<const internal_statusor::StatusOrData<U>&>(other));
    return *this;
  }
  template <typename U,
            std::enable_if_t<
                internal_statusor::IsStatusOrConversionAssignmentValid<T, U, U&&>::value, int> = 0>
  StatusOr& operator=(StatusOr<U>&& other) {
    this->AssignFrom(static_cast<internal_statusor::StatusOrData<U>&&>(other));
    return *this;
  }

  // From a status (which must not be OK).
  template <typename U = Status,
            std::enable_if_t<internal_statusor::IsStatusConstructionValid<T, U>::value &&
                                 std::is_convertible<U&&, Status>::value,
                             int> = 0>
  StatusOr(U&& v)  // implicit
      : Base(typename Base::StatusTag(), std::forward<U>(v)) {}
  template <typename U = Status,
            std::enable_if_t<internal_statusor::IsStatusConstructionValid<T, U>::value &&
                                 !std::is_convertible<U&&, Status>::value,
                             int> = 0>
  explicit StatusOr(U&& v) : Base(typename Base::StatusTag(), std::forward<U>(v)) {}

  template <typename U = Status,
            std::enable_if_t<internal_statusor::IsStatusConstructionValid<T, U>::value, int> = 0>
  StatusOr& operator=(U&& v) {
    this->AssignStatus(std::forward<U>(v));
    return *this;
  }

  // From a value.
  template <typename U = T,
            std::enable_if_t<internal_statusor::IsValueConstructionValid<T, U>::value &&
                                 std::is_convertible<U&&, T>::value,
                             long> = 0>
  StatusOr(U&& v)  // implicit
      : Base(std::in_place, std::forward<U>(v)) {}
  template <typename U = T,
            std::enable_if_t<internal_statusor::IsValueConstructionValid<T, U>::value &&
                                 !std::is_convertible<U&&, T>::value,
                             long> = 0>
  explicit StatusOr(U&& v) : Base(std::in_place, std::forward<U>(v)) {}

  template <typename U = T,
            std::enable_if_t<internal_statusor::IsValueAssignmentValid<T, U>::value, long> = 0>
  StatusOr& operator=(U&& v) {
    this->AssignValue(std::forward<U>(v));
    return *this;
  }

  // A value made in place from args.
  template <typename... Args, std::enable_if_t<std::is_constructible<T, Args&&...>::value, int> = 0>
  explicit StatusOr(std::in_place_t, Args&&... args)
      : Base(std::in_place, std::forward<Args>(args)...) {}
  template <typename U, typename... Args,
            std::enable_if_t<std::is_constructible<T, std::initializer_list<U>&, Args&&...>::value,
                             int> = 0>
  explicit StatusOr(std::in_place_t, std::initializer_list<U> ilist, Args&&... args)
      : Base(std::in_place, ilist, std::forward<Args>(args)...) {}

  ZELK_MUST_USE_RESULT bool ok() const { return this->status_.ok(); }

  // OK while there is a value.
  const Status& status() const& { return this->status_; }
  Status status() && { return ok() ? OkStatus() : std::move(this->status_); }

  // The value; on an error, throws BadStatusOrAccess (or ends the process in
  // a build without exceptions).
  const T& value() const& {
    this->EnsureOk();
    return this->data_;
  }
  T& value() & {
    this->EnsureOk();
    return this->data_;
  }
  const T&& value() const&& {
    this->EnsureOk();
    return std::move(this->data_);
  }
  T&& value() && {
    this->EnsureOkForMove();
    return std::move(this->data_);
  }

  // The value, unchecked: the StatusOr must be OK.
  const T& operator*() const& { return this->data_; }
  T& operator*() & { return this->data_; }
  const T&& operator*() const&& { return std::move(this->data_); }
  T&& operator*() && { return std::move(this->data_); }
  const T* operator->() const { return std::addressof(this->data_); }
  T* operator->() { return std::addressof(this->data_); }

  // The value, or default_value converted to T on an error.
  template <typename U>
  T value_or(U&& default_value) const& {
    if (ok()) return this->data_;
    return static_cast<T>(std::forward<U>(default_value));
  }
  template <typename U>
  T value_or(U&& default_value) && {
    if (ok()) return std::move(this->data_);
    return static_cast<T>(std::forward<U>(default_value));
  }

  // Marks an error as deliberately not handled.
  void IgnoreError() const {}

  // Replaces the contents by a value made from args.  If that throws, the
  // StatusOr holds an UNKNOWN error.
  template <typename... Args>
  T& emplace(Args&&... args) {
    return this->Emplace(std::forward<Args>(args)...);
  }
  template <typename U, typename... Args,
            std::enable_if_t<std::is_constructible<T, std::initializer_list<U>&, Args&&...>::value,
                             int> = 0>
  T& emplace(std::initializer_list<U> ilist, Args&&... args) {
    return this->Emplace(ilist, std::forward<Args>(args)...);
  }

  void swap(StatusOr& other) {
    using std::swap;
    if (ok() && other.ok()) {
      swap(this->data_, other.data_);
    } else if (!ok() && !other.ok()) {
      swap(this->status_, other.status_);
    } else {
      StatusOr tmp(std::move(*this));
      *this = std::move(other);
      other = std::move(tmp);
    }
  }
  friend void swap(StatusOr& a, StatusOr& b) { a.swap(b); }
};

// Equal when both hold equal values, or both hold equal statuses.
template <typename T>
bool operator==(const StatusOr<T>& a, const StatusOr<T>& b) {
  if (a.ok() && b.ok()) return *a == *b;
  return a.status() == b.status();
}
template <typename T>
bool operator!=(const StatusOr<T>& a, const StatusOr<T>& b) {
  return !(a == b);
}

// The value when there is one, else the status text.
template <typename T>
std::ostream& operator<<(std::ostream& os, const StatusOr<T>& x) {
  if (x.ok()) return os << *x;
  return os << x.status();
}

ZELK_NAMESPACE_END

#endif  // ZELK_STATUS_STATUSOR_H_
