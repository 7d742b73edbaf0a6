"""Drives the built age_calculator through a pipe, a pseudo-terminal and
unwritable outputs, comparing every byte it writes.

Usage: console_test.py [--windows] SUITE -- [LAUNCHER...] PROGRAM

The command after -- starts the program: a launcher such as wine or valgrind
may come before it. A suite that cannot run here exits with status 77, which
CTest reports as skipped.
"""

import argparse
import os
import platform
import pty
import select
import signal
import subprocess
import sys
import time
import unittest

# Set from the command line: what starts the program, and its line end.
COMMAND = []
WINDOWS = False
NEWLINE = "\n"
SKIPPED = 77

BIRTH_PROMPTS = (
    "Please enter the day which you was born in it : ",
    "Please enter the month which you was born in it : ",
    "Please enter the year which you was born in it : ",
)
TARGET_PROMPTS = (
    "Please enter the day which you want to calculate : ",
    "Please enter the month which you want to calculate : ",
    "Please enter the year which you want to calculate : ",
)
SEPARATOR = "." * 55


def report(years, months, days, total_days, weeks, total_months, hours,
           minutes, seconds, newline=None):
    newline = newline or NEWLINE
    lines = (
        SEPARATOR,
        f"You are {years} years and {months} month and {days} days old.",
        f"You are {total_days} days old.",
        f"You are {weeks} weeks old.",
        f"You are {total_months} months old.",
        f"You are {hours} hours old.",
        f"You are {minutes} minutes old.",
        f"You are {seconds} seconds old.",
        SEPARATOR,
    )
    return "".join(line + newline for line in lines)


def piped_prompts(newline=None):
    """Through a pipe nothing is echoed, so the prompts run together."""
    newline = newline or NEWLINE
    return ("".join(BIRTH_PROMPTS) + SEPARATOR + newline
            + "".join(TARGET_PROMPTS))

ORDINARY_ANSWERS = b"10 3 1990 20 8 2020\n"
ORDINARY_AGE = (30, 5, 10, 11115, 1587, 370, 266760, 16005600, 960336000)
ALL_ZERO_AGE = (0, 11, 30, 371, 53, 12, 8904, 534240, 32054400)
# Birth day 12; the letters fail the month read, so everything else is 0.
DIGITS_THEN_LETTERS_AGE = (0, 11, 18, 359, 51, 11, 8616, 516960, 31017600)


def run_piped(stdin_bytes, arguments=(), **options):
    options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **options}
    return subprocess.run([*COMMAND, *arguments], input=stdin_bytes,
                          timeout=60, check=False, **options)


class PipedDialogue(unittest.TestCase):
    def test_whole_transcript_of_an_ordinary_run(self):
        result = run_piped(ORDINARY_ANSWERS)
        self.assertEqual(
            result.stdout.decode(),
            ("Please enter the day which you was born in it : "
             "Please enter the month which you was born in it : "
             "Please enter the year which you was born in it : "
             ".......................................................\n"
             "Please enter the day which you want to calculate : "
             "Please enter the month which you want to calculate : "
             "Please enter the year which you want to calculate : "
             ".......................................................\n"
             "You are 30 years and 5 month and 10 days old.\n"
             "You are 11115 days old.\n"
             "You are 1587 weeks old.\n"
             "You are 370 months old.\n"
             "You are 266760 hours old.\n"
             "You are 16005600 minutes old.\n"
             "You are 960336000 seconds old.\n"
             ".......................................................\n"
             ).replace("\n", NEWLINE))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")

    def test_inputs_give_prompts_and_report_and_status_zero(self):
        cases = (
            ("one number per line", b"10\n3\n1990\n20\n8\n2020\n",
             ORDINARY_AGE),
            ("answers ending in CR LF",
             b"10\r\n3\r\n1990\r\n20\r\n8\r\n2020\r\n", ORDINARY_AGE),
            ("mixed white space, last number ends the input",
             b"  10\t3\r\n\n1990 20\n8 2020", ORDINARY_AGE),
            ("explicit plus signs", b"+15 +6 +2000 15 6 2020\n",
             (19, 11, 30, 7306, 1043, 243, 175344, 10520640, 631238400)),
            ("negative figure prints with a minus sign",
             b"1 100 2000 3 5 2000\n",
             (0, -83, 2, -2571, -367, -85, -61704, -3702240, -222134400)),
            ("seconds past 32 bits print exactly", b"1 1 1900 15 12 2020\n",
             (120, 11, 14, 44155, 6307, 1471, 1059720, 63583200,
              3814992000)),
            ("letters at the first prompt", b"abc\n", ALL_ZERO_AGE),
            ("digits followed by letters", b"12abc 3 1990 20 8 2020\n",
             DIGITS_THEN_LETTERS_AGE),
            ("number above the 32-bit range", b"99999999999 3 1990 20 8 2020\n",
             (0, 11, -2147483617, -2147483276, -306783325, -71582775,
              -51539598624, -3092375917440, -185542555046400)),
            ("number below the 32-bit range", b"-99999999999 3 1990 20 8 2020\n",
             (0, 12, 2147483648, 2147484020, 306783431, 71582800,
              51539616480, 3092376988800, 185542619328000)),
            ("end of input before any number", b"", ALL_ZERO_AGE),
            ("end of input after five numbers", b"10 3 1990 20 8\n",
             (0, 5, 10, 165, 23, 5, 3960, 237600, 14256000)),
        )
        for name, stdin_bytes, figures in cases:
            with self.subTest(name):
                result = run_piped(stdin_bytes)
                self.assertEqual(result.stdout.decode(),
                                 piped_prompts() + report(*figures))
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")

    def test_arguments_are_ignored(self):
        result = run_piped(b"", arguments=("--help", "1"))
        self.assertEqual(result.stdout.decode(),
                         piped_prompts() + report(*ALL_ZERO_AGE))
        self.assertEqual(result.returncode, 0)


