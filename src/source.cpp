#include "age_arithmetic.hpp"
#include "console_window.hpp"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

constexpr std::string_view separator =
    ".......................................................";

// The flush puts the prompt on screen before the read waits. A read that
// stores nothing (end of input, or an earlier failed read) leaves 0.
std::int32_t ask(std::string_view prompt) {
  std::int32_t answer{};
  std::cout << prompt << std::flush;
  std::cin >> answer;
  return answer;
}

void print_separator() { std::cout << separator << std::endl; }

void print_total(std::int64_t figure, std::string_view unit_and_ending) {
  std::cout << "You are " << figure << unit_and_ending << std::endl;
}

void print_report(const age_figures& age) {
  std::cout << "You are " << age.years << " years and " << age.months
            << " month and " << age.days << " days old." << std::endl;
  print_total(age.total_days, " days old.");
  print_total(age.weeks, " weeks old.");
  print_total(age.total_months, " months old.");
  print_total(age.hours, " hours old.");
  print_total(age.minutes, " minutes old.");
  print_total(age.seconds, " seconds old.");
}

// The stream remembers any earlier write failure, so one check at the end
// covers every write as well as the final flush.
int flush_and_check_output() {
  std::cout.flush();
  if (std::cout) {
    return EXIT_SUCCESS;
  }
  std::cerr << "age_calculator: write error\n";
  return EXIT_FAILURE;
}

}  // namespace

int main() {
  // Braced initialisers run in order, so the prompts come in order too.
  const entered_date birth{
      .day = ask("Please enter the day which you was born in it : "),
      .month = ask("Please enter the month which you was born in it : "),
      .year = ask("Please enter the year which you was born in it : "),
  };
  print_separator();
  const entered_date target{
      .day = ask("Please enter the day which you want to calculate : "),
      .month = ask("Please enter the month which you want to calculate : "),
      .year = ask("Please enter the year which you want to calculate : "),
  };

  const age_figures age = compute_age(birth, target);
  print_separator();
  print_report(age);
  print_separator();

  // Where the window would close with the program, the report stays on
  // screen until the user is done with it; a write error shows there too.
  const bool window_closes = console_closes_with_program();
  if (window_closes) {
    std::cout << "Press Enter to close this window." << std::endl;
  }
  const int status = flush_and_check_output();
  if (window_closes) {
    wait_for_enter_at_console();
  }
  return status;
}
