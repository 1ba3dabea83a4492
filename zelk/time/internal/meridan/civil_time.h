// The engine's civil-time types, under the names the zone code uses:
// civil_second ... civil_year, weekday and the weekday/year-day helpers.
//
//   meridan::civil_second cs(2024, 3, 31, 2, 30, 0);
//   meridan::weekday wd = meridan::get_weekday(cs);
//
// See civil_time_detail.h for the semantics.

#ifndef ZELK_TIME_INTERNAL_MERIDAN_CIVIL_TIME_H_
#define ZELK_TIME_INTERNAL_MERIDAN_CIVIL_TIME_H_

#include "zelk/base/config.h"
#include "zelk/time/internal/meridan/civil_time_detail.h"

ZELK_NAMESPACE_BEGIN
namespace time_internal {
namespace meridan {

using civil_year = detail::civil_year;
using civil_month = detail::civil_month;
using civil_day = detail::civil_day;
using civil_hour = detail::civil_hour;
using civil_minute = detail::civil_minute;
using civil_second = detail::civil_second;
using year_t = detail::year_t;
using diff_t = detail::diff_t;

using detail::get_weekday;
using detail::get_yearday;
using detail::next_weekday;
using detail::prev_weekday;
using detail::weekday;

}  // namespace meridan
}  // namespace time_internal
ZELK_NAMESPACE_END

#endif  // ZELK_TIME_INTERNAL_MERIDAN_CIVIL_TIME_H_
