"""Runs every example in a document against the built age_calculator and
compares what it shows with what the document says, so that a document is
never trusted, only checked.

Usage: document_examples.py DOCUMENT -- [LAUNCHER...] PROGRAM

An example is a command line starting with "$ " in a README ```text block or
a manual page's .nf block, followed by its output. "$ age_calculator" alone is
a session at a terminal: the answers after the prompts are typed, each once
the screen shows everything above it. Any other command runs in sh, with the
program first on PATH, through a pipe; standard output and standard error
are compared byte for byte, as CR LF lines for a Windows program (*.exe).
Exits 77 (skipped) only when a terminal example cannot be seen for want of
pyte (Wine's console needs it).
"""

import argparse
import dataclasses
import os
import pathlib
import re
import shlex
import subprocess
import sys
import tempfile

import dialogue
import terminal
from program import ProgramTest, run_suite

TERMINAL_COMMAND = "age_calculator"


@dataclasses.dataclass(frozen=True)
class Example:
    document: str
    line: int
    command: str
    output: tuple

    def __str__(self):
        return f"{self.document}, line {self.line}: $ {self.command}"


def markdown_blocks(text):
    """(line number, lines) of each ```text block, unindented."""
    lines = text.split("\n")
    number = 0
    while number < len(lines):
        opening = re.fullmatch(r"( *)```text", lines[number])
        number += 1
        if not opening:
            continue
        indent = len(opening.group(1))
        first = number
        while not re.fullmatch(r" *```", lines[number]):
            number += 1
        yield first + 1, [line[indent:] for line in lines[first:number]]


def roff_text(line):
    """A line of a manual page's no-fill block as the reader sees it."""
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\&", "").replace("\\-", "-").replace("\\e", "\\")


def man_blocks(text):
    """(line number, lines) of each .nf ... .fi block."""
    lines = text.split("\n")
    for number, line in enumerate(lines):
        if line == ".nf":
            end = lines.index(".fi", number)
            yield number + 2, [roff_text(line) for line in
                               lines[number + 1:end]]


def examples(path):
    text = path.read_text("utf-8")
    blocks = man_blocks(text) if re.search(r"\.\d$", path.name) \
        else markdown_blocks(text)
    found = []
    for first, lines in blocks:
        for offset, line in enumerate(lines):
            if not line.startswith("$ "):
                continue
            output = []
            for following in lines[offset + 1:]:
                if following.startswith("$ "):
                    break
                output.append(following)
            found.append(Example(path.name, first + offset, line[2:],
                                 tuple(output)))
    return found


def typed_part(line):
    """What the user typed on a line of a terminal session, or None when the
    program wrote all of it. Typing follows the last prompt on a line, unless
    the prompts ran on into a separator without waiting; a line with no
    prompt that the program does not write is typed whole."""
    ends = [line.rfind(prompt.rstrip()) + len(prompt.rstrip())
            for prompt in dialogue.PROMPTS if prompt.rstrip() in line]
    if not ends:
        program_line = (line == dialogue.SEPARATOR
                        or line.startswith("You are "))
        return None if program_line else line
    rest = line[max(ends):].removeprefix(" ")
    return None if rest == dialogue.SEPARATOR else rest


def terminal_steps(output):
    """(screen, typed) for each time the user types, in order."""
    steps = []
    for number, line in enumerate(output):
        typed = typed_part(line)
        if typed is not None:
            shown = "\n".join(output[:number] + (line[:len(line) - len(typed)],))
            steps.append((shown, typed + "\n"))
    return steps


class DocumentExamples(ProgramTest):
    document = None  # set by main() before the suite loads

    def setUp(self):
        self.examples = examples(self.document)
        self.assertTrue(self.examples, f"{self.document.name} has no examples")

    def test_terminal_sessions(self):
        sessions = [example for example in self.examples
                    if example.command == TERMINAL_COMMAND]
        if sessions and not terminal.can_show(self.program.windows):
            self.skipTest("needs pyte (Debian: python3-pyte)")
        for example in sessions:
            with self.subTest(str(example)):
                self.converse(terminal_steps(example.output),
                              "\n".join(example.output))

    def test_shell_commands(self):
        with tempfile.TemporaryDirectory() as scratch:
            # The name the documents use, starting the program under test.
            launcher = pathlib.Path(scratch, TERMINAL_COMMAND)
            launcher.write_text("#!/bin/sh\nexec " + shlex.join(self.program.command)
                                + ' "$@"\n', encoding="utf-8")
            launcher.chmod(0o755)
            environment = {**os.environ,
                           "PATH": scratch + os.pathsep + os.environ["PATH"]}
            for example in self.examples:
                if example.command == TERMINAL_COMMAND:
                    continue
                with self.subTest(str(example)):
                    result = subprocess.run(
                        ["sh", "-c", example.command], cwd=scratch,
                        env=environment, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                        timeout=60, check=False)
                    self.assertEqual(
                        result.stdout.decode(),
                        "".join(line + self.program.newline
                                for line in example.output))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("document", type=pathlib.Path)
    parser.add_argument("command", nargs="+",
                        help="launcher words, if any, then the program")
    arguments = parser.parse_args()
    DocumentExamples.document = arguments.document
    return run_suite(DocumentExamples, arguments.command)


if __name__ == "__main__":
    sys.exit(main())
