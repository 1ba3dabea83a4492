// FlagStateInterface: a saved flag value that can be put back later
// (FlagSaver in zelk/flags/reflection.h keeps one per flag).
//
//   std::unique_ptr<FlagStateInterface> state = accessor.SaveState(flag);
//   ...
//   state->Restore();   // back to the saved value, if it changed

#ifndef ZELK_FLAGS_INTERNAL_COMMANDLINEFLAG_H_
#define ZELK_FLAGS_INTERNAL_COMMANDLINEFLAG_H_

#include "zelk/base/config.h"

ZELK_NAMESPACE_BEGIN
namespace flags_internal {

class FlagStateInterface {
 public:
  virtual ~FlagStateInterface();
  // Puts the saved value back.
  virtual void Restore() const = 0;
};

}  // namespace flags_internal
ZELK_NAMESPACE_END

#endif  // ZELK_FLAGS_INTERNAL_COMMANDLINEFLAG_H_
