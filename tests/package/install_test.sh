#!/usr/bin/env bash
# Installs the package from a build tree into a temporary prefix, builds the two examples against
# it with CMake and with pkg-config (strict C11 and C++17, warnings as errors), runs their tests on
# the memory screen, and runs the terminal programs without a terminal: they must stop before main
# with the start-up's message, which shows that the start-up was linked in.
#   install_test.sh <build dir> <source dir>
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
c_flags="-std=c11 -Wall -Wextra -pedantic -Werror"
cxx_flags="-std=c++17 -Wall -Wextra -pedantic -Werror"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
for file in include/glyphs/conio.h include/glyphs/conio_memscreen.h \
            include/glyphs/platform/services.h bin/glyphs; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
pc=$(find "$prefix" -name conio.pc -printf '%h\n')
[ -n "$pc" ] || fail "no conio.pc installed"

# A program on the terminal, started with no controlling terminal, must exit 1 with one line on
# stderr before main runs; a program whose start-up was dropped would run main on no device.
expect_no_terminal() {
  local program=$1 status=0
  timeout 10 setsid -w "$program" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$program without a terminal: status $status, expected 1"
  grep -q 'terminal' "$work/err" || fail "$program without a terminal said: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$program wrote to stdout"
}

run_test() {
  "$1" || fail "$1"
}

echo "== CMake: find_package(glyphs)"
cmake -S "$source/examples/c" -B "$work/cmake-c" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$c_flags" >"$work/cmake-c.log" || { cat "$work/cmake-c.log"; fail "configure C"; }
cmake --build "$work/cmake-c" || fail "build C"
cmake -S "$source/examples/cpp" -B "$work/cmake-cpp" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" >"$work/cmake-cpp.log" || { cat "$work/cmake-cpp.log"; fail "configure C++"; }
cmake --build "$work/cmake-cpp" || fail "build C++"
run_test "$work/cmake-c/palette_test"
run_test "$work/cmake-cpp/bar_chart_test"
expect_no_terminal "$work/cmake-c/palette"
expect_no_terminal "$work/cmake-cpp/bar_chart"

echo "== pkg-config: conio, conio-memscreen"
export PKG_CONFIG_PATH="$pc${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
mkdir -p "$work/pc"
c=$source/examples/c
cpp=$source/examples/cpp
# Word splitting of the flags is intended.
# shellcheck disable=SC2046
{
  cc $c_flags $(pkg-config --cflags conio) "$c/main.c" "$c/palette.c" \
    $(pkg-config --libs conio) -o "$work/pc/palette"
  cc $c_flags $(pkg-config --cflags conio-memscreen) "$c/palette_test.c" "$c/palette.c" \
    $(pkg-config --libs conio-memscreen) -o "$work/pc/palette_test"
  c++ $cxx_flags $(pkg-config --cflags conio) "$cpp/main.cpp" "$cpp/bar_chart.cpp" \
    $(pkg-config --libs conio) -o "$work/pc/bar_chart"
  c++ $cxx_flags $(pkg-config --cflags conio-memscreen) "$cpp/bar_chart_test.cpp" \
    "$cpp/bar_chart.cpp" $(pkg-config --libs conio-memscreen) -o "$work/pc/bar_chart_test"
  cc $c_flags $(pkg-config --cflags conio-memscreen) "$source/examples/greeting_test.c" \
    $(pkg-config --libs conio-memscreen) -o "$work/pc/greeting_test"
} || fail "pkg-config build"
run_test "$work/pc/greeting_test"
run_test "$work/pc/palette_test"
run_test "$work/pc/bar_chart_test"
expect_no_terminal "$work/pc/palette"
expect_no_terminal "$work/pc/bar_chart"
expect_no_terminal "$prefix/bin/glyphs"

echo "installed package, both examples built with CMake and pkg-config: all passed"
