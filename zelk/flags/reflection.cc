// The flag registry: a name map while flags register at load time, frozen by
// FinalizeRegistry() into a list sorted by name that lookups binary-search
// without a lock.
//
//   name map   flat_hash_map<name view, CommandLineFlag*>   (registry lock)
//   flat list  vector<CommandLineFlag*> sorted by name      (read-only once
//                                                            finalised)
//   finalised  atomic bool, set with release after the list is complete
//
// Invariants: before finalisation every flag is in the map; afterwards the
// list holds the flags registered before it and the map those registered
// later.  A name is in at most one of the two.

#include "zelk/flags/reflection.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <cstdlib>
#include <string>
#include <vector>

#include "zelk/flags/internal/commandlineflag.h"
#include "zelk/flags/internal/private_handle_accessor.h"
#include "zelk/flags/internal/registry.h"
#include "zelk/flags/usage_config.h"
#include "zelk/synchronization/mutex.h"

// Keeps a process-wide table from flag names to flag objects and builds lookup, listing and
// save-and-restore on it. RegisterCommandLineFlag() and Retire() both lead to
// FlagRegistry::RegisterFlag(), which ends the process when two definitions of a name conflict.
// Finalize() moves the flags into the sorted list; lookups and visits then go through that list
// first and the locked map second. FlagSaver visits the flags, keeps the state objects they hand
// out, and asks those to restore when it is destroyed.
ZELK_NAMESPACE_BEGIN
namespace flags_internal {

// Declared beside the retired-flag macro (internal/flag.h), which this
// library may not include.
void Retire(const char* name, FlagFastTypeId type_id, unsigned char* buf);

namespace {

class FlagRegistry {
 public:
  static FlagRegistry& GlobalRegistry() {
    // Created on first use, so flags in other source files can register during static
    // initialisation in whatever order that runs. It is never deleted, so it also outlasts static
    // destruction.
    static FlagRegistry* global_registry = new FlagRegistry;
    return *global_registry;
  }

  void RegisterFlag(CommandLineFlag& flag, const char* filename);
  CommandLineFlag* FindFlag(std::string_view name);
  void Finalize();
  void ForEach(const std::function<void(CommandLineFlag&)>& visitor);

 private:
  CommandLineFlag* FindInFlatList(std::string_view name) const;

