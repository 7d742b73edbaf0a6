"""A program at a pseudo-terminal, typed at as a user would and seen as a
user sees it: the bytes it writes go through a terminal emulator, so Wine's
console, which draws with escape sequences (and needs pyte to be seen),
compares like a plain program's echo."""

import fcntl
import os
import pty
import select
import struct
import subprocess
import termios
import time

from age_calculator_tools import needs

# Without it plain text is still seen; escape sequences are not.
pyte = needs.optional("pyte")

# Wide and tall enough that no line of a dialogue wraps or scrolls away.
COLUMNS, LINES = 400, 100
PROMPT_LIMIT = 15  # seconds for the screen to show what is awaited
SETTLING = 1  # seconds without output after which a screen counts as settled


class PlainScreen:
    """Enough of a terminal for a program that writes only text and line
    ends, as a Linux program does here: a carriage return goes to the start
    of the line, a line feed down a line. It fails on anything else, such as
    the escape sequences that only a full emulator (pyte) can show."""

    def __init__(self):
        self.display = [""]
        self.row = self.column = 0

    def feed(self, data):
        for character in data.decode():
            if character == "\r":
                self.column = 0
            elif character == "\n":
                self.row += 1
                if self.row == len(self.display):
                    self.display.append("")
            elif character.isprintable():
                line = self.display[self.row].ljust(self.column)
                self.display[self.row] = (line[:self.column] + character
                                          + line[self.column + 1:])
                self.column += 1
            else:
                raise ValueError(f"{character!r} needs a terminal emulator: "
                                 + needs.lacking("pyte"))


def can_show(windows):
    """Whether a program's terminal can be seen here: Wine's console draws
    with escape sequences, which only pyte shows."""
    return pyte is not None or not windows


def as_shown(text):
    """text as a screen shows it: no blanks at the ends of lines (a screen
    cannot tell them from empty cells) and no empty lines at the end."""
    return "\n".join(line.rstrip() for line in text.split("\n")).rstrip("\n")


class Terminal:
    def __init__(self, command):
        self.master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ,
                    struct.pack("HHHH", LINES, COLUMNS, 0, 0))
        self.process = subprocess.Popen(command, stdin=slave, stdout=slave,
                                        stderr=slave, start_new_session=True)
        os.close(slave)
        if pyte is None:
            self.screen = self.stream = PlainScreen()
        else:
            self.screen = pyte.Screen(COLUMNS, LINES)
            self.stream = pyte.ByteStream(self.screen)
        self.closed = False

    def shown(self):
        """The screen's text, as as_shown() gives it."""
        return as_shown("\n".join(self.screen.display))

    def _take_output(self, seconds):
        """Feeds what the program wrote within seconds to the screen; returns
        whether anything came."""
        ready, _, _ = select.select([self.master], [], [], seconds)
        if not ready:
            return False
        try:
            chunk = os.read(self.master, 65536)
        except OSError:  # the terminal closes once the program has ended
            chunk = b""
        if not chunk:
            self.closed = True
            return False
        self.stream.feed(chunk)
        return True

    def wait_for(self, text, limit=PROMPT_LIMIT):
        """Waits until the screen shows text; returns what it shows then, at
        the limit, once the program has ended and written all it will, or
        once the screen has settled on what text does not begin with (what a
        program has written stays written)."""
        wanted = as_shown(text)
        deadline = time.monotonic() + limit
        last_output = time.monotonic()
        while (self.shown() != wanted and not self.closed
               and time.monotonic() < deadline):
            if self._take_output(0.05):
                last_output = time.monotonic()
            elif self.process.poll() is not None:
                # Ended: what is still on its way comes within a moment.
                while self._take_output(SETTLING):
                    pass
                break
            elif (time.monotonic() - last_output > SETTLING
                  and not wanted.startswith(self.shown())):
                break
        return self.shown()

    def type(self, text):
        """Types text; a line end in it is the Enter key."""
        os.write(self.master, text.replace("\n", "\r").encode())

    def finish(self, limit=60):
        """Waits for the program to end and shows all it wrote; returns its
        exit status. (Under Wine a helper may hold the terminal open a little
        longer, so output stops counting once the program has ended and a
        moment passes without any.)"""
        deadline = time.monotonic() + limit
        while not self.closed and time.monotonic() < deadline:
            came = self._take_output(0.2)
            if not came and self.process.poll() is not None:
                break
        return self.process.wait(timeout=max(deadline - time.monotonic(), 1))

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        os.close(self.master)
