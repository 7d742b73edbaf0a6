"""Linux programs, read with pyelftools: the hardening they show, the
libraries they need, the least Linux they run on, from their ABI tag note,
and for ARM what they ask of the CPU, from their build attributes."""

from . import Program
from .. import needs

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


# Dynamic flags that make the loader bind every symbol at start.
DF_BIND_NOW = 0x8
DF_1_NOW = 0x1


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
        dynamic = next((section for section in elf.iter_sections()
                        if isinstance(section, DynamicSection)), None)
        tags = list(dynamic.iter_tags()) if dynamic else []
        symbols = elf.get_section_by_name(".dynsym")
        notes = elf.get_section_by_name(".note.ABI-tag")
        position_independent = elf.header["e_type"] == "ET_DYN"
        if "PT_INTERP" in segments:
            linked = "PIE" if position_independent else "dynamic, not PIE"
        else:
            linked = "static-pie" if position_independent else "static"
        found = {linked}
        if "PT_GNU_RELRO" in segments:
            found.add("RELRO")
        flags = {tag.entry.d_tag: tag.entry.d_val for tag in tags}
        if flags.get("DT_FLAGS", 0) & DF_BIND_NOW or flags.get("DT_FLAGS_1", 0) & DF_1_NOW:
            found.add("BIND_NOW")
        if elf.get_section_by_name(".relr.dyn"):
            found.add("RELR")
        if symbols and any("__stack_chk_fail" in symbol.name
                           for symbol in symbols.iter_symbols()):
            found.add("stack protector")
        # Without a GNU_STACK segment, or with one flagged executable, Linux
        # maps the stack executable.
        stack = segments.get("PT_GNU_STACK")
        if not stack or stack["p_flags"] & P_FLAGS.PF_X:
            found.add(EXECUTABLE_STACK)
        abi = next(note["n_desc"] for note in notes.iter_notes()
                   if note["n_type"] == "NT_GNU_ABI_TAG")
        return Program(
            arm=arm_attributes(elf) if elf.header["e_machine"] == "EM_ARM" else {},
            found=frozenset(found),
            libraries=tuple(tag.needed for tag in tags if tag.entry.d_tag == "DT_NEEDED"),
            system_libraries=frozenset(),
            minimum=f"Linux {abi['abi_major']}.{abi['abi_minor']}.{abi['abi_tiny']}")
