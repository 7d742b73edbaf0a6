#include "console_window.hpp"

#include <array>
#include <windows.h>

bool console_closes_with_program() {
  DWORD mode = 0;
  if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) {
    return false;  // output goes to a file or a pipe, not to a window
  }
  // A shell that started the program shares its console, and keeps it open.
  std::array<DWORD, 2> sharing{};
  return GetConsoleProcessList(sharing.data(),
                               static_cast<DWORD>(sharing.size())) == 1;
}

void wait_for_enter_at_console() {
  // The console itself, not standard input, which may hold unread answers.
  HANDLE console = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) {
    return;
  }
  FlushConsoleInputBuffer(console);
  // The console delivers a whole line at a time; it ends with the Enter.
  std::array<char, 256> typed{};
  DWORD count = 0;
  while (ReadConsoleA(console, typed.data(), static_cast<DWORD>(typed.size()),
                      &count, nullptr) != 0 &&
         count > 0 && typed.at(count - 1) != '\n') {
  }
  CloseHandle(console);
}
