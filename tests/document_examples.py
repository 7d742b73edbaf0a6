"""Runs every example in a document against the built age_calculator and
compares what it shows with what the document says, so that a document is
never trusted, only checked.

Usage: document_examples.py DOCUMENT -- [LAUNCHER...] PROGRAM

An example is a command line followed by its output, in a README ```text
block or a manual page's .nf block, starting with "$ ", or, in the Windows
README (*.txt), in a block indented by four blanks, starting with "> " (a
Command Prompt line; "PS> " lines, PowerShell's, are not run). The program's
name alone is a session at a terminal, from a shell: the answers after the
prompts are typed, each once the screen shows everything above it. Any other
"$ " command runs in sh, with the program first on PATH; the "> " commands
of one block run in one Command Prompt script, in a folder holding the
program. Standard output and standard error are compared byte for byte, as
CR LF lines for a Windows program (*.exe). With a Linux program, the Windows
README's terminal sessions and its answers piped from echo run as they would
from a shell (the same dialogue; only line ends differ), its other Command
Prompt lines only with the Windows program.
"""

import argparse
import dataclasses
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from age_calculator_tools import dialogue
from program import ProgramTest, run_suite

PROJECT = pathlib.Path(__file__).resolve().parent.parent


@dataclasses.dataclass(frozen=True)
class Example:
    document: str
    block: int  # the line where the example's block starts
    line: int
    prompt: str
    command: str
    output: tuple

    def __str__(self):
        return f"{self.document}, line {self.line}: {self.prompt}{self.command}"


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


def indented_blocks(text):
    """(line number, lines) of each run of lines indented by four blanks."""
    lines = text.split("\n")
    number = 0
    while number < len(lines):
        first = number
        while number < len(lines) and lines[number].startswith("    "):
            number += 1
        if number > first:
            yield first + 1, [line[4:] for line in lines[first:number]]
        number += 1


@dataclasses.dataclass(frozen=True)
class Syntax:
    """How a kind of document writes its examples."""
    blocks: object  # text -> (line number, lines) of each example block
    prompt: str  # what starts a command line
    program: str  # the program's name in commands
    shell: str  # what runs the other commands: sh or cmd


def syntax_of(path):
    if path.suffix == ".txt":
        return Syntax(indented_blocks, "> ", "age_calculator.exe", "cmd")
    if re.search(r"\.\d(\.in)?$", path.name):
        return Syntax(man_blocks, "$ ", "age_calculator", "sh")
    return Syntax(markdown_blocks, "$ ", "age_calculator", "sh")


def examples(path, syntax):
    text = path.read_text("utf-8")
    name = os.path.relpath(path.resolve(), PROJECT)
    found = []
    for first, lines in syntax.blocks(text):
        for offset, line in enumerate(lines):
            if not line.startswith(syntax.prompt):
                continue
            output = []
            for following in lines[offset + 1:]:
                if following.startswith(syntax.prompt):
                    break
                output.append(following)
            found.append(Example(name, first, first + offset, syntax.prompt,
                                 line[len(syntax.prompt):], tuple(output)))
    return found


# A Command Prompt line that another program's answers reach the program by.
PIPED_FROM_ECHO = re.compile(r"echo [0-9 -]+ \| age_calculator\.exe")

# What every prompt begins with and ends with: a document line that begins
# so, or holds that end, and matches none of the prompts is stale, not an
# answer to type. Either may be empty, as a wording may share no start.
PROMPT_START = os.path.commonprefix(dialogue.PROMPTS)
PROMPT_END = os.path.commonprefix([prompt[::-1] for prompt in dialogue.PROMPTS])[::-1].strip()


def like_a_prompt(text):
    return bool((PROMPT_START and text.startswith(PROMPT_START))
                or (PROMPT_END and PROMPT_END in text))


