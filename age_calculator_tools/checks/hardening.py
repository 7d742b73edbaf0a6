"""A program's hardening against what cmake/platforms.json claims for it.
Claims are floors: more is noted, less fails, and so does an executable
stack.
"""

from . import elf

LINKING = {"static", "static-pie", "PIE", "dynamic, not PIE"}
# A property that gives all another does: a static-pie program is a static
# one that is also position-independent.
INCLUDES = {"static-pie": "static"}


HAS_MORE = "has more than cmake/platforms.json claims: "


def linked_beyond(name):
    """How a program linked as NAME, which gives all of a claimed linking,
    is noted."""
    return f"{name} where {INCLUDES[name]} is claimed"


def hardening(program, claims):
    """(problems, more): each claimed property the program (as a binary
    format's examine() read it) lacks and an executable stack, by name; and
    what it has beyond the claims, since they are floors."""
    found = program.found
    shown = f"(it shows {sorted(found)}, libraries {list(program.libraries)})"
    given = found | {INCLUDES[name] for name in found if name in INCLUDES}
    problems = [f"lacks {claim}, which cmake/platforms.json claims {shown}"
                for claim in claims if claim not in given]
    if elf.EXECUTABLE_STACK in found:
        problems.append(f"has an {elf.EXECUTABLE_STACK} {shown}")
    # How a program is linked is one choice, not a layer of hardening: it
    # counts as more only where it gives all of the claimed one.
    more = [name if name not in LINKING else linked_beyond(name)
            for name in sorted(found - {elf.EXECUTABLE_STACK} - set(claims))
            if name not in LINKING or INCLUDES.get(name) in claims]
    return problems, more
