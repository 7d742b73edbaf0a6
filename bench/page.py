#!/usr/bin/env python3
"""How fast the page shows its first prompt, and how much it weighs.

In one run of headless Chromium (Debian's, through chromedriver), served
from 127.0.0.1: the time from navigation to the first prompt on screen (the
frame after it enters the page, as a script run before the page's own
notes it), against the same for a plain page that shows the same text
without the module; the median of several loads of each. And the page's
weight: its files, gzipped, as a server would send them. The goal: the first prompt within 1.5 times the
plain page's time, the page under 70 KB gzipped.

Usage: python3 -m bench.page [PAGES]   (from the source folder)
(default build/package-wasm32-wasi/web; build it with that workflow preset)
"""

import gzip
import json
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

from age_calculator_tools import dialogue
from age_calculator_tools.browsers import chromium, served

LOADS = 9
TIME_GOAL = 1.5
WEIGHT_GOAL = 70 * 1024
LOADED = ["index.html", "age_calculator.js", "age_calculator.css",
          "age_calculator.wasm"]
# Run in each page before its own scripts (through Chromium's DevTools):
# notes when the first prompt is first on screen, at the frame after it
# enters the page, in milliseconds from navigation.
WATCH = """
new MutationObserver((changes, observer) => {
  const output = document.getElementById("output");
  if (output && output.textContent.includes(%s)) {
    observer.disconnect();
    requestAnimationFrame(() => { window.firstPrompt = performance.now(); });
  }
}).observe(document, {childList: true, subtree: true, characterData: true});
"""


def first_prompt(session, url):
    session.open(url)
    for _ in range(600):
        shown = session.call("POST", "/execute/sync",
                             {"script": "return window.firstPrompt || null", "args": []})
        if shown:
            return shown
        time.sleep(0.01)
    raise TimeoutError(f"no first prompt on {url}")


def main():
    pages = pathlib.Path(sys.argv[1] if len(sys.argv) > 1
                         else "build/package-wasm32-wasi/web")
    folder = next(pages.glob("age_calculator-*-web"))
    weight = sum(len(gzip.compress((folder / name).read_bytes(), 9)) for name in LOADED)
    with tempfile.TemporaryDirectory() as scratch:
        site = pathlib.Path(scratch, "site")
        shutil.copytree(folder, site)
        # The same first screen, with nothing to run.
        (site / "plain.html").write_text(
            (folder / "index.html").read_text("utf-8")
            .replace('<script src="age_calculator.js"></script>', "")
            .replace('aria-live="polite">', 'aria-live="polite">'
                     + dialogue.BIRTH_PROMPTS[0]), "utf-8")
        with chromium(scratch) as session, served(site) as server:
            session.call("POST", "/goog/cdp/execute", {
                "cmd": "Page.addScriptToEvaluateOnNewDocument",
                "params": {"source": WATCH % json.dumps(dialogue.BIRTH_PROMPTS[0])}})
            times = {"page": [], "plain": []}
            for _ in range(LOADS):
                for name, page in (("page", ""), ("plain", "plain.html")):
                    times[name].append(first_prompt(session, f"{server}/{page}"))
                    time.sleep(0.1)
    page, plain = (statistics.median(times[name]) for name in ("page", "plain"))
    ratio = page / plain
    met = ratio <= TIME_GOAL and weight <= WEIGHT_GOAL
    print(f"{'':24}{'first prompt':>14}")
    print(f"{'page':24}{page:>11.0f} ms")
    print(f"{'plain page, same text':24}{plain:>11.0f} ms")
    print(f"{'ratio':24}{ratio:>14.2f}")
    print(f"page's weight, gzipped: {weight / 1024:.1f} KB")
    print(f"goal (first prompt <= {TIME_GOAL}x, weight <= {WEIGHT_GOAL // 1024} KB): "
          f"{'met' if met else 'NOT MET'}")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
