// Time stamps of the written records.
#include "common/server/rfc3339_time.hpp"

#include <gtest/gtest.h>

namespace quorel {
namespace {

TEST(Rfc3339Utc, FractionDigitsFollowThePrecision) {
  using namespace std::chrono;
  const sys_seconds base = sys_days(year{2026} / 12 / 31) + hours(1) + minutes(2) + seconds(3);
  const std::pair<nanoseconds, const char*> cases[] = {
      {nanoseconds(0), "2026-12-31T01:02:03+00:00"},
      {milliseconds(120), "2026-12-31T01:02:03.120+00:00"},
      {microseconds(5), "2026-12-31T01:02:03.000005+00:00"},
      {nanoseconds(7), "2026-12-31T01:02:03.000000007+00:00"},
      {nanoseconds(999999999), "2026-12-31T01:02:03.999999999+00:00"},
  };
  for (const auto& [extra, text] : cases) {
    // The sum counts in nanoseconds and needs a cast to the clock's own unit. A coarser clock
    // would cut off the last digits.
    EXPECT_EQ(rfc3339_utc(system_clock::time_point(
                  duration_cast<system_clock::duration>(base.time_since_epoch() + extra))),
              text);
  }
  // The epoch has no fraction either, and the offset is written +00:00, not Z.
  EXPECT_EQ(rfc3339_utc(system_clock::time_point{}), "1970-01-01T00:00:00+00:00");
}

}  // namespace
}  // namespace quorel
