"""Linux programs: the hardening they show, read by devscripts'
hardening-check where it reads it right, the rest with pyelftools; the
libraries they need, the least Linux they run on, from their ABI tag note,
and for ARM what they ask of the CPU, from their build attributes."""

import subprocess
import sys

from . import Program
from .. import dependencies, needs

ELFFile = needs.required("elftools.elf.elffile").ELFFile
DynamicSection = needs.required("elftools.elf.dynamic").DynamicSection
P_FLAGS = needs.required("elftools.elf.constants").P_FLAGS
describe_attr_tag_arm = needs.required("elftools.elf.descriptions").describe_attr_tag_arm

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

# hardening-check's words for the claims it reads: RELRO and BIND_NOW of
# every program, PIE and the stack protector of a dynamically linked one. A
# static-pie program it takes for a shared library, and RELR and an
# executable stack it does not look for: pyelftools reads those.
HARDENING_CHECK = {"Read-only relocations": "RELRO", "Immediate binding": "BIND_NOW",
                   "Position Independent Executable": "PIE",
                   "Stack protected": "stack protector"}
DYNAMIC_ONLY = {"PIE", "stack protector"}


def hardening_check(program, dynamic):
    """The claims hardening-check finds in the program: "yes" in its report."""
    try:
        report = subprocess.run(["hardening-check", str(program)], capture_output=True,
                                text=True, check=False).stdout
    except FileNotFoundError:
        sys.exit("the package check needs hardening-check (Debian package "
                 f"{dependencies.packages('release check', ['hardening-check'])[0]})")
    found = set()
    for line in report.splitlines()[1:]:
        feature, _, verdict = line.strip().partition(": ")
        claim = HARDENING_CHECK.get(feature)
        if claim and verdict.startswith("yes") and (dynamic or claim not in DYNAMIC_ONLY):
            found.add(claim)
    return found


def arm_attributes(elf):
    """{name of ARM_ATTRIBUTES: value, as readelf words it, "none" where
    absent} of an ARM program."""
    values = {}
    section = elf.get_section_by_name(".ARM.attributes")
    for subsection in section.iter_subsections() if section else ():
        for subsubsection in subsection.iter_subsubsections():
            for attribute in subsubsection.iter_attributes():
                described = describe_attr_tag_arm(attribute.tag, attribute.value,
                                                  attribute.extra)
                values.setdefault(attribute.tag, described.split(": ", 1)[-1].strip())
    return {name: values.get("TAG_" + tag.removeprefix("Tag_").upper(), "none")
            for name, (tag, _) in ARM_ATTRIBUTES.items()}


def examine(program):
    with open(program, "rb") as file:
        elf = ELFFile(file)
        segments = {segment["p_type"]: segment for segment in elf.iter_segments()}
        dynamic_section = next((section for section in elf.iter_sections()
                                if isinstance(section, DynamicSection)), None)
        tags = list(dynamic_section.iter_tags()) if dynamic_section else []
        notes = elf.get_section_by_name(".note.ABI-tag")
        dynamic = "PT_INTERP" in segments
        found = hardening_check(program, dynamic)
        if not dynamic:
            found.add("static-pie" if elf.header["e_type"] == "ET_DYN" else "static")
        elif "PIE" not in found:
            found.add("dynamic, not PIE")
        if elf.get_section_by_name(".relr.dyn"):
            found.add("RELR")
        # Without a GNU_STACK segment, or with one flagged executable, Linux
        # maps the stack executable.
        stack = segments.get("PT_GNU_STACK")
        if not stack or stack["p_flags"] & P_FLAGS.PF_X:
            found.add(EXECUTABLE_STACK)
        abi = next(note["n_desc"] for note in notes.iter_notes()
                   if note["n_type"] == "NT_GNU_ABI_TAG")
        version_needs = elf.get_section_by_name(".gnu.version_r")
        versions = frozenset(auxiliary.name for _, auxiliaries in
                             (version_needs.iter_versions() if version_needs else ())
                             for auxiliary in auxiliaries)
        return Program(
            arm=arm_attributes(elf) if elf.header["e_machine"] == "EM_ARM" else {},
            found=frozenset(found),
            libraries=tuple(tag.needed for tag in tags if tag.entry.d_tag == "DT_NEEDED"),
            system_libraries=frozenset(),
            versions_needed=versions,
            minimum=f"Linux {abi['abi_major']}.{abi['abi_minor']}.{abi['abi_tiny']}")
