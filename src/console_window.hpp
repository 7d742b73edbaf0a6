#ifndef AGE_CALCULATOR_CONSOLE_WINDOW_HPP
#define AGE_CALCULATOR_CONSOLE_WINDOW_HPP

// A console window made for this program alone, as Windows makes one for a
// program started from Explorer, closes the moment the program ends and takes
// the report with it. Terminals and shells outlive the programs they start.
// The build picks the one implementation that suits the platform.

// Whether standard output is such a window.
bool console_closes_with_program();

// Waits until Enter is pressed at the console, or its input ends. Keys
// pressed before the call (answers typed ahead, the rest of a line the
// dialogue did not read) do not count.
void wait_for_enter_at_console();

#endif
