# The steps that CI takes: sourced by .ci/run on this machine, which makes
# the roots, and by .ci/system inside each system's root.

# use_ci_folder FOLDER: the run's own folder, where stages leave what those
# after them use: the stages' times (CI_STAGES), the marker of apt's lists
# fetched (CI_APT_UPDATED), the roots. Each system CI runs on has its own.
use_ci_folder() {
  mkdir -p "$1"
  export CI_WORK=$1 CI_STAGES=$1/stages CI_APT_UPDATED=$1/apt-updated
}

# What the workflows and a release need on each system CI proves, from the
# one table of build dependencies (cmake/dependencies.json): what every
# preset's toolchain and package need, their tests' emulators and runners
# included, and what making and checking the release run (packaging/dist.cmake
# lists them); the Python modules the tools and tests use; the browsers the
# page is tried in; what the test presets use (GoogleTest, the style checks,
# groff, clang++ and libc++, Valgrind); CI's own (git and gnupg); and the
# groups named, what only that system's own stages use. One per line.
ci_packages() {
  local group
  cmake -DLIST_PACKAGES=ON -P packaging/dist.cmake
  for group in "python modules" browsers tests ci "$@"; do
    python3 -m age_calculator_tools.dependencies "$group"
  done
}

# installed PACKAGE: whether dpkg has it installed.
installed() {
  dpkg-query -W -f='${db:Status-Status}\n' "$1" 2>/dev/null | grep -qx installed
}

