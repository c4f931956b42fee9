/*
 * Checks how a number of seconds becomes a text of days, hours and minutes, and how the first word
 * of a text is read as that number. A text without a readable number gives "unknown", whereas any
 * number, however extreme, gives a formatted uptime.
 */
#include "common/agent/uptime.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorel {
namespace {

// Remainders are cut off, never rounded: 3599.99 seconds are 59 minutes. Negative values and NaN
// count as 0, and days too large for 64 bits stop at the largest value.
TEST(FormatUptime, Values) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double seconds;
    std::string text;
  } cases[] = {
      {86400 + 2 * 3600 + 3 * 60 + 4.5, "1j 2h 3m"},
      {86400, "1j 0h 0m"},
      {59.9, "0j 0h 0m"},
      {0, "0j 0h 0m"},
      {3599.99, "0j 0h 59m"},
      {-90000, "0j 0h 0m"},
      {std::nan(""), "0j 0h 0m"},
      {inf, "18446744073709551615j 0h 0m"},
      {1e30, "18446744073709551615j " + std::to_string(static_cast<uint64_t>(std::fmod(1e30, 86400) / 3600)) +
                 "h " + std::to_string(static_cast<uint64_t>(std::fmod(1e30, 3600) / 60)) + "m"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_uptime(c.seconds), c.text) << c.seconds;
}

// The whole first word must be a decimal number, so 12abc and 0x10 are unknown. Too many digits
// act as infinity, and 1e-400 acts as 0.
TEST(UptimeFromText, FirstWordOrUnknown) {
  struct Case {
    std::string text;
    std::string uptime;
  } cases[] = {
      {"93784.52 1234.00\n", "1j 2h 3m"},
      {"  \t93784", "1j 2h 3m"},
      {"\xE3\x80\x80"
       "3600.0\xC2\xA0"
       "7",
       "0j 1h 0m"},
      {"+3600 1", "0j 1h 0m"},
      {"3.6e3", "0j 1h 0m"},
      {"", "unknown"},
      {"   \n", "unknown"},
      {"abc 1", "unknown"},
      {"12abc 1", "unknown"},
      {"0x10", "unknown"},
      {"+-5", "unknown"},
      {"nan(1)", "unknown"},
      {"12\xFF", "unknown"},
      {"-5 1", "0j 0h 0m"},
      {"inf", "18446744073709551615j 0h 0m"},
      {std::string(400, '9'), "18446744073709551615j 0h 0m"},
      {"1e-400", "0j 0h 0m"},
  };
  for (const auto& c : cases) EXPECT_EQ(uptime_from_text(c.text), c.uptime) << c.text;
}

}  // namespace
}  // namespace quorel
