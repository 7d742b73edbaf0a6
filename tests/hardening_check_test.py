"""The release's package check reading hardening from programs linked here
for the purpose: a claim of cmake/platforms.json is a floor, so a program
with more passes, saying what more, and one with less fails; an executable
stack fails whatever is claimed.

Usage: hardening_check_test.py C++COMPILER
"""

import pathlib
import subprocess
import sys
import tempfile

from age_calculator_tools.checks import elf
from age_calculator_tools.checks.hardening import hardening

STATIC_PIE = ["-fPIE", "-static-pie", "-Wl,-z,relro,-z,now"]
# name, flags, claims, the start of each problem, what more it has
CASES = (
    ("more than claimed", STATIC_PIE, ("static", "RELRO"), [],
     ["BIND_NOW", "static-pie where static is claimed"]),
    ("as claimed", STATIC_PIE, ("static-pie", "RELRO", "BIND_NOW"), [], []),
    ("less than claimed", ["-fPIE", "-pie"], ("static-pie", "RELRO"),
     ["lacks static-pie"], []),
    ("executable stack", [*STATIC_PIE, "-Wl,-z,execstack"],
     ("static-pie", "RELRO", "BIND_NOW"), ["has an executable stack"], []),
)


def main():
    compiler = sys.argv[1]
    failures = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, flags, claims, problems_wanted, more_wanted in CASES:
            program = pathlib.Path(scratch, name.replace(" ", "_"))
            subprocess.run([compiler, "-x", "c++", "-", "-o", program, *flags],
                           input=b"int main() { return 0; }\n",
                           capture_output=True, check=True)
            problems, more = hardening(elf.examine(program),
                                                      claims)
            starts = [problem[:len(start)] for problem, start
                      in zip(problems, problems_wanted)]
            if len(problems) != len(problems_wanted) or \
                    starts != problems_wanted or more != more_wanted:
                print(f"{name}: claims {claims}, problems {problems}, more "
                      f"{more}; want problems starting {problems_wanted}, "
                      f"more {more_wanted}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