  // Neither the keys nor the pointers are owned: a flag and the characters of its name must
  // outlive the registry's use of them.
  flat_hash_map<std::string_view, CommandLineFlag*> flags_;
  std::vector<CommandLineFlag*> flat_flags_;
  std::atomic<bool> finalized_flags_{false};
  // Guards flags_ and the one-time filling of flat_flags_.
  Mutex lock_;
};

[[noreturn]] void DuplicateError(const std::string& message) {
  ReportUsageError(message, true);
  std::exit(1);
}

// Returns only when both flags are retired and have the same type; other combinations exit. The
// order of the tests decides which message a conflict gets, for example differing types before
// differing files.
void CheckDuplicate(const CommandLineFlag& flag, const CommandLineFlag& old) {
  std::string name(flag.Name());
  // The message takes the file from whichever flag is not retired, since a retired flag has none
  // to give and reports being asked.
  if (flag.IsRetired() != old.IsRetired()) {
    DuplicateError("Retired flag '" + name + "' was defined normally in file '" +
                   (flag.IsRetired() ? old.Filename() : flag.Filename()) + "'.");
  }
  if (PrivateHandleAccessor::TypeId(flag) != PrivateHandleAccessor::TypeId(old)) {
    DuplicateError("Flag '" + name +
                   "' was defined more than once but with differing types. "
                   "Defined in files '" +
                   old.Filename() + "' and '" + flag.Filename() + "'.");
  }
  // Both flags are retired or neither is by now, so testing one is enough.
  if (old.IsRetired()) return;
  if (old.Filename() != flag.Filename()) {
    DuplicateError("Flag '" + name + "' was defined more than once (in files '" + old.Filename() +
                   "' and '" + flag.Filename() + "').");
  }
  // Same name, type and file: the same definition has been registered twice.
  DuplicateError("Something is wrong with flag '" + name + "' in file '" + flag.Filename() +
                 "'. One possibility: file '" + flag.Filename() +
                 "' is being linked both statically and dynamically into this "
                 "executable. e.g. some files listed as srcs to a test and "
                 "also listed as srcs of some shared lib deps of the same "
                 "test.");
}

void FlagRegistry::RegisterFlag(CommandLineFlag& flag, const char* filename) {
  // Retire() passes null, which also avoids calling Filename() on a retired flag. Otherwise the
  // object's file must equal the normalised file of the registration; an object built for a.cc but
  // registered from b.cc stops here.
  if (filename != nullptr) {
    std::string normalized = GetUsageConfig().filename_normalizer(filename);
    if (flag.Filename() != normalized) {
      DuplicateError("Inconsistency between flag object and registration for flag '" +
                     std::string(flag.Name()) +
                     "', likely due to duplicate flags or an ODR violation. Relevant "
                     "files: " +
                     flag.Filename() + " and " + filename);
    }
  }
  // Finalize() sets finalized_flags_ under this same lock, so the relaxed load below is enough.
  MutexLock lock(&lock_);
  // After finalisation the earlier flags are only in the sorted list.
  if (finalized_flags_.load(std::memory_order_relaxed)) {
    // Without this test a late duplicate would enter the map, where FindFlag() would never reach
    // it behind the listed flag of the same name.
    if (CommandLineFlag* old = FindInFlatList(flag.Name())) {
      CheckDuplicate(flag, *old);
      return;  // two retirements of one name
    }
  }
  // emplace leaves an existing entry alone, so when a name is retired twice the first object stays
  // and the second is never handed out.
  auto [it, inserted] = flags_.emplace(flag.Name(), &flag);
  if (inserted) return;
  CheckDuplicate(flag, *it->second);
}

CommandLineFlag* FlagRegistry::FindInFlatList(std::string_view name) const {
  auto it =
      std::lower_bound(flat_flags_.begin(), flat_flags_.end(), name,
                       [](const CommandLineFlag* f, std::string_view n) { return f->Name() < n; });
  // lower_bound gives the first name not less than the one sought, which may be a different one:
  // "r_a" lands on "r_ab". Hence the comparison.
  if (it != flat_flags_.end() && (*it)->Name() == name) return *it;
  return nullptr;
}

CommandLineFlag* FlagRegistry::FindFlag(std::string_view name) {
  // The acquire load pairs with the release store in Finalize(): a reader that sees true also sees
  // the full, sorted list. A name not in it may have been registered later, so the search goes on
  // in the map.
  if (finalized_flags_.load(std::memory_order_acquire)) {
    if (CommandLineFlag* flag = FindInFlatList(name)) return flag;
  }
  MutexLock lock(&lock_);
  auto it = flags_.find(name);
  return it == flags_.end() ? nullptr : it->second;
}

void FlagRegistry::Finalize() {
  MutexLock lock(&lock_);
  // A second run would add late flags to a list that other threads may be reading without the
  // lock.
  if (finalized_flags_.load(std::memory_order_relaxed)) return;
  flat_flags_.reserve(flags_.size());
  for (const auto& entry : flags_) flat_flags_.push_back(entry.second);
  std::sort(
      flat_flags_.begin(), flat_flags_.end(),
      [](const CommandLineFlag* a, const CommandLineFlag* b) { return a->Name() < b->Name(); });
  // Emptied so that ForEach(), which walks both the list and the map, does not visit a flag twice.
  flags_.clear();
  // Must stay the last step, since readers use the list without the lock as soon as they see true.
  finalized_flags_.store(true, std::memory_order_release);
}

// Flags in the map are visited with lock_ held, so a visitor must not call anything that takes it,
// such as registration. Listed flags come in name order, those in the map in no set order.
void FlagRegistry::ForEach(const std::function<void(CommandLineFlag&)>& visitor) {
  if (finalized_flags_.load(std::memory_order_acquire)) {
    for (CommandLineFlag* flag : flat_flags_) visitor(*flag);
  }
  MutexLock lock(&lock_);
  for (const auto& entry : flags_) visitor(*entry.second);
}

// A name that is still accepted but does nothing.  Every access except the
// name, the type and the retired test is reported as a usage error.
class RetiredFlagObj final : public CommandLineFlag {
 public:
  constexpr RetiredFlagObj(const char* name, FlagFastTypeId type_id)
      : name_(name), type_id_(type_id) {}