# install_missing PACKAGE...: installs those dpkg does not have installed.
# apt's lists are fetched once a run (the marker CI_APT_UPDATED, in the
# run's own folder); apt_lists_changed says that they must be fetched again.
install_missing() {
  local missing=() package
  for package in "$@"; do
    installed "$package" || missing+=("$package")
  done
  if ((${#missing[@]})); then
    if [[ ! -e $CI_APT_UPDATED ]]; then
      apt-get "${APT_RETRIES[@]}" update
      touch "$CI_APT_UPDATED"
    fi
    DEBIAN_FRONTEND=noninteractive apt-get "${APT_RETRIES[@]}" install -y \
      --no-install-recommends "${missing[@]}"
  fi
}
# A download from Debian's archive that fails once is tried again: on this
# machine for CI's own apt-get, and in every root (mmdebstrap's aptopt stays
# in the root's apt configuration).
APT_RETRIES=(-o Acquire::Retries=5)
MMDEBSTRAP_RETRIES=(--aptopt='Acquire::Retries "5"')
apt_lists_changed() { rm -f "$CI_APT_UPDATED"; }

# The README's two command lines, as a user copies them: the first installs
# what building needs, builds the program and starts it; the second installs
# what the tests add, builds them and runs them: the block under its title.
readme_commands() { readme_block "$(head -n 1 README.md)"; }

# ordinary_example: EXAMPLE_ANSWERS, the ordinary example's answers on one
# line, and EXAMPLE_LINE, the first line of its report, as the tests have
# them; exported, for the roots, which have no Python before the README's
# lines bring it.
ordinary_example() {
  [[ -n ${EXAMPLE_ANSWERS-} && -n ${EXAMPLE_LINE-} ]] ||
    { read -r EXAMPLE_ANSWERS; read -r EXAMPLE_LINE; } < <(python3 -m age_calculator_tools.dialogue)
  export EXAMPLE_ANSWERS EXAMPLE_LINE
}

# A new user's first steps, on a system with nothing installed or in an
# unpacked source release: the README's two lines as written, one after the
# other, nothing between them; given PACKAGE, the first without it, which
# the lines must then build without, nothing they install bringing it. The
# first must answer the ordinary example (EXAMPLE_ANSWERS and EXAMPLE_LINE,
# from ordinary_example); the second, the test workflow, must pass and skip
# nothing (the style checks, the terminal tests, the manual page), and
# stage_workflows does not run it again. The output of each is kept in the
# run's folder.
readme_as_a_user() {
  local commands left_out=${1-}
  mapfile -t commands < <(readme_commands)
  if ((${#commands[@]} != 2)); then
    echo "the README's first block has ${#commands[@]} command lines, not two" >&2
    return 1
  fi
  if [[ -n $left_out ]]; then
    if [[ ${commands[0]} != *" $left_out "* ]]; then
      echo "the README's first line does not install $left_out" >&2
      return 1
    fi
    commands[0]=${commands[0]/ $left_out / }
  fi
  DEBIAN_FRONTEND=noninteractive bash -c "${commands[0]}" <<<"$EXAMPLE_ANSWERS" |
    tee "$CI_WORK/readme-program.log"
  if ! grep -qxF "$EXAMPLE_LINE" "$CI_WORK/readme-program.log"; then
    echo "the README's first line did not answer the ordinary example with: $EXAMPLE_LINE" >&2
    return 1
  fi
  DEBIAN_FRONTEND=noninteractive bash -c "${commands[1]}" </dev/null |
    tee "$CI_WORK/readme-tests.log"
  skipped_nothing "the README's test line" "$CI_WORK/readme-tests.log"
  if [[ -n $left_out ]] && installed "$left_out"; then
    echo "the README's lines brought $left_out though they did not name it" >&2
    return 1
  fi
}

# Every workflow preset but those of the README's two lines (release,
# test), which readme_as_a_user runs on each system CI proves, and the
# package ones, which the release command runs; cross for each other Linux
# machine the release builds for. The WebAssembly ones skip nothing: every
# browser is here.
stage_workflows() {
  local preset machine workflows log=$CI_WORK/workflow.log
  mapfile -t workflows < <(cmake --workflow --list-presets | sed -n 's/^ *"\(.*\)".*/\1/p')
  for preset in "${workflows[@]}"; do
    [[ $preset != release && $preset != test && $preset != cross && $preset != package-* ]] || continue
    cmake --workflow --preset "$preset" | tee "$log" || return 1
    [[ $preset != wasm32-* ]] || skipped_nothing "the $preset workflow" "$log" || return 1
  done
  for machine in $(other_machines); do
    MACHINE=$machine cmake --workflow --preset cross || return 1
  done
}

# The Linux machines the release builds for but this one, a line each: those
# its workflows name as MACHINE/PRESET.
other_machines() {
  cmake -DLIST_WORKFLOWS=ON -P packaging/dist.cmake | sed -n 's|/.*||p' | sort -u
}

# skipped_nothing WHAT LOG: fails if CTest's LOG shows a skipped test.
skipped_nothing() {
  if grep -F "(Skipped)" "$2"; then
    echo "$1 skipped the checks above" >&2
    return 1
  fi
}

# CI is a graph of named stages, each run by make in a process of its own.
# stage NAME COMMAND... runs one there, timed, with errexit in force (in a
# subshell: a function called as a condition would lose it), its output in
# CI_WORK/NAME.log (as this machine sees it, CI_SHOWN_WORK, in a root's
# copy), shown if it fails, and adds
# "SECONDS<TAB>PROCESSOR<TAB>RESULT<TAB>NAME" to the file CI_STAGES,
# PROCESSOR being the processor time of the process and the children it
# reaped: where it is its process namespace's first process, every process
# of the stage. stage_table prints those lines.
stage() {
  local name=$1 start=$SECONDS status times log=$CI_WORK/$1.log
  shift
  times=$(mktemp "$CI_WORK/times.XXXXXX")
  echo "::: stage $name: started $(date -u +%T), its output in ${CI_SHOWN_WORK:-$CI_WORK}/$name.log"
  set +e
  (set -e; "$@") >"$log" 2>&1
  status=$?
  set -e
  times >"$times"
  printf '%s\t%s\t%s\t%s\n' "$((SECONDS - start))" "$(processor_seconds "$times")" \
    "$( ((status)) && echo FAILED || echo passed)" "$name" >>"$CI_STAGES"
  rm -f "$times"
  if ((status)); then
    cat "$log"
    echo "::: stage $name: FAILED in $((SECONDS - start)) s, its output above"
  else
    echo "::: stage $name: passed in $((SECONDS - start)) s"
  fi
  return "$status"
}

# run_stages RUNNER [STAGE...]: the stages that declared_stages lists (a
# line each: its name, the stages it waits for or "nothing", then what
# --list shows), those named or else all, run by GNU make: each once the
# stages it waits for, of those run, have passed; side by side where nothing
# orders them; none started once one has failed. "RUNNER NAME" runs the
# stage NAME, without the variables make passes to a make it would start.
run_stages() {
  local runner=$1
  shift
  declared_stages | awk -F '\t' -v runner="$runner" -v named=" $* " '
    function runs(name) { return name != "nothing" && (named == "  " || index(named, " " name " ")) }
    runs($1) {
      prerequisites = ""
      count = split($2, waits_for, " ")
      for (position = 1; position <= count; position++)
        if (runs(waits_for[position])) prerequisites = prerequisites " " waits_for[position]
      printf ".PHONY: %s\nall: %s\n%s:%s\n\t@env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL %s %s\n",
        $1, $1, $1, prerequisites, runner, $1
    }' | make --no-print-directory --jobs --makefile - all
}

# processor_seconds FILE: the processor time, user and system, in whole
# seconds, that FILE (the output of bash's times) gives a shell and the
# children it waited for. times must write to a file: in a pipe or a
# command substitution it would measure a subshell of its own.
processor_seconds() {
  awk '{for (field = 1; field <= NF; field++) {
          split($field, minutes_seconds, /[ms]/)
          total += minutes_seconds[1] * 60 + minutes_seconds[2]
        }}
       END {printf "%.0f\n", total}' "$1"
}

# stage_table SECONDS PROCESSOR: the stages run so far, longest first, and
# the run's total: SECONDS, start to end, and PROCESSOR seconds, which its
# cores share (on two, a run takes at least half of them).
stage_table() {
  echo "CI's stages, longest first:"
  printf '%7s  %9s  %-7s %s\n' seconds processor result stage
  sort -t $'\t' -k 1,1nr "$CI_STAGES" |
    awk -F '\t' '{printf "%7d  %9d  %-7s %s\n", $1, $2, $3, $4}'
  printf '%7d  %9d  %-7s %s\n' "$1" "$2" "" "total, start to end"
}

# throwaway_key NAME ADDRESS: the fingerprint of CI's signing key for
# ADDRESS in GNUPGHOME, made first where it has none: valid for a day, with
# no passphrase, for signing what CI makes and nothing else.
throwaway_key() {
  gpg --list-keys "$2" >/dev/null 2>&1 ||
    gpg --batch --quiet --passphrase '' --quick-generate-key "$1 <$2>" ed25519 sign 1d >&2
  gpg --list-keys --with-colons "$2" | awk -F: '$1 == "fpr" {print $10; exit}'
}

# buildinfo_field DIST NAME: the field NAME of the release DIST's BUILDINFO.
buildinfo_field() { python3 -m age_calculator_tools.buildinfo field "$1/BUILDINFO" "$2"; }

# list_stages HEADING...: the table of stages on standard input, a line
# each (its name, a field for each HEADING, and what it proves, between
# tabs), as --list prints it.
list_stages() {
  local fields heading index
  while IFS=$'\t' read -r -a fields; do
    printf '%s\n' "${fields[0]}"
    index=1
    for heading in "$@"; do
      printf '  %s: %s\n' "$heading" "${fields[index]}"
      index=$((index + 1))
    done
    fold -s -w 76 <<<"${fields[index]}" | sed 's/ *$//; s/^/  /'
  done
}

# The packages' name, as the changelog's entries begin with it.
package_name() { sed -n '1s/ .*//p' packaging/changelog; }

# readme_block HEADING [N [DOCUMENT]]: the Nth (first by default) sh block
# under the heading HEADING of DOCUMENT (the README by default), as a user
# copies it.
readme_block() {
  awk -v heading="$1" -v wanted="${2:-1}" '$0 == heading {found = 1; next}
    found && /^```sh$/ {if (++count == wanted) inside = 1; next}
    inside && /^```$/ {exit} inside' "${3:-README.md}"
}

# The roots: Debian systems made by mmdebstrap from Debian's archive (its
# own default mirror), kept between runs in CI_CACHE, outside any clone:
# RELEASE's bare system, minbase and nothing more, as a tarball, from which
# each stage that needs a system with nothing installed unpacks a fresh copy
# (unpack_root); and, for each system CI proves, that system with every
# package its stages use (system_image), whose copy each run enters
# (enter_root). Each is kept while what it holds stays the same, and for a
# week at most, so that none falls behind Debian's updates.
CI_CACHE=${AGE_CALCULATOR_CI_CACHE:-/var/cache/age_calculator-ci}
ci_week() { date -u +%G-W%V; }

# Where mmdebstrap takes a Debian release from when given no mirror.
DEBIAN_ARCHIVE=http://deb.debian.org/debian

# bare_root RELEASE: the tarball of RELEASE's bare system, made if missing.
bare_root() {
  local tarball=$CI_CACHE/$1-bare-$(ci_week).tar
  if [[ ! -e $tarball ]]; then
    # Unreachable, the archive is told from one that lacks the release, at once.
    if ! python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=20)' \
      "$DEBIAN_ARCHIVE/" 2>/dev/null; then
      echo "the $1 root could not be made: Debian's archive ($DEBIAN_ARCHIVE) cannot be reached from this machine; check its network, its name servers (/etc/resolv.conf) and any proxy it needs (http_proxy), then run CI again" >&2
      return 1
    fi
    mkdir -p "$CI_CACHE"
    rm -f "$CI_CACHE/$1"-bare-*.tar
    # Its scratch root in the cache too, and its mounts in namespaces of its
    # own: interrupted, it leaves nothing elsewhere on this machine.
    remove_unmounted "$CI_CACHE/making-bare"
    mkdir "$CI_CACHE/making-bare"
    TMPDIR=$CI_CACHE/making-bare in_namespaces mmdebstrap --variant=minbase --format=tar \
      "${MMDEBSTRAP_RETRIES[@]}" "$1" "$tarball.part" >&2 || {
      rm -rf "$tarball.part" "$CI_CACHE/making-bare"
      echo "the $1 root could not be made from Debian's archive, as mmdebstrap says above: is $1, of cmake/platforms.json's systems, a release the archive has, and is the archive up to date?" >&2
      return 1
    }
    mv "$tarball.part" "$tarball"
    rm -rf "$CI_CACHE/making-bare"
  fi
  echo "$tarball"
}

# system_image ROLE: the folder of the ROLE system's image (release or
# second, as cmake/platforms.json names them) with every package CI's
# stages there use, made if missing. The list (ci_packages, with the group
# "ci ROLE system") is read where cmake and Python are: in a copy of this
# week's newest image of the system where there is one, which downloads
# nothing, else in a bare root given them. Kept by that list: a changed list
# makes a new image, from a bare root, beside the others of this week (so
# that a run with the other list, after a swap or a stage run alone, makes
# none again), and those of earlier weeks go. Made in namespaces of its own,
# so that what it mounts ends with it however it ends; half made, it is
# never the image.
system_image() {
  in_namespaces_run make_system_image "$1"
}
make_system_image() {
  local role=$1 release making newest packages="" image
  release=$(python3 -m age_calculator_tools.platforms system "$role" codename)
  making=$CI_CACHE/$release-making
  remove_unmounted "$making"
  newest=$(find "$CI_CACHE" -maxdepth 1 -type d -name "$release-$(ci_week)-*" -printf '%T@ %p\n' |
    sort -rn | sed -n '1s/^[^ ]* //p')
  if [[ -n $newest ]] && overlay "$newest" "$making"; then
    mount -t proc proc "$making/root/proc"
    packages=$(ci_packages_in "$making/root" "$role")
  fi
  remove_unmounted "$making"
  if [[ -z $packages ]]; then
    bare_making_root "$release" "$making"
    chroot "$making" apt-get install -y -q --no-install-recommends cmake python3 >&2
    packages=$(ci_packages_in "$making" "$role")
  fi
  image=$CI_CACHE/$release-$(ci_week)-$(sha256sum <<<"$packages" | cut -c 1-16)
  if [[ ! -d $image ]]; then
    [[ -d $making ]] || bare_making_root "$release" "$making"
    # shellcheck disable=SC2086 # one word for each package
    chroot "$making" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
      --no-install-recommends $packages >&2
    chroot "$making" apt-get clean
    umount "$making/proc"
    find "$CI_CACHE" -maxdepth 1 -name "$release-20*" ! -name "$release-$(ci_week)-*" -type d \
      -exec rm -rf {} +
    mv "$making" "$image"
  fi
  remove_unmounted "$making"
  echo "$image"
}
bare_making_root() {
  unpack_root "$1" "$2" fast
  chroot "$2" apt-get update -q >&2
}
# ci_packages_in ROOT ROLE: ci_packages for ROLE's system, run in ROOT.
ci_packages_in() {
  mkdir -p "$1/src"
  mount --bind "$PWD" "$1/src"
  chroot "$1" bash -c "cd /src && source .ci/steps.sh && ci_packages 'ci $2 system'" | sort -u
  umount "$1/src"
}

# overlay LOWER FOLDER: FOLDER/root, LOWER as an overlay whose changes go to
# FOLDER; it fails where the file system has no overlays.
overlay() {
  mkdir -p "$2/changes" "$2/work" "$2/root"
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$2/changes,workdir=$2/work" "$2/root" \
    2>/dev/null
}

# run_in_copy IMAGE FOLDER COMMAND...: COMMAND (enter_root's) in a copy of
# IMAGE that the run may change, FOLDER/root, with a clone of this commit in
# /src (brought to it where the copy has one), all in namespaces of their
# own, so that nothing of it stays mounted once it ends. The copy is an
# overlay whose changes go to FOLDER, kept there so that a stage run alone
# finds what those before it left; a plain copy where the file system has
# no overlays. The stages' times are kept as FOLDER/stages; their logs are
# where this machine sees the copy's /src/build/ci (CI_SHOWN_WORK).
run_in_copy() {
  in_namespaces_run enter_copy "$@"
}
enter_copy() {
  local image=$1 copy=$2 status=0 shown
  shift 2
  rm -f "$copy/stages"
  if overlay "$image" "$copy"; then
    shown=$copy/changes/src/build/ci
  else
    [[ -d $copy/root/etc ]] || cp -a "$image/." "$copy/root/"
    shown=$copy/root/src/build/ci
  fi
  if [[ -d $copy/root/src/.git ]]; then
    git -C "$copy/root/src" fetch --quiet "$PWD" HEAD
    git -C "$copy/root/src" reset --quiet --hard FETCH_HEAD
  else
    git clone --quiet . "$copy/root/src"
  fi
  enter_root "$copy/root" env CI_SHOWN_WORK="$shown" "$@" || status=$?
  cp "$copy/root/src/build/ci/stages" "$copy/stages" 2>/dev/null || true
  return "$status"
}

# in_namespaces COMMAND...: COMMAND in mount and process namespaces of its
# own: what it mounts this machine never sees, and whatever it started ends
# with it, however it ends. Killed, unshare kills the first process of the
# namespace, and the kernel every other.
in_namespaces() { unshare --mount --pid --fork --kill-child --propagation private "$@"; }
# in_namespaces_run FUNCTION ARGUMENT...: a function of this file, so run,
# with errexit in force.
in_namespaces_run() {
  in_namespaces bash -c 'set -euo pipefail; source .ci/steps.sh; "$@"' "$1" "$@"
}

# A root login's environment, and no more of the caller's: how CI runs
# commands in a root, as its user would.
ROOT_LOGIN=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8)

# enter_root ROOT COMMAND...: runs COMMAND as a machine of its own would, in
# ROOT with the host's /dev and /sys, its name servers, the certificate
# authorities it tells Node to trust, and CI_CACHE (for the bare roots),
# with no more of the host's environment than a root login has: in mount
# and process namespaces of its own, which end with it, and everything it
# started with them. pivot_root, not chroot: the kernel refuses a chrooted
# process the user namespaces that reprotest varies the host name in.
enter_root() {
  local root=$1
  shift
  host_network "$root"
  mkdir -p "$root$CI_CACHE"
  in_namespaces "${ROOT_LOGIN[@]}" TERM="${TERM:-dumb}" CI="${CI-}" AGE_CALCULATOR_CI_CACHE="$CI_CACHE" bash -c '
    set -e
    root=$1
    shift
    mount --rbind "$root" "$root"
    for folder in dev sys; do mount --rbind "/$folder" "$root/$folder"; done
    mount --bind "$AGE_CALCULATOR_CI_CACHE" "$root$AGE_CALCULATOR_CI_CACHE"
    cd "$root"
    mkdir -p .host
    pivot_root . .host
    mount -t proc proc /proc
    umount --lazy /.host
    rmdir /.host
    exec "$@"' enter-root "$root" "$@" </dev/null
}

# host_network ROOT: this system's name servers in ROOT, and the
# certificate authorities that it tells Node to trust besides its own (as on
# a network that inspects TLS), so that npm reaches its registry from there
# too; node_certificates sets Node's word for them in a root where they are.
HOST_NODE_CERTIFICATES=/etc/ssl/host-node-certificates.crt
host_network() {
  cp /etc/resolv.conf "$1/etc/resolv.conf"
  if [[ -r ${NODE_EXTRA_CA_CERTS-} ]]; then
    mkdir -p "$1${HOST_NODE_CERTIFICATES%/*}"
    cp "$NODE_EXTRA_CA_CERTS" "$1$HOST_NODE_CERTIFICATES"
  fi
}
node_certificates() {
  if [[ -e $HOST_NODE_CERTIFICATES ]]; then
    export NODE_EXTRA_CA_CERTS=$HOST_NODE_CERTIFICATES
  else
    unset NODE_EXTRA_CA_CERTS
  fi
}

# unpack_root RELEASE FOLDER [fast]: a fresh copy of RELEASE's bare root,
# with this system's name servers and certificate authorities for Node, and
# a proc of its own. With "fast", for a root that installs much, dpkg skips
# its syncs and man-db does not rebuild its index after each install: what
# is installed is the same.
unpack_root() {
  local tarball
  tarball=$(bare_root "$1") || return 1
  mkdir -p "$2"
  tar -xf "$tarball" -C "$2"
  host_network "$2"
  mount -t proc proc "$2/proc"
  if [[ ${3-} == fast ]]; then
    echo force-unsafe-io >"$2/etc/dpkg/dpkg.cfg.d/ci-unsafe-io"
    echo "man-db man-db/auto-update boolean false" | chroot "$2" debconf-set-selections
  fi
}

# unmount_under FOLDER: undoes every mount under FOLDER, innermost first.
# remove_unmounted FOLDER: that, then removes FOLDER; if something stays
# mounted there, it fails and leaves it in place, so that nothing of the
# host goes with it.
unmount_under() {
  findmnt --list --noheadings --output TARGET | grep "^$1/" | sort -r |
    xargs --no-run-if-empty umount --lazy 2>/dev/null || true
}
remove_unmounted() {
  unmount_under "$1"
  if findmnt --list --noheadings --output TARGET | grep -q "^$1/"; then
    echo "still mounted under $1: left in place" >&2
    return 1
  else
    rm -rf "$1"
  fi
}
