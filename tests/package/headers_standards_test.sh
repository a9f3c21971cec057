#!/usr/bin/env bash
# The installed headers alone, from C89 to C23 and from C++98 to C++23, compile without a warning
# (-Wall -Wextra -pedantic -Werror), and a call of each kind links up to the compiler's checks.
#   headers_standards_test.sh C_COMPILER CXX_COMPILER INCLUDE_DIR...
set -euo pipefail
cc=$1
cxx=$2
shift 2
includes=()
for dir in "$@"; do includes+=("-I$dir"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/unit.c" <<'SOURCE'
#include <conio.h>
#include <conio_memscreen.h>
#include <dos.h>

int main(void) {
    struct time now;
    struct date today;
    gettime(&now);
    getdate(&today);
    sound(440);
    delay(1);
    nosound();
    _cprintf("%d", setcodepage(866));
    return _getch() + now.ti_min + today.da_mon;
}
SOURCE
cp "$work/unit.c" "$work/unit.cpp"
status=0
check() {  # compiler standard file
  local out
  if ! out=$("$1" "-std=$2" -Wall -Wextra -pedantic -Werror -fsyntax-only "${includes[@]}" "$3" 2>&1); then
    echo "$2: the headers do not compile cleanly:"
    echo "$out" | head -10
    status=1
  fi
}
for std in c89 c99 c11 c17 c2x; do check "$cc" "$std" "$work/unit.c"; done
# Older compilers know C++23 by its draft's name.
latest=c++23
"$cxx" -std=c++23 -x c++ -fsyntax-only /dev/null 2>/dev/null || latest=c++2b
for std in c++98 c++11 c++14 c++17 c++20 $latest; do check "$cxx" "$std" "$work/unit.cpp"; done
[ $status -eq 0 ] && echo "conio.h, conio_memscreen.h and dos.h compile cleanly from C89 to C2x and C++98 to C++23"
exit $status