 private:
  // Private here, but still reached by virtual calls through CommandLineFlag.
  std::string_view Name() const override { return name_; }
  std::string Filename() const override {
    OnAccess();
    return "RETIRED";
  }
  FlagFastTypeId TypeId() const override { return type_id_; }
  std::string Help() const override {
    OnAccess();
    return "";
  }
  bool IsRetired() const override { return true; }
  bool IsSpecifiedOnCommandLine() const override {
    OnAccess();
    return false;
  }
  std::string DefaultValue() const override {
    OnAccess();
    return "";
  }
  std::string CurrentValue() const override {
    OnAccess();
    return "";
  }
  bool ValidateInputValue(std::string_view) const override {
    OnAccess();
    return true;
  }
  // Null means there is nothing to save, and FlagSaverImpl skips it. No usage error is raised, so
  // creating a FlagSaver stays quiet about retired flags.
  std::unique_ptr<FlagStateInterface> SaveState() override { return nullptr; }
  // Fails without filling in the error text; the report from OnAccess() is the only message.
  bool ParseFrom(std::string_view, FlagSettingMode, ValueSource, std::string&) override {
    OnAccess();
    return false;
  }
  void CheckDefaultValueParsingRoundtrip() const override { OnAccess(); }
  void Read(void*) const override { OnAccess(); }

  void OnAccess() const {
    ReportUsageError("Accessing retired flag '" + std::string(name_) + "'", false);
  }

  const char* const name_;
  const FlagFastTypeId type_id_;
};

}  // namespace

bool RegisterCommandLineFlag(CommandLineFlag& flag, const char* filename) {
  FlagRegistry::GlobalRegistry().RegisterFlag(flag, filename);
  return true;
}

// Builds the object in the caller's buffer, and the registry may keep a pointer to it. The buffer
// must therefore be pointer-aligned, hold three pointers (virtual table, name, type id) and stay
// in place, as must the name's characters.
void Retire(const char* name, FlagFastTypeId type_id, unsigned char* buf) {
  static_assert(sizeof(RetiredFlagObj) == 3 * sizeof(void*), "");
  static_assert(alignof(RetiredFlagObj) == alignof(void*), "");
  auto* flag = ::new (static_cast<void*>(buf)) RetiredFlagObj(name, type_id);
  FlagRegistry::GlobalRegistry().RegisterFlag(*flag, nullptr);
}

void ForEachFlag(std::function<void(CommandLineFlag&)> visitor) {
  FlagRegistry::GlobalRegistry().ForEach(visitor);
}

void FinalizeRegistry() { FlagRegistry::GlobalRegistry().Finalize(); }

class FlagSaverImpl {
 public:
  void SaveFromRegistry() {
    ForEachFlag([this](CommandLineFlag& flag) {
      // Flags registered after this walk have no saved state and are not touched by the restore.
      if (auto state = PrivateHandleAccessor::SaveState(flag)) {
        backup_registry_.push_back(std::move(state));
      }
    });
  }
  void RestoreToRegistry() {
    for (const auto& state : backup_registry_) state->Restore();
  }

 private:
  std::vector<std::unique_ptr<FlagStateInterface>> backup_registry_;
};

}  // namespace flags_internal

CommandLineFlag* FindCommandLineFlag(std::string_view name) {
  // Stops an empty name before the registry, so a flag registered without a name cannot be found
  // this way.
  if (name.empty()) return nullptr;
  return flags_internal::FlagRegistry::GlobalRegistry().FindFlag(name);
}

flat_hash_map<std::string_view, CommandLineFlag*> GetAllFlags() {
  flat_hash_map<std::string_view, CommandLineFlag*> res;
  flags_internal::ForEachFlag([&](CommandLineFlag& flag) {
    if (!flag.IsRetired()) res.insert({flag.Name(), &flag});
  });
  return res;
}

// The constructor and destructor are defined here because the header only declares FlagSaverImpl,
// and unique_ptr needs the full type to delete it.
FlagSaver::FlagSaver() : impl_(new flags_internal::FlagSaverImpl) { impl_->SaveFromRegistry(); }

FlagSaver::~FlagSaver() {
  if (impl_) impl_->RestoreToRegistry();
}

ZELK_NAMESPACE_END
