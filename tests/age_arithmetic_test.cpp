#include "age_arithmetic.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

namespace {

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

// The console test types the same cases into the program.
const age_case age_cases[] = {
#include "age_cases.inc"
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
