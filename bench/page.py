#!/usr/bin/env python3
"""How fast the page shows its first prompt, and how much it weighs.

In headless Chromium and Firefox ESR (Debian's), for the single file opened
from file:// and for the folder served from 127.0.0.1: the time from
navigation to the first prompt on screen (the frame after it enters the
page, as a script run before the page's own notes it), against the same for
a plain page beside it that shows the same text without the module; the
median of several loads of each, taken in turn. The weight of each form,
gzipped, as a server would send it: the folder's as a first visit loads it,
every file but the notices (its service worker keeps the rest). And
Lighthouse's performance score of the folder, as a phone and as a computer
load it, where the page checkers are installed. The goals: the first prompt
within 1.5 times the plain page's time; the single file at most 75 KB, the
folder as loaded at most 64 KB.

Usage: python3 -m bench.page [PAGES [CHECKERS]]   (from the source folder,
with Debian's /usr/bin/python3; PAGES by default
build/package-wasm32-wasi/web, which that workflow preset builds; CHECKERS
the node_modules of tests/page_checkers, by default that of the wasm32-wasi
workflow's build, build/wasm32-wasi/tests/page_checkers/node_modules)
"""

import gzip
import json
import pathlib
import re
import shutil
import statistics
import sys
import tempfile
import time

from age_calculator_tools import dialogue
from tests.browsers import LIGHTHOUSE_FORMS, chromium, firefox, lighthouse, served

LOADS = 9
TIME_GOAL = 1.5
WEIGHT_GOALS = {"single file": 75 * 1024, "folder": 64 * 1024}
# What a first visit to the folder does not load.
NOT_LOADED = ["notices.html"]
# Run in each page before its own scripts: notes when the first prompt is
# first on screen, at the frame after it enters the page, in milliseconds
# from navigation.
WATCH = """
new MutationObserver((changes, observer) => {
  const output = document.getElementById("output");
  if (output && output.textContent.includes(%s)) {
    observer.disconnect();
    requestAnimationFrame(() => { window.firstPrompt = performance.now(); });
  }
}).observe(document, {childList: true, subtree: true, characterData: true});
""" % json.dumps(dialogue.BIRTH_PROMPTS[0])


def plain(page):
    """The page's first screen with nothing to run: its scripts gone, the
    first prompt already in place."""
    page = re.sub(r"<script[^>]*>.*?</script>", "", page, flags=re.DOTALL)
    return re.sub(r'<span id="output"[^>]*>', lambda found: found[0] + dialogue.BIRTH_PROMPTS[0],
                  page)


def first_prompt(session, url):
    """The page notes the time itself; asking for it seldom keeps the
    asking from slowing the page."""
    session.open(url)
    for _ in range(100):
        time.sleep(0.1)
        shown = session.evaluate("return window.firstPrompt || null;")
        if shown:
            return shown
    raise TimeoutError(f"no first prompt on {url}")


def main():
    pages = pathlib.Path(sys.argv[1] if len(sys.argv) > 1
                         else "build/package-wasm32-wasi/web")
    checkers = pathlib.Path(sys.argv[2] if len(sys.argv) > 2
                            else "build/wasm32-wasi/tests/page_checkers/node_modules")
    single = next(pages.glob("age_calculator-*.html"))
    folder = next(pages.glob("age_calculator-*-web"))
    weights = {"single file": len(gzip.compress(single.read_bytes(), 9)),
               "folder": sum(len(gzip.compress(path.read_bytes(), 9))
                             for path in folder.iterdir() if path.name not in NOT_LOADED)}
    met = all(weights[form] <= WEIGHT_GOALS[form] for form in weights)
    print(f"{'':34}{'page':>8}{'plain':>8}{'ratio':>7}")
    with tempfile.TemporaryDirectory() as scratch:
        site = pathlib.Path(scratch, "site")
        shutil.copytree(folder, site)
        shutil.copy(single, site)
        (site / "plain.html").write_text(plain((folder / "index.html").read_text("utf-8")),
                                         "utf-8")
        (site / "plain-single.html").write_text(plain(single.read_text("utf-8")), "utf-8")
        with served(site) as server:
            forms = {"single file, from file://": ((site / single.name).as_uri(),
                                                   (site / "plain-single.html").as_uri()),
                     "folder, over http": (f"{server}/", f"{server}/plain.html")}
            for engine, start in (("chromium", chromium), ("firefox", firefox)):
                with start(scratch) as session:
                    session.preload(WATCH)
                    for form, (page, plain_page) in forms.items():
                        times = {page: [], plain_page: []}
                        for _ in range(LOADS):
                            for url in times:
                                times[url].append(first_prompt(session, url))
                        page_ms, plain_ms = (statistics.median(times[url]) for url in times)
                        ratio = page_ms / plain_ms
                        met = met and ratio <= TIME_GOAL
                        print(f"{engine + ', ' + form:34}{page_ms:>6.0f}ms{plain_ms:>6.0f}ms"
                              f"{ratio:>7.2f}")
            node = shutil.which("node")
            if node and checkers.is_dir():
                for form in LIGHTHOUSE_FORMS:
                    report = lighthouse(node, checkers, f"{server}/", form, ["performance"])
                    print(f"Lighthouse's performance, the folder as {form} loads it: "
                          f"{round(100 * report['categories']['performance']['score'])}")
            else:
                print(f"Lighthouse not run: no node, or no {checkers}")
    for form, weight in weights.items():
        print(f"{form}, gzipped: {weight / 1024:.1f} KB (goal {WEIGHT_GOALS[form] // 1024} KB)")
    print(f"goals (first prompt <= {TIME_GOAL}x the plain page's): "
          f"{'met' if met else 'NOT MET'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
