/*
 * Sets the local time zone before marking logging initialised, so the initialised state never
 * precedes its zone.
 */
#include "zelk/log/initialize.h"

#include "zelk/log/internal/globals.h"
#include "zelk/time/internal/meridan/time_zone.h"
#include "zelk/time/time_zone.h"

ZELK_NAMESPACE_BEGIN

void InitializeLog() {
  log_internal::SetTimeZone(zelk::TimeZone(time_internal::meridan::local_time_zone()));
  log_internal::SetInitialized();
}

ZELK_NAMESPACE_END
