"""Drives the built age_calculator through a pipe, a pseudo-terminal and
unwritable outputs.

Usage: console_test.py SUITE -- [LAUNCHER...] PROGRAM

The command after -- starts the program: a launcher such as wine or valgrind
may come before it. A suite that cannot run here exits with status 77, which
CTest reports as skipped.
"""

import argparse
import contextlib
import os
import pathlib
import platform
import signal
import subprocess
import sys
import time
import unittest

from age_calculator_tools import dialogue
from age_cases import age_cases
from program import ProgramTest, run_suite

AGE_CASES = age_cases()


def figures_of(case_name):
    return AGE_CASES[case_name][2]


# Birth day 12; the letters fail the month read, so everything else is 0.
DIGITS_THEN_LETTERS_AGE = (0, 11, 18, 359, 51, 11, 8616, 516960, 31017600)


class PipedDialogue(ProgramTest):
    def assert_piped_run(self, stdin_bytes, figures, arguments=()):
        result = self.program.run_piped(stdin_bytes, arguments)
        self.assertEqual(result.stdout.decode(),
                         dialogue.piped_transcript(figures,
                                                   self.program.newline))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")

    def test_every_age_case_typed_as_six_numbers(self):
        for name, (birth, target, figures) in AGE_CASES.items():
            with self.subTest(name):
                answers = " ".join(str(number) for number in birth + target)
                self.assert_piped_run(answers.encode() + b"\n", figures)

    def test_any_input_gives_prompts_and_report_and_status_zero(self):
        cases = (
            ("one number per line", b"10\n3\n1990\n20\n8\n2020\n",
             dialogue.ORDINARY_AGE),
            ("answers ending in CR LF",
             b"10\r\n3\r\n1990\r\n20\r\n8\r\n2020\r\n", dialogue.ORDINARY_AGE),
            ("mixed white space, last number ends the input",
             b"  10\t3\r\n\n1990 20\n8 2020", dialogue.ORDINARY_AGE),
            ("explicit plus signs", b"+15 +6 +2000 15 6 2020\n",
             figures_of("equal_day_and_month_both_borrow")),
            ("letters at the first prompt", b"abc\n", figures_of("all_zero")),
            ("digits followed by letters", b"12abc 3 1990 20 8 2020\n",
             DIGITS_THEN_LETTERS_AGE),
            ("number above the 32-bit range", b"99999999999 3 1990 20 8 2020\n",
             (0, 11, -2147483617, -2147483276, -306783325, -71582775,
              -51539598624, -3092375917440, -185542555046400)),
            ("number below the 32-bit range", b"-99999999999 3 1990 20 8 2020\n",
             figures_of("lowest_birth_day_against_zero_target")),
            ("end of input before any number", b"", figures_of("all_zero")),
            ("end of input after five numbers", b"10 3 1990 20 8\n",
             (0, 5, 10, 165, 23, 5, 3960, 237600, 14256000)),
        )
        for name, stdin_bytes, figures in cases:
            with self.subTest(name):
                self.assert_piped_run(stdin_bytes, figures)

    def test_arguments_are_ignored(self):
        self.assert_piped_run(b"", figures_of("all_zero"),
                              arguments=("--help", "1"))


class UnwritableOutput(ProgramTest):
    @classmethod
    def setUpClass(cls):
        if cls.program.windows:
            raise unittest.SkipTest("needs /dev/full and POSIX descriptors")

    def test_write_failure_is_reported_with_status_one(self):
        with open("/dev/full", "wb") as full_device:
            cases = (("full device", {"stdout": full_device}),)
            if not self.program.under_node:
                cases += (("closed descriptor",
                           {"stdout": subprocess.DEVNULL,
                            "preexec_fn": lambda: os.close(1)}),)
            for name, stdout_setup in cases:
                with self.subTest(name):
                    result = self.program.run_piped(dialogue.ORDINARY_ANSWERS,
                                                    **stdout_setup)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr,
                                     b"age_calculator: write error\n")

    def test_reader_gone_ends_the_program_by_sigpipe(self):
        # As with other console tools: no message, the signal is the status;
        # but Node ignores the signal, so there the module meets a write
        # error.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = self.program.run_piped(dialogue.ORDINARY_ANSWERS,
                                            stdout=write_end)
        finally:
            os.close(write_end)
        if self.program.under_node:
            self.assertEqual((result.returncode, result.stderr),
                             (1, b"age_calculator: write error\n"))
        else:
            self.assertEqual((result.returncode, result.stderr),
                             (-signal.SIGPIPE, b""))


# The numbers of the read and readv system calls, where /proc shows what a
# process waits in.
READ_SYSCALL = {"x86_64": (0, 19), "aarch64": (63, 65)}.get(platform.machine())


