#ifndef AGE_CALCULATOR_AGE_ARITHMETIC_HPP
#define AGE_CALCULATOR_AGE_ARITHMETIC_HPP

#include <cstdint>

// A date exactly as the user typed it; no range is implied, so zero and
// negative values pass through like any other.
struct entered_date {
  std::int32_t day{};
  std::int32_t month{};
  std::int32_t year{};
};

// 64 bits so that every figure is exact for any pair of 32-bit dates: seconds
// would already overflow 32 bits for anyone older than about 68 years.
struct age_figures {
  std::int64_t years{};
  std::int64_t months{};
  std::int64_t days{};
  std::int64_t total_days{};
  std::int64_t weeks{};
  std::int64_t total_months{};
  std::int64_t hours{};
  std::int64_t minutes{};
  std::int64_t seconds{};
};

// Column subtraction with borrowing and fixed unit lengths; consults no
// calendar and rejects nothing.
age_figures compute_age(entered_date birth, entered_date target);

#endif
