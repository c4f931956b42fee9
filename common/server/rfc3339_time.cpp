/*
 * Splits a time point into whole seconds and a nanosecond remainder, formats the calendar part,
 * then appends the fraction and a fixed UTC offset.
 */
#include "common/server/rfc3339_time.hpp"

#include <cstdio>

namespace quorel {

std::string rfc3339_utc(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ns_total = duration_cast<nanoseconds>(t.time_since_epoch());
  // Rounding down, not toward zero, keeps the remainder non-negative before 1970: half a second
  // before the epoch gives -1 s and 500000000 ns, printed as 1969-12-31T23:59:59.500+00:00.
  auto secs = floor<seconds>(ns_total);
  const auto nanos = (ns_total - secs).count();  // 0 .. 999999999
  const auto days = floor<std::chrono::days>(secs);
  const year_month_day ymd{sys_days(days)};
  const hh_mm_ss hms{secs - days};

  char out[64];
  int n = std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                        static_cast<int>(hms.seconds().count()));
  std::string text(out, static_cast<size_t>(n));
  if (nanos != 0) {
    // The coarser unit is tested first, since whole milliseconds also divide by 1000: 120000000
    // gives .120, while 1500000 gives .001500.
    if (nanos % 1000000 == 0) {
      n = std::snprintf(out, sizeof out, ".%03lld", static_cast<long long>(nanos / 1000000));
    } else if (nanos % 1000 == 0) {
      n = std::snprintf(out, sizeof out, ".%06lld", static_cast<long long>(nanos / 1000));
    } else {
      n = std::snprintf(out, sizeof out, ".%09lld", static_cast<long long>(nanos));
    }
    text.append(out, static_cast<size_t>(n));
  }
  text += "+00:00";
  return text;
}

}  // namespace quorel
