#!/usr/bin/env python3
"""Writes cmake/presets/machines.json, the presets of every Linux machine and
WebAssembly target of cmake/platforms.json, from its rows; or, with --check,
says what a row lacks, or what in that file is missing, extra or different
from what the rows make, naming each row or preset, and fails; or, with
--packages, prints the package workflows a release makes, one per line; or,
with --machines, the configure presets the rows make, one per line.

A machine's presets are named by its Debian architecture: the one whose
programs run here (no emulator) makes package-linux, each other one a
configure, build, test and workflow preset of that name, for its tests under
qemu-user, package-linux-ARCH for its archive, package-deb-ARCH for its .deb
and, where Fedora ships for the machine, package-rpm-ARCH for its RPM. Each
of those other presets uses cmake/linux-cross.cmake, the one toolchain file
of every Linux machine, told the machine's row by AGE_CALCULATOR_MACHINE:
the row's own, but for the .deb of a row that names a "deb program", which
holds that machine's static program. A WebAssembly row makes a configure,
build, test and workflow preset of its name and package-NAME (configure and
build), with its toolchain file, cmake/NAME.cmake.

Usage: generate.py [--check | --packages | --machines]
"""

import json
import pathlib
import sys

PRESETS = pathlib.Path(__file__).resolve().parent
CMAKE = PRESETS.parent
GENERATED = PRESETS / "machines.json"
KINDS = ("configurePresets", "buildPresets", "testPresets", "packagePresets",
         "workflowPresets")


def platforms():
    return json.loads((CMAKE / "platforms.json").read_text("utf-8"))


def toolchain_file(machine):
    """The toolchain of presets that build for MACHINE: the one Linux file,
    and the row it reads."""
    return {"toolchainFile": "${sourceDir}/cmake/linux-cross.cmake",
            "cacheVariables": {"AGE_CALCULATOR_MACHINE": machine}}


# What each Linux row must say, and of what type; "arm" (for ARM machines),
# "fedora" and "deb program" are for some rows only.
ROW_FIELDS = {"debian": str, "triple": str, "emulator": list, "hardening": list}


def row_problems():
    """What the rows lack, one line each, naming the row: a Linux row its
    fields, a WebAssembly row its toolchain file."""
    machines = platforms()["linux"]
    lines = [f"cmake/platforms.json: the row webassembly {name} has no toolchain "
             f"file cmake/{name}.cmake"
             for name in platforms()["webassembly"]
             if not (CMAKE / f"{name}.cmake").is_file()]
    for machine, row in machines.items():
        for field, kind in ROW_FIELDS.items():
            if not isinstance(row.get(field), kind):
                lines.append(f"cmake/platforms.json: the row linux {machine} has no "
                             f"{field!r} ({kind.__name__})")
        if "deb program" in row and row["deb program"] not in machines:
            lines.append(f"cmake/platforms.json: the row linux {machine} names the "
                         f"deb program {row['deb program']!r}, which has no row")
    return lines


def deb_package(row):
    """(inherits, title, layout, generator) of a row's .deb: its program
    built against the architecture's own libraries, or, where the row names
    a "deb program", that machine's static program, which runs on every CPU
    the architecture's systems run on."""
    if "deb program" in row:
        return (["package", "static-program"],
                f"Debian package for {row['debian']}: hardened static program "
                f"for {row['deb program']}", "deb", "DEB")
    return (["package"], f"Debian package for {row['debian']}: hardened PIE "
            "program, dynamically linked", "deb", "DEB")


