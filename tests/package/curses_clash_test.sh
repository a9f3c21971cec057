#!/usr/bin/env bash
# conio.h and curses.h in one file, in either order, from C and C++, must stop the build with a
# message that names the clash; conio.h alone must compile.
#   curses_clash_test.sh C_COMPILER CXX_COMPILER INCLUDE_DIR...
set -euo pipefail
cc=$1
cxx=$2
shift 2
includes=()
for dir in "$@"; do includes+=("-I$dir"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

compile() {  # compiler standard file -> the compiler's messages; fails as the compiler does
  "$1" "-std=$2" -fsyntax-only "${includes[@]}" "$3" 2>&1
}

for ext in c cpp; do
  if [ "$ext" = c ]; then compiler=$cc; standards="c89 c11"; else compiler=$cxx; standards="c++98 c++20"; fi
  printf '#include <conio.h>\nint main(void) { return getch(); }\n' >"$work/alone.$ext"
  printf '#include <conio.h>\n#include <curses.h>\nint main(void) { return getch(); }\n' \
    >"$work/conio_first.$ext"
  printf '#include <curses.h>\n#include <conio.h>\nint main(void) { return getch(); }\n' \
    >"$work/curses_first.$ext"
  for std in $standards; do
    if ! out=$(compile "$compiler" "$std" "$work/alone.$ext"); then
      echo "conio.h alone does not compile ($ext, $std):"; echo "$out"; status=1
    fi
    for order in conio_first curses_first; do
      if out=$(compile "$compiler" "$std" "$work/$order.$ext"); then
        echo "$order.$ext ($std) compiled"; status=1
      elif ! grep -q -E 'conio.h and curses.h cannot be used in one file|conio_h_and_curses_h_cannot_be_used_in_one_file' <<<"$out"; then
        echo "$order.$ext ($std) failed without naming the clash:"; echo "$out" | head -5; status=1
      fi
    done
  done
done
[ $status -eq 0 ] && echo "conio.h with curses.h stops the build in either order"
exit $status
