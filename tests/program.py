"""The program under test as the Python test drivers see it: the command
that starts it, the base of their test cases, and how a driver runs a suite.

A driver takes the command after "--": launcher words, if any, then the
program. A program named *.exe is a Windows program, which writes CR LF
line ends and has no POSIX devices."""

import dataclasses
import os
import subprocess
import unittest

import terminal

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests


def windows_path(path):
    """A Linux path as a Windows program under Wine sees it: drive Z: is /."""
    return "Z:" + str(path).replace("/", "\\")


@dataclasses.dataclass(frozen=True)
class Program:
    command: tuple
    windows: bool

    @classmethod
    def from_words(cls, words):
        """From the command line's words; the program's path made absolute."""
        path = os.path.abspath(words[-1])
        return cls(command=(*words[:-1], path), windows=path.endswith(".exe"))

    def in_cmd(self, path):
        """The command that runs a Windows program or script in Command
        Prompt (cmd, under the program's launcher, Wine)."""
        return (*self.command[:-1], "cmd", "/c", windows_path(path))

    @property
    def at_a_shell(self):
        """The command as a user at a shell starts the program. A Windows
        program then shares the console of the shell, as in Command Prompt;
        started alone, it would own its console, as when started from
        Explorer."""
        return self.in_cmd(self.command[-1]) if self.windows else self.command

    @property
    def under_node(self):
        """A WebAssembly module run by Node, whose process owns the
        descriptors and the signals: it ignores SIGPIPE, so a reader gone
        is a write error, and opens /dev/null in place of a closed
        standard descriptor before the module runs."""
        return (self.command[-1].endswith(".wasm")
                and os.path.basename(self.command[0]) == "node")

    @property
    def newline(self):
        return "\r\n" if self.windows else "\n"

    def run_piped(self, stdin_bytes, arguments=(), **options):
        options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE,
                   **options}
        return subprocess.run([*self.command, *arguments], input=stdin_bytes,
                              timeout=60, check=False, **options)


class ProgramTest(unittest.TestCase):
    maxDiff = None
    program = None  # set by run_suite() before the suite loads

    def before_typing(self, session):
        """What a test case checks of the waiting program (a
        terminal.Terminal) before each answer is typed in converse():
        nothing, unless it says otherwise."""

    def converse(self, steps, final_screen, command=None):
        """Starts the program at a terminal, from a shell unless command says
        otherwise. For each (screen, typed) step, waits until the screen
        shows exactly that, calls before_typing, then types; at the end
        checks that the program ends with status 0 and the whole screen."""
        session = terminal.Terminal(command or self.program.at_a_shell)
        try:
            for screen, typed in steps:
                shown = session.wait_for(screen)
                status = session.status()
                self.assertEqual(
                    shown, terminal.as_shown(screen),
                    f"within {terminal.PROMPT_LIMIT} s the screen shows the first "
                    "text, not the second" if status is None else
                    f"the program ended with status {status}, its screen the "
                    "first text, not the second")
                self.before_typing(session)
                if self.program.windows:
                    self.assertTrue(session.wait_for_console(),
                                    "Wine's console did not take the terminal")
                session.type(typed)
            self.assertEqual(session.finish(), 0)
            self.assertEqual(session.shown(), terminal.as_shown(final_screen))
        finally:
            session.close()


def run_suite(case_class, program_words):
    """Runs one TestCase class against the program; returns the exit status:
    1 on a failure, SKIPPED when a test could not run here, else 0."""
    ProgramTest.program = Program.from_words(program_words)
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(case_class)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return SKIPPED if result.skipped else 0