def waiting_in_read(pid, limit=10):
    """Whether the process comes to block in read(0) or readv(0) within
    limit seconds, in any of its threads (a WASI runtime may read in one of
    its own)."""
    deadline = time.monotonic() + limit
    waits = {(str(number), "0x0") for number in READ_SYSCALL}
    while time.monotonic() < deadline:
        for thread in pathlib.Path(f"/proc/{pid}/task").iterdir():
            with contextlib.suppress(OSError), open(thread / "syscall",
                                                    encoding="ascii") as state:
                if tuple(state.read().split()[:2]) in waits:
                    return True
        time.sleep(0.01)
    return False


class TerminalDialogue(ProgramTest):
    @classmethod
    def setUpClass(cls):
        # On Linux each wait is also seen in the kernel, not only on screen;
        # Wine's console reads on the program's behalf, so there the screen
        # is the witness.
        cls.watch_reads = (not cls.program.windows and READ_SYSCALL is not None
                           and os.path.exists("/proc/self/syscall"))

    def before_typing(self, session):
        if self.watch_reads:
            self.assertTrue(waiting_in_read(session.pid),
                            "the program does not wait for input")

    def test_each_prompt_waits_for_its_answer(self):
        birth, target = dialogue.BIRTH_PROMPTS, dialogue.TARGET_PROMPTS
        screen = ""
        steps = []
        for prompt, answer in zip(
                (*birth, dialogue.SEPARATOR + "\n" + target[0], *target[1:]),
                ("10", "3", "1990", "20", "8", "2020")):
            screen += prompt
            steps.append((screen, answer + "\n"))
            screen += answer + "\n"
        self.converse(steps, screen + dialogue.report(dialogue.ORDINARY_AGE))

    def test_one_line_answers_the_remaining_prompts_at_once(self):
        cases = (
            ("six numbers", "10 3 1990 20 8 2020", dialogue.ORDINARY_AGE),
            ("digits followed by letters", "12abc", DIGITS_THEN_LETTERS_AGE),
        )
        first_prompt = dialogue.BIRTH_PROMPTS[0]
        for name, line, figures in cases:
            with self.subTest(name):
                self.converse(
                    [(first_prompt, line + "\n")],
                    first_prompt + line + "\n"
                    + dialogue.piped_transcript(figures).removeprefix(
                        first_prompt))


class OwnConsoleWindow(ProgramTest):
    """A Windows program started alone in its console, as from Explorer: the
    window would close with it, so it waits for Enter after the report.
    Started from a shell (the terminal suite) or piped (the pipe suite), it
    does not."""

    WAIT_SECONDS = 2  # long enough to show a wait, not only a slow exit

    @classmethod
    def setUpClass(cls):
        if not cls.program.windows:
            raise unittest.SkipTest("only Windows closes a program's window")

    def before_typing(self, session):
        time.sleep(self.WAIT_SECONDS)
        self.assertIsNone(session.status(), "the program ended without Enter")

    def test_report_stays_until_enter(self):
        prompt = dialogue.BIRTH_PROMPTS[0]
        cases = (
            ("six numbers", "10 3 1990 20 8 2020\n", dialogue.ORDINARY_AGE),
            ("an Enter typed ahead", "10 3 1990 20 8 2020\n\n",
             dialogue.ORDINARY_AGE),
            ("letters first, the rest of the line unread", "abc 3 1990\n",
             figures_of("all_zero")),
        )
        for name, typed, figures in cases:
            with self.subTest(name):
                line = typed.split("\n", 1)[0]
                screen = (prompt + line + "\n"
                          + dialogue.piped_transcript(figures).removeprefix(
                              prompt)
                          + dialogue.CLOSE_WINDOW_LINE)
                # Started alone, not from a shell: the console is its own.
                self.converse([(prompt, typed), (screen, "\n")], screen,
                              command=self.program.command)


SUITES = {
    "pipe": PipedDialogue,
    "terminal": TerminalDialogue,
    "window": OwnConsoleWindow,
    "unwritable": UnwritableOutput,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("suite", choices=SUITES)
    parser.add_argument("--registered", required=True,
                        help="every suite the build makes a test of, comma-separated")
    parser.add_argument("command", nargs="+",
                        help="launcher words, if any, then the program")
    arguments = parser.parse_args()
    # A suite written here but made a test of nowhere would never run.
    unregistered = sorted(set(SUITES) - set(arguments.registered.split(",")))
    if unregistered:
        print(f"console_test: no test runs the suite {', '.join(unregistered)}: "
              "add it to console_suites in tests/CMakeLists.txt")
        return 1
    return run_suite(SUITES[arguments.suite], arguments.command)


if __name__ == "__main__":
    sys.exit(main())
