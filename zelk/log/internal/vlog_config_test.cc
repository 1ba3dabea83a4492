#include "zelk/log/internal/vlog_config.h"

#include <string>

#include "gtest/gtest.h"

namespace {

namespace li = zelk::log_internal;

// Restores an empty configuration around each test.
class VLogConfig : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    li::UpdateVModule("");
    li::UpdateGlobalVLogLevel(0);
  }
};

TEST_F(VLogConfig, LevelOfFile) {
  struct Case {
    const char* vmodule;
    int global;
    const char* file;
    int level;
  };
  const Case cases[] = {
      {"", 0, "a/b/foo.cc", 0},
      {"", 3, "a/b/foo.cc", 3},
      {"foo=2", 0, "a/b/foo.cc", 2},
      {"foo=2", 0, "a/b/foobar.cc", 0},
      {"foo=2", 0, "a/b/foo-inl.h", 2},  // "-inl" is dropped
      {"foo=2", 0, "a/b/foo.pb.cc", 2},  // cut at the first '.'
      {"foo=2", 0, "foo", 2},            // no directory, no extension
      {"foo=2", 1, "a.d/bar.cc", 1},     // a '.' in a directory stays
      {"foo-inl=2", 0, "a/foo-inl.h", 0},
      {"foo*=4", 0, "x/foobar.cc", 4},
      {"*=5", 1, "anything.cc", 5},
      {"a/*/foo=3", 0, "a/z/foo.cc", 3},
      {"a/*/foo=3", 0, "x/a/z/foo.cc", 0},  // a path pattern is anchored
      {"*/a/*/foo=3", 0, "x/a/z/foo.cc", 3},
      {"b/foo=3", 0, "a/b/foo.cc", 0},
      {"bar=1,foo=2", 0, "a/foo.cc", 2},
      {"f*=1,foo=2", 0, "a/foo.cc", 1},  // first match decides
      {"foo=-32768", 4, "a/foo.cc", 4},  // follows the global level
      {"foo=-1", 4, "a/foo.cc", -1},
      // Pieces without '=' or with a bad level are skipped.
      {"foo=bar,foo", 0, "foo.cc", 0},
      {"foo=bar,foo=3", 0, "foo.cc", 3},
      {",,foo=3,", 0, "foo.cc", 3},
      {"foo=99999999999", 0, "foo.cc", 0},
      {"foo=", 0, "foo.cc", 0},
      {"a=b=2", 0, "a=b.cc", 2},  // the last '=' splits
  };
  for (const Case& c : cases) {
    li::UpdateVModule(c.vmodule);
    li::UpdateGlobalVLogLevel(c.global);
    EXPECT_EQ(li::VLogLevel(c.file), c.level)
        << "vmodule \"" << c.vmodule << "\", v=" << c.global << ", " << c.file;
  }
}

TEST_F(VLogConfig, CoveredPatternIsNotStored) {
  li::UpdateVModule("foo*=1,foobar=3,bar=2");
  EXPECT_EQ(li::VLogLevel("foobar.cc"), 1);
  EXPECT_EQ(li::VLogLevel("bar.cc"), 2);
}

TEST_F(VLogConfig, SitesFollowConfigurationChanges) {
  static li::VLogSite foo("a/b/foo.cc");
  static li::VLogSite foo_inl("a/b/foo-inl.h");
  static li::VLogSite foobar("a/b/foobar.cc");
  li::UpdateVModule("foo=2");
  EXPECT_TRUE(foo.IsEnabled(2));  // registers the site
  EXPECT_FALSE(foo.IsEnabled(3));
  EXPECT_TRUE(foo_inl.IsEnabled(2));
  EXPECT_FALSE(foobar.IsEnabled(1));
  EXPECT_TRUE(foobar.IsEnabled(0));

  // Registered sites are recomputed on every change.
  li::UpdateVModule("foobar=4");
  EXPECT_FALSE(foo.IsEnabled(1));
  EXPECT_TRUE(foobar.IsEnabled(4));
  EXPECT_FALSE(foobar.IsEnabled(5));
  li::UpdateGlobalVLogLevel(3);
  EXPECT_TRUE(foo.IsEnabled(3));
  EXPECT_FALSE(foo.IsEnabled(4));
  EXPECT_TRUE(foobar.IsEnabled(4));  // the pattern wins over the global level
  volatile int level = 7;            // not a constant: the general slow path
  EXPECT_FALSE(foo.IsEnabled(level));
  li::UpdateGlobalVLogLevel(7);
  EXPECT_TRUE(foo.IsEnabled(level));
}

TEST_F(VLogConfig, PrependVModule) {
  li::UpdateVModule("foo*=1,bar=2");
  EXPECT_EQ(li::PrependVModule("foobar", 5), 1);  // covered by foo*
  EXPECT_EQ(li::VLogLevel("foobar.cc"), 5);
  EXPECT_EQ(li::VLogLevel("food.cc"), 1);
  EXPECT_EQ(li::PrependVModule("baz", 3), 0);  // no entry: the global level
  // A new pattern removes the later entries it matches; none of them
  // matches the text "*", so the old level is the global one.
  EXPECT_EQ(li::PrependVModule("*", 6), 0);
  EXPECT_EQ(li::VLogLevel("bar.cc"), 6);
  li::UpdateGlobalVLogLevel(1);
  EXPECT_EQ(li::PrependVModule("x", 2), 6);
  EXPECT_EQ(li::VLogLevel("x.cc"), 2);
  EXPECT_EQ(li::VLogLevel("y.cc"), 6);
}

TEST_F(VLogConfig, CallbacksRunAfterEachUpdate) {
  static li::VLogSite site("callback.cc");
  ASSERT_FALSE(site.IsEnabled(1));
  static int runs = 0;
  static int level_seen = -1;
  li::OnVLogVerbosityUpdate([] {
    ++runs;
    // Sites are already updated, and the configuration can be read.
    level_seen = site.IsEnabled(2) ? li::VLogLevel("callback.cc") : 0;
  });
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(li::UpdateGlobalVLogLevel(2), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(level_seen, 2);
  // The same value again: returned, nothing else happens.
  EXPECT_EQ(li::UpdateGlobalVLogLevel(2), 2);
  EXPECT_EQ(runs, 1);
  li::UpdateVModule("callback=3");
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(level_seen, 3);
  li::PrependVModule("other", 1);
  EXPECT_EQ(runs, 3);
}

}  // namespace
