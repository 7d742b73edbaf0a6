"""Makes what a release holds of the WebAssembly module, from the module
built for WASI and the sources beside this script, into OUT:

- age_calculator-VERSION-wasm32-wasi.wasm, the module, and .mjs, its runner
  for Node, which finds the module by its own name;
- age_calculator-VERSION-wasm32-wasi.NOTICE.txt, the terms of the libraries
  compiled into the module, as the Debian packages that hold them state them;
- age_calculator-VERSION-web/, the page for any static host: the page, its
  script (terminal.js and age_calculator.js, one after the other) and
  style, the module gzipped, and the notices as a page of their own; and
  what makes it an app that a phone or a computer installs and opens
  offline: its manifest, its icons and its service worker, which keeps the
  folder's files;
- age_calculator-VERSION.html, the same page as one file to open offline,
  the module gzipped and inlined in base64, the notices below the dialogue.

The pages' module is gzipped by zopfli, which packs it tighter than a
server's gzip would, and the page unpacks it with the browser's own
DecompressionStream. Each page holds the module's first screen, taken from
its run under Node (first_screen.mjs), so that it shows as soon as the page
does, while the module compiles; without JavaScript, the page's noscript
style hides it.

Each page's Content-Security-Policy lets it run its own script and the
module, use its own style, and reach nothing else.

Usage: make_page.py MODULE VERSION OUT ZOPFLI NODE NOTICE
       (ZOPFLI the zopfli program, NODE Node's; NOTICE the module's notice,
       as the build wrote it from what its link took in)
"""

import base64
import hashlib
import html
import json
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import zlib

SOURCES = pathlib.Path(__file__).resolve().parent
# The folder's page: its own files; fetching the module is its one request.
# No page sets a base or submits a form anywhere.
NOWHERE_ELSE = "base-uri 'none'; form-action 'none'"
FOLDER_POLICY = ("default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; "
                 "style-src 'self' {noscript_style}; connect-src 'self'; "
                 f"manifest-src 'self'; img-src 'self'; {NOWHERE_ELSE}")
# The template's style for a browser without JavaScript, which each policy allows.
NOSCRIPT_STYLE = re.compile(r"<noscript><style>(.*?)</style></noscript>")


FOLDER_SCRIPT = '<script src="age_calculator.js" async></script>'
# The folder's page of notices, which a first visit does not wait for: its
# text and the folder's style.
NOTICES_PAGE = "notices.html"
NOTICES_POLICY = f"default-src 'none'; style-src 'self'; {NOWHERE_ELSE}"

# The app's icon: a terminal's prompt, light on dark, one character of this
# drawing to each cell of a 16 x 16 grid.
ICON = """
################
################
################
##..############
###..###########
####..##########
#####..#########
####..##########
###..###########
##..############
################
#######......###
################
################
################
################
"""
ICON_COLOURS = {"#": (0x1e, 0x1e, 0x1e), ".": (0xf0, 0xf0, 0xf0)}
ICON_SIZES = (192, 512)


def png(size):
    """The icon as a PNG of size x size pixels."""
    rows = ICON.split()
    scale = size // len(rows)
    raw = b"".join(
        b"\0" + b"".join(bytes(ICON_COLOURS[cell]) * scale for cell in row)
        for row in rows for _ in range(scale))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data)))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def manifest(version):
    return json.dumps({
        "name": "age_calculator", "short_name": "age_calculator",
        "description": f"age_calculator {version}: how old you are on a given date",
        "start_url": "./", "scope": "./", "display": "standalone",
        "background_color": "#1e1e1e", "theme_color": "#1e1e1e",
        "icons": [{"src": f"icon-{size}.png", "sizes": f"{size}x{size}",
                   "type": "image/png", "purpose": "any"} for size in ICON_SIZES],
    }, indent=2) + "\n"


def source(name):
    return (SOURCES / name).read_text("utf-8")


def digest(text):
    """A Content-Security-Policy source that allows this inline text."""
    return "'sha256-" + base64.b64encode(
        hashlib.sha256(text.encode()).digest()).decode() + "'"