def machine_presets(machine, row):
    """{kind: [preset...]} of one row."""
    linking = "static-pie" if "static-pie" in row["hardening"] else "static"
    cross = bool(row["emulator"])
    package = f"package-linux-{row['debian']}" if cross else "package-linux"
    toolchain = toolchain_file(machine) if cross else {}
    presets = {kind: [] for kind in KINDS}
    if cross:
        test = row["debian"]
        named = f" ({test})" if test != machine else ""
        presets["configurePresets"].append({
            "name": test,
            "inherits": ["dev", "static-program"],
            "toolchainFile": toolchain["toolchainFile"],
            "displayName": f"Linux on {machine}{named}, {linking}, "
                           "cross-built; tests under qemu-user",
            "cacheVariables": toolchain["cacheVariables"]})
        presets["buildPresets"].append({"name": test, "configurePreset": test})
        presets["testPresets"].append(
            {"name": test, "inherits": "platform", "configurePreset": test})
        presets["workflowPresets"].append({"name": test, "steps": [
            {"type": step, "name": test}
            for step in ("configure", "build", "test")]})
    packages = [(package, ["package", "static-program"],
                 f"Linux archive for {machine}: hardened {linking} program",
                 "archive", "TGZ")]
    if cross:
        packages.append((f"package-deb-{row['debian']}", *deb_package(row)))
    if cross and row.get("fedora"):
        # This machine's RPM, as the one made here (package-rpm) but
        # cross-built.
        packages.append((f"package-rpm-{row['debian']}", ["package"],
                         f"RPM package for {machine}: hardened PIE program, "
                         "dynamically linked", "rpm", "RPM"))
    for name, inherits, title, layout, generator in packages:
        variables = {}
        environment = {}
        toolchain_of_package = toolchain
        if layout == "deb":
            # Named for this architecture, whose libraries dpkg-shlibdeps
            # reads, whichever machine's program it holds.
            variables["AGE_CALCULATOR_DEB_ARCHITECTURE"] = row["debian"]
            environment = {"environment": {"DEB_HOST_ARCH": row["debian"]}}
            toolchain_of_package = toolchain_file(row.get("deb program", machine))
        variables = {**toolchain_of_package.get("cacheVariables", {}),
                     "AGE_CALCULATOR_PACKAGE": layout, **variables}
        file_of_package = ({"toolchainFile": toolchain_of_package["toolchainFile"]}
                           if toolchain_of_package else {})
        presets["configurePresets"].append({
            "name": name, "inherits": inherits, **file_of_package,
            "displayName": title, **environment, "cacheVariables": variables})
        presets["buildPresets"].append({"name": name, "configurePreset": name})
        presets["packagePresets"].append(
            {"name": name, "configurePreset": name, "generators": [generator]})
        presets["workflowPresets"].append({"name": name, "steps": [
            {"type": step, "name": name}
            for step in ("configure", "build", "package")]})
    return presets


def webassembly_presets(name, row):
    """{kind: [preset...]} of a WebAssembly row: its tests, under the first
    of its runtimes, and package-NAME, which builds what a release holds of
    it (the module, its runner and the page)."""
    toolchain = {"toolchainFile": f"${{sourceDir}}/cmake/{name}.cmake"}
    presets = {kind: [] for kind in KINDS}
    presets["configurePresets"] += [
        {"name": name, "inherits": ["dev"], **toolchain,
         "displayName": f"WebAssembly module for {row['target']}, tests under "
                        f"{row['runtimes'][0]}"},
        # Not hardened as a native program is: WebAssembly has no stack of
        # return addresses or executable memory for those flags to guard.
        {"name": f"package-{name}", "inherits": ["base"], **toolchain,
         "displayName": f"WebAssembly module for {row['target']}, its runner "
                        "for Node and the page",
         "cacheVariables": {"AGE_CALCULATOR_PACKAGE": "web",
                            "AGE_CALCULATOR_REPRODUCIBLE": "ON",
                            "CMAKE_BUILD_TYPE": "MinSizeRel"}}]
    for preset in (name, f"package-{name}"):
        presets["buildPresets"].append({"name": preset, "configurePreset": preset})
    presets["testPresets"].append(
        {"name": name, "inherits": "platform", "configurePreset": name})
    presets["workflowPresets"] += [
        {"name": name, "steps": [{"type": step, "name": name}
                                 for step in ("configure", "build", "test")]},
        {"name": f"package-{name}", "steps": [
            {"type": step, "name": f"package-{name}"}
            for step in ("configure", "build")]}]
    return presets


