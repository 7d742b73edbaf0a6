#include "age_arithmetic.hpp"

#include <cstdint>

namespace {

// Named for the figure each feeds: the borrow, the day count and the month
// total deliberately use different month lengths.
constexpr std::int64_t days_per_borrowed_month = 30;
constexpr std::int64_t months_per_borrowed_year = 12;
constexpr std::int64_t days_per_year_in_day_count = 365;
constexpr std::int64_t days_per_month_in_day_count = 31;
constexpr std::int64_t days_per_week = 7;
constexpr std::int64_t days_per_month_in_month_total = 30;
constexpr std::int64_t hours_per_day = 24;
constexpr std::int64_t minutes_per_hour = 60;
constexpr std::int64_t seconds_per_minute = 60;

}  // namespace

age_figures compute_age(entered_date birth, entered_date target) {
  // Widened before any arithmetic, so that borrows and sums on inputs near
  // the 32-bit limits cannot overflow.
  std::int64_t target_day = target.day;
  std::int64_t target_month = target.month;
  std::int64_t target_year = target.year;

  age_figures age;

  // An equal day or month borrows too: the comparisons are strict.
  if (target_day <= birth.day) {
    target_month -= 1;
    target_day += days_per_borrowed_month;
  }
  age.days = target_day - birth.day;

  if (target_month <= birth.month) {
    target_year -= 1;
    target_month += months_per_borrowed_year;
  }
  age.months = target_month - birth.month;

  age.years = target_year > birth.year ? target_year - birth.year : 0;

  age.total_days = days_per_year_in_day_count * age.years +
                   days_per_month_in_day_count * age.months + age.days;
  // Integer division truncates toward zero, also for a negative day count.
  age.weeks = age.total_days / days_per_week;
  age.total_months = age.total_days / days_per_month_in_month_total;
  age.hours = age.total_days * hours_per_day;
  age.minutes = age.hours * minutes_per_hour;
  age.seconds = age.minutes * seconds_per_minute;
  return age;
}
