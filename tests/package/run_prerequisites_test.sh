#!/usr/bin/env bash
# The source configures on a machine with only the run prerequisites: in a mount namespace of its
# own, GoogleTest, libvterm, valgrind and tmux are hidden, and a fresh configuration with the
# default options must succeed. Asking for the tests there must fail, which shows they are hidden.
#   run_prerequisites_test.sh <source dir>
# Exits 77 (skipped) where no mount namespace can be made, saying so.
set -euo pipefail

source=$(cd "$1" && pwd)
if [ "${GLYPHS_TEST_TOOLS_HIDDEN:-}" != 1 ]; then
  if ! unshare -rm true 2>/dev/null; then
    echo "SKIPPED: no mount namespace here (unshare -rm), so the test tools cannot be hidden" >&2
    exit 77
  fi
  exec unshare -rm env GLYPHS_TEST_TOOLS_HIDDEN=1 "$0" "$@"
fi

empty=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$empty" "$work"' EXIT
hide() {
  local path
  for path in "$@"; do
    if [ -d "$path" ]; then
      mount --bind "$empty" "$path"
    elif [ -e "$path" ]; then
      mount --bind /dev/null "$path"
    fi
  done
}
hide /usr/include/gtest /usr/include/gmock /usr/include/vterm.h /usr/include/vterm_keycodes.h
hide /usr/lib/*/cmake/GTest /usr/lib/cmake/GTest /usr/lib/*/pkgconfig/vterm.pc
hide "$(command -v valgrind || true)" "$(command -v tmux || true)"
# A command hidden under /dev/null is still named by command -v, but is no executable file.
runnable() {
  local path
  path=$(command -v "$1") && [ -f "$path" ] && [ -x "$path" ]
}
if [ -e /usr/include/gtest/gtest.h ] || pkg-config --exists vterm || runnable valgrind ||
   runnable tmux; then
  echo "FAIL: the test tools are still there" >&2
  exit 1
fi

cmake -S "$source" -B "$work/default" >"$work/default.log" 2>&1 ||
  { cat "$work/default.log" >&2; echo "FAIL: configuring without the test tools" >&2; exit 1; }
if cmake -S "$source" -B "$work/tests" -DGLYPHS_TESTS=ON -DGLYPHS_LTO=OFF >"$work/tests.log" 2>&1 ||
   ! grep -q "GTest" "$work/tests.log"; then
  cat "$work/tests.log" >&2
  echo "FAIL: the tests configured, or failed for another reason than GoogleTest missing" >&2
  exit 1
fi
echo "configured without GoogleTest, libvterm, valgrind and tmux; the tests need them"
