"""The project's own tools, one package: the build's and the release
command's helpers (components, static_deb, buildinfo, repositories, bom,
sums), the package check (check_packages and its readers in
checks), and what they share with the tests and the benchmarks (dialogue,
platforms, dependencies, needs).
What only tests and benchmarks use is under tests/.

Run from the source folder, as python3 -m age_calculator_tools.MODULE; the
tests and benchmarks find it through PYTHONPATH, which CTest sets.
"""

import pathlib

# The source folder the package sits in.
PROJECT = pathlib.Path(__file__).resolve().parent.parent
# The packages' name: the changelog's, whose entries begin with it.
PACKAGE_NAME = (PROJECT / "packaging" / "changelog").read_text("utf-8").split(" ", 1)[0]


def source_release(version):
    """The source release's file name: its folder's, and .tar.gz."""
    return f"age_calculator-{version}.tar.gz"

