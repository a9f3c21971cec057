#!/usr/bin/env bash
# Checks that what a make target needs is on this machine. On Debian, as root, installs what is
# missing with apt-get; otherwise says which packages to install and stops.
#   scripts/prerequisites.sh run|test|bench|fuzz|format
set -euo pipefail

target=${1:-run}

# command-or-file  debian-package
need=(
  "cmd:cmake cmake"
  "cmd:g++ g++"
  "cmd:make make"
  "cmd:pkg-config pkg-config"
  "file:/usr/include/term.h libncurses-dev"
)
case "$target" in
  test|bench|fuzz)
    need+=("file:/usr/include/gtest/gtest.h libgtest-dev"
           "file:/usr/include/gmock/gmock.h libgmock-dev"
           "cmd:tmux tmux"
           "file:/usr/include/vterm.h libvterm-dev"
           "cmd:valgrind valgrind")
    ;;
esac
case "$target" in
  format) need=("cmd:clang-format clang-format") ;;
  fuzz) need+=("cmd:clang++ clang" "file:/usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev") ;;
esac

missing=()
for entry in "${need[@]}"; do
  probe=${entry%% *}
  package=${entry#* }
  case "$probe" in
    cmd:*) command -v "${probe#cmd:}" >/dev/null 2>&1 || missing+=("$package") ;;
    file:*) [ -e "${probe#file:}" ] || missing+=("$package") ;;
  esac
done

[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "Installing missing packages: ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >&2 || true
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
  exit 0
fi

echo "Missing prerequisites for 'make $target': ${missing[*]}" >&2
echo "Install them with: sudo apt-get install ${missing[*]}" >&2
exit 1
