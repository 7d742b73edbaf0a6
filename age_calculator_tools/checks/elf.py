"""Linux programs: the hardening readelf shows, the libraries they need,
the least Linux they run on, from their ABI tag note, and for ARM what they
ask of the CPU, from their build attributes."""

import re
import subprocess

from . import Program

EXECUTABLE_STACK = "executable stack"
# The ARM build attributes that say which CPUs a program needs: the words of
# a row's "arm" claim, readelf's tag for each, and its values from the least
# demanding up. The linker gives a program the most any of its parts needs.
ARM_ATTRIBUTES = {
    "architecture": ("Tag_CPU_arch", ("v4", "v4T", "v5T", "v5TE", "v5TEJ",
                                      "v6", "v6KZ", "v6T2", "v6K", "v7", "v8")),
    "thumb": ("Tag_THUMB_ISA_use", ("none", "Thumb-1", "Thumb-2")),
    "fp": ("Tag_FP_arch", ("none", "VFPv1", "VFPv2", "VFPv3-D16", "VFPv3",
                           "VFPv4-D16", "VFPv4")),
}


def readelf(program, *options):
    return subprocess.run(["readelf", "-W", *options, str(program)],
                          capture_output=True, text=True, check=True).stdout


def examine(program):
    header = readelf(program, "--file-header")
    segments = readelf(program, "--program-headers")
    dynamic = readelf(program, "--dynamic")
    position_independent = re.search(r"Type:\s+DYN", header) is not None
    if "INTERP" in segments:
        linked = "PIE" if position_independent else "dynamic, not PIE"
    else:
        linked = "static-pie" if position_independent else "static"
    found = {linked}
    if "GNU_RELRO" in segments:
        found.add("RELRO")
    if re.search(r"\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*\bNOW\b", dynamic):
        found.add("BIND_NOW")
    if re.search(r"^\s*\[\s*\d+\]\s+\.relr\.dyn\s", readelf(program, "--section-headers"),
                 re.MULTILINE):
        found.add("RELR")
    if "__stack_chk_fail" in readelf(program, "--dyn-syms"):
        found.add("stack protector")
    # Without a GNU_STACK segment, or with one flagged E, Linux maps the
    # stack executable.
    stack = re.search(r"^\s*GNU_STACK\s.*$", segments, re.MULTILINE)
    if not stack or "E" in "".join(stack.group(0).split()[6:-1]):
        found.add(EXECUTABLE_STACK)
    arm = {}
    if re.search(r"Machine:\s+ARM$", header, re.MULTILINE):
        attributes = readelf(program, "--arch-specific")
        for name, (tag, _) in ARM_ATTRIBUTES.items():
            value = re.search(rf"^\s*{tag}: (.+)$", attributes, re.MULTILINE)
            arm[name] = value.group(1).strip() if value else "none"
    return Program(
        arm=arm,
        found=frozenset(found),
        libraries=tuple(re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                                   dynamic)),
        system_libraries=frozenset(),
        minimum="Linux " + re.search(r"OS: Linux, ABI: ([\d.]+)",
                                     readelf(program, "--notes")).group(1))
