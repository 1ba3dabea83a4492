// VLOG_IS_ON(n): whether verbose logging at level n is on for this file,
// under the global verbosity (--v) and the per-file list (--vmodule).
//
//   if (VLOG_IS_ON(2)) { ... expensive dump ... }
//   VLOG(1) << "detail";          // zelk/log/log.h
//
// Each use is a site with its own cached level: once it has run, a test is
// one relaxed load and a comparison.

#ifndef ZELK_LOG_VLOG_IS_ON_H_
#define ZELK_LOG_VLOG_IS_ON_H_

#include "zelk/base/attributes.h"
#include "zelk/log/internal/vlog_config.h"

#define ZELK_LOG_INTERNAL_VLOG_SITE_ENABLED(verbose_level)                                       \
  ([]() -> ::zelk::log_internal::VLogSite& {                                                     \
    ZELK_CONST_INIT static ::zelk::log_internal::VLogSite zelk_log_internal_vlog_site(__FILE__); \
    return zelk_log_internal_vlog_site;                                                          \
  }()                                                                                            \
               .IsEnabled(verbose_level))

#define VLOG_IS_ON(verbose_level) ZELK_LOG_INTERNAL_VLOG_SITE_ENABLED(verbose_level)

#endif  // ZELK_LOG_VLOG_IS_ON_H_