class UnwritableOutput(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if WINDOWS:
            raise unittest.SkipTest("needs /dev/full and POSIX descriptors")

    def test_write_failure_is_reported_with_status_one(self):
        with open("/dev/full", "wb") as full_device:
            cases = (
                ("full device", {"stdout": full_device}),
                ("closed descriptor", {"stdout": subprocess.DEVNULL,
                                       "preexec_fn": lambda: os.close(1)}),
            )
            for name, stdout_setup in cases:
                with self.subTest(name):
                    result = run_piped(ORDINARY_ANSWERS, **stdout_setup)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stderr,
                                     b"age_calculator: write error\n")

    def test_reader_gone_ends_the_program_by_sigpipe(self):
        # As with other console tools: no message, the signal is the status.
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = run_piped(ORDINARY_ANSWERS, stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual(result.returncode, -signal.SIGPIPE)
        self.assertEqual(result.stderr, b"")


READ_SYSCALL = {"x86_64": 0, "aarch64": 63}.get(platform.machine())


class Terminal:
    """The program on a pseudo-terminal, typed at like a user would."""

    def __init__(self):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen(COMMAND, stdin=slave, stdout=slave,
                                        stderr=slave, start_new_session=True)
        os.close(slave)

    def wait_until_reading(self):
        """Returns once the program is blocked reading its standard input."""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise AssertionError("the program ended instead of waiting")
            with open(f"/proc/{self.process.pid}/syscall") as state:
                fields = state.read().split()
            if fields[:2] == [str(READ_SYSCALL), "0x0"]:
                return
            time.sleep(0.01)
        raise AssertionError("the program never waited for input")

    def read_screen(self, size):
        """Reads up to size bytes, or to the end, from what the program wrote."""
        screen = b""
        deadline = time.monotonic() + 10
        while len(screen) < size and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:  # the terminal closes once the program ends
                    break
                if not chunk:
                    break
                screen += chunk
        return screen.decode()

    def type(self, text):
        os.write(self.master, text.encode())

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)


class TerminalDialogue(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if WINDOWS:
            raise unittest.SkipTest("needs a POSIX terminal")
        if READ_SYSCALL is None or not os.path.exists("/proc/self/syscall"):
            raise unittest.SkipTest("cannot watch the read system call here")

    def converse(self, answers, ending):
        """Types each answer once the program waits, after checking that the
        screen holds exactly the expected text, then checks the ending."""
        terminal = Terminal()
        try:
            for screen, typed in answers:
                terminal.wait_until_reading()
                self.assertEqual(terminal.read_screen(len(screen)), screen)
                terminal.type(typed)
            self.assertEqual(terminal.read_screen(sys.maxsize), ending)
            self.assertEqual(terminal.process.wait(timeout=60), 0)
        finally:
            terminal.close()

    def test_each_prompt_waits_for_its_answer(self):
        # The terminal echoes each answer and its Enter, and shows every line
        # end as carriage return and line feed.
        self.converse(
            [(BIRTH_PROMPTS[0], "10\r"),
             ("10\r\n" + BIRTH_PROMPTS[1], "3\r"),
             ("3\r\n" + BIRTH_PROMPTS[2], "1990\r"),
             ("1990\r\n" + SEPARATOR + "\r\n" + TARGET_PROMPTS[0], "20\r"),
             ("20\r\n" + TARGET_PROMPTS[1], "8\r"),
             ("8\r\n" + TARGET_PROMPTS[2], "2020\r")],
            "2020\r\n" + report(*ORDINARY_AGE, newline="\r\n"))

    def test_one_line_answers_the_remaining_prompts_at_once(self):
        cases = (
            ("six numbers", "10 3 1990 20 8 2020", ORDINARY_AGE),
            ("digits followed by letters", "12abc", DIGITS_THEN_LETTERS_AGE),
        )
        for name, line, figures in cases:
            with self.subTest(name):
                self.converse(
                    [(BIRTH_PROMPTS[0], line + "\r")],
                    line + "\r\n" + BIRTH_PROMPTS[1] + BIRTH_PROMPTS[2]
                    + SEPARATOR + "\r\n" + "".join(TARGET_PROMPTS)
                    + report(*figures, newline="\r\n"))


SUITES = {
    "pipe": PipedDialogue,
    "terminal": TerminalDialogue,
    "unwritable": UnwritableOutput,
}


def main():
    global COMMAND, WINDOWS, NEWLINE
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--windows", action="store_true",
                        help="a Windows program: CR LF line ends, no POSIX "
                        "terminal or devices")
    parser.add_argument("suite", choices=SUITES)
    parser.add_argument("command", nargs="+",
                        help="launcher words, if any, then the program")
    arguments = parser.parse_args()
    COMMAND = [*arguments.command[:-1], os.path.abspath(arguments.command[-1])]
    WINDOWS = arguments.windows
    NEWLINE = "\r\n" if WINDOWS else "\n"

    suite = unittest.defaultTestLoader.loadTestsFromTestCase(
        SUITES[arguments.suite])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    # A suite skipped whole (in setUpClass) counts no test as run.
    if result.skipped and len(result.skipped) >= result.testsRun:
        return SKIPPED
    return 0


if __name__ == "__main__":
    sys.exit(main())
