#!/usr/bin/env bash
# The C example built with find_package(conio) against the installed shared library on a machine
# without pkg-config and without terminfo's development files: in a mount namespace of its own,
# pkg-config, terminfo's modules and headers are hidden, and the program's link line must not name
# terminfo (its link-time library, a symbolic link to the run-time one that libconio.so loads,
# cannot be hidden by a mount). The program must link libconio.so and its test must pass.
#   shared_consumer_test.sh <prefix> <source dir> <work dir>
# CC and C_FLAGS as the install test sets them. Exits 77 (skipped) where no mount namespace can be
# made, saying so.
set -euo pipefail

prefix=$1
source=$(cd "$2" && pwd)
work=$3
if [ "${GLYPHS_TERMINFO_HIDDEN:-}" != 1 ]; then
  if ! unshare -rm true 2>/dev/null; then
    echo "SKIPPED: no mount namespace here (unshare -rm), so pkg-config cannot be hidden" >&2
    exit 77
  fi
  exec unshare -rm env GLYPHS_TERMINFO_HIDDEN=1 "$0" "$@"
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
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
hide "$(command -v pkg-config || true)" "$(command -v pkgconf || true)"
hide /usr/lib/*/pkgconfig/tinfo.pc /usr/lib/*/pkgconfig/ncurses*.pc /usr/share/pkgconfig/tinfo.pc
hide /usr/include/term.h /usr/include/curses.h /usr/include/ncurses.h
if pkg-config --version >/dev/null 2>&1 || [ -s /usr/include/term.h ]; then
  fail "pkg-config or terminfo's headers are still there"
fi

build=$work/cmake-conio-hidden
cmake -S "$source/examples/c" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_COMPILER="${CC:-cc}" -DCMAKE_C_FLAGS="${C_FLAGS:-}" >"$build.log" 2>&1 &&
  cmake --build "$build" >>"$build.log" 2>&1 ||
  { cat "$build.log" >&2; fail "find_package(conio) and the shared library without pkg-config and terminfo's development files"; }
readelf -d "$build/palette" | grep -q 'NEEDED.*\[libconio\.so\.' || fail "palette does not load libconio.so"
link=$build/CMakeFiles/palette.dir/link.txt
[ -f "$link" ] || fail "no link line at $link"
if grep -qE 'tinfo|ncurses' "$link"; then
  fail "the shared library's consumer links terminfo itself: $(cat "$link")"
fi
"$build/palette_test" || fail "palette_test"
echo "find_package(conio): the C example built on the shared library with pkg-config and terminfo's development files hidden"
