// FlagImpl: initialisation on first use, the four storage kinds, the
// sequence lock, callbacks, and saved states.  The layout and its invariants
// are drawn in flag.h.
//
// Sequence lock (kind 2): a writer, holding the data guard, moves the counter
// from c (even) to c+1, copies the words with relaxed atomic stores, then
// stores c+2 with release.  A reader loads the counter with acquire, copies
// the words with relaxed loads, fences, and reloads the counter; an odd or
// changed counter means it raced a writer, and it copies again under the
// data guard in shared mode, where no writer can run.

#include "zelk/flags/internal/flag.h"

#include <cstring>
#include <string>
#include <vector>

#include "zelk/base/call_once.h"
#include "zelk/base/internal/raw_logging.h"
#include "zelk/flags/usage_config.h"

// Holds one flag's value, default and bookkeeping, and reaches the value's type through op_, which
// copies, parses, prints and deletes values. DataGuard() runs Init() on first use and returns the
// mutex that writers hold. Text comes in through TryParse(), which fills a scratch object, and
// typed values through Write(); both paths end in StoreValueNoCallback(), which stores by storage
// kind and raises seq_counter_, followed by InvokeCallback(). SaveState() copies value and count
// into a FlagState, whose Restore() stores the value again if the count has moved.
ZELK_NAMESPACE_BEGIN
namespace flags_internal {
namespace {

// Built-in types parse whatever they unparse; other types are checked when a
// program sets them.
bool ShouldValidateFlagValue(FlagFastTypeId flag_type_id) {
#define ZELK_FLAGS_INTERNAL_BUILTIN(T) \
  if (flag_type_id == base_internal::FastTypeId<T>()) return false;
  ZELK_FLAGS_INTERNAL_BUILTIN(bool)
  ZELK_FLAGS_INTERNAL_BUILTIN(short)
  ZELK_FLAGS_INTERNAL_BUILTIN(unsigned short)
  ZELK_FLAGS_INTERNAL_BUILTIN(int)
  ZELK_FLAGS_INTERNAL_BUILTIN(unsigned int)
  ZELK_FLAGS_INTERNAL_BUILTIN(long)
  ZELK_FLAGS_INTERNAL_BUILTIN(unsigned long)
  ZELK_FLAGS_INTERNAL_BUILTIN(long long)
  ZELK_FLAGS_INTERNAL_BUILTIN(unsigned long long)
  ZELK_FLAGS_INTERNAL_BUILTIN(float)
  ZELK_FLAGS_INTERNAL_BUILTIN(double)
  ZELK_FLAGS_INTERNAL_BUILTIN(std::string)
  ZELK_FLAGS_INTERNAL_BUILTIN(std::vector<std::string>)
#undef ZELK_FLAGS_INTERNAL_BUILTIN
  return true;
}

// Values replaced while unlocked readers may still hold them.
Mutex* LeakedValuesMutex() {
  static Mutex mu;
  return &mu;
}
// Null until a first value is leaked. The vector is never deleted, which keeps the leaked values
// reachable while the process runs.
std::vector<void*>* leaked_values = nullptr;

void AddLeakedValue(void* ptr) {
  MutexLock lock(LeakedValuesMutex());
  if (leaked_values == nullptr) leaked_values = new std::vector<void*>;
  leaked_values->push_back(ptr);
}

// Copies size bytes out of an array of atomic words: whole words first, the
// last partial word byte-wise from one loaded word.
void CopyFromWords(void* dst, const std::atomic<uint64_t>* words, size_t size) {
  char* out = static_cast<char*>(dst);
  size_t i = 0;
  // With size 20 the loop copies words 0 and 1, and the step below takes the last 4 bytes from
  // word 2. Single loads are atomic but the whole copy is not, so the caller must detect or
  // exclude writers.
  for (; (i + 1) * 8 <= size; ++i) {
    uint64_t w = words[i].load(std::memory_order_relaxed);
    std::memcpy(out + i * 8, &w, 8);
  }
  if (i * 8 < size) {
    uint64_t w = words[i].load(std::memory_order_relaxed);
    std::memcpy(out + i * 8, &w, size - i * 8);
  }
}

void CopyToWords(std::atomic<uint64_t>* words, const void* src, size_t size) {
  const char* in = static_cast<const char*>(src);
  size_t i = 0;
  for (; (i + 1) * 8 <= size; ++i) {
    uint64_t w;
    std::memcpy(&w, in + i * 8, 8);
    words[i].store(w, std::memory_order_relaxed);
  }
  if (i * 8 < size) {
    uint64_t w = 0;  // the padding bytes are zero
    std::memcpy(&w, in + i * 8, size - i * 8);
    words[i].store(w, std::memory_order_relaxed);
  }
}

}  // namespace

std::string StrippedFlagHelp() { return kStrippedFlagHelp; }

size_t NumLeakedFlagValues() {
  MutexLock lock(LeakedValuesMutex());
  return leaked_values == nullptr ? 0 : leaked_values->size();
}

MaskedPointer::MaskedPointer(ptr_t rhs, bool is_candidate) : ptr_(rhs) {
  if (is_candidate) ApplyMask(kUnprotectedReadCandidate);
}

// Overwrites the object in place, which is allowed while no reader can reach it without the data
// guard. The address stays the same.
void MaskedPointer::Set(FlagOpFn op, const void* src, bool is_candidate) {
  flags_internal::Copy(op, src, Ptr());
  if (is_candidate) ApplyMask(kUnprotectedReadCandidate);
}

// ---------------------------------------------------------------------------
// Initialisation and storage access.

void FlagImpl::Init() {
  switch (StorageKindOf()) {
    case FlagValueStorageKind::kValueAndInitBit:
    case FlagValueStorageKind::kOneWordAtomic: {
      alignas(int64_t) unsigned char buf[8] = {};
      size_t size = Sizeof(op_);
      if (DefaultKind() == FlagDefaultKind::kGenFunc) {
        default_value_.gen_func(buf);
      } else {
        // A one-word default lies inside default_value_ itself. A dynamic default, which would be
        // a pointer here, cannot occur yet: ParseFrom() installs one after its own DataGuard()
        // call.
        std::memcpy(buf, &default_value_, size);
      }
      if (StorageKindOf() == FlagValueStorageKind::kValueAndInitBit) {
        // Marks the word as initialised in the byte just past the value. A one-byte true gives the
        // bytes 01 01 and a false 00 01, so even a zero value makes a nonzero word. The value must
        // be shorter than 8 bytes.
        buf[size] = 1;
      }
      int64_t word;
      std::memcpy(&word, buf, 8);
      OneWordValue().store(word, std::memory_order_release);
      break;
    }
    case FlagValueStorageKind::kSequenceLocked: {
      // The generator writes plain bytes; copy them in as atomic words.
      size_t size = Sizeof(op_);
      std::unique_ptr<void, DynValueDeleter> init = MakeInitValue();
      CopyToWords(AtomicBufferValue(), init.get(), size);
      break;
    }
    case FlagValueStorageKind::kHeapAllocated: {
      MaskedPointer ptr = PtrStorage().load(std::memory_order_acquire);
      // The pointer already refers to raw storage, and the generator constructs the object there.
      // The candidate mark set next lets a first Read() open it to unlocked readers.
      default_value_.gen_func(ptr.Ptr());
      PtrStorage().store(MaskedPointer(ptr.Ptr(), true), std::memory_order_release);
      break;
    }
  }
  seq_counter_.store(0, std::memory_order_release);
}

Mutex* FlagImpl::DataGuard() const {
  // The acquire load makes the writes of Init() visible to a thread that finds it done, so later
  // calls cost one load. Concurrent first callers wait for the one that runs it.
  if (init_control_.load(std::memory_order_acquire) != base_internal::kOnceDone) {
    base_internal::CallOnceImpl(&init_control_, base_internal::kScheduleCooperativeAndKernel,
                                &FlagImpl::Init, const_cast<FlagImpl*>(this));
  }
  return &data_guard_;
}

void* FlagImpl::AlignedBufferValue() const {
  return const_cast<char*>(reinterpret_cast<const char*>(this)) + ValueOffset(op_);
}

std::atomic<int64_t>& FlagImpl::OneWordValue() const {
  return *static_cast<std::atomic<int64_t>*>(AlignedBufferValue());
}

std::atomic<uint64_t>* FlagImpl::AtomicBufferValue() const {
  return static_cast<std::atomic<uint64_t>*>(AlignedBufferValue());
}

std::atomic<MaskedPointer>& FlagImpl::PtrStorage() const {
  return *static_cast<std::atomic<MaskedPointer>*>(AlignedBufferValue());
}

std::unique_ptr<void, DynValueDeleter> FlagImpl::MakeInitValue() const {
  // Returns a fresh object that the caller owns, so a parser may overwrite it. Callers hold the
  // data guard, because ParseFrom() can replace and free a dynamic default; Init() is covered by
  // the once-control instead.
  void* res = nullptr;
  switch (DefaultKind()) {
    case FlagDefaultKind::kDynamicDefault:
      res = flags_internal::Clone(op_, default_value_.dynamic_value);
      break;
    case FlagDefaultKind::kGenFunc:
      res = flags_internal::Alloc(op_);
      default_value_.gen_func(res);
      break;
    case FlagDefaultKind::kOneWord:
      res = flags_internal::Clone(op_, &default_value_.one_word);
      break;
  }
  return {res, DynValueDeleter{op_}};
}

// ---------------------------------------------------------------------------
// Reading.

int64_t FlagImpl::ReadOneWord() const {
  DataGuard();
  return OneWordValue().load(std::memory_order_acquire);
}

bool FlagImpl::ReadOneBool() const {
  DataGuard();
  // The mask drops the init byte. On a little-endian machine an initialised false is 0x0100 and
  // yields 0, and a true is 0x0101 and yields 1.
  return static_cast<unsigned char>(OneWordValue().load(std::memory_order_acquire) & 0xff) != 0;
}

void FlagImpl::ReadSequenceLockedData(void* dst) const {
  size_t size = Sizeof(op_);
  int64_t seq_before = seq_counter_.load(std::memory_order_acquire);
  // A negative counter also leads to the guarded copy, where DataGuard() first runs Init() if that
  // is still to be done.
  if (seq_before >= 0 && (seq_before & 1) == 0) {
    CopyFromWords(dst, AtomicBufferValue(), size);
    std::atomic_thread_fence(std::memory_order_acquire);
    // The fence keeps the word loads ahead of this reload. If the counter was 4 and is now 5 or 6,
    // a writer has started or finished meanwhile, and the copy may mix old and new words.
    if (seq_counter_.load(std::memory_order_relaxed) == seq_before) return;
  }
  ReaderMutexLock lock(DataGuard());
  CopyFromWords(dst, AtomicBufferValue(), size);
}

void FlagImpl::Read(void* dst) const {
  Mutex* guard = DataGuard();
  switch (StorageKindOf()) {
    case FlagValueStorageKind::kValueAndInitBit:
    case FlagValueStorageKind::kOneWordAtomic: {
      int64_t word = OneWordValue().load(std::memory_order_acquire);
      std::memcpy(dst, &word, Sizeof(op_));
      break;
    }
    case FlagValueStorageKind::kSequenceLocked:
      ReadSequenceLockedData(dst);
      break;
    case FlagValueStorageKind::kHeapAllocated: {
      // The lock is exclusive although this is a read, because the pointer may be stored back
      // below with its read mark.
      MutexLock lock(guard);
      MaskedPointer ptr = PtrStorage().load(std::memory_order_acquire);
      flags_internal::CopyConstruct(op_, ptr.Ptr(), dst);
      // Once the mark is stored, readers may copy the object without the lock, so it must not
      // change any more. StoreValueNoCallback() then replaces the object instead of overwriting
      // it.
      if (ptr.IsUnprotectedReadCandidate() && !ptr.HasBeenRead()) {
        ptr.MarkAsRead();
        PtrStorage().store(ptr, std::memory_order_release);
      }
      break;
    }
  }
}

std::string FlagImpl::CurrentValue() const {
  Mutex* guard = DataGuard();
  switch (StorageKindOf()) {
    case FlagValueStorageKind::kValueAndInitBit:
    case FlagValueStorageKind::kOneWordAtomic: {
      int64_t word = OneWordValue().load(std::memory_order_acquire);
      return flags_internal::Unparse(op_, &word);
    }
    case FlagValueStorageKind::kSequenceLocked: {
      std::unique_ptr<void, DynValueDeleter> cloned(flags_internal::Alloc(op_),
                                                    DynValueDeleter{op_});
      ReadSequenceLockedData(cloned.get());
      return flags_internal::Unparse(op_, cloned.get());
    }
    case FlagValueStorageKind::kHeapAllocated: {
      MutexLock lock(guard);
      return flags_internal::Unparse(op_, PtrStorage().load(std::memory_order_acquire).Ptr());
    }
  }
  return "";
}

std::string FlagImpl::DefaultValue() const {
  MutexLock lock(DataGuard());
  std::unique_ptr<void, DynValueDeleter> obj = MakeInitValue();
  return flags_internal::Unparse(op_, obj.get());
}

// ---------------------------------------------------------------------------
// Writing.

void FlagImpl::StoreValue(const void* src, ValueSource source) {
  // The caller holds the data guard. modified_ is set before the callback because InvokeCallback()
  // releases the guard, and a kSetIfDefault parse that gets in then must find the flag modified.
  StoreValueNoCallback(src, source);
  modified_ = 1;
  InvokeCallback();
}

void FlagImpl::StoreValueNoCallback(const void* src, ValueSource source) {
  switch (StorageKindOf()) {
    case FlagValueStorageKind::kValueAndInitBit:
    case FlagValueStorageKind::kOneWordAtomic: {
      // The init byte of kind 0 lies past the value and is kept.
      int64_t word = OneWordValue().load(std::memory_order_acquire);
      std::memcpy(&word, src, Sizeof(op_));
      OneWordValue().store(word, std::memory_order_release);
      // Adding 2 keeps the counter even and raises ModificationCount() by one: 6 becomes 8, and
      // the count goes from 3 to 4.
      seq_counter_.fetch_add(2, std::memory_order_release);
      break;
    }
    case FlagValueStorageKind::kSequenceLocked: {
      int64_t c = seq_counter_.load(std::memory_order_relaxed);
      seq_counter_.store(c + 1, std::memory_order_relaxed);
      // Keeps the odd counter ahead of the words, so that a reader which picked up a new word
      // finds the counter changed when it reloads it.
      std::atomic_thread_fence(std::memory_order_release);
      CopyToWords(AtomicBufferValue(), src, Sizeof(op_));
      seq_counter_.store(c + 2, std::memory_order_release);
      break;
    }
    case FlagValueStorageKind::kHeapAllocated: {
      MaskedPointer ptr = PtrStorage().load(std::memory_order_acquire);
      // Unlocked readers may still be copying the current object, so it stays alive on the leaked
      // list and a clone takes its place. After the default has been read, a first SetFlag() leaks
      // that object and installs an unmarked clone; a second SetFlag() overwrites the clone in
      // place and leaks nothing.
      if (ptr.AllowsUnprotectedRead()) {
        AddLeakedValue(ptr.Ptr());
        ptr = MaskedPointer(flags_internal::Clone(op_, src), source == kFromCommandLine);
      } else {
        ptr.Set(op_, src, source == kFromCommandLine);
      }
      PtrStorage().store(ptr, std::memory_order_release);
      seq_counter_.fetch_add(2, std::memory_order_release);
      break;
    }
  }
}

void FlagImpl::InvokeCallback() const {
  if (callback_ == nullptr) return;
  // Entered and left with the data guard held, yet other threads may write the flag in between.
  // The function pointer is copied now because SetCallback() may replace it once the guard is
  // released.
  FlagCallbackFunc cb = callback_->func;
  // The callback may read this flag: run it with the data guard released,
  // under its own lock so that runs never overlap.
  data_guard_.Unlock();
  // The callback may take the data guard while this lock is held, so waiting for this lock with
  // the data guard held could deadlock. A callback must not set its own flag, which would lock
  // this guard again on the same thread.
  callback_->guard.Lock();
  cb();
  callback_->guard.Unlock();
  data_guard_.Lock();
}

void FlagImpl::SetCallback(FlagCallbackFunc callback) {
  MutexLock lock(DataGuard());
  // Created once and then reused, because another thread may be inside InvokeCallback() with this
  // object's guard locked.
  if (callback_ == nullptr) callback_ = new FlagCallback;
  callback_->func = callback;
  InvokeCallback();
}

void FlagImpl::Write(const void* src) {
  MutexLock lock(DataGuard());
  // The round trip through text only reports: a value whose text does not parse is logged as an
  // error and still stored below.
  if (ShouldValidateFlagValue(StaticTypeId(op_))) {
    std::unique_ptr<void, DynValueDeleter> obj{flags_internal::Clone(op_, src),
                                               DynValueDeleter{op_}};
    std::string ignored_error;
    std::string text = flags_internal::Unparse(op_, src);
    if (!flags_internal::Parse(op_, text, obj.get(), &ignored_error)) {
      ZELK_RAW_LOG(ERROR, "Attempt to set flag '%s' to invalid value %s", name_, text.c_str());
    }
  }
  StoreValue(src, kFromProgram);
}

std::unique_ptr<void, DynValueDeleter> FlagImpl::TryParse(std::string_view value,
                                                          std::string& err) const {
  std::unique_ptr<void, DynValueDeleter> tentative_value = MakeInitValue();
  std::string parse_err;
  if (!flags_internal::Parse(op_, value, tentative_value.get(), &parse_err)) {
    err = "Illegal value '";
    err.append(value.data(), value.size());
    err += "' specified for flag '";
    err += name_;
    err += "'";
    if (!parse_err.empty()) {
      err += "; ";
      err += parse_err;
    }
    return nullptr;
  }
  return tentative_value;
}

bool FlagImpl::ParseFrom(std::string_view value, FlagSettingMode set_mode, ValueSource source,
                         std::string& err) {
  MutexLock lock(DataGuard());
  switch (set_mode) {
    case kSetValue: {
      std::unique_ptr<void, DynValueDeleter> tentative = TryParse(value, err);
      if (!tentative) return false;
      StoreValue(tentative.get(), source);
      if (source == kFromCommandLine) on_command_line_ = 1;
      break;
    }
    case kSetIfDefault: {
      // Succeeds without looking at the text, so a malformed value goes unreported when the flag
      // was modified before.
      if (modified_) return true;
      std::unique_ptr<void, DynValueDeleter> tentative = TryParse(value, err);
      if (!tentative) return false;
      StoreValue(tentative.get(), source);
      break;
    }
    case kSetDefault: {
      std::unique_ptr<void, DynValueDeleter> tentative = TryParse(value, err);
      if (!tentative) return false;
      if (DefaultKind() == FlagDefaultKind::kDynamicDefault) {
        // Swaps the pointers: the flag owns the new default, and tentative takes the old one and
        // frees it at the end of this case.
        void* old_value = default_value_.dynamic_value;
        default_value_.dynamic_value = tentative.release();
        tentative.reset(old_value);
      } else {
        // The earlier default was a generator or an inline word, so there is no object to free.
        // Pointer and kind change under one hold of the guard, which keeps them matched for
        // MakeInitValue().
        default_value_.dynamic_value = tentative.release();
        def_kind_ = static_cast<uint8_t>(FlagDefaultKind::kDynamicDefault);
      }
      // A flag that was already set keeps its value and just gets the new default. Otherwise the
      // default is copied into the value, and the two remain separate objects.
      if (!modified_) {
        // The flag still counts as not modified, also for the callback.
        StoreValueNoCallback(default_value_.dynamic_value, source);
        InvokeCallback();
      }
      break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Queries.

std::string_view FlagImpl::Name() const { return name_; }

std::string_view FlagImpl::TypeName() const { return type_name_; }

std::string FlagImpl::Filename() const {
  return flags_internal::GetUsageConfig().filename_normalizer(filename_);
}

std::string FlagImpl::Help() const {
  return help_source_kind_ == static_cast<uint8_t>(FlagHelpKind::kLiteral) ? help_.literal
                                                                           : help_.gen_func();
}

FlagFastTypeId FlagImpl::TypeId() const { return StaticTypeId(op_); }

int64_t FlagImpl::ModificationCount() const {
  // An odd counter rounds down: during a sequence-locked write 7 still gives 3, so an unfinished
  // store is not counted.
  return seq_counter_.load(std::memory_order_acquire) / 2;
}

bool FlagImpl::IsSpecifiedOnCommandLine() const {
  MutexLock lock(DataGuard());
  return on_command_line_ != 0;
}

bool FlagImpl::ValidateInputValue(std::string_view value) const {
  MutexLock lock(DataGuard());
  std::unique_ptr<void, DynValueDeleter> obj = MakeInitValue();
  std::string ignored_error;
  return flags_internal::Parse(op_, value, obj.get(), &ignored_error);
}

void FlagImpl::CheckDefaultValueParsingRoundtrip() const {
  // Comes before the lock because DefaultValue() takes the data guard itself.
  std::string v = DefaultValue();
  MutexLock lock(DataGuard());
  std::unique_ptr<void, DynValueDeleter> dst = MakeInitValue();
  std::string error;
  if (!flags_internal::Parse(op_, v, dst.get(), &error)) {
    ZELK_RAW_LOG(FATAL,
                 "Flag %s (from %s): string form of default value '%s' could "
                 "not be parsed; error=%s",
                 name_, Filename().c_str(), v.c_str(), error.c_str());
  }
}

void FlagImpl::AssertValidType(FlagFastTypeId rhs_type_id,
                               const std::type_info* (*gen_rtti)()) const {
  FlagFastTypeId lhs_type_id = StaticTypeId(op_);
  // Matching tags end the check here. One type can have different tags in separate shared
  // libraries, so a mismatch is decided by type_info, first by address and then by equality,
  // before the program is stopped.
  if (ZELK_PREDICT_TRUE(lhs_type_id == rhs_type_id)) return;
  const std::type_info* lhs_runtime_type_id = RuntimeTypeId(op_);
  const std::type_info* rhs_runtime_type_id = gen_rtti();
  if (lhs_runtime_type_id == rhs_runtime_type_id) return;
  if (*lhs_runtime_type_id == *rhs_runtime_type_id) return;
  ZELK_RAW_LOG(FATAL, "Flag '%s' is defined as one type and declared as another", name_);
}

// ---------------------------------------------------------------------------
// Saved states.

std::unique_ptr<FlagStateInterface> FlagImpl::SaveState() {
  // Value, marks and count are read under one hold of the guard, so they belong to the same
  // moment. The default is not saved, and a later kSetDefault parse keeps its new default after a
  // restore.
  MutexLock lock(DataGuard());
  bool modified = modified_ != 0;
  bool on_command_line = on_command_line_ != 0;
  switch (StorageKindOf()) {
    case FlagValueStorageKind::kValueAndInitBit:
    case FlagValueStorageKind::kOneWordAtomic:
      return std::unique_ptr<FlagStateInterface>(
          new FlagState(*this, OneWordValue().load(std::memory_order_acquire), modified,
                        on_command_line, ModificationCount()));
    case FlagValueStorageKind::kSequenceLocked: {
      // Writers hold the data guard, so the words are stable here.  Exactly
      // sizeof(T) bytes go into the copy, not the rounded-up word array.
      void* cloned = flags_internal::Alloc(op_);
      CopyFromWords(cloned, AtomicBufferValue(), Sizeof(op_));
      return std::unique_ptr<FlagStateInterface>(
          new FlagState(*this, cloned, modified, on_command_line, ModificationCount()));
    }
    case FlagValueStorageKind::kHeapAllocated:
      return std::unique_ptr<FlagStateInterface>(new FlagState(
          *this, flags_internal::Clone(op_, PtrStorage().load(std::memory_order_acquire).Ptr()),
          modified, on_command_line, ModificationCount()));
  }
  return nullptr;
}

bool FlagImpl::RestoreState(const FlagState& flag_state) {
  MutexLock lock(DataGuard());
  // Equal counts mean nothing was stored since the save, so the store and its callback are
  // skipped.
  if (flag_state.counter_ == ModificationCount()) return false;
  switch (StorageKindOf()) {
    case FlagValueStorageKind::kValueAndInitBit:
    case FlagValueStorageKind::kOneWordAtomic:
      StoreValue(&flag_state.value_.one_word, kFromProgram);
      break;
    case FlagValueStorageKind::kSequenceLocked:
    case FlagValueStorageKind::kHeapAllocated:
      StoreValue(flag_state.value_.heap_allocated, kFromProgram);
      break;
  }
  // Put back after the store, because StoreValue() sets modified_. The restore counts as a store
  // too: saved at count 3, set at 4, restored at 5, so a second restore would store again.
  modified_ = flag_state.modified_;
  on_command_line_ = flag_state.on_command_line_;
  return true;
}

FlagState::~FlagState() {
  FlagValueStorageKind kind = flag_impl_.StorageKindOf();
  // The one-word kinds keep the saved word inside value_ and have nothing to free.
  if (kind == FlagValueStorageKind::kSequenceLocked ||
      kind == FlagValueStorageKind::kHeapAllocated) {
    flags_internal::Delete(flag_impl_.op_, value_.heap_allocated);
  }
}

void FlagState::Restore() const {
  // The message is built after RestoreState() has released the data guard, since CurrentValue()
  // takes that guard for some storage kinds.
  if (!flag_impl_.RestoreState(*this)) return;
  ZELK_RAW_LOG(INFO, "Restore saved value of %s to: %s", flag_impl_.Name().data(),
               flag_impl_.CurrentValue().c_str());
}

}  // namespace flags_internal
ZELK_NAMESPACE_END
