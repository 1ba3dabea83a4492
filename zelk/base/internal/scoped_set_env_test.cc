/*
 * Checks ScopedSetEnv against the real process environment, reading one variable before, inside
 * and after each scope. Tests that change this variable give it a known start value and remove it
 * at the end, so they do not depend on each other.
 */
#include "zelk/base/internal/scoped_set_env.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace {

using zelk::base_internal::ScopedSetEnv;

constexpr char kVar[] = "ZELK_SCOPED_SET_ENV_TEST_VAR";

// The variable's value, or "<unset>".
std::string Get() {
  // Returned as a copy, since a later setenv or unsetenv may invalidate the pointer from getenv.
  const char* v = std::getenv(kVar);
  return v == nullptr ? "<unset>" : v;
}

void Put(const char* value) {
  if (value == nullptr) {
    unsetenv(kVar);
  } else {
    setenv(kVar, value, 1);
  }
}

TEST(ScopedSetEnv, SetsForTheScopeAndRestores) {
  struct Case {
    const char* before;  // null: unset
    const char* inside;  // null: removed in the scope
  };
  // Covers set and unset on both sides; the empty string must stay distinct from an unset
  // variable.
  const Case cases[] = {
      {nullptr, "bar"}, {"a", nullptr}, {"a", "b"},       {nullptr, nullptr},
      {"", "x"},        {"x", ""},      {"same", "same"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.before ? c.before : "<unset>") + " -> " +
                 (c.inside ? c.inside : "<unset>"));
    Put(c.before);
    const std::string before = Get();
    {
      ScopedSetEnv scope(kVar, c.inside);
      EXPECT_EQ(Get(), c.inside ? c.inside : "<unset>");
    }
    EXPECT_EQ(Get(), before);
  }
  Put(nullptr);
}

// Scopes end innermost first, so the values come back in reverse: unset, "one", "outer-before".
TEST(ScopedSetEnv, NestedScopesRestoreWhatEachSaw) {
  Put("outer-before");
  {
    ScopedSetEnv outer(kVar, "one");
    {
      ScopedSetEnv inner(kVar, nullptr);
      EXPECT_EQ(Get(), "<unset>");
      {
        ScopedSetEnv innermost(kVar, "three");
        EXPECT_EQ(Get(), "three");
      }
      EXPECT_EQ(Get(), "<unset>");
    }
    EXPECT_EQ(Get(), "one");
  }
  EXPECT_EQ(Get(), "outer-before");
  Put(nullptr);
}

}  // namespace

namespace {

// setenv refuses an empty name; the scope then changes nothing, errno
// included.
TEST(ScopedSetEnv, RefusedNameIsIgnored) {
  // The check inside the scope covers the constructor, the one after it the destructor.
  errno = EDOM;
  {
    ScopedSetEnv scope("", "value");
    EXPECT_EQ(errno, EDOM);
  }
  EXPECT_EQ(errno, EDOM);
}

}  // namespace
