#include "console_window.hpp"

// Outside Windows a console is a terminal that outlives the program.

bool console_closes_with_program() { return false; }

void wait_for_enter_at_console() {}
