# The steps that CI takes on each Debian release it proves: sourced by
# .ci/run on this machine and by .ci/debian13 inside a Debian 13 root.

# What CI needs beyond the README's Requirements line, by names that both
# releases have: git and gnupg read the commit and sign the release; the
# Python modules the tools use (age_calculator_tools/needs.py names their
# packages), and diffoscope, which shows how a rebuilt file differs; libc++
# and mingw-w64 build for macOS's standard library and for Windows; Wine
# runs the Windows program; file and dpkg-dev
# (dpkg-shlibdeps) make the Debian package and lintian checks it, rpm
# (rpmbuild, rpm2cpio), cpio and rpmlint the RPMs; reprotest, with disorderfs
# and faketime, varies the release's builds; apt-utils (apt-ftparchive) and
# createrepo-c index its repositories; qemu-user runs what the Linux cross
# compilers build, one for each machine of cmake/platforms.json. clang, lld,
# wasi-libc and libc++ and the compiler's run-time library for wasm32 build
# the WebAssembly module, Node runs it; Chromium, Firefox ESR and WebKitGTK,
# with their drivers and a display (xvfb, xauth), show its page.
install_ci_packages() {
  local cross_compilers
  mapfile -t cross_compilers < <(python3 -c '
import json, platform
machines = json.load(open("cmake/platforms.json"))["linux"]
for machine, entry in machines.items():
    if machine != platform.machine():
        print("g++-" + entry["triple"])')
  local python_modules
  mapfile -t python_modules < <(python3 -c '
from age_calculator_tools.needs import DEBIAN_PACKAGES
print("\n".join(DEBIAN_PACKAGES.values()))')
  install_missing git gnupg file groff-base "${python_modules[@]}" diffoscope-minimal \
    libc++-dev libc++abi-dev g++-mingw-w64-x86-64-posix \
    gcc-mingw-w64-x86-64-posix wine wine64 dpkg-dev lintian rpm cpio rpmlint \
    reprotest disorderfs faketime apt-utils createrepo-c qemu-user \
    clang lld wasi-libc libc++-dev-wasm32 libclang-rt-dev-wasm32 nodejs \
    chromium chromium-driver firefox-esr webkit2gtk-driver xvfb xauth \
    "${cross_compilers[@]}"
}

# install_missing PACKAGE...: installs those not installed yet.
install_missing() {
  local package missing=()
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" ||
      missing+=("$package")
  done
  if ((${#missing[@]})); then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# The README's command lines, as a user copies them: the first block's (build
# and run; build and test) and the Requirements block's (what building and
# running needs; what the tests add), one for each command.
readme_commands() {
  awk '/^```sh$/ {inside = 1; next} /^```$/ {exit} inside' README.md
}
readme_requirements() {
  awk '/^## Requirements/ {section = 1} section && /^```sh$/ {inside = 1; next}
       inside && /^```$/ {exit} inside' README.md
}

# Runs the README's two commands here, the program reading no input. Each
# failure returns at once: set -e does not reach into a function called in
# a condition.
run_readme_commands() {
  local line
  while read -r line; do
    bash -c "$line" </dev/null || return 1
  done < <(readme_commands)
}

# A user's first steps: each Requirements line as written, then the command
# it serves, so that each line is proven to bring enough for its command.
readme_as_a_user() {
  local requirements commands index
  mapfile -t requirements < <(readme_requirements)
  mapfile -t commands < <(readme_commands)
  if ((${#requirements[@]} != ${#commands[@]})); then
    echo "the README has ${#requirements[@]} Requirements lines for ${#commands[@]} commands" >&2
    return 1
  fi
  for index in "${!commands[@]}"; do
    DEBIAN_FRONTEND=noninteractive bash -c "${requirements[index]}" || return 1
    bash -c "${commands[index]}" </dev/null || return 1
  done
}

# Every workflow preset but the package ones, which the release command runs.
# The test workflow and the WebAssembly one skip nothing: every tool of their
# checks (the style checks; the browsers) is here.
run_workflows() {
  local preset workflows
  skips_nothing test || return 1
  mapfile -t workflows < <(cmake --workflow --list-presets | sed -n 's/^ *"\(.*\)".*/\1/p')
  for preset in "${workflows[@]}"; do
    if [[ $preset == wasm32-* ]]; then
      skips_nothing "$preset" || return 1
    elif [[ $preset != test && $preset != package-* ]]; then
      cmake --workflow --preset "$preset" || return 1
    fi
  done
}

# skips_nothing PRESET: runs the workflow, failing if any test was skipped.
skips_nothing() {
  local log
  log=$(mktemp)
  cmake --workflow --preset "$1" | tee "$log" || { rm -f "$log"; return 1; }
  if grep -F "(Skipped)" "$log"; then
    echo "the $1 workflow skipped the checks above" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

# readme_block HEADING [N]: the Nth (first by default) sh block under the
# README's heading HEADING, as a user copies it.
readme_block() {
  awk -v heading="$1" -v wanted="${2:-1}" '$0 == heading {found = 1; next}
    found && /^```sh$/ {if (++count == wanted) inside = 1; next}
    inside && /^```$/ {exit} inside' README.md
}
