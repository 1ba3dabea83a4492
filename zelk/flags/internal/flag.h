// The flag object behind ZELK_FLAG (zelk/flags/flag.h): FlagImpl, the
// type-erased core every flag embeds, and Flag<T>, which adds the storage for
// a value of type T and the typed fast paths.
//
// Layout of one flag object (constant-initialised: no constructor runs at
// start-up, so a flag can be read before other files' static constructors):
//
//   Flag<T> +--------------------------------------------------------+
//           | FlagImpl: vptr, name, type name, file, ops, help,      |
//           |   constant bits (help kind, storage kind),             |
//           |   mutable bits (default kind, modified, on cmd line),  |
//           |   init control, sequence counter, callback, default,   |
//           |   data guard (Mutex)                                   |
//           +--------------------------------------------------------+
//           | value storage, 8-byte aligned, at kStorageOffset:      |
//           |   0 kInlineWithInitByte: atomic word = value, init byte |
//           |   1 kInlineWord:         atomic word = value            |
//           |   2 kSeqLockedBuffer:    atomic words, sequence-locked  |
//           |   3 kHeapValue:          atomic MaskedPointer, and the  |
//           |                          in-object buffer it starts at |
//           +--------------------------------------------------------+
//
// Invariants: the sequence counter is -1 until the first use initialises the
// flag and then even except while a writer of kind 2 is copying; every store
// adds 2, so ModificationCount() is counter / 2.  All writers hold the data
// guard.  A kind-3 value whose pointer carries both mask bits may be read
// without the lock, so it is never overwritten: a store moves it to the
// leaked-value list and allocates a new one.

#ifndef ZELK_FLAGS_INTERNAL_FLAG_H_
#define ZELK_FLAGS_INTERNAL_FLAG_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "zelk/base/attributes.h"
#include "zelk/base/config.h"
#include "zelk/flags/commandlineflag.h"
#include "zelk/flags/internal/commandlineflag.h"
#include "zelk/flags/marshalling.h"
#include "zelk/synchronization/mutex.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

// ---------------------------------------------------------------------------
// The type-erased operations on values of one type.

enum class FlagOp {
  kAllocate,
  kDestroy,
  kAssign,
  kConstructCopy,
  kSize,
  kTypeTag,
  kTypeInfo,
  kParseText,
  kFormatText,
  kStorageOffset,
};
using FlagOpFn = void* (*)(FlagOp, const void*, void*, void*);

template <typename T>
void* FlagOps(FlagOp op, const void* v1, void* v2, void* v3);

inline void* Alloc(FlagOpFn op) { return op(FlagOp::kAllocate, nullptr, nullptr, nullptr); }
inline void Delete(FlagOpFn op, void* obj) { op(FlagOp::kDestroy, nullptr, obj, nullptr); }
inline void Copy(FlagOpFn op, const void* src, void* dst) {
  op(FlagOp::kAssign, src, dst, nullptr);
}
inline void CopyConstruct(FlagOpFn op, const void* src, void* dst) {
  op(FlagOp::kConstructCopy, src, dst, nullptr);
}
inline void* Clone(FlagOpFn op, const void* obj) {
  void* res = Alloc(op);
  CopyConstruct(op, obj, res);
  return res;
}
inline bool Parse(FlagOpFn op, std::string_view text, void* dst, std::string* error) {
  return op(FlagOp::kParseText, &text, dst, error) != nullptr;
}
inline std::string Unparse(FlagOpFn op, const void* val) {
  std::string result;
  op(FlagOp::kFormatText, val, &result, nullptr);
  return result;
}
inline size_t Sizeof(FlagOpFn op) {
  return static_cast<size_t>(
      reinterpret_cast<uintptr_t>(op(FlagOp::kSize, nullptr, nullptr, nullptr)));
}
inline FlagFastTypeId StaticTypeId(FlagOpFn op) {
  return op(FlagOp::kTypeTag, nullptr, nullptr, nullptr);
}
inline const std::type_info* RuntimeTypeId(FlagOpFn op) {
  return static_cast<const std::type_info*>(op(FlagOp::kTypeInfo, nullptr, nullptr, nullptr));
}
inline ptrdiff_t ValueOffset(FlagOpFn op) {
  return static_cast<ptrdiff_t>(
      reinterpret_cast<intptr_t>(op(FlagOp::kStorageOffset, nullptr, nullptr, nullptr)));
}

