#!/usr/bin/env bash
# Installs the package from a build tree into a temporary prefix, builds the two examples against
# it with CMake and with pkg-config (strict C11 and C++17, warnings as errors), runs their tests on
# the memory screen, and runs the terminal programs without a terminal: they must stop before main
# with the start-up's message, which shows that the start-up was linked in. The C program also
# runs on a real terminal, a tmux pane.
#   install_test.sh <build dir> <source dir>
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "$build/package-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
# EXAMPLE_FLAGS: what a sanitized library asks of the programs linked with it.
c_flags="-std=c11 -Wall -Wextra -pedantic -Werror ${EXAMPLE_FLAGS:-}"
cxx_flags="-std=c++17 -Wall -Wextra -pedantic -Werror ${EXAMPLE_FLAGS:-}"
cc=${CC:-cc}
cxx=${CXX:-c++}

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

build_quietly() {
  cmake --build "$1" >"$1.log" 2>&1 || { cat "$1.log" >&2; fail "build $1"; }
}

# The palette as built against the package, on a real terminal: a 100 x 30 tmux pane. It draws,
# waits for a key, ends with status 0 and leaves the pane blank.
palette_in_tmux() {
  local program=$1 socket="glyphs-package-$$" deadline
  tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
  printf '#!/bin/sh\n"%s"\necho $? >"%s/status.new" && mv "%s/status.new" "%s/status"\nsleep 60\n' \
    "$program" "$work" "$work" "$work" >"$work/pane.sh"
  chmod +x "$work/pane.sh"
  rm -f "$work/status"
  LC_ALL=C.UTF-8 tmux_ new-session -d -s package -x 100 -y 30 "$work/pane.sh"
  # A loaded machine may be slow: the waits are generous and end as soon as the pane is right.
  eventually() {
    deadline=$((SECONDS + 30))
    until "$@"; do
      [ "$SECONDS" -lt "$deadline" ] || return 1
      sleep 0.05
    done
  }
  drawn() {
    tmux_ capture-pane -p -t package >"$work/pane"
    sed -n 1p "$work/pane" | grep -q '^ The sixteen text colours' &&
      sed -n 7p "$work/pane" | grep -q '^   4 red' &&
      sed -n 25p "$work/pane" | grep -q '^ Press a key. Polled [0-9]* times.'
  }
  blank() { [ -z "$(tmux_ capture-pane -p -t package | tr -d ' \n')" ]; }
  local ok=1
  eventually drawn || ok=0
  if [ "$ok" = 1 ]; then
    tmux_ send-keys -t package q
    eventually test -e "$work/status" && [ "$(cat "$work/status")" = 0 ] && eventually blank || ok=0
  fi
  if [ "$ok" = 0 ]; then
    tmux_ capture-pane -p -t package >&2 || true
    tmux_ kill-server 2>/dev/null || true
    fail "$program in tmux: not drawn, not ended by a key with status 0, or not left blank"
  fi
  tmux_ kill-server 2>/dev/null || true
}

echo "== CMake: find_package(glyphs)"
cmake -S "$source/examples/c" -B "$work/cmake-c" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_C_FLAGS="$c_flags" >"$work/cmake-c.log" || { cat "$work/cmake-c.log"; fail "configure C"; }
build_quietly "$work/cmake-c"
cmake -S "$source/examples/cpp" -B "$work/cmake-cpp" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$cxx_flags" >"$work/cmake-cpp.log" || { cat "$work/cmake-cpp.log"; fail "configure C++"; }
build_quietly "$work/cmake-cpp"
run_test "$work/cmake-c/palette_test"
run_test "$work/cmake-cpp/bar_chart_test"
expect_no_terminal "$work/cmake-c/palette"
expect_no_terminal "$work/cmake-cpp/bar_chart"
command -v tmux >/dev/null || fail "tmux is not installed (scripts/prerequisites.sh test)"
palette_in_tmux "$work/cmake-c/palette"

echo "== pkg-config: conio, conio-memscreen"
export PKG_CONFIG_PATH="$pc${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
mkdir -p "$work/pc"
c=$source/examples/c
cpp=$source/examples/cpp
compile() {
  "$@" || fail "pkg-config build: $*"
}
# Word splitting of the flags is intended.
# shellcheck disable=SC2046
compile "$cc" $c_flags $(pkg-config --cflags conio) "$c/main.c" "$c/palette.c" \
  $(pkg-config --libs conio) -o "$work/pc/palette"
compile "$cc" $c_flags $(pkg-config --cflags conio-memscreen) "$c/palette_test.c" "$c/palette.c" \
  $(pkg-config --libs conio-memscreen) -o "$work/pc/palette_test"
compile "$cxx" $cxx_flags $(pkg-config --cflags conio) "$cpp/main.cpp" "$cpp/bar_chart.cpp" \
  $(pkg-config --libs conio) -o "$work/pc/bar_chart"
compile "$cxx" $cxx_flags $(pkg-config --cflags conio-memscreen) "$cpp/bar_chart_test.cpp" \
  "$cpp/bar_chart.cpp" $(pkg-config --libs conio-memscreen) -o "$work/pc/bar_chart_test"
compile "$cc" $c_flags $(pkg-config --cflags conio-memscreen) "$source/examples/greeting_test.c" \
  $(pkg-config --libs conio-memscreen) -o "$work/pc/greeting_test"
run_test "$work/pc/greeting_test"
run_test "$work/pc/palette_test"
run_test "$work/pc/bar_chart_test"
expect_no_terminal "$work/pc/palette"
expect_no_terminal "$work/pc/bar_chart"
expect_no_terminal "$prefix/bin/glyphs"

echo "installed package, both examples built with CMake and pkg-config: all passed"