def typed_part(line):
    """What the user typed on a line of a terminal session, or None when the
    program wrote all of it. Typing follows the last prompt on a line, unless
    the prompts ran on into a separator without waiting; a line with no
    prompt that the program does not write is typed whole. Raises ValueError
    for what looks like a prompt and is none."""
    ends = [line.rfind(prompt.rstrip()) + len(prompt.rstrip())
            for prompt in dialogue.PROMPTS if prompt.rstrip() in line]
    rest = line[max(ends):].removeprefix(" ") if ends else line
    if like_a_prompt(rest):
        raise ValueError(f"{rest!r} looks like a prompt but is none of the "
                         "program's")
    if not ends:
        program_line = (line == dialogue.SEPARATOR
                        or line.startswith("You are "))
        return None if program_line else line
    return None if rest == dialogue.SEPARATOR else rest


def terminal_steps(example):
    """(screen, typed) for each time the user types, in order."""
    steps = []
    output = example.output
    for number, line in enumerate(output):
        try:
            typed = typed_part(line)
        except ValueError as problem:
            raise AssertionError(
                f"{example.document}, line {example.line + 1 + number}: "
                f"{problem}. The document or the tests' prompts are stale: "
                "the program's prompts are in src/source.cpp, the tests' copy "
                "in age_calculator_tools/dialogue.py.") from None
        if typed is not None:
            shown = "\n".join(output[:number] + (line[:len(line) - len(typed)],))
            steps.append((shown, typed + "\n"))
    return steps


class DocumentExamples(ProgramTest):
    document = None  # set by main() before the suite loads

    def setUp(self):
        self.syntax = syntax_of(self.document)
        self.examples = examples(self.document, self.syntax)
        self.assertTrue(self.examples, f"{self.document.name} has no examples")
        self.commands = [example for example in self.examples
                         if example.command != self.syntax.program]

    def expected_output(self, examples):
        return "".join(line + self.program.newline for example in examples
                       for line in example.output)

    def test_terminal_sessions(self):
        sessions = [example for example in self.examples
                    if example.command == self.syntax.program]
        for example in sessions:
            with self.subTest(str(example)):
                self.converse(terminal_steps(example),
                              "\n".join(example.output))

    def test_shell_commands(self):
        if self.syntax.shell == "cmd" and self.program.windows:
            self.run_in_cmd()
        elif self.syntax.shell == "cmd":
            # The same dialogue from another program is the same in sh; what
            # is Command Prompt's own (files, %ERRORLEVEL%) runs with the
            # Windows program alone.
            self.run_in_sh([example for example in self.commands
                            if PIPED_FROM_ECHO.fullmatch(example.command)])
        else:
            self.run_in_sh(self.commands)

    def run_in_sh(self, commands):
        with tempfile.TemporaryDirectory() as scratch:
            # The name the documents use, starting the program under test,
            # on PATH and where an unpacked archive holds it.
            launcher = pathlib.Path(scratch, "bin", self.syntax.program)
            launcher.parent.mkdir()
            launcher.write_text("#!/bin/sh\nexec " + shlex.join(self.program.command)
                                + ' "$@"\n', encoding="utf-8")
            launcher.chmod(0o755)
            environment = {**os.environ, "PATH": str(launcher.parent)
                           + os.pathsep + os.environ["PATH"]}
            for example in commands:
                with self.subTest(str(example)):
                    result = subprocess.run(
                        ["sh", "-c", example.command], cwd=scratch,
                        env=environment, stdin=subprocess.DEVNULL,
                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                        timeout=60, check=False)
                    self.assertEqual(result.stdout.decode(),
                                     self.expected_output([example]))

    def run_in_cmd(self):
        """Each block's commands as one script, in order, in one folder, as
        a user types them into one Command Prompt opened in the unzipped
        folder: a later block may use a file an earlier one wrote."""
        blocks = {}
        for example in self.commands:
            blocks.setdefault(example.block, []).append(example)
        with tempfile.TemporaryDirectory() as scratch:
            folder = pathlib.Path(scratch)
            shutil.copy(self.program.command[-1], folder / self.syntax.program)
            for block in blocks.values():
                with self.subTest(str(block[0])):
                    script = folder / "examples.cmd"
                    script.write_text(
                        "".join(f"{line}\r\n" for line in
                                ("@echo off", *(example.command
                                                for example in block))),
                        encoding="utf-8")
                    result = subprocess.run(
                        self.program.in_cmd(script), cwd=folder,
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                        stderr=subprocess.STDOUT, timeout=120, check=False)
                    self.assertEqual(result.stdout.decode(),
                                     self.expected_output(block))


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
