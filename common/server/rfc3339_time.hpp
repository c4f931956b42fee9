#pragma once
// Time stamps of the records the console writes: UTC in RFC 3339 form.
#include <chrono>
#include <string>

namespace quorel {

// "2026-12-31T01:02:03+00:00"; a fraction only when the nanoseconds are not 0:
// 3 digits for whole milliseconds, 6 for whole microseconds, else 9.
std::string rfc3339_utc(std::chrono::system_clock::time_point t);

}  // namespace quorel
