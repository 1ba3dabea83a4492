// Verbose-logging configuration.
//
//   site_list_head --> [site C] --> [site B] --> [site A] --> kSiteListEnd
//                       file, level   ...
//
//   config_lock (SpinLock) guards:  global_level, vmodule (pattern list)
//   UpdateMutex() (Mutex) serialises site updates and guards the callbacks
//
// Invariants:
// - A site's `next_` is null exactly while it is not in the list; the last
//   site points at the sentinel kSiteListEnd.  Because "registered" and "end
//   of list" are different values, two threads that run a site's first
//   statement at once agree on one winner (the compare-and-swap of `next_`
//   from null), even when the list is empty, and no site is linked twice.
// - Sites are only ever added, at the head; a site is published by the
//   compare-and-swap of the head, after its `next_` is final, so a walker
//   that sees a site sees its successor.
// - Lock order: update mutex, then config lock.  An updater holds the spin
//   lock only to edit and copy the configuration, never while blocking on
//   the mutex, and walks the sites and runs the callbacks after releasing
//   it; so registering sites never wait behind a long update.
// - A site registered during an update computes its own level.  If it read
//   the configuration before the update's edit, it was linked before that
//   edit too, so the update's walk reaches it and stores over its level
//   (updates store, registration only fills in kLevelUnset).

