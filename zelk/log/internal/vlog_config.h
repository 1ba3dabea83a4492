// Verbose-logging configuration: the global verbosity, the per-file pattern
// list (--vmodule) and the statement sites that cache their effective level.
//
//   ZELK_CONST_INIT static log_internal::VLogSite site(__FILE__);
//   if (site.IsEnabled(2)) { ... }            // one relaxed load when off
//
//   log_internal::UpdateVModule("net*=2,http/*=1");
//   log_internal::UpdateGlobalVLogLevel(1);
//
// A site costs one relaxed load and a comparison once it has run: the first
// run registers it in a process-wide list and computes its level; every
// configuration change recomputes the level of every registered site.  The
// VLOG and VLOG_IS_ON macros (zelk/log/vlog_is_on.h) declare the sites.

#ifndef ZELK_LOG_INTERNAL_VLOG_CONFIG_H_
#define ZELK_LOG_INTERNAL_VLOG_CONFIG_H_

#include <atomic>
#include <climits>
#include <functional>
#include <string_view>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

class VLogSite;

// Inserts `site` into the site list (once, however many threads race) and
// returns its level under the current configuration.
int RegisterAndInitialize(VLogSite* site);
// Recomputes the level of every registered site, then runs the callbacks.
void UpdateVLogSites();
struct VLogSiteLinks;  // the site list's access to a site's fields

// A pattern entry with this level follows the global level.
constexpr int kUseGlobalVLogLevel = -32768;

class VLogSite final {
 public:
  static constexpr int kLevelUnset = INT_MAX;

  // `file` must outlive the site (a __FILE__ literal does).
  explicit constexpr VLogSite(const char* file)
      : file_(file), level_(kLevelUnset), next_(nullptr) {}
  VLogSite(const VLogSite&) = delete;
  VLogSite& operator=(const VLogSite&) = delete;

  // Whether a statement of verbosity `level` at this site logs.
  ZELK_ATTRIBUTE_ALWAYS_INLINE bool IsEnabled(int level) {
    const int cached = level_.load(std::memory_order_relaxed);
    if (ZELK_PREDICT_TRUE(level > cached)) return false;
      // Constant levels 0 to 5 call a slow path without the level argument,
      // which keeps each statement's code small.
#ifdef __GNUC__
    if (__builtin_constant_p(level)) {
      switch (level) {
        case 0:
          return SlowIsEnabled0(cached);
        case 1:
          return SlowIsEnabled1(cached);
        case 2:
          return SlowIsEnabled2(cached);
        case 3:
          return SlowIsEnabled3(cached);
        case 4:
          return SlowIsEnabled4(cached);
        case 5:
          return SlowIsEnabled5(cached);
        default:
          break;
      }
    }
#endif
    return SlowIsEnabled(cached, level);
  }

  const char* file() const { return file_; }

 private:
  friend int RegisterAndInitialize(VLogSite* site);
  friend void UpdateVLogSites();
  friend VLogSite* SetVModuleListHeadForTestOnly(VLogSite* site);
  friend struct VLogSiteLinks;
  friend class VLogSiteTestPeer;

  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled(int cached, int level);
  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled0(int cached);
  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled1(int cached);
  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled2(int cached);
  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled3(int cached);
  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled4(int cached);
  ZELK_ATTRIBUTE_NOINLINE bool SlowIsEnabled5(int cached);

  const char* const file_;
  std::atomic<int> level_;
  // Null until the site is registered; the last site of the list points at
  // a sentinel, never at null, so null always means "not yet in the list".
  std::atomic<VLogSite*> next_;
};

// The level of `file` under the current configuration.
int VLogLevel(std::string_view file);

// Sets the global level; returns the previous one.  Setting the current
// value again changes nothing and runs no callbacks.
int UpdateGlobalVLogLevel(int level);

// Replaces the pattern list with `text`: comma-separated pattern=level
// pieces.  A piece without '=' or with a level that is not a 32-bit decimal
// integer is skipped; a pattern that an earlier one already matches is not
// stored.
void UpdateVModule(std::string_view text);

// Puts `pattern` first with `level` and drops the later entries it matches.
// Returns the level of the first entry that matched `pattern` before, or the
// global level.
int PrependVModule(std::string_view pattern, int level);

// `callback` runs after every later site update, under the update lock: it
// must not change the configuration itself.
void OnVLogVerbosityUpdate(std::function<void()> callback);

// Replaces the head of the site list (null: empty); returns the old head.
VLogSite* SetVModuleListHeadForTestOnly(VLogSite* site);

}  // namespace log_internal
ZELK_NAMESPACE_END

#endif  // ZELK_LOG_INTERNAL_VLOG_CONFIG_H_
