"""The WebAssembly module and the page: the module with its runner for Node
and their notices; the page as a folder, holding the same module gzipped,
and as one file, holding it gzipped and inlined; and the module, run by its
runner as released, answering the ordinary example. What the module holds
of other sources, its notice says, with their terms and the licence texts
those refer to; the page carries that notice as it is."""

import base64
import gzip
import html
import pathlib
import re
import shutil
import tempfile

from . import run
from .archive import notice_problems
from .. import components
from ..dependencies import TABLE

PAGE_FILES = ["age_calculator.css", "age_calculator.js",
              "age_calculator.wasm.gz", "icon-192.png", "icon-512.png", "index.html",
              "manifest.webmanifest", "notices.html", "service-worker.js"]
# The notices as a page shows them.
SHOWN_NOTICE = re.compile(r"<pre>([^<]*)</pre>")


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
    notice = paths[2].read_text("utf-8")
    found = components.listed(notice)
    problems = notice_problems(notice, found, linux=False)
    sources = {(library.source, library.source_version) for library in found}
    stated = {name: sources for name in (paths[0].name, single.name,
                                         f"{folder.name}/age_calculator.wasm.gz")}
    module = paths[0].read_bytes()
    held = sorted(path.name for path in folder.iterdir())
    if held != PAGE_FILES:
        problems.append(f"{folder.name} holds {held}, want {PAGE_FILES}")
    elif gzip.decompress((folder / "age_calculator.wasm.gz").read_bytes()) != module:
        problems.append(f"{folder.name} holds another module than {paths[0].name}")
    page = single.read_text("utf-8")
    inlined = re.search(r'<script id="module"[^>]*>([^<]*)</script>', page)
    if not inlined or gzip.decompress(base64.b64decode(inlined[1])) != module:
        problems.append(f"{single.name} does not hold {paths[0].name}")
    for shown_in in (single, folder / "notices.html"):
        shown = shown_in.exists() and SHOWN_NOTICE.search(shown_in.read_text("utf-8"))
        if not shown or html.unescape(shown[1]) != notice:
            problems.append(f"{shown_in.relative_to(dist)} does not show {paths[2].name}")
    if not shutil.which("node"):
        problems.append(f"node not found (Debian: {TABLE['wasm32-wasi']['node']}): "
                        "the module was not run")
        return paths, problems, stated
    # As users run it: the runner beside the module, by its own name.
    with tempfile.TemporaryDirectory() as scratch:
        for path in paths[:2]:
            shutil.copy(path, scratch)
        result = run.plainly(["node", str(pathlib.Path(scratch, paths[1].name))], scratch)
    problems += [f"the module under node: {problem}"
                 for problem in run.mismatches(result)]
    return paths, problems, stated