def generated():
    """The file's content, as JSON data, and {(kind, name): machine}."""
    content = {
        "version": 6,
        "vendor": {"age_calculator": "Written by cmake/presets/generate.py "
                   "from the rows of cmake/platforms.json: change a row, then "
                   "run it; never edit this file."},
        "include": ["common.json"]}
    made_by = {}
    for kind in KINDS:
        content[kind] = []
    rows = [(machine, machine_presets(machine, row))
            for machine, row in platforms()["linux"].items()]
    rows += [(name, webassembly_presets(name, row))
             for name, row in platforms()["webassembly"].items()]
    for machine, made in rows:
        for kind, presets in made.items():
            content[kind] += presets
            made_by.update({(kind, preset["name"]): machine
                            for preset in presets})
    return content, made_by


def text(value, indent=""):
    """JSON as the preset files are laid out: an object or array on one line
    where it fits in 100 columns, otherwise one member to a line."""
    flat = json.dumps(value)
    if len(indent) + len(flat) <= 100 or not isinstance(value, (dict, list)):
        return flat + ("\n" if not indent else "")
    inner = indent + "  "
    if isinstance(value, dict):
        members = [f"{inner}{json.dumps(key)}: {text(item, inner).lstrip()}"
                   for key, item in value.items()]
        opening, closing = "{", "}"
    else:
        members = [inner + text(item, inner).lstrip() for item in value]
        opening, closing = "[", "]"
    laid_out = f"{opening}\n" + ",\n".join(members) + f"\n{indent}{closing}"
    return laid_out + ("\n" if not indent else "")


def differences(content, made_by):
    """Where the committed presets and the rows disagree, as lines."""
    name = GENERATED.relative_to(CMAKE.parent)
    try:
        committed = json.loads(GENERATED.read_text("utf-8"))
    except (OSError, ValueError) as error:
        return [f"{name}: {error}"]
    lines = []
    for kind in KINDS:
        have = {preset["name"]: preset for preset in committed.get(kind, [])}
        want = {preset["name"]: preset for preset in content[kind]}
        singular = kind.removesuffix("Presets")
        for preset in want.keys() - have.keys():
            lines.append(f"{name}: the {singular} preset {preset!r} is missing, "
                         f"which the row {made_by[(kind, preset)]} of "
                         "cmake/platforms.json makes")
        for preset in have.keys() - want.keys():
            lines.append(f"{name}: the {singular} preset {preset!r} is made by "
                         "no row of cmake/platforms.json")
        for preset in want.keys() & have.keys():
            if want[preset] != have[preset]:
                lines.append(f"{name}: the {singular} preset {preset!r} differs "
                             f"from what the row {made_by[(kind, preset)]} of "
                             "cmake/platforms.json makes")
    # The other packages' workflows are written by hand, one for each.
    written = {preset["name"] for preset in json.loads(
        (CMAKE.parent / "CMakePresets.json").read_text("utf-8"))["workflowPresets"]
               if preset["name"].startswith("package-")}
    listed = {f"package-{kind}" for kind in platforms()["packages"]}
    lines += [f"CMakePresets.json: no workflow preset {preset!r} for the "
              "package of that name in cmake/platforms.json"
              for preset in listed - written]
    lines += [f"CMakePresets.json: the workflow preset {preset!r} makes a "
              "package that cmake/platforms.json does not list"
              for preset in written - listed]
    if not lines and GENERATED.read_text("utf-8") != text(content):
        lines.append(f"{name}: laid out otherwise than the generator writes it")
    return sorted(lines)


def main():
    problems = row_problems()
    if problems:
        print("\n".join(problems))
        return 1
    content, made_by = generated()
    if sys.argv[1:] == ["--check"]:
        lines = differences(content, made_by)
        for line in lines:
            print(line)
        if lines:
            print("run python3 cmake/presets/generate.py to write the presets "
                  "that cmake/platforms.json makes")
        return 1 if lines else 0
    if sys.argv[1:] == ["--machines"]:
        print("\n".join(preset["name"] for preset in content["configurePresets"]))
        return 0
    if sys.argv[1:] == ["--packages"]:
        kinds = [f"package-{kind}" for kind in platforms()["packages"]]
        archives = [preset["name"] for preset in content["workflowPresets"]
                    if preset["name"].startswith("package-")]
        print("\n".join(sorted(kinds + archives)))
        return 0
    if sys.argv[1:]:
        sys.exit(__doc__)
    GENERATED.write_text(text(content), "utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
