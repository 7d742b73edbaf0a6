"""A program at a pseudo-terminal, typed at as a user would and seen as a
user sees it: the bytes it writes go through a terminal emulator (pyte), so
Wine's console, which draws with escape sequences, compares like a plain
program's echo."""

import termios
import time

from age_calculator_tools import needs

pexpect = needs.required("pexpect")
pyte = needs.required("pyte")

# Wide and tall enough that no line of a dialogue wraps or scrolls away.
COLUMNS, LINES = 400, 100
PROMPT_LIMIT = 15  # seconds for the screen to show what is awaited
SETTLING = 1  # seconds without output after which a screen counts as settled


def as_shown(text):
    """text as a screen shows it: no blanks at the ends of lines (a screen
    cannot tell them from empty cells) and no empty lines at the end."""
    return "\n".join(line.rstrip() for line in text.split("\n")).rstrip("\n")


class Terminal:
    """The program started by COMMAND at a pseudo-terminal of its own
    (pexpect's), COLUMNS wide and LINES tall, as its controlling terminal."""

    def __init__(self, command):
        self.process = pexpect.spawn(command[0], list(command[1:]),
                                     dimensions=(LINES, COLUMNS))
        self.pid = self.process.pid
        self.screen = pyte.Screen(COLUMNS, LINES)
        self.stream = pyte.ByteStream(self.screen)
        self.closed = False

    def status(self):
        """None while the program runs; then its exit status, or minus the
        signal that ended it, as subprocess gives it."""
        if self.process.isalive():
            return None
        if self.process.signalstatus is not None:
            return -self.process.signalstatus
        return self.process.exitstatus

    def shown(self):
        """The screen's text, as as_shown() gives it."""
        return as_shown("\n".join(self.screen.display))

    def _take_output(self, seconds):
        """Feeds what the program wrote within seconds to the screen; returns
        whether anything came."""
        try:
            chunk = self.process.read_nonblocking(65536, timeout=seconds)
        except pexpect.TIMEOUT:
            return False
        except pexpect.EOF:  # the terminal closes once the program has ended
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
            elif self.status() is not None:
                # Ended: what is still on its way comes within a moment.
                while self._take_output(SETTLING):
                    pass
                break
            elif (time.monotonic() - last_output > SETTLING
                  and not wanted.startswith(self.shown())):
                break
        return self.shown()

    def wait_for_console(self, limit=PROMPT_LIMIT):
        """Waits until Wine's console has taken the terminal, reading each key
        as it is typed (the terminal out of canonical mode); returns whether
        it has within limit. It may take it only after its first prompt
        shows: keys typed before then are echoed by the terminal, and Enter
        reaches the console as a line feed, which it reads as Ctrl+J."""
        deadline = time.monotonic() + limit
        while termios.tcgetattr(self.process.child_fd)[3] & termios.ICANON:
            if time.monotonic() > deadline or self.status() is not None:
                return False
            time.sleep(0.01)
        return True

    def type(self, text):
        """Types text; a line end in it is the Enter key."""
        self.process.send(text.replace("\n", "\r").encode())

    def finish(self, limit=60):
        """Waits for the program to end and shows all it wrote; returns its
        exit status. (Under Wine a helper may hold the terminal open a little
        longer, so output stops counting once the program has ended and a
        moment passes without any.)"""
        deadline = time.monotonic() + limit
        while not self.closed and time.monotonic() < deadline:
            came = self._take_output(0.2)
            if not came and self.status() is not None:
                break
        while self.status() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.status() is None:
            raise TimeoutError(f"the program did not end within {limit} s; its "
                               f"screen:\n{self.shown()}")
        return self.status()

    def close(self):
        self.process.close(force=True)
