# The steps that CI takes on each Debian release it proves: sourced by
# .ci/run on this machine and by .ci/second-system inside the second system's root.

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
# included, and the release (packaging/dist.cmake lists them); the Python
# modules the tools and tests use; the browsers the page is tried in; what
# the test presets use (GoogleTest, the style checks, groff, clang++ and
# libc++, Valgrind); and CI's own (git and gnupg read the commit and sign
# the release, cpio unpacks the RPMs for the package check); and the groups
# named, what only that system's own stages use: in one run of apt-get,
# whose triggers then run once.
install_ci_packages() {
  local packages group
  mapfile -t packages < <(cmake -DLIST_PACKAGES=ON -P packaging/dist.cmake)
  for group in "python modules" browsers tests ci "$@"; do
    mapfile -t -O "${#packages[@]}" packages < <(python3 -m age_calculator_tools.dependencies "$group")
  done
  install_missing "${packages[@]}"
}

# install_missing PACKAGE...: installs those not installed yet, asking dpkg
# about all of them at once. apt's lists are fetched once a run (the marker
# CI_APT_UPDATED, in the run's own folder); apt_lists_changed says that they
# must be fetched again.
install_missing() {
  local missing=()
  mapfile -t missing < <(comm -23 <(printf '%s\n' "$@" | sort -u) <(installed_packages))
  if ((${#missing[@]})); then
    if [[ ! -e $CI_APT_UPDATED ]]; then
      apt-get update
      touch "$CI_APT_UPDATED"
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
}

# Each installed package as NAME:ARCHITECTURE, and as NAME where apt takes
# that to mean it: for this machine's architecture or for all; and what each
# provides, as another vendor's nodejs provides npm, which it holds.
installed_packages() {
  dpkg-query -W -f='${db:Status-Status} ${Package} ${Architecture} ${Provides}\n' |
    awk -v native="$(dpkg --print-architecture)" '$1 == "installed" {
      print $2 ":" $3
      if ($3 == native || $3 == "all") print $2
      for (field = 4; field <= NF; field++) if ($field ~ /^[a-z0-9][a-z0-9.+-]*,?$/) {
        provided = $field
        sub(/,$/, "", provided)
        print provided
      }
    }' | sort -u
}
apt_lists_changed() { rm -f "$CI_APT_UPDATED"; }

# The README's two command lines, as a user copies them: the first installs
# what building needs, builds the program and starts it; the second installs
# what the tests add, builds them and runs them.
readme_commands() {
  awk '/^```sh$/ {inside = 1; next} /^```$/ {exit} inside' README.md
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

# ordinary_example: EXAMPLE_ANSWERS, the ordinary example's answers on one
# line, and EXAMPLE_LINE, the first line of its report, as the tests have
# them; exported, for the roots, which have no Python before the README's
# lines bring it.
ordinary_example() {
  [[ -n ${EXAMPLE_ANSWERS-} && -n ${EXAMPLE_LINE-} ]] ||
    { read -r EXAMPLE_ANSWERS; read -r EXAMPLE_LINE; } < <(python3 -m age_calculator_tools.dialogue)
  export EXAMPLE_ANSWERS EXAMPLE_LINE
}

# A new user's first steps, on a system with nothing installed: the README's
# two lines as written, one after the other, nothing between them. The first
# must answer the ordinary example (EXAMPLE_ANSWERS and EXAMPLE_LINE, from
# ordinary_example); the second, the test workflow, must pass and skip
# nothing (the style checks, the terminal tests, the manual page), and
# run_workflows does not run it again. The output of each is kept in the
# run's folder.
readme_as_a_user() {
  local commands
  mapfile -t commands < <(readme_commands)
  if ((${#commands[@]} != 2)); then
    echo "the README's first block has ${#commands[@]} command lines, not two" >&2
    return 1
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
}

# Every workflow preset but those of the README's two lines (release,
# test), which readme_as_a_user runs on each system CI proves, and the
# package ones, which the release command runs; cross for each other Linux
# machine the release builds for. The WebAssembly ones skip nothing: every
# browser is here.
run_workflows() {
  local preset machine workflows log=$CI_WORK/workflow.log
  mapfile -t workflows < <(cmake --workflow --list-presets | sed -n 's/^ *"\(.*\)".*/\1/p')
  for preset in "${workflows[@]}"; do
    [[ $preset != release && $preset != test && $preset != cross && $preset != package-* ]] || continue
    cmake --workflow --preset "$preset" | tee "$log" || return 1
    [[ $preset != wasm32-* ]] || skipped_nothing "the $preset workflow" "$log" || return 1
  done
  for machine in $(cmake -DLIST_WORKFLOWS=ON -P packaging/dist.cmake | sed -n 's|/.*||p' | sort -u); do
    MACHINE=$machine cmake --workflow --preset cross || return 1
  done
}

# skipped_nothing WHAT LOG: fails if CTest's LOG shows a skipped test.
skipped_nothing() {
  if grep -F "(Skipped)" "$2"; then
    echo "$1 skipped the checks above" >&2
    return 1
  fi
}

# CI is a sequence of named stages. stage NAME COMMAND... runs one, timed,
# with errexit in force (in a subshell: a function called as a condition
# would lose it), and adds "SECONDS<TAB>PROCESSOR<TAB>RESULT<TAB>NAME" to
# the file CI_STAGES, PROCESSOR being the processor time its processes took
# (that of any it started and did not wait for aside); stage_table prints
# those lines.
stage() {
  local name=$1 start=$SECONDS status times
  shift
  times=$(mktemp)
  echo "::: stage $name: started $(date -u +%T)"
  set +e
  (set -e; trap 'times >"$times"' EXIT; "$@")
  status=$?
  set -e
  printf '%s\t%s\t%s\t%s\n' "$((SECONDS - start))" "$(processor_seconds "$times")" \
    "$( ((status)) && echo FAILED || echo passed)" "$name" >>"$CI_STAGES"
  rm -f "$times"
  echo "::: stage $name: $( ((status)) && echo FAILED || echo passed) in $((SECONDS - start)) s"
  return "$status"
}

# Stages beside the rest. in_background NAME COMMAND...: the stage NAME,
# run beside what follows, in a process group of its own (so that
# stop_background stops all of it), its output in CI_WORK/NAME.log;
# background_result INDEX waits for the INDEXth, and shows its output if it
# failed; background_ended fails as soon as one that has ended failed, so
# that CI stops there; background_results waits for each, in the order they
# started, shows the output of each that failed, and then fails.
background=()
background_names=()
background_status=()
in_background() {
  local name=$1
  shift
  set -m
  stage "$name" "$@" >"$CI_WORK/$name.log" 2>&1 &
  set +m
  background+=("$!")
  background_names+=("$name")
  echo "::: stage $name: runs in the background, its output in $CI_WORK/$name.log"
}
background_result() {
  local name=${background_names[$1]} status=0
  [[ -n ${background_status[$1]-} ]] || {
    wait "${background[$1]}" || status=$?
    background_status[$1]=$status
    if ((status)); then
      cat "$CI_WORK/$name.log"
      echo "the $name stage failed: its output is above" >&2
    fi
  }
  return "${background_status[$1]}"
}
background_ended() {
  local index
  for index in "${!background[@]}"; do
    kill -0 "${background[index]}" 2>/dev/null || background_result "$index" || return 1
  done
}
background_results() {
  local index failed=0
  for index in "${!background[@]}"; do
    background_result "$index" || failed=1
  done
  return "$failed"
}
stop_background() {
  local job
  for job in "${background[@]}"; do
    kill -- "-$job" 2>/dev/null || true
  done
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

# Minimal Debian systems made from Debian's archive by mmdebstrap (its own
# default mirror), each once a run, as a tarball in CI_WORK/roots, from which
# every stage that needs one unpacks a fresh copy. While a root is being made
# (the marker RELEASE.making), root_tarball waits for it; where it is
# neither made nor being made (a stage run alone), it makes it.
make_root() {
  mkdir -p "$CI_WORK/roots"
  touch "$CI_WORK/roots/$1.making"
  if mmdebstrap --variant=minbase "$1" "$CI_WORK/roots/$1.part.tar" \
      >"$CI_WORK/roots/$1.log" 2>&1; then
    mv "$CI_WORK/roots/$1.part.tar" "$CI_WORK/roots/$1.tar"
  fi
  rm -f "$CI_WORK/roots/$1.making"
  [[ -e $CI_WORK/roots/$1.tar ]] || {
    cat "$CI_WORK/roots/$1.log"
    echo "the $1 root could not be made from Debian's archive: is $1, of cmake/platforms.json's systems, a Debian release?" >&2
    return 1
  }
}
root_tarball() {
  local tarball=$CI_WORK/roots/$1.tar
  [[ -e $tarball || -e $CI_WORK/roots/$1.making ]] || make_root "$1" >&2 || return 1
  while [[ ! -e $tarball ]]; do
    [[ -e $CI_WORK/roots/$1.making ]] || {
      echo "the $1 root could not be made: see $CI_WORK/roots/$1.log" >&2
      return 1
    }
    sleep 2
  done
  echo "$tarball"
}

# The certificate authorities that the host tells Node to trust besides its
# own (as on a network that inspects TLS), as a root holds them, so that npm
# reaches its registry from there too; node_certificates sets Node's word
# for them in a root where they are.
HOST_NODE_CERTIFICATES=/etc/ssl/host-node-certificates.crt
node_certificates() {
  if [[ -e $HOST_NODE_CERTIFICATES ]]; then
    export NODE_EXTRA_CA_CERTS=$HOST_NODE_CERTIFICATES
  else
    unset NODE_EXTRA_CA_CERTS
  fi
}

# unpack_root RELEASE FOLDER [fast]: a fresh copy of that root, with the
# host's name servers and certificate authorities for Node, and a proc of
# its own. With "fast", for a root that
# installs much and is thrown away, dpkg skips its syncs and man-db does not
# rebuild its index after each install: what is installed is the same.
unpack_root() {
  local tarball
  tarball=$(root_tarball "$1") || return 1
  mkdir -p "$2"
  tar -xf "$tarball" -C "$2"
  cp /etc/resolv.conf "$2/etc/resolv.conf"
  if [[ -r ${NODE_EXTRA_CA_CERTS-} ]]; then
    mkdir -p "$2${HOST_NODE_CERTIFICATES%/*}"
    cp "$NODE_EXTRA_CA_CERTS" "$2$HOST_NODE_CERTIFICATES"
  fi
  mount -t proc proc "$2/proc"
  if [[ ${3-} == fast ]]; then
    echo force-unsafe-io >"$2/etc/dpkg/dpkg.cfg.d/ci-unsafe-io"
    echo "man-db man-db/auto-update boolean false" | chroot "$2" debconf-set-selections
  fi
}

# with_host ROOT FOLDER...: the host's /FOLDERs in a root (/dev, for the
# terminal tests' pseudo-terminals); what is mounted under them stays the
# host's alone.
with_host() {
  local root=$1 folder
  shift
  for folder in "$@"; do
    mount --rbind "/$folder" "$root/$folder"
    mount --make-rslave "$root/$folder"
  done
}

# remove_unmounted FOLDER: undoes every mount under FOLDER, innermost first,
# then removes it; if something stays mounted there, it is left in place,
# so that nothing of the host goes with it.
remove_unmounted() {
  findmnt --list --noheadings --output TARGET | grep "^$1/" | sort -r |
    xargs --no-run-if-empty umount --lazy 2>/dev/null || true
  if findmnt --list --noheadings --output TARGET | grep -q "^$1/"; then
    echo "still mounted under $1: left in place" >&2
  else
    rm -rf "$1"
  fi
}

# stop_gpg_agents FOLDER...: stops, by their ids, the agents gpg started for
# keyrings in those folders (their --homedir). gpgconf --kill looks for an
# agent's socket where it would put one now, under /run/user/UID once that
# exists, and an install during a run can make it: an agent started before
# then, its socket in the keyring, would be left running.
stop_gpg_agents() {
  local process argument folder
  for process in /proc/[0-9]*; do
    [[ $(cat "$process/comm" 2>/dev/null) =~ ^(gpg-agent|dirmngr|keyboxd)$ ]] || continue
    while IFS= read -r -d '' argument; do
      for folder in "$@"; do
        [[ $argument != "$folder"/* ]] || kill "${process#/proc/}" 2>/dev/null || true
      done
    done < <(cat "$process/cmdline" 2>/dev/null)
  done
}
