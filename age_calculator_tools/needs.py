"""The Python modules the tools and tests use beyond the standard library,
each with the Debian package that brings it: a tool that lacks one stops at
once naming that package, and a test that lacks one is skipped saying so.
"""

import importlib
import pathlib
import sys

DEBIAN_PACKAGES = {
    "debian": "python3-debian",
    "elftools": "python3-pyelftools",
    "pefile": "python3-pefile",
    "pexpect": "python3-pexpect",
    "pyte": "python3-pyte",
    "websocket": "python3-websocket",
}


def lacking(name):
    """What a tool or test says when the module NAME (or a module of that
    package) is missing."""
    package = name.split(".")[0]
    return f"needs the Python module {package} (Debian: {DEBIAN_PACKAGES[package]})"


def optional(name):
    """The module NAME, or None where it is not installed."""
    try:
        return importlib.import_module(name)
    except ModuleNotFoundError:
        return None


def required(name):
    """The module NAME; where it is missing, the program stops at once,
    saying which Debian package brings it."""
    module = optional(name)
    if module is None:
        sys.exit(f"{pathlib.Path(sys.argv[0]).stem}: {lacking(name)}")
    return module