def page(version, first_screen, policy, head, end, notices):
    """The page: HEAD at the end of its head, END at the end of its body,
    NOTICES where it says where the notices are."""
    return (source("age_calculator.html")
            .replace("@FIRST_SCREEN@", html.escape(first_screen))
            .replace("@CONTENT_SECURITY_POLICY@", policy)
            .replace("@PROJECT_VERSION@", version)
            .replace("@HEAD@", head).replace("@END@", end).replace("@NOTICES@", notices))


def main():
    module_path, version, out, zopfli, node, notice_path = sys.argv[1:]
    out = pathlib.Path(out)
    shutil.rmtree(out, ignore_errors=True)
    out.mkdir(parents=True)
    module = pathlib.Path(module_path).read_bytes()
    packed = subprocess.run([zopfli, "-c", module_path], capture_output=True,
                            check=True).stdout
    notice = pathlib.Path(notice_path).read_text("utf-8")
    first_screen = subprocess.run([node, SOURCES / "first_screen.mjs", module_path],
                                  capture_output=True, text=True, check=True).stdout
    script = source("terminal.js") + "\n" + source("age_calculator.js")
    noscript_style = digest(NOSCRIPT_STYLE.search(source("age_calculator.html"))[1])
    base = f"age_calculator-{version}-wasm32-wasi"
    (out / f"{base}.wasm").write_bytes(module)
    (out / f"{base}.mjs").write_text(source("age_calculator.mjs"), "utf-8")
    (out / f"{base}.NOTICE.txt").write_text(notice, "utf-8")

    folder = out / f"age_calculator-{version}-web"
    folder.mkdir()
    (folder / "age_calculator.wasm.gz").write_bytes(packed)
    (folder / NOTICES_PAGE).write_text(
        source(NOTICES_PAGE).replace("@PROJECT_VERSION@", version)
        .replace("@CONTENT_SECURITY_POLICY@", NOTICES_POLICY)
        .replace("@NOTICE@", html.escape(notice)), "utf-8")
    (folder / "age_calculator.js").write_text(script, "utf-8")
    (folder / "age_calculator.css").write_text(source("age_calculator.css"), "utf-8")
    (folder / "manifest.webmanifest").write_text(manifest(version), "utf-8")
    for size in ICON_SIZES:
        (folder / f"icon-{size}.png").write_bytes(png(size))
    # The worker keeps what the page loads (all but the notices, and itself)
    # as it installs, and the notices once it runs.
    kept = [path.name for path in folder.iterdir() if path.name != NOTICES_PAGE] + ["index.html"]
    (folder / "service-worker.js").write_text(
        source("service-worker.js").replace("@PROJECT_VERSION@", version)
        .replace("@PAGE_FILES@", ", ".join(json.dumps(name) for name in sorted(kept)))
        .replace("@NOTICES_PAGE@", NOTICES_PAGE), "utf-8")
    # The module's download starts with the page's, and the script, which
    # starts compiling it, runs as soon as it arrives.
    # index.html: a server shows the folder's page at the folder's address.
    (folder / "index.html").write_text(page(
        version, first_screen, FOLDER_POLICY.format(noscript_style=noscript_style),
        '<link rel="stylesheet" href="age_calculator.css">\n'
        '<link rel="preload" href="age_calculator.wasm.gz" as="fetch" crossorigin>\n'
        '<link rel="manifest" href="manifest.webmanifest">\n'
        '<link rel="icon" href="icon-192.png">\n'
        f'{FOLDER_SCRIPT}', "", f'<a href="{NOTICES_PAGE}">the notices</a>'), "utf-8")

    style = source("age_calculator.css")
    # A script element of a type no browser runs holds the module's bytes.
    inlined = ('<script id="module" type="application/wasm;base64">'
               + base64.b64encode(packed).decode() + "</script>")
    policy = (f"default-src 'none'; script-src {digest(script)} 'wasm-unsafe-eval'; "
              f"style-src {digest(style)} {noscript_style}; {NOWHERE_ELSE}")
    # In the page's footer: all its content is in a landmark.
    shown_notice = ("<footer><details><summary>Notices</summary><pre>"
                    + html.escape(notice) + "</pre></details></footer>")
    # The module and the script at the end: the page, its first screen in
    # place, is shown before they are read.
    (out / f"age_calculator-{version}.html").write_text(page(
        version, first_screen, policy, f"<style>{style}</style>",
        f"{shown_notice}\n{inlined}\n<script>{script}</script>", "the notices below"), "utf-8")


if __name__ == "__main__":
    main()
