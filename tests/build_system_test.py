"""The system BUILDINFO names as the one a release was built on, from the
os-release fields of each kind of Debian release: a released one by its
VERSION_ID, one not out yet (testing, which has none) by the name that
cmake/platforms.json gives its codename, and an unknown one by its codename.
"""

import sys

from age_calculator_tools.platforms import SYSTEMS, build_system

NEXT = SYSTEMS["second"]
CASES = (
    ({"NAME": "Debian GNU/Linux", "VERSION_ID": "12", "VERSION_CODENAME": "bookworm"}, "Debian 12"),
    ({"NAME": "Debian GNU/Linux", "VERSION_CODENAME": NEXT["codename"]}, NEXT["name"]),
    ({"NAME": "Debian GNU/Linux", "VERSION_CODENAME": "duke"}, "Debian duke"),
    ({"NAME": "Ubuntu", "VERSION_ID": "24.04", "VERSION_CODENAME": "noble"}, "Ubuntu 24.04"),
)


def main():
    wrong = [f"{fields}: {build_system(fields)!r}, not {expected!r}"
             for fields, expected in CASES if build_system(fields) != expected]
    print("\n".join(wrong) or "every system named as expected")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
