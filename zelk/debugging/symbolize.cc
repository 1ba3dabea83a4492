// The symbolizer of this build: it knows no symbols.  Keeping the calls
// here, not inline, lets a later build put a real symbolizer behind the same
// library without changing its users.

#include "zelk/debugging/symbolize.h"

#include "zelk/debugging/internal/symbolize.h"

ZELK_NAMESPACE_BEGIN

void InitializeSymbolizer(const char* /*argv0*/) {}

bool Symbolize(const void* /*pc*/, char* /*out*/, int /*out_size*/) { return false; }

namespace debugging_internal {

int InstallSymbolDecorator(SymbolDecorator /*decorator*/, void* /*arg*/) { return -1; }
bool RemoveSymbolDecorator(int /*ticket*/) { return false; }
bool RemoveAllSymbolDecorators() { return false; }

bool RegisterFileMappingHint(const void* /*start*/, const void* /*end*/, uint64_t /*offset*/,
                             const char* /*filename*/) {
  return false;
}
bool GetFileMappingHint(const void** /*start*/, const void** /*end*/, uint64_t* /*offset*/,
                        const char** /*filename*/) {
  return false;
}

}  // namespace debugging_internal
ZELK_NAMESPACE_END