// Deletes a type-erased value through its operations.
class DynValueDeleter {
 public:
  explicit DynValueDeleter(FlagOpFn op_arg = nullptr) : op(op_arg) {}
  void operator()(void* ptr) const {
    if (op != nullptr) Delete(op, ptr);
  }
  FlagOpFn op;
};
using TentativeValue = std::unique_ptr<void, DynValueDeleter>;

// ---------------------------------------------------------------------------
// Help text and default value sources.

using HelpGenFunc = std::string (*)();

union FlagHelpMsg {
  constexpr explicit FlagHelpMsg(const char* help_msg) : literal(help_msg) {}
  constexpr explicit FlagHelpMsg(HelpGenFunc help_gen) : gen_func(help_gen) {}
  const char* literal;
  HelpGenFunc gen_func;
};

enum class FlagHelpKind : uint8_t { kLiteral = 0, kGenFunc = 1 };

struct FlagHelpArg {
  FlagHelpMsg source;
  FlagHelpKind kind;
};

// The help text of flags whose help is stripped from the build; help output
// leaves such flags out.
inline constexpr char kStrippedFlagHelp[] = "\001\002\003\004 (unknown) \004\003\002\001";

std::string StrippedFlagHelp();

// Constructs a default value into the given raw memory.
using FlagDfltGenFunc = void (*)(void*);

