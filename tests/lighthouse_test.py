"""Lighthouse's audits of the page, as a phone and as a computer load it,
served from 127.0.0.1: the folder must score 100 for accessibility, best
practices and SEO, and the single file for the first two. The single file
is for opening from a saved file, and Lighthouse audits only what a server
sends; its SEO audit would read the server's robots.txt through the page,
and the single file's policy lets it reach nothing, by design. Lighthouse
runs under the Node given and drives Debian's Chromium headless. Its
performance score is bench/page.py's to report, not a test's.

Usage: lighthouse_test.py NODE CHECKERS PAGES
  CHECKERS: the node_modules folder that holds Lighthouse
  (tests/page_checkers); PAGES: the folder that holds
  age_calculator-VERSION.html and age_calculator-VERSION-web/.
"""

import pathlib
import sys

from browsers import LIGHTHOUSE_FORMS, lighthouse, served

CATEGORIES = ("accessibility", "best-practices", "seo")


def main():
    node, checkers, pages = sys.argv[1], *(pathlib.Path(path).resolve() for path in sys.argv[2:4])
    single = next(pages.glob("age_calculator-*.html")).name
    folder = next(pages.glob("age_calculator-*-web")).name
    failures = 0
    with served(pages) as server:
        for page, path, categories in (("the single file", single, CATEGORIES[:2]),
                                       ("the folder", f"{folder}/", CATEGORIES)):
            for form in LIGHTHOUSE_FORMS:
                report = lighthouse(node, checkers, f"{server}/{path}", form, categories)
                scores = {name: report["categories"][name]["score"] for name in categories}
                wrong = [name for name, score in scores.items() if score != 1]
                print(f"{page}, as {form} loads it: "
                      + ", ".join(f"{name} {round(100 * score)}" for name, score in scores.items()))
                for name in wrong:
                    for reference in report["categories"][name]["auditRefs"]:
                        audit = report["audits"][reference["id"]]
                        if reference["weight"] and audit["score"] not in (1, None):
                            print(f"  {name}: {audit['title']}")
                failures += bool(wrong)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
