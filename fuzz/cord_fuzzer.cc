// Drives a Cord and a std::string through the same operation sequence read
// from the input and aborts on any difference.  Each operation is one byte
// (the operation) and one byte (a size or position); data comes from a
// fixed pattern so that short inputs still build large cords.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zelk/strings/cord.h"
#include "zelk/strings/internal/cord_rep_btree.h"

namespace {

// Aborts in every build, unlike assert, so the fuzzer registers a mismatch as a crash.
void CheckAt(bool ok, int line) {
  if (!ok) {
    std::fprintf(stderr, "cord_fuzzer: check at line %d failed\n", line);
    std::abort();
  }
}
// A macro, so that __LINE__ is the line of the failing check and not one inside CheckAt.
#define Check(ok) CheckAt((ok), __LINE__)

std::string Piece(size_t n, uint8_t seed) {
  std::string s(n, '\0');
  // With seed 0 the bytes run 'a', 0xff, NUL, 'b' and repeat. The NUL bytes expose code that
  // treats the data as a C string, and 0xff exposes comparisons of signed characters.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>("ab\0\xff"[(i * 7 + seed) % 4]);
  return s;
}

// Sizes from one byte: small, around the 15 and 511 thresholds, up to
// several flats.
size_t SizeOf(uint8_t b) {
  // The four ranges give 0 to 19, 500 to 523, 0 to 6111 and 0 to 64953 bytes.
  if (b < 64) return b % 20;
  if (b < 128) return 500 + b % 24;
  if (b < 192) return (b - 128) * 97u;
  return (b - 192) * 1031u;
}

void CheckCord(const zelk::Cord& cord, const std::string& model) {
  Check(cord.size() == model.size());
  Check(std::string(cord) == model);
  // The root can be null, and a checksum node can sit above the tree, so that node is skipped
  // before the type is tested. Only a btree gets the structural check.
  const zelk::cord_internal::CordRep* root =
      zelk::cord_internal::SkipCrcNode(zelk::strings_internal::CordTestAccess::Root(cord));
  if (root != nullptr && root->IsBtree()) {
    Check(zelk::cord_internal::CordRepBtree::IsValid(root->btree(), false));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The saved pair keeps an earlier state from operation 11. It is checked after every step, so a
  // change to cord that leaks into shared data is caught.
  zelk::Cord cord, saved;
  std::string model, saved_model;
  // An odd last byte is ignored. The operation byte also seeds the pattern, so equal sizes can
  // carry different data.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const uint8_t arg = data[i + 1];
    const std::string piece = Piece(SizeOf(arg), data[i]);
    switch (data[i] % 14) {
      case 0:
        cord.Append(piece);
        model += piece;
        break;
      case 1:
        cord.Prepend(piece);
        model = piece + model;
        break;
      case 2:
        cord.Append(zelk::Cord(piece));
        model += piece;
        break;
      case 3:
        cord.Prepend(zelk::Cord(piece));
        model = piece + model;
        break;
      case 4: {
        // The modulus is size + 1, so n can equal the whole length and empty the cord. With 100
        // bytes and arg 3, n is 393 % 101 = 90.
        const size_t n = model.empty() ? 0 : arg * 131u % (model.size() + 1);
        cord.RemovePrefix(n);
        model.erase(0, n);
        break;
      }
      case 5: {
        const size_t n = model.empty() ? 0 : arg * 131u % (model.size() + 1);
        cord.RemoveSuffix(n);
        model.resize(model.size() - n);
        break;
      }
      case 6: {
        // The start stays within 0 to size, because std::string::substr throws beyond that; at
        // size itself the result is empty. The count may run past the end, and both sides must
        // then stop there.
        const size_t pos = model.empty() ? 0 : arg * 577u % (model.size() + 1);
        const size_t n = SizeOf(static_cast<uint8_t>(arg * 3));
        zelk::Cord sub = cord.Subcord(pos, n);
        const std::string want = model.substr(pos, n);
        CheckCord(sub, want);
        cord = sub;
        model = want;
        break;
      }
      case 7:
        Check(cord.Flatten() == model);
        break;
      case 8: {
        // The other text starts with a prefix of the model, so Compare has to get through equal
        // bytes before it can decide. Only the signs are compared, as the size of the result
        // carries no meaning.
        const std::string other = model.substr(0, model.size() * arg / 255) + piece;
        const int want = model.compare(other);
        const int got = cord.Compare(other);
        Check((want < 0) == (got < 0) && (want > 0) == (got > 0));
        break;
      }
      case 9: {
        // One to five bytes, or fewer when piece is shorter. An empty needle is found at position
        // 0, so Contains must return true for it.
        const std::string needle = piece.substr(0, 1 + arg % 5);
        const size_t want = model.find(needle);
        Check(cord.Contains(needle) == (want != std::string::npos));
        if (!needle.empty() && want != std::string::npos) {
          // The first occurrence: what follows it is the rest of the model.
          zelk::Cord::CharIterator it = cord.Find(needle);
          // Reading also moves the iterator past the needle, so the next read starts at the
          // remainder and must finish exactly at char_end().
          Check(std::string(zelk::Cord::AdvanceAndRead(&it, needle.size())) == needle);
          const size_t rest = model.size() - want - needle.size();
          Check(std::string(zelk::Cord::AdvanceAndRead(&it, rest)) ==
                model.substr(want + needle.size()));
          Check(it == cord.char_end());
        }
        break;
      }
      case 10:
        // Source and destination are the same object here, and the length doubles.
        cord.Append(cord);
        model += model;
        break;
      case 11:
        saved = cord;
        saved_model = model;
        break;
      case 12: {
        std::string chars;
        for (char c : cord.Chars()) chars += c;
        Check(chars == model);
        break;
      }
      case 13: {
        std::string moved = piece;
        // The move needs its own string, since piece is still read for the model below.
        cord.Append(std::move(moved));
        model += piece;
        break;
      }
    }
    // Repeated doubling would soon exhaust memory, so above 1 MiB both sides are cut to their
    // first 4096 bytes.
    if (model.size() > (1u << 20)) {
      cord.RemoveSuffix(model.size() - 4096);
      model.resize(4096);
    }
    CheckCord(cord, model);
    CheckCord(saved, saved_model);
  }
  return 0;
}
