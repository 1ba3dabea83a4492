// StatusOr's conversion rules against std::optional's: for pairs of types,
// whether StatusOr<T> can be made from, converted from and assigned from a
// U, a StatusOr<U> (as optional<U>), in every value category, must match
// the same question asked of std::optional.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gtest/gtest.h"
#include "zelk/status/statusor.h"

namespace {

using zelk::StatusOr;

struct Base {
  virtual ~Base() = default;
};
struct Derived : Base {};

struct ExplicitFromInt {
  explicit ExplicitFromInt(int) {}
};
struct ImplicitFromInt {
  ImplicitFromInt(int) {}
};
struct MoveOnly {
  MoveOnly() = default;
  MoveOnly(MoveOnly&&) = default;
  MoveOnly& operator=(MoveOnly&&) = default;
};
struct CopyOnlyAssign {
  CopyOnlyAssign(const CopyOnlyAssign&) = default;
  CopyOnlyAssign& operator=(const CopyOnlyAssign&) = delete;
};
struct NoMove {
  NoMove() = default;
  NoMove(const NoMove&) = delete;
  NoMove(NoMove&&) = delete;
};
// Constructible from anything: conversions between wrappers step aside.
struct FromAnything {
  template <typename U>
  FromAnything(U&&) {}
};
struct ExplicitFromString {
  explicit ExplicitFromString(const std::string&) {}
};

template <template <typename> class W, typename T, typename U>
struct Traits {
  // From a plain U.
  static constexpr bool kCtorU = std::is_constructible<W<T>, U>::value;
  static constexpr bool kConvU = std::is_convertible<U, W<T>>::value;
  static constexpr bool kAssignU = std::is_assignable<W<T>&, U>::value;
  // From a wrapped U, in each value category.
  static constexpr bool kCtorWConstRef = std::is_constructible<W<T>, const W<U>&>::value;
  static constexpr bool kCtorWRvalue = std::is_constructible<W<T>, W<U>&&>::value;
  static constexpr bool kConvWConstRef = std::is_convertible<const W<U>&, W<T>>::value;
  static constexpr bool kConvWRvalue = std::is_convertible<W<U>&&, W<T>>::value;
  static constexpr bool kAssignWConstRef = std::is_assignable<W<T>&, const W<U>&>::value;
  static constexpr bool kAssignWRvalue = std::is_assignable<W<T>&, W<U>&&>::value;
  // Copy and move of the wrapper itself.
  static constexpr bool kCopy = std::is_copy_constructible<W<T>>::value;
  static constexpr bool kMove = std::is_move_constructible<W<T>>::value;
  static constexpr bool kCopyAssign = std::is_copy_assignable<W<T>>::value;
  static constexpr bool kMoveAssign = std::is_move_assignable<W<T>>::value;

  static std::vector<bool> All() {
    return {kCtorU,         kConvU,       kAssignU,         kCtorWConstRef, kCtorWRvalue,
            kConvWConstRef, kConvWRvalue, kAssignWConstRef, kAssignWRvalue, kCopy,
            kMove,          kCopyAssign,  kMoveAssign};
  }
};

template <typename T>
using Optional = std::optional<T>;

template <typename T, typename U>
void ExpectSameAsOptional(const char* what) {
  const std::vector<bool> ours = Traits<StatusOr, T, U>::All();
  const std::vector<bool> theirs = Traits<Optional, T, U>::All();
  const char* names[] = {"ctor U",        "conv U",
                         "assign U",      "ctor const W<U>&",
                         "ctor W<U>&&",   "conv const W<U>&",
                         "conv W<U>&&",   "assign const W<U>&",
                         "assign W<U>&&", "copy",
                         "move",          "copy assign",
                         "move assign"};
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i], theirs[i]) << what << ": " << names[i];
  }
}

#define EXPECT_LIKE_OPTIONAL(T, U) ExpectSameAsOptional<T, U>(#T " from " #U)

