#!/usr/bin/env python3
"""Start-up cost of the release age_calculator beside /bin/true.

A run of the program is one short dialogue, so its cost is almost all process
start-up. CPU instructions are counted by callgrind in the same run for both
programs: the budget is at most 1.10 times as many as /bin/true's; peak
resident memory may be at most 1.5 times /bin/true's.

Usage: python3 -m bench.startup [PATH_TO_AGE_CALCULATOR]   (from the source folder)
(default build/release/age_calculator; build it with the release preset)
"""

import ctypes
import os
import re
import shutil
import statistics
import subprocess
import sys

from age_calculator_tools.dependencies import TABLE
from age_calculator_tools.dialogue import ORDINARY_ANSWERS as ANSWERS

RUNS = 5
INSTRUCTION_BUDGET = 1.10
MEMORY_BUDGET = 1.5

PTRACE_TRACEME, PTRACE_CONT, PTRACE_SETOPTIONS = 0, 7, 0x4200
PTRACE_O_TRACEEXIT = 0x40
_libc = ctypes.CDLL(None, use_errno=True)
_libc.ptrace.argtypes = (ctypes.c_long, ctypes.c_long, ctypes.c_void_p,
                         ctypes.c_void_p)


def ptrace(request, pid, address, data):
    if _libc.ptrace(request, pid, address, data) == -1:
        error = ctypes.get_errno()
        raise OSError(error, os.strerror(error))


def instructions(command):
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
         *command], input=ANSWERS, capture_output=True, check=True)
    collected = re.search(rb"Collected : (\d+)", result.stderr)
    return int(collected.group(1))


def peak_memory_kib(command):
    """The kernel's resident high-water mark of the started program's own
    image, read while it is held at exit. (getrusage would also count the
    forking parent's pages, which the child carries until exec.)"""
    process = subprocess.Popen(
        command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
        preexec_fn=lambda: ptrace(PTRACE_TRACEME, 0, None, None))
    os.waitpid(process.pid, 0)  # stopped at exec
    ptrace(PTRACE_SETOPTIONS, process.pid, None, PTRACE_O_TRACEEXIT)
    process.stdin.write(ANSWERS)
    process.stdin.close()
    ptrace(PTRACE_CONT, process.pid, None, None)
    os.waitpid(process.pid, 0)  # stopped at exit, memory still mapped
    with open(f"/proc/{process.pid}/status", encoding="ascii") as status:
        peak = next(int(line.split()[1]) for line in status
                    if line.startswith("VmHWM:"))
    ptrace(PTRACE_CONT, process.pid, None, None)
    process.wait()
    return peak


def median_peak_memory_kib(command):
    """Median over several runs, since page accounting jitters a little."""
    return statistics.median(peak_memory_kib(command) for _ in range(RUNS))


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else "build/release/age_calculator"
    if shutil.which("valgrind") is None:
        sys.exit("startup.py: valgrind not found; install it "
                 f"(apt-get install {TABLE['tests']['valgrind']})")
    if not os.access(program, os.X_OK):
        sys.exit(f"startup.py: {program} not found; build it with "
                 "'cmake --preset release && cmake --build --preset release'")
    figures = {}
    for name, command in (("age_calculator", [program]),
                          ("/bin/true", ["/bin/true"])):
        figures[name] = (instructions(command),
                         median_peak_memory_kib(command))

    own_instructions, own_memory = figures["age_calculator"]
    true_instructions, true_memory = figures["/bin/true"]
    instruction_ratio = own_instructions / true_instructions
    memory_ratio = own_memory / true_memory

    print(f"{'':16}{'instructions':>14}{'peak memory':>14}")
    for name, (counted, peak) in figures.items():
        print(f"{name:16}{counted:>14,}{peak:>11,} KiB")
    print(f"{'ratio':16}{instruction_ratio:>14.2f}{memory_ratio:>14.2f}")
    within = (instruction_ratio <= INSTRUCTION_BUDGET
              and memory_ratio <= MEMORY_BUDGET)
    print(f"budget (instructions <= {INSTRUCTION_BUDGET:.2f}x, memory <= "
          f"{MEMORY_BUDGET:.2f}x): {'met' if within else 'NOT met'}")
    return 0 if within else 1


if __name__ == "__main__":
    sys.exit(main())
