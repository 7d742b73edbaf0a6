"""The changelog's top entry is the release's one home for its package name,
version, time and maintainer: cmake/release.cmake reads them as Debian's tools do, and
stops at once, naming the line, on an entry that is malformed or not later
than the one before it. The project's changelog, and the entry HACKING.md
shows as the way to write one, are read.

Usage: changelog_test.py CMAKE SOURCE_DIR
"""

import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

CMAKE, SOURCE_DIR = sys.argv[1], pathlib.Path(sys.argv[2])
DPKG_PARSECHANGELOG = shutil.which("dpkg-parsechangelog")

AUTHOR = "The age_calculator authors <maintainers@example.invalid>"


def entry(version, time, author=AUTHOR, head=None):
    head = head or f"age-calculator ({version}) unstable; urgency=medium"
    return f"{head}\n\n  * Changes; with a semicolon.\n\n -- {author}  {time}\n"


FIRST = entry("3.1.4", "Fri, 15 Mar 2030 12:00:00 +0000")

READS = [
    # changelog, version, epoch, date
    (FIRST, "3.1.4", 1899806400, "2030-03-15"),
    (entry("3.1.5", "Fri, 15 Mar 2030 12:00:01 +0000") + "\n" + FIRST,
     "3.1.5", 1899806401, "2030-03-15"),
    (entry("4.0.0", "Wed, 01 Jan 2031 00:00:00 +0000") + "\n" + FIRST,
     "4.0.0", 1924992000, "2031-01-01"),
]

# changelog, the line named, what the message says
FAILURES = [
    (entry("3.1.4", "Fri, 15 Mar 2030 12:00:00 +0000") + "\n" + FIRST,
     1, "version 3.1.4 is not later than 3.1.4"),
    (entry("3.0.9", "Sat, 16 Mar 2030 12:00:00 +0000") + "\n" + FIRST,
     1, "version 3.0.9 is not later than 3.1.4"),
    # A second release on the same day with the first one's time.
    (entry("3.1.5", "Fri, 15 Mar 2030 12:00:00 +0000") + "\n" + FIRST,
     5, "time is not later than the time of the entry before it"),
    (entry("3.1.5", "Fri, 15 Mar 2030 11:00:00 +0000") + "\n" + FIRST,
     5, "time is not later"),
    (entry("3.1", "Fri, 15 Mar 2030 12:00:00 +0000"), 1, "'3.1' is not three numbers"),
    (entry("3.1.4", "Fri, 15 Mar 2030 12:00:00 +0000", head="age-calculator 3.1.4"),
     1, "an entry must begin"),
    (entry("3.1.5", "Sat, 16 Mar 2030 12:00:00 +0000",
           head="age-calc (3.1.5) unstable; urgency=medium") + "\n" + FIRST,
     1, "names the package age-calc, the entry before it age-calculator"),
    (entry("3.1.4", "Fri, 15 Mar 2030 12:00:00 +0100"), 5, "in UTC"),
    (entry("3.1.4", "Fri, 15 Mar 2030"), 5, "must end ' -- Name <address> Www, DD Mmm"),
    (entry("3.1.4", "Fri, 15 Mar 2030 12:00:00 +0000", author="Nobody"),
     5, "must end"),
    (entry("3.1.4", "Sat, 15 Mar 2030 12:00:00 +0000"), 5, "15 Mar 2030 is a Fri, not a Sat"),
    (entry("3.1.4", "Fri, 15 Mxr 2030 12:00:00 +0000"), 5, "not a real one"),
    (entry("3.1.4", "Fri, 15 Mar 2030 24:00:00 +0000"), 5, "not a real one"),
    ("age-calculator (3.1.4) unstable; urgency=medium\n\n  * No trailer.\n",
     1, "this entry has no ' -- ' trailer"),
    ("age-calculator (3.1.4) unstable; urgency=medium\n* Not indented.\n",
     2, "indented by two spaces"),
    ("\n", 1, "has no entry"),
]

# Prints what cmake/release.cmake read, one field to a line.
DRIVER = """include(${CMAKE_CURRENT_LIST_DIR}/cmake/release.cmake)
foreach(field PACKAGE_NAME VERSION RELEASE_EPOCH RELEASE_DATE MAINTAINER)
  message("${AGE_CALCULATOR_${field}}")
endforeach()
"""


def read(changelog_text):
    """Runs cmake/release.cmake, in a tree of its own, on CHANGELOG_TEXT."""
    with tempfile.TemporaryDirectory() as folder:
        tree = pathlib.Path(folder)
        (tree / "cmake").mkdir()
        (tree / "packaging").mkdir()
        shutil.copy(SOURCE_DIR / "cmake" / "release.cmake", tree / "cmake")
        changelog = tree / "packaging" / "changelog"
        changelog.write_text(changelog_text)
        (tree / "driver.cmake").write_text(DRIVER)
        run = subprocess.run([CMAKE, "-P", str(tree / "driver.cmake")],
                             capture_output=True, text=True, check=False)
        parsed = None
        if DPKG_PARSECHANGELOG and run.returncode == 0:
            parsed = [subprocess.run([DPKG_PARSECHANGELOG, "-l", str(changelog), "-S", field],
                                     capture_output=True, text=True, check=True).stdout.strip()
                      for field in ("Source", "Version", "Timestamp", "Maintainer")]
        return run, str(changelog), parsed


class ChangelogTest(unittest.TestCase):
    def test_reads_the_top_entry(self):
        for text, version, epoch, date in READS:
            with self.subTest(version=version):
                run, _, parsed = read(text)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(run.stderr.splitlines(),
                                 ["age-calculator", version, str(epoch), date, AUTHOR])
                if parsed:
                    self.assertEqual(parsed, ["age-calculator", version, str(epoch), AUTHOR])

    def test_stops_naming_the_line(self):
        for text, line, says in FAILURES:
            with self.subTest(says=says):
                run, changelog, _ = read(text)
                self.assertNotEqual(run.returncode, 0)
                message = " ".join(run.stderr.split())
                self.assertIn(f"{changelog}:{line}: ", message)
                self.assertIn(says, message)

    def test_the_project_changelog_and_the_documented_entry(self):
        hacking = (SOURCE_DIR / "HACKING.md").read_text()
        documented = re.search(r"^```\n(age-calculator \(.*?\n)```$", hacking, re.M | re.S)
        self.assertTrue(documented, "HACKING.md shows no changelog entry")
        for text in ((SOURCE_DIR / "packaging" / "changelog").read_text(), documented[1]):
            run, _, _ = read(text)
            self.assertEqual(run.returncode, 0, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