// The default: a heap value (kDynamicDefault), a generator (kGenFunc), or
// for the arithmetic types below, when the default is a constant, the value
// itself (kOneWord).
union FlagDefaultSrc {
  constexpr explicit FlagDefaultSrc(FlagDfltGenFunc gen_func_arg) : gen_func(gen_func_arg) {}

#define ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(T, member) \
  T member;                                          \
  constexpr explicit FlagDefaultSrc(T value) : member(value) {}
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(bool, bool_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(short, short_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(unsigned short, ushort_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(int, int_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(unsigned int, uint_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(long, long_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(unsigned long, ulong_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(long long, longlong_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(unsigned long long, ulonglong_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(float, float_value)
  ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE(double, double_value)
#undef ZELK_FLAGS_INTERNAL_DFLT_FOR_TYPE

  void* dynamic_value;
  FlagDfltGenFunc gen_func;
  int64_t one_word;
};

template <typename T>
struct IsOneWordDefaultType
    : std::integral_constant<
          bool, std::is_same<T, bool>::value || std::is_same<T, short>::value ||
                    std::is_same<T, unsigned short>::value || std::is_same<T, int>::value ||
                    std::is_same<T, unsigned int>::value || std::is_same<T, long>::value ||
                    std::is_same<T, unsigned long>::value || std::is_same<T, long long>::value ||
                    std::is_same<T, unsigned long long>::value || std::is_same<T, float>::value ||
                    std::is_same<T, double>::value> {};

enum class FlagDefaultKind : uint8_t {
  kDynamicDefault = 0,
  kGenFunc = 1,
  kOneWord = 2,  // the value's bytes are in the default field itself
};

struct FlagDefaultArg {
  FlagDefaultSrc source;
  FlagDefaultKind kind;
};

// GenT holds the default in a member `value` and constructs it with
// GenT::Gen.  The first form is chosen when GenT{} is a constant (the third
// template argument is then well-formed).
template <typename ValueT, typename GenT,
          typename std::enable_if<IsOneWordDefaultType<ValueT>::value, int>::type = ((void)GenT{},
                                                                                     0)>
constexpr FlagDefaultArg DefaultArg(int) {
  return {FlagDefaultSrc(GenT{}.value), FlagDefaultKind::kOneWord};
}

template <typename ValueT, typename GenT>
constexpr FlagDefaultArg DefaultArg(char) {
  return {FlagDefaultSrc(&GenT::Gen), FlagDefaultKind::kGenFunc};
}

// ---------------------------------------------------------------------------
// Value storage.

enum class FlagValueStorageKind : uint8_t {
  kValueAndInitBit = 0,
  kOneWordAtomic = 1,
  kSequenceLocked = 2,
  kHeapAllocated = 3,
};

template <typename T>
constexpr FlagValueStorageKind StorageKind() {
  if (!std::is_trivially_copyable<T>::value || alignof(T) > 8) {
    return FlagValueStorageKind::kHeapAllocated;
  }
  if (sizeof(T) < 8) return FlagValueStorageKind::kValueAndInitBit;
  if (sizeof(T) == 8) return FlagValueStorageKind::kOneWordAtomic;
  return FlagValueStorageKind::kSequenceLocked;
}

// A value pointer whose low two bits say whether the value may be read
// without the lock: bit 0, it was set from the command line (or is the
// default) and so is not expected to change; bit 1, it has been read under
// the lock at least once.
class MaskedPointer {
 public:
  using mask_t = uintptr_t;
  using ptr_t = void*;

  static constexpr mask_t kUnprotectedReadCandidate = 0x1;
  static constexpr mask_t kHasBeenRead = 0x2;
  static constexpr mask_t kAllBits = kUnprotectedReadCandidate | kHasBeenRead;

  constexpr MaskedPointer() = default;
  constexpr explicit MaskedPointer(ptr_t rhs) : ptr_(rhs) {}
  MaskedPointer(ptr_t rhs, bool is_candidate);

  ptr_t Ptr() const { return reinterpret_cast<ptr_t>(reinterpret_cast<mask_t>(ptr_) & ~kAllBits); }
  bool IsUnprotectedReadCandidate() const { return CheckMask(kUnprotectedReadCandidate); }
  bool HasBeenRead() const { return CheckMask(kHasBeenRead); }
  bool AllowsUnprotectedRead() const { return CheckMask(kAllBits); }
  // Copies *src into the value and, when is_candidate, sets bit 0; it never
  // clears a bit.
  void Set(FlagOpFn op, const void* src, bool is_candidate);
  void MarkAsRead() { ApplyMask(kHasBeenRead); }

 private:
  bool CheckMask(mask_t mask) const { return (reinterpret_cast<mask_t>(ptr_) & mask) == mask; }
  void ApplyMask(mask_t mask) {
    ptr_ = reinterpret_cast<ptr_t>(reinterpret_cast<mask_t>(ptr_) | mask);
  }

  ptr_t ptr_ = nullptr;
};

template <typename T, FlagValueStorageKind Kind = StorageKind<T>()>
struct FlagValue;

template <typename T>
struct alignas(8) FlagValue<T, FlagValueStorageKind::kValueAndInitBit> {
  constexpr FlagValue() : word(0) {}
  std::atomic<int64_t> word;
};

template <typename T>
struct alignas(8) FlagValue<T, FlagValueStorageKind::kOneWordAtomic> {
  constexpr FlagValue() : word(0) {}
  std::atomic<int64_t> word;
};

template <typename T>
struct alignas(8) FlagValue<T, FlagValueStorageKind::kSequenceLocked> {
  static constexpr size_t kNumWords = (sizeof(T) + 7) / 8;
  constexpr FlagValue() : words{} {}
  std::atomic<uint64_t> words[kNumWords];
};

template <typename T>
struct alignas(8) FlagValue<T, FlagValueStorageKind::kHeapAllocated> {
  constexpr FlagValue() : value(MaskedPointer(buffer)), buffer{} {}
  std::atomic<MaskedPointer> value;
  alignas(T) char buffer[sizeof(T)];
};

// ---------------------------------------------------------------------------
// FlagImpl.

using FlagCallbackFunc = void (*)();

struct FlagCallback {
  FlagCallbackFunc func;
  Mutex guard;  // serialises the callback's runs
};

class FlagState;

class FlagImpl final : public CommandLineFlag {
 public:
  constexpr FlagImpl(const char* name, const char* type_name, const char* filename, FlagOpFn op,
                     FlagHelpArg help, FlagValueStorageKind value_kind, FlagDefaultArg default_arg)
      : name_(name),
        type_name_(type_name),
        filename_(filename),
        op_(op),
        help_(help.source),
        help_source_kind_(static_cast<uint8_t>(help.kind)),
        value_storage_kind_(static_cast<uint8_t>(value_kind)),
        def_kind_(static_cast<uint8_t>(default_arg.kind)),
        modified_(0),
        on_command_line_(0),
        init_control_(0),
        seq_counter_(-1),
        callback_(nullptr),
        default_value_(default_arg.source),
        data_guard_() {}

  // Typed access (the header's fast paths fall back to these).
  int64_t ReadOneWord() const;
  bool ReadOneBool() const;
  void Read(void* dst) const override;
  void Write(const void* src);

  void SetCallback(FlagCallbackFunc callback);

  // Stops the program when T is not the flag's type.
  void AssertValidType(FlagFastTypeId type_id, const std::type_info* (*gen_rtti)()) const;

  // Whether the first use has initialised the flag.
  bool IsInitialized() const { return seq_counter_.load(std::memory_order_acquire) >= 0; }

  int64_t ModificationCount() const;
  bool RestoreState(const FlagState& state);

  // CommandLineFlag.
  std::string_view Name() const override;
  std::string_view TypeName() const override;
  std::string Filename() const override;
  std::string Help() const override;
  FlagFastTypeId TypeId() const override;
  bool IsSpecifiedOnCommandLine() const override;
  std::string DefaultValue() const override;
  std::string CurrentValue() const override;
  bool ValidateInputValue(std::string_view value) const override;
  void CheckDefaultValueParsingRoundtrip() const override;
  std::unique_ptr<FlagStateInterface> SaveState() override;
  bool ParseFrom(std::string_view value, FlagSettingMode set_mode, ValueSource source,
                 std::string& error) override;

 private:
  template <typename T>
  friend class Flag;
  friend class FlagState;

  Mutex* DataGuard() const;
  void Init();

  FlagValueStorageKind StorageKindOf() const {
    return static_cast<FlagValueStorageKind>(value_storage_kind_);
  }
  FlagDefaultKind DefaultKind() const { return static_cast<FlagDefaultKind>(def_kind_); }
  // The value storage beside this object inside the flag.
  void* AlignedBufferValue() const;
  std::atomic<int64_t>& OneWordValue() const;
  std::atomic<uint64_t>* AtomicBufferValue() const;
  std::atomic<MaskedPointer>& PtrStorage() const;

  std::unique_ptr<void, DynValueDeleter> MakeInitValue() const;
  std::unique_ptr<void, DynValueDeleter> TryParse(std::string_view value, std::string& err) const;
  // Stores, marks the flag modified and runs the callback.
  void StoreValue(const void* src, ValueSource source);
  void StoreValueNoCallback(const void* src, ValueSource source);
  void ReadSequenceLockedData(void* dst) const;
  void InvokeCallback() const;

  const char* const name_;
  const char* const type_name_;
  const char* const filename_;
  const FlagOpFn op_;
  const FlagHelpMsg help_;
  // Set at definition, never changed; kept apart from the mutable bits.
  const uint8_t help_source_kind_ : 1;
  const uint8_t value_storage_kind_ : 2;
  uint8_t : 0;
  // Guarded by the data guard, except that the default kind is read without
  // it while the flag initialises.
  uint8_t def_kind_ : 2;
  uint8_t modified_ : 1;
  uint8_t on_command_line_ : 1;
  mutable std::atomic<uint32_t> init_control_;
  mutable std::atomic<int64_t> seq_counter_;
  FlagCallback* callback_;
  FlagDefaultSrc default_value_;
  mutable Mutex data_guard_;
};

// A saved flag value and the bits that go with it.
class FlagState final : public FlagStateInterface {
 public:
  ~FlagState() override;
  void Restore() const override;

 private:
  friend class FlagImpl;
  template <typename V>
  FlagState(FlagImpl& flag_impl, const V& v, bool modified, bool on_command_line, int64_t counter)
      : flag_impl_(flag_impl),
        value_(v),
        modified_(modified),
        on_command_line_(on_command_line),
        counter_(counter) {}

  FlagImpl& flag_impl_;
  union SavedValue {
    explicit SavedValue(void* v) : heap_allocated(v) {}
    explicit SavedValue(int64_t v) : one_word(v) {}
    void* heap_allocated;
    int64_t one_word;
  } value_;
  bool modified_;
  bool on_command_line_;
  int64_t counter_;
};

// Values a store replaced while readers may still be inside them.
size_t NumLeakedFlagValues();

// ---------------------------------------------------------------------------
// Flag<T>.

template <typename T>
class Flag {
 public:
  constexpr Flag(const char* name, const char* type_name, const char* filename, FlagHelpArg help,
                 FlagDefaultArg default_arg)
      : impl_(name, type_name, filename, &FlagOps<T>, help, StorageKind<T>(), default_arg),
        value_() {}

  // Not copyable: flags live for the whole run.
  Flag(const Flag&) = delete;
  Flag& operator=(const Flag&) = delete;

  std::string_view Name() const { return impl_.Name(); }
  std::string Filename() const { return impl_.Filename(); }
  std::string Help() const { return impl_.Help(); }
  bool IsSpecifiedOnCommandLine() const { return impl_.IsSpecifiedOnCommandLine(); }
  std::string DefaultValue() const { return impl_.DefaultValue(); }
  std::string CurrentValue() const { return impl_.CurrentValue(); }

  T Get() const {
    constexpr FlagValueStorageKind kKind = StorageKind<T>();
    if constexpr (kKind == FlagValueStorageKind::kValueAndInitBit) {
      int64_t word = value_.word.load(std::memory_order_acquire);
      unsigned char bytes[8];
      std::memcpy(bytes, &word, 8);
      if (ZELK_PREDICT_TRUE(bytes[sizeof(T)] != 0)) return FromBytes(bytes);
    } else if constexpr (kKind == FlagValueStorageKind::kOneWordAtomic) {
      if (ZELK_PREDICT_TRUE(impl_.IsInitialized())) {
        int64_t word = value_.word.load(std::memory_order_acquire);
        return FromBytes(&word);
      }
    } else if constexpr (kKind == FlagValueStorageKind::kHeapAllocated) {
      MaskedPointer ptr = value_.value.load(std::memory_order_acquire);
      if (ptr.AllowsUnprotectedRead()) {
        return *static_cast<const T*>(ptr.Ptr());
      }
    }
    return SlowGet();
  }

  void Set(const T& v) {
    impl_.AssertValidType(base_internal::FastTypeId<T>(), &GenRuntimeTypeId);
    impl_.Write(&v);
  }

  // Internal: the type-erased core (GetFlagReflectionHandle).
  const CommandLineFlag& Reflect() const { return impl_; }

  FlagImpl impl_;
  FlagValue<T> value_;

 private:
  static const std::type_info* GenRuntimeTypeId() { return &typeid(T); }

  // A trivially copyable value from its bytes; T need not be default
  // constructible.
  static T FromBytes(const void* bytes) {
    union U {
      T value;
      U() {}
    };
    U u;
    std::memcpy(static_cast<void*>(&u.value), bytes, sizeof(T));
    return u.value;
  }

  ZELK_ATTRIBUTE_NOINLINE T SlowGet() const {
    impl_.AssertValidType(base_internal::FastTypeId<T>(), &GenRuntimeTypeId);
    union U {
      T value;
      U() {}
      ~U() { value.~T(); }
    };
    U u;
    impl_.Read(&u.value);
    return std::move(u.value);
  }
};

// The distance from the start of a Flag<T> to its value storage.  Flag<T> is
// {FlagImpl; FlagValue<T>} with FlagValue 8-byte aligned; flag_test checks
// the formula against real objects.
template <typename T>
constexpr ptrdiff_t FlagValueOffset() {
  return static_cast<ptrdiff_t>((sizeof(FlagImpl) + alignof(FlagValue<T>) - 1) &
                                ~(alignof(FlagValue<T>) - 1));
}

template <typename T>
void* FlagOps(FlagOp op, const void* v1, void* v2, void* v3) {
  switch (op) {
    case FlagOp::kAllocate: {
      std::allocator<T> alloc;
      return std::allocator_traits<std::allocator<T>>::allocate(alloc, 1);
    }
    case FlagOp::kDestroy: {
      T* p = static_cast<T*>(v2);
      p->~T();
      std::allocator<T> alloc;
      std::allocator_traits<std::allocator<T>>::deallocate(alloc, p, 1);
      return nullptr;
    }
    case FlagOp::kAssign:
      *static_cast<T*>(v2) = *static_cast<const T*>(v1);
      return nullptr;
    case FlagOp::kConstructCopy:
      ::new (v2) T(*static_cast<const T*>(v1));
      return nullptr;
    case FlagOp::kSize:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(sizeof(T)));
    case FlagOp::kTypeTag:
      return const_cast<void*>(base_internal::FastTypeId<T>());
    case FlagOp::kTypeInfo:
      return const_cast<std::type_info*>(&typeid(T));
    case FlagOp::kParseText: {
      T temp(*static_cast<T*>(v2));
      if (!ParseFlag<T>(*static_cast<const std::string_view*>(v1), &temp,
                        static_cast<std::string*>(v3))) {
        return nullptr;
      }
      *static_cast<T*>(v2) = std::move(temp);
      return v2;
    }
    case FlagOp::kFormatText:
      *static_cast<std::string*>(v2) = UnparseFlag<T>(*static_cast<const T*>(v1));
      return nullptr;
    case FlagOp::kStorageOffset:
      return reinterpret_cast<void*>(static_cast<intptr_t>(FlagValueOffset<T>()));
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Registration (the registry lives in zelk_flags_reflection).

bool RegisterCommandLineFlag(CommandLineFlag& flag, const char* filename);

// Storage for a retired flag's object, which the registry builds.
inline constexpr size_t kRetiredFlagObjSize = 3 * sizeof(void*);
inline constexpr size_t kRetiredFlagObjAlignment = alignof(void*);
void Retire(const char* name, FlagFastTypeId type_id, unsigned char* buf);

template <typename T>
class RetiredFlag {
 public:
  void Retire(const char* flag_name) {
    flags_internal::Retire(flag_name, base_internal::FastTypeId<T>(), buf_);
  }

 private:
  alignas(kRetiredFlagObjAlignment) unsigned char buf_[kRetiredFlagObjSize];
};

// What the definition macro leaves behind: the one-byte FLAGS_no<name>
// object, which keeps the negated name from being defined as well.
struct FlagRegistrarEmpty {};

template <typename T, bool kDoRegister>
class FlagRegistrar {
 public:
  explicit FlagRegistrar(Flag<T>& flag, const char* filename) : flag_(flag) {
    if constexpr (kDoRegister) {
      flags_internal::RegisterCommandLineFlag(flag_.impl_, filename);
    }
  }

  // Runs cb now and after every change of the flag.
  FlagRegistrar OnUpdate(FlagCallbackFunc cb) && {
    flag_.impl_.SetCallback(cb);
    return *this;
  }

  constexpr operator FlagRegistrarEmpty() const { return {}; }

 private:
  Flag<T>& flag_;
};

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_FLAG_H_