TEST(StatusOrTraits, MatchStdOptional) {
  EXPECT_LIKE_OPTIONAL(int, int);
  EXPECT_LIKE_OPTIONAL(int, long);
  EXPECT_LIKE_OPTIONAL(long, int);
  EXPECT_LIKE_OPTIONAL(double, int);
  EXPECT_LIKE_OPTIONAL(int, double);
  EXPECT_LIKE_OPTIONAL(std::string, const char*);
  EXPECT_LIKE_OPTIONAL(std::string, std::string_view);
  EXPECT_LIKE_OPTIONAL(std::string_view, std::string);
  EXPECT_LIKE_OPTIONAL(std::string, int);
  EXPECT_LIKE_OPTIONAL(ExplicitFromInt, int);
  EXPECT_LIKE_OPTIONAL(ImplicitFromInt, int);
  EXPECT_LIKE_OPTIONAL(ExplicitFromString, std::string);
  EXPECT_LIKE_OPTIONAL(MoveOnly, MoveOnly);
  EXPECT_LIKE_OPTIONAL(std::unique_ptr<int>, std::unique_ptr<int>);
  EXPECT_LIKE_OPTIONAL(std::unique_ptr<Base>, std::unique_ptr<Derived>);
  EXPECT_LIKE_OPTIONAL(std::unique_ptr<Derived>, std::unique_ptr<Base>);
  EXPECT_LIKE_OPTIONAL(std::shared_ptr<Base>, std::unique_ptr<Derived>);
  EXPECT_LIKE_OPTIONAL(std::shared_ptr<const Base>, std::shared_ptr<Derived>);
  EXPECT_LIKE_OPTIONAL(CopyOnlyAssign, CopyOnlyAssign);
  EXPECT_LIKE_OPTIONAL(NoMove, NoMove);
  EXPECT_LIKE_OPTIONAL(std::vector<int>, std::vector<int>);
  EXPECT_LIKE_OPTIONAL(std::vector<int>, size_t);
  EXPECT_LIKE_OPTIONAL(const int*, int*);
  EXPECT_LIKE_OPTIONAL(int*, const int*);
}

TEST(StatusOrTraits, WrappersOfConstructibleFromAnything) {
  // T made from anything: StatusOr<T>(StatusOr<U>) makes a T that holds the
  // whole StatusOr<U> (the value constructor), exactly as optional does.
  EXPECT_TRUE((std::is_constructible<StatusOr<FromAnything>, StatusOr<int>>::value));
  EXPECT_TRUE((std::is_convertible<StatusOr<int>, StatusOr<FromAnything>>::value));
  EXPECT_TRUE((std::is_convertible<std::optional<int>, std::optional<FromAnything>>::value));
}

TEST(StatusOrTraits, BoolFromOtherStatusOr) {
  // std::optional<bool> cannot convert from optional<int> because a bool can
  // be made from the optional itself (its explicit operator bool).  A StatusOr
  // has no such operator, so the conversion of values applies.
  EXPECT_FALSE((std::is_convertible<std::optional<int>, std::optional<bool>>::value));
  EXPECT_TRUE((std::is_convertible<StatusOr<int>, StatusOr<bool>>::value));
  EXPECT_TRUE((std::is_assignable<StatusOr<bool>&, StatusOr<int>>::value));
  EXPECT_FALSE((std::is_constructible<bool, StatusOr<int>>::value));
  const StatusOr<bool> b = StatusOr<int>(2);
  EXPECT_TRUE(*b);
}

TEST(StatusOrTraits, StatusConversions) {
  EXPECT_TRUE((std::is_convertible<zelk::Status, StatusOr<int>>::value));
  EXPECT_TRUE((std::is_convertible<const zelk::Status&, StatusOr<int>>::value));
  EXPECT_TRUE((std::is_assignable<StatusOr<int>&, zelk::Status>::value));
  EXPECT_TRUE((std::is_convertible<zelk::Status, StatusOr<MoveOnly>>::value));
  // A Status is never a value, nor a StatusOr's value a status.
  EXPECT_FALSE((std::is_constructible<zelk::Status, StatusOr<int>>::value));
  EXPECT_FALSE((std::is_convertible<StatusOr<int>, int>::value));
  EXPECT_FALSE((std::is_constructible<StatusOr<int>, const char*>::value));
  // Nor is the in-place tag on its own a value.
  EXPECT_FALSE((std::is_convertible<std::in_place_t, StatusOr<int>>::value));
  EXPECT_TRUE((std::is_constructible<StatusOr<int>, std::in_place_t, int>::value));
  EXPECT_FALSE((std::is_convertible<int, StatusOr<ExplicitFromInt>>::value));
  EXPECT_TRUE((std::is_constructible<StatusOr<ExplicitFromInt>, std::in_place_t, int>::value));
}

}  // namespace
