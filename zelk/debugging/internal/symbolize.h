// The symbolizer's extension points: decorators that add to a symbol's text
// and hints naming the file behind a mapping.  This build's symbolizer finds
// no names, so none of them has an effect: installing fails (-1), removing
// and registering return false.

#ifndef ZELK_DEBUGGING_INTERNAL_SYMBOLIZE_H_
#define ZELK_DEBUGGING_INTERNAL_SYMBOLIZE_H_

#include <cstddef>
#include <cstdint>

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace debugging_internal {

struct SymbolDecoratorArgs {
  const void* pc;        // the address being symbolized
  ptrdiff_t relocation;  // load bias of the object that holds it
  int fd;                // its file, open for reading, or -1
  char* symbol_buf;      // the symbol so far, to be amended in place
  size_t symbol_buf_size;
  char* tmp_buf;  // scratch space
  size_t tmp_buf_size;
  void* arg;  // the decorator's own argument
};
using SymbolDecorator = void (*)(const SymbolDecoratorArgs*);

// A ticket for RemoveSymbolDecorator, or -1 when none can be installed.
int InstallSymbolDecorator(SymbolDecorator decorator, void* arg);
bool RemoveSymbolDecorator(int ticket);
bool RemoveAllSymbolDecorators();

// Tells the symbolizer that [start, end) maps filename from offset.
bool RegisterFileMappingHint(const void* start, const void* end, uint64_t offset,
                             const char* filename);
// The hint covering *start, narrowing [*start, *end) to it.
bool GetFileMappingHint(const void** start, const void** end, uint64_t* offset,
                        const char** filename);

}  // namespace debugging_internal
ZELK_NAMESPACE_END

#endif  // ZELK_DEBUGGING_INTERNAL_SYMBOLIZE_H_
