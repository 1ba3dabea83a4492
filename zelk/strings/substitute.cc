// The expansion of Substitute templates and the text of pointer arguments.

#include "zelk/strings/substitute.h"

#include <cstring>
#include <limits>

#include "zelk/base/internal/raw_logging.h"
#include "zelk/strings/ascii.h"
#include "zelk/strings/internal/resize_uninitialized.h"

ZELK_NAMESPACE_BEGIN
namespace substitute_internal {

void SubstituteAndAppendArray(std::string* output, std::string_view format,
                              const std::string_view* args, size_t num_args) {
  // First pass: the size of the expansion, or nothing at all for a template
  // with a bad '$'.
  size_t size = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$') {
      ++size;
      continue;
    }
    if (i + 1 >= format.size()) return;
    const char next = format[i + 1];
    if (ascii_isdigit(static_cast<unsigned char>(next))) {
      const size_t index = static_cast<size_t>(next - '0');
      if (index >= num_args) return;
      if (__builtin_add_overflow(size, args[index].size(), &size)) {
        ZELK_INTERNAL_LOG(FATAL,
                          "Check size <= std::numeric_limits<size_t>::max() - "
                          "original_size failed: size_t overflow");
      }
      ++i;
    } else if (next == '$') {
      ++size;
      ++i;
    } else {
      return;
    }
  }
  if (size == 0) return;

  const size_t original_size = output->size();
  ZELK_INTERNAL_CHECK(size <= std::numeric_limits<size_t>::max() - original_size,
                      "size_t overflow");
  // The template and the arguments may be views of *output, which growing
  // may move: they are read back at the same offsets of the grown string.
  const char* const old_data = output->data();
  const auto in_output = [old_data, original_size](const char* p) {
    return reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(old_data) < original_size;
  };
  // Offsets are taken only of pointers into *output: subtracting pointers
  // into different objects is undefined.
  const bool format_in_output = in_output(format.data());
  const size_t format_offset = format_in_output ? static_cast<size_t>(format.data() - old_data) : 0;
  strings_internal::STLStringResizeUninitializedAmortized(output, original_size + size);
  char* const data = &(*output)[0];
  if (format_in_output) format = std::string_view(data + format_offset, format.size());
  char* out = data + original_size;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '$') {
      *out++ = format[i];
      continue;
    }
    const char next = format[++i];
    if (next == '$') {
      *out++ = '$';
      continue;
    }
    const std::string_view arg = args[next - '0'];
    if (arg.empty()) continue;
    const char* src = arg.data();
    if (in_output(src)) src = data + (src - old_data);
    std::memcpy(out, src, arg.size());
    out += arg.size();
  }
}

Arg::Arg(const void* value) : AlphaNum("NULL") {
  if (value == nullptr) return;
  char* const end = digits_ + sizeof(digits_);
  char* begin = strings_internal::FormatHexBackward(Hex(value), end);
  *--begin = 'x';
  *--begin = '0';
  piece_ = std::string_view(begin, static_cast<size_t>(end - begin));
}

}  // namespace substitute_internal
ZELK_NAMESPACE_END
