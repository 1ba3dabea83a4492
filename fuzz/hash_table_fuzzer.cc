// Drives flat_hash_map and flat_hash_set through operation sequences read
// from the input, next to std::unordered_map, and aborts on any difference.
// The first byte picks the hasher: zelk's, or one that puts every key in a
// handful of probe groups.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "zelk/container/flat_hash_map.h"
#include "zelk/container/flat_hash_set.h"

namespace {

struct FewGroupsHash {
  using is_avalanching = std::true_type;
  size_t operator()(uint16_t v) const {
    // The low part is 0, 8 or 16, and on a 64-bit size_t the shift by 57 leaves the low seven bits
    // of v at the top. Keys 2 and 386 differ by 384 = 3 * 128, so their hashes are identical and
    // only key comparison tells them apart.
    return static_cast<size_t>(v % 3) * 8 | static_cast<size_t>(v) << (sizeof(size_t) * 8 - 7);
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

template <typename Hash>
void Run(const uint8_t* data, size_t size) {
  zelk::flat_hash_map<uint16_t, uint32_t, Hash> map;
  zelk::flat_hash_set<uint16_t, Hash> set;
  std::unordered_map<uint16_t, uint32_t> model;
  // Each operation takes three bytes, an opcode and a little-endian key; one or two bytes left at
  // the end are ignored.
  for (size_t i = 0; i + 2 < size; i += 3) {
    const uint16_t key = static_cast<uint16_t>((data[i + 1] | data[i + 2] << 8) % 512);
    switch (data[i] % 9) {
      case 0:
      case 1: {
        // The stored value is the operation's offset, so if a repeated insert overwrote the first
        // value, a later find or walk would see it.
        const bool inserted = map.try_emplace(key, i).second;
        Check(inserted == model.emplace(key, static_cast<uint32_t>(i)).second);
        Check(set.insert(key).second == inserted);
        break;
      }
      case 2:
      case 3: {
        const size_t erased = map.erase(key);
        Check(erased == model.erase(key));
        Check(set.erase(key) == erased);
        break;
      }
      case 4: {
        auto it = map.find(key);
        auto mit = model.find(key);
        Check((it == map.end()) == (mit == model.end()));
        Check(it == map.end() || it->second == mit->second);
        Check(set.contains(key) == (mit != model.end()));
        break;
      }
      case 5:
        // Changing the capacity must not change the contents, so the model is left alone.
        map.rehash(key % 64 == 0 ? 0 : key);
        set.reserve(key);
        break;
      case 6: {
        // Later operations run on the table moved back from the copy, which tests that it is still
        // fully usable.
        auto copy = map;
        Check(copy == map);
        map = std::move(copy);
        break;
      }
      case 7:
        // Only one key in 16 clears, so that tables have a chance to grow between clears.
        if (key % 16 == 0) {
          map.clear();
          set.clear();
          model.clear();
        }
        break;
      default: {
        // Iteration order is unspecified, so entries are looked up in the model one by one, and
        // the count reveals any the walk skipped.
        size_t n = 0;
        for (const auto& [k, v] : map) {
          auto mit = model.find(k);
          Check(mit != model.end() && mit->second == v);
          ++n;
        }
        Check(n == model.size());
        break;
      }
    }
    Check(map.size() == model.size() && set.size() == model.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    // The selector byte is not part of the operations; the empty-input return above keeps size - 1
    // from wrapping.
    Run<FewGroupsHash>(data + 1, size - 1);
  } else {
    Run<zelk::Hash<uint16_t>>(data + 1, size - 1);
  }
  return 0;
}
