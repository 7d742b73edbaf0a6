"""The Python modules the tools and tests use beyond the standard library,
each with the Debian package that brings it (cmake/dependencies.json): a
tool that lacks one stops at once naming that package and the interpreter
that lacks it, and a test that lacks one is skipped saying so.

Run as a program, it exits with 0 where this interpreter has every one of
them: how the build picks the tests' interpreter, so that a Python that
comes first on PATH (pyenv, a virtual environment) but lacks Debian's
modules does not turn checks into failures or skips.

Usage: python3 -m age_calculator_tools.needs
"""

import importlib
import importlib.util
import pathlib
import sys

from .dependencies import TABLE

DEBIAN_PACKAGES = TABLE["python modules"]

DEBIAN_PYTHON = "/usr/bin/python3"


def lacking(name):
    """What a tool or test says when the module NAME (or a module of that
    package) is missing: which interpreter lacks it, and both ways out."""
    package = name.split(".")[0]
    return (f"needs the Python module {package}, which {sys.executable} lacks: "
            f"install it for that interpreter (Debian: {DEBIAN_PACKAGES[package]}), "
            f"or run Debian's {DEBIAN_PYTHON} (for the tests, configure with "
            f"-DPython3_EXECUTABLE={DEBIAN_PYTHON})")


def optional(name):
    """The module NAME, or None where it is not installed."""
    try:
        return importlib.import_module(name)
    except ModuleNotFoundError:
        return None


def required(name):
    """The module NAME; where it is missing, the program stops at once,
    saying which interpreter lacks it and which Debian package brings it."""
    module = optional(name)
    if module is None:
        sys.exit(f"{pathlib.Path(sys.argv[0]).stem}: {lacking(name)}")
    return module


if __name__ == "__main__":
    missing = [name for name in DEBIAN_PACKAGES if importlib.util.find_spec(name) is None]
    sys.exit(f"{sys.executable} lacks {', '.join(missing)}" if missing else 0)