#include "zelk/log/internal/vlog_config.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "zelk/base/internal/spinlock.h"
#include "zelk/log/internal/fnmatch.h"
#include "zelk/strings/numbers.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN
namespace log_internal {

struct VLogSiteLinks {
  static const char* File(const VLogSite* site) {
    return site->file_ != nullptr ? site->file_ : "";
  }
  static std::atomic<int>& Level(VLogSite* site) { return site->level_; }
  static std::atomic<VLogSite*>& Next(VLogSite* site) { return site->next_; }
};

namespace {

struct VModuleEntry {
  std::string pattern;
  bool is_path;  // the pattern holds a '/': matched against the whole stem
  int level;
};
using VModuleList = std::vector<VModuleEntry>;

ZELK_CONST_INIT VLogSite kSiteListEnd(nullptr);
ZELK_CONST_INIT std::atomic<VLogSite*> site_list_head{nullptr};

ZELK_CONST_INIT base_internal::SpinLock config_lock(base_internal::kScheduleKernelOnly);
int global_level = 0;            // guarded by config_lock
VModuleList* vmodule = nullptr;  // guarded by config_lock; never freed

Mutex& UpdateMutex() {
  static Mutex* mu = new Mutex;
  return *mu;
}
// Guarded by UpdateMutex(); never freed.
std::vector<std::function<void()>>* update_callbacks = nullptr;

bool IsEnd(const VLogSite* site) { return site == nullptr || site == &kSiteListEnd; }

int LevelOf(std::string_view file, const VModuleList* list, int global) {
  if (list == nullptr || list->empty()) return global;
  std::string_view base = file;
  const size_t slash = file.rfind('/');
  if (slash != std::string_view::npos) base.remove_prefix(slash + 1);
  std::string_view stem = file;
  const size_t dot = base.find('.');
  if (dot != std::string_view::npos) {
    stem.remove_suffix(base.size() - dot);
    base = base.substr(0, dot);
  }
  constexpr std::string_view kInl = "-inl";
  if (base.size() >= kInl.size() && base.substr(base.size() - kInl.size()) == kInl) {
    base.remove_suffix(kInl.size());
    stem.remove_suffix(kInl.size());
  }
  for (const VModuleEntry& entry : *list) {
    if (FNMatch(entry.pattern, entry.is_path ? stem : base)) {
      return entry.level == kUseGlobalVLogLevel ? global : entry.level;
    }
  }
  return global;
}

// Stores every site's level from a copy of the configuration.  Called with
// the update mutex and the config lock held; releases the config lock.
void UpdateSitesAndUnlockConfig() {
  const int global = global_level;
  const VModuleList list = vmodule != nullptr ? *vmodule : VModuleList();
  config_lock.Unlock();

  const char* last_file = nullptr;
  int last_level = 0;
  bool have_last = false;
  for (VLogSite* site = site_list_head.load(std::memory_order_acquire); !IsEnd(site);
       site = VLogSiteLinks::Next(site).load(std::memory_order_acquire)) {
    const char* file = VLogSiteLinks::File(site);
    if (!have_last || file != last_file) {
      last_file = file;
      last_level = LevelOf(file, &list, global);
      have_last = true;
    }
    VLogSiteLinks::Level(site).store(last_level, std::memory_order_relaxed);
  }
  if (update_callbacks != nullptr) {
    for (const std::function<void()>& callback : *update_callbacks) callback();
  }
}

VModuleList& VModuleLocked() {
  if (vmodule == nullptr) vmodule = new VModuleList;
  return *vmodule;
}

}  // namespace

bool VLogSite::SlowIsEnabled(int cached, int level) {
  if (ZELK_PREDICT_TRUE(cached != kLevelUnset)) return true;  // cached >= level
  return RegisterAndInitialize(this) >= level;
}
bool VLogSite::SlowIsEnabled0(int cached) { return SlowIsEnabled(cached, 0); }
bool VLogSite::SlowIsEnabled1(int cached) { return SlowIsEnabled(cached, 1); }
bool VLogSite::SlowIsEnabled2(int cached) { return SlowIsEnabled(cached, 2); }
bool VLogSite::SlowIsEnabled3(int cached) { return SlowIsEnabled(cached, 3); }
bool VLogSite::SlowIsEnabled4(int cached) { return SlowIsEnabled(cached, 4); }
bool VLogSite::SlowIsEnabled5(int cached) { return SlowIsEnabled(cached, 5); }

int RegisterAndInitialize(VLogSite* site) {
  VLogSite* head = site_list_head.load(std::memory_order_seq_cst);
  VLogSite* unregistered = nullptr;
  // Winning this exchange makes this thread the one that links the site.
  if (site->next_.compare_exchange_strong(unregistered, IsEnd(head) ? &kSiteListEnd : head,
                                          std::memory_order_seq_cst)) {
    while (!site_list_head.compare_exchange_weak(head, site, std::memory_order_seq_cst)) {
      site->next_.store(IsEnd(head) ? &kSiteListEnd : head, std::memory_order_seq_cst);
    }
  }
  const int level = VLogLevel(VLogSiteLinks::File(site));
  int unset = VLogSite::kLevelUnset;
  if (site->level_.compare_exchange_strong(unset, level, std::memory_order_seq_cst)) {
    return level;
  }
  return unset;  // an update or another registration stored a level first
}

void UpdateVLogSites() {
  MutexLock update(&UpdateMutex());
  config_lock.Lock();
  UpdateSitesAndUnlockConfig();
}

int VLogLevel(std::string_view file) {
  base_internal::SpinLockHolder hold(&config_lock);
  return LevelOf(file, vmodule, global_level);
}

int UpdateGlobalVLogLevel(int level) {
  MutexLock update(&UpdateMutex());
  config_lock.Lock();
  const int previous = global_level;
  if (level == previous) {
    config_lock.Unlock();
    return previous;
  }
  global_level = level;
  UpdateSitesAndUnlockConfig();
  return previous;
}

void UpdateVModule(std::string_view text) {
  std::vector<std::pair<std::string_view, int>> pieces;
  while (true) {
    const size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    const size_t eq = piece.rfind('=');
    int32_t level;
    if (eq != std::string_view::npos && SimpleAtoi(piece.substr(eq + 1), &level)) {
      pieces.emplace_back(piece.substr(0, eq), level);
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }

  MutexLock update(&UpdateMutex());
  config_lock.Lock();
  VModuleList& list = VModuleLocked();
  list.clear();
  for (const auto& piece : pieces) {
    bool covered = false;
    for (const VModuleEntry& entry : list) {
      if (FNMatch(entry.pattern, piece.first)) {
        covered = true;
        break;
      }
    }
    if (!covered) {
      list.push_back(VModuleEntry{std::string(piece.first),
                                  piece.first.find('/') != std::string_view::npos, piece.second});
    }
  }
  UpdateSitesAndUnlockConfig();
}

int PrependVModule(std::string_view pattern, int level) {
  MutexLock update(&UpdateMutex());
  config_lock.Lock();
  VModuleList& list = VModuleLocked();
  int previous = global_level;
  for (const VModuleEntry& entry : list) {
    if (FNMatch(entry.pattern, pattern)) {
      previous = entry.level;
      break;
    }
  }
  VModuleList rebuilt;
  rebuilt.reserve(list.size() + 1);
  rebuilt.push_back(
      VModuleEntry{std::string(pattern), pattern.find('/') != std::string_view::npos, level});
  for (VModuleEntry& entry : list) {
    if (!FNMatch(pattern, entry.pattern)) rebuilt.push_back(std::move(entry));
  }
  list = std::move(rebuilt);
  UpdateSitesAndUnlockConfig();
  return previous;
}

void OnVLogVerbosityUpdate(std::function<void()> callback) {
  MutexLock update(&UpdateMutex());
  if (update_callbacks == nullptr) {
    update_callbacks = new std::vector<std::function<void()>>;
  }
  update_callbacks->push_back(std::move(callback));
}

VLogSite* SetVModuleListHeadForTestOnly(VLogSite* site) {
  return site_list_head.exchange(site, std::memory_order_seq_cst);
}

}  // namespace log_internal
ZELK_NAMESPACE_END
