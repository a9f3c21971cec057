#!/usr/bin/env bash
# Checks that what a make target needs is on this machine. On Debian, as root, installs what is
# missing with apt-get and checks again; otherwise says which packages to install. Fails while
# anything is still missing.
#   scripts/prerequisites.sh run|test|bench|fuzz|format|xterm-picture
#
# run (build, run and install the program and the library) needs no test tool: the tests'
# packages are checked for test, bench and fuzz only.
set -euo pipefail

target=${1:-run}

# Each entry: a probe and the Debian package that satisfies it. A probe is cmd:NAME (a command
# on PATH), file:PATH, term:NAME (a terminfo entry, wherever the system keeps them; the key tests
# decode with the real entries), or clang-rt:LIBRARY (a run-time library of the installed clang,
# found with clang -print-file-name, so any clang version will do).
run=("cmd:cmake cmake" "cmd:g++ g++" "cmd:make make" "cmd:pkg-config pkg-config"
     "file:/usr/include/term.h libncurses-dev")
tests=("file:/usr/include/gtest/gtest.h libgtest-dev" "file:/usr/include/gmock/gmock.h libgmock-dev"
       "cmd:tmux tmux" "file:/usr/include/vterm.h libvterm-dev" "cmd:valgrind valgrind"
       "cmd:tic ncurses-bin" "term:xterm-256color ncurses-base" "term:xterm ncurses-base"
       "term:screen ncurses-base" "term:linux ncurses-base" "term:vt100 ncurses-base"
       "term:tmux-256color ncurses-term" "cmd:groff groff-base" "cmd:man man-db"
       "cmd:python3 python3")
clang=("cmd:clang clang" "cmd:clang++ clang")
# scripts/xterm_picture.sh: the program in a real xterm on a virtual display, photographed.
xterm_picture=("cmd:Xvfb xvfb" "cmd:xterm xterm" "cmd:xwd x11-apps" "cmd:xwdtopnm netpbm"
               "file:/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf fonts-dejavu-core")
case "$target" in
  run) need=("${run[@]}") ;;
  test | bench) need=("${run[@]}" "${tests[@]}") ;;
  fuzz) need=("${run[@]}" "${tests[@]}" "${clang[@]}") ;;
  format) need=("cmd:clang-format clang-format") ;;
  xterm-picture) need=("${run[@]}" "${xterm_picture[@]}") ;;
  *)
    echo "usage: $0 run|test|bench|fuzz|format|xterm-picture (not '$target')" >&2
    exit 2
    ;;
esac

# The sanitizers' and libFuzzer's run-times come with clang, in a package named for its version.
clang_runtime_package() {
  echo "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
}
clang_has_library() {
  local path
  path=$(clang -print-file-name="$1" 2>/dev/null) && [ "${path#/}" != "$path" ] && [ -e "$path" ]
}

# Prints the package of every entry in need whose probe fails; the run-times are looked at only
# once clang is there to ask.
missing_packages() {
  local entry probe
  for entry in "${need[@]}"; do
    probe=${entry%% *}
    case "$probe" in
      cmd:*) command -v "${probe#cmd:}" >/dev/null 2>&1 || echo "${entry#* }" ;;
      file:*) [ -e "${probe#file:}" ] || echo "${entry#* }" ;;
      term:*) infocmp "${probe#term:}" >/dev/null 2>&1 || echo "${entry#* }" ;;
    esac
  done
  if [ "$target" = fuzz ] && command -v clang >/dev/null 2>&1; then
    local arch
    arch=$(uname -m)
    for library in "libclang_rt.fuzzer-$arch.a" "libclang_rt.asan-$arch.a"; do
      clang_has_library "$library" || clang_has_library "${library/-$arch/}" ||
        { clang_runtime_package; break; }
    done
  fi
}

missing=$(missing_packages | sort -u | tr '\n' ' ')
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 || true
  # Installing clang may show that its run-time is missing too: go on while that changes.
  tried=""
  while [ -n "$missing" ] && [ "$missing" != "$tried" ]; do
    echo "Installing missing packages for 'make $target': $missing" >&2
    # Word splitting of the package list is intended.
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >&2 || true
    tried=$missing
    missing=$(missing_packages | sort -u | tr '\n' ' ')
  done
  [ -z "$missing" ] && exit 0
  echo "Still missing after installing, for 'make $target': $missing" >&2
  exit 1
fi

echo "Missing prerequisites for 'make $target': $missing" >&2
echo "Install them with: sudo apt-get install $missing" >&2
exit 1
