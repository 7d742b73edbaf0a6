#include "age_arithmetic.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr std::int32_t max32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t min32 = std::numeric_limits<std::int32_t>::min();

// Figures as an array, so a mismatch prints all nine side by side.
using figure_list = std::array<std::int64_t, 9>;

figure_list figures_of(const age_figures& age) {
  return {age.years,        age.months, age.days,    age.total_days, age.weeks,
          age.total_months, age.hours,  age.minutes, age.seconds};
}

struct age_case {
  std::string name;
  entered_date birth;
  entered_date target;
  figure_list expected;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const age_case& example, std::ostream* out) {
  *out << example.name;
}

// Fields are day, month, year; figures are years, months, days, total_days,
// weeks, total_months, hours, minutes, seconds.
const age_case age_cases[] = {
    {"ordinary_age",
     {10, 3, 1990},
     {20, 8, 2020},
     {30, 5, 10, 11115, 1587, 370, 266760, 16005600, 960336000}},
    {"equal_day_and_month_both_borrow",
     {15, 6, 2000},
     {15, 6, 2020},
     {19, 11, 30, 7306, 1043, 243, 175344, 10520640, 631238400}},
    {"same_date_twice",
     {1, 1, 2000},
     {1, 1, 2000},
     {0, 11, 30, 371, 53, 12, 8904, 534240, 32054400}},
    {"all_zero",
     {0, 0, 0},
     {0, 0, 0},
     {0, 11, 30, 371, 53, 12, 8904, 534240, 32054400}},
    {"target_before_birth_keeps_years_at_zero",
     {10, 5, 2000},
     {5, 3, 1990},
     {0, 9, 25, 304, 43, 10, 7296, 437760, 26265600}},
    {"day_count_zero_after_borrow",
     {31, 1, 2000},
     {1, 3, 2000},
     {0, 1, 0, 31, 4, 1, 744, 44640, 2678400}},
    {"year_and_ten_days_is_twelve_months",
     {10, 3, 2000},
     {20, 3, 2001},
     {0, 12, 10, 382, 54, 12, 9168, 550080, 33004800}},
    {"exactly_one_year_is_not_a_year",
     {1, 1, 2000},
     {1, 1, 2001},
     {0, 11, 30, 371, 53, 12, 8904, 534240, 32054400}},
    {"zero_months_after_december_borrow",
     {15, 12, 2000},
     {10, 1, 2001},
     {0, 0, 25, 25, 3, 0, 600, 36000, 2160000}},
    {"negative_count_truncates_toward_zero",
     {1, 100, 2000},
     {3, 5, 2000},
     {0, -83, 2, -2571, -367, -85, -61704, -3702240, -222134400}},
    // Past about 68 years the seconds no longer fit in 32 bits.
    {"seventy_seven_years",
     {29, 2, 1948},
     {1, 3, 2026},
     {77, 12, 2, 28479, 4068, 949, 683496, 41009760, 2460585600}},
    {"hundred_and_twenty_years",
     {1, 1, 1900},
     {15, 12, 2020},
     {120, 11, 14, 44155, 6307, 1471, 1059720, 63583200, 3814992000}},
    // At the 32-bit limits the borrows and sums themselves leave 32 bits.
    {"lowest_birth_highest_target",
     {min32, min32, min32},
     {max32, max32, max32},
     {4294967295, 4294967295, 4294967295, 1705102016115, 243586002302,
      56836733870, 40922448386760, 2455346903205600, 147320814192336000}},
    {"highest_birth_lowest_target",
     {max32, max32, max32},
     {min32, min32, min32},
     {0, -4294967284, -4294967265, -137438953069, -19634136152, -4581298435,
      -3298534873656, -197912092419360, -11874725545161600}},
    {"lowest_birth_day_against_zero_target",
     {min32, 0, 0},
     {0, 0, 0},
     {0, 12, 2147483648, 2147484020, 306783431, 71582800, 51539616480,
      3092376988800, 185542619328000}},
};

class compute_age_test : public testing::TestWithParam<age_case> {};

TEST_P(compute_age_test, gives_all_nine_figures) {
  const age_case& example = GetParam();
  EXPECT_EQ(figures_of(compute_age(example.birth, example.target)),
            example.expected);
}

INSTANTIATE_TEST_SUITE_P(age_examples, compute_age_test,
                         testing::ValuesIn(age_cases),
                         [](const testing::TestParamInfo<age_case>& example) {
                           return example.param.name;
                         });

}  // namespace
