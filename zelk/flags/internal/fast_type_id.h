// A tag per type that compares as a pointer: the address of a byte that one
// program holds once for each type, even across shared libraries (the byte
// has default visibility and vague linkage).
//
//   FastTypeId<int>() == FastTypeId<int>()      // true
//   FastTypeId<int>() == FastTypeId<long>()     // false

#ifndef ZELK_FLAGS_INTERNAL_FAST_TYPE_ID_H_
#define ZELK_FLAGS_INTERNAL_FAST_TYPE_ID_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace base_internal {

template <typename T>
struct __attribute__((visibility("default"))) FastTypeTag {
  static constexpr char kDummyVar = 0;
};

using FastTypeIdType = const void*;

template <typename T>
constexpr FastTypeIdType FastTypeId() {
  return &FastTypeTag<T>::kDummyVar;
}

}  // namespace base_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_FAST_TYPE_ID_H_
