"""The WebAssembly module and the page: the module with its runner for Node
and their notices; the page as a folder, holding the same module gzipped,
and as one file, holding it gzipped and inlined; and the module, run by its
runner as released, answering the ordinary example. What the module holds
of other sources, its notice says."""

import base64
import gzip
import pathlib
import re
import shutil
import tempfile

from . import run
from .. import components

PAGE_FILES = ["NOTICE.txt", "age_calculator.css", "age_calculator.js",
              "age_calculator.wasm.gz", "index.html"]


def examine(dist, version):
    """(the release's paths it accounts for, problems, {each file holding
    the module: the sources its notice names})."""
    base = f"age_calculator-{version}-wasm32-wasi"
    folder = dist / f"age_calculator-{version}-web"
    single = dist / f"age_calculator-{version}.html"
    paths = [dist / f"{base}{suffix}" for suffix in (".wasm", ".mjs", ".NOTICE.txt")]
    paths += [folder, single]
    missing = [path.name for path in paths if not path.exists()]
    if missing:
        return [path for path in paths if path.exists()], [f"missing {missing}"], {}
    problems = []
    sources = {(library.source, library.source_version) for library
               in components.listed(paths[2].read_text("utf-8"))}
    stated = {name: sources for name in (paths[0].name, single.name,
                                         f"{folder.name}/age_calculator.wasm.gz")}
    module = paths[0].read_bytes()
    held = sorted(path.name for path in folder.iterdir())
    if held != PAGE_FILES:
        problems.append(f"{folder.name} holds {held}, want {PAGE_FILES}")
    elif gzip.decompress((folder / "age_calculator.wasm.gz").read_bytes()) != module:
        problems.append(f"{folder.name} holds another module than {paths[0].name}")
    inlined = re.search(r'<script id="module"[^>]*>([^<]*)</script>', single.read_text("utf-8"))
    if not inlined or gzip.decompress(base64.b64decode(inlined[1])) != module:
        problems.append(f"{single.name} does not hold {paths[0].name}")
    if not shutil.which("node"):
        problems.append("node not found (Debian: nodejs): the module was not run")
        return paths, problems, stated
    # As users run it: the runner beside the module, by its own name.
    with tempfile.TemporaryDirectory() as scratch:
        for path in paths[:2]:
            shutil.copy(path, scratch)
        result = run.plainly(["node", str(pathlib.Path(scratch, paths[1].name))], scratch)
    problems += [f"the module under node: {problem}"
                 for problem in run.mismatches(result)]
    return paths, problems, stated
