#!/usr/bin/env bash
# Installs the package from a build tree into a temporary prefix and builds programs against it
# as users do: the examples with CMake (glyphs::conio, the shared library, and
# glyphs::conio_static, the archive) and with pkg-config (conio, conio --static with -static),
# strict C11 and C++17 with warnings as errors, and their tests on the memory screen
# (glyphs::memscreen, conio-memscreen). The terminal programs, started without a terminal, must
# stop before main with the start-up's message, which shows that the start-up ran; the C program
# also runs in a tmux pane, from the shared library and fully static.
#   install_test.sh <build dir> <source dir>
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d "$build/package-test.XXXXXX")
# The installs below write the build folder's install manifest and the record of their DESTDIR:
# a user's own are put back after.
manifest=$build/install_manifest.txt
destdir_record=$build/install_destdir.txt
for kept in "$manifest" "$destdir_record"; do
  [ ! -e "$kept" ] || cp -p "$kept" "$work/$(basename "$kept").saved"
done
finish() {
  for kept in "$manifest" "$destdir_record"; do
    saved=$work/$(basename "$kept").saved
    if [ -e "$saved" ]; then cp -p "$saved" "$kept"; else rm -f "$kept"; fi
  done
  rm -rf "$work"
}
trap finish EXIT
prefix=$work/prefix
# EXAMPLE_FLAGS: what a sanitized library asks of the programs linked with it.
c_flags="-std=c11 -Wall -Wextra -pedantic -Werror ${EXAMPLE_FLAGS:-}"
cxx_flags="-std=c++17 -Wall -Wextra -pedantic -Werror ${EXAMPLE_FLAGS:-}"
cc=${CC:-cc}
cxx=${CXX:-c++}
c=$source/examples/c
cpp=$source/examples/cpp

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

echo "== make install DESTDIR=..., make uninstall"
# The build's own settings, so that the Makefile's configure step changes nothing in the build.
stage=$work/stage
make_() {
  make -C "$source" --no-print-directory BUILD="$build" WERROR="${GLYPHS_WERROR:?}" \
    PREFIX="${GLYPHS_PREFIX:?}" DESTDIR="$stage" "$@" >>"$work/make.log" 2>&1 ||
    { cat "$work/make.log" >&2; fail "make $*"; }
}
make_ install
[ -f "$stage$GLYPHS_PREFIX/include/glyphs/conio.h" ] || fail "make install: no conio.h under $stage"
# Every file in the staged tree is one the manifest lists, and every one it lists is there.
(cd "$stage" && find . ! -type d | sed 's/^\.//' | sort) >"$work/staged"
sort "$manifest" >"$work/listed"
diff "$work/listed" "$work/staged" >&2 || fail "make install: the manifest and the staged files differ"
# Another DESTDIR than the install's is refused, and removes nothing: under it the manifest's
# paths are someone else's files. (An empty folder stands for it, so a fault here harms nothing.)
mkdir "$work/elsewhere"
if make -C "$source" --no-print-directory BUILD="$build" DESTDIR="$work/elsewhere" uninstall \
  >"$work/elsewhere.log" 2>&1; then
  fail "make uninstall under another DESTDIR than the install's went ahead"
fi
# CMake folds its messages' lines.
tr -s '\n ' '  ' <"$work/elsewhere.log" | grep -qF "make uninstall DESTDIR='$stage'" ||
  { cat "$work/elsewhere.log" >&2; fail "the refused uninstall does not say which DESTDIR to give"; }
(cd "$stage" && find . ! -type d | sed 's/^\.//' | sort) | cmp -s - "$work/staged" ||
  fail "the refused uninstall removed files"
make_ uninstall
left=$(cd "$stage" && find . ! -type d)
[ -z "$left" ] || fail "make uninstall left files behind: $left"
left=$(cd "$stage" && find . -type d \( -name glyphs -o -name conio \))
[ -z "$left" ] || fail "make uninstall left the package's own folders: $left"

echo "== pkg-config for a /usr prefix: the standard variables, no relative or system folders"
DESTDIR=$work/usr cmake --install "$build" --prefix /usr >"$work/usr.log" || fail "install into /usr"
usr_pc=$(find "$work/usr" -name conio.pc -printf '%h\n')
# pkg-config's output without the space it may end with.
usr_pkg_config() { PKG_CONFIG_PATH=$usr_pc pkg-config "$@" | sed 's/[[:space:]]*$//'; }
for module in conio conio-memscreen; do
  for query in --cflags --libs "--static --libs" "--variable=libdir" "--variable=includedir"; do
    # shellcheck disable=SC2086
    out=$(usr_pkg_config $query $module) || fail "pkg-config $query $module"
    case "$out" in
      *..*) fail "pkg-config $query $module for /usr has a relative path: $out" ;;
      *-L/usr/lib* | *-L/lib*) fail "pkg-config $query $module for /usr names a system folder: $out" ;;
    esac
  done
  [ "$(usr_pkg_config --cflags $module)" = "-I/usr/include/glyphs" ] ||
    fail "pkg-config --cflags $module for /usr: $(usr_pkg_config --cflags $module)"
done
[ "$(usr_pkg_config --libs conio)" = "-lconio" ] ||
  fail "pkg-config --libs conio for /usr: $(usr_pkg_config --libs conio)"
grep -q '^includedir=${prefix}/include$' "$usr_pc/conio.pc" ||
  fail "conio.pc: includedir is not \${prefix}/include: $(grep includedir= "$usr_pc/conio.pc")"

echo "== installed files"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install"
pc=$(find "$prefix" -name conio.pc -printf '%h\n')
[ -n "$pc" ] || fail "no conio.pc installed"
libdir=$(dirname "$pc")
for file in include/glyphs/conio.h include/glyphs/conio_memscreen.h \
            include/glyphs/platform/services.h bin/glyphs; do
  [ -e "$prefix/$file" ] || fail "not installed: $file"
done
# The shared library is named for conio.h's version, its soname for the major number.
version_part() { sed -n "s/^#define CONIO_VERSION_$1 \([0-9]*\)$/\1/p" "$prefix/include/glyphs/conio.h"; }
major=$(version_part MAJOR)
version=$major.$(version_part MINOR).$(version_part PATCH)
[ -n "$major" ] || fail "no CONIO_VERSION_MAJOR in the installed conio.h"
for file in "libconio.so.$version" libconio.a libconio-memscreen.a; do
  [ -f "$libdir/$file" ] || fail "not installed: $libdir/$file"
done
[ "$(readlink "$libdir/libconio.so")" = "libconio.so.$major" ] &&
  [ "$(readlink "$libdir/libconio.so.$major")" = "libconio.so.$version" ] ||
  fail "libconio.so -> libconio.so.$major -> libconio.so.$version expected"
readelf -d "$libdir/libconio.so.$version" | grep -q "SONAME.*\[libconio\.so\.$major\]" ||
  fail "libconio.so has no SONAME libconio.so.$major"
# The manual as man finds it in the prefix: kbhit answered by the getch page.
MANPATH=$prefix/share/man man -w kbhit >"$work/man-path" 2>&1 ||
  fail "man -w kbhit: $(cat "$work/man-path")"
[ "$(cat "$work/man-path")" = "$prefix/share/man/man3/getch.3conio" ] ||
  fail "man -w kbhit found $(cat "$work/man-path")"
MANPATH=$prefix/share/man MANWIDTH=80 man -P cat kbhit 2>/dev/null | grep -q '^ *getch, getche, ungetch, kbhit' ||
  fail "man kbhit does not show the getch page"
objects=$(find "$prefix" -name '*.o')
[ -z "$objects" ] || fail "object files installed: $objects"

export PKG_CONFIG_PATH="$pc${PKG_CONFIG_PATH:+:$PKG_CONFIG_PATH}"
for module in conio conio-memscreen; do
  [ "$(pkg-config --modversion $module)" = "$version" ] ||
    fail "pkg-config $module: version $(pkg-config --modversion $module), conio.h says $version"
done
cflags=$(pkg-config --cflags conio)
[ "$cflags" = "$(pkg-config --cflags conio-memscreen)" ] ||
  fail "the modules' compile flags differ: '$cflags', '$(pkg-config --cflags conio-memscreen)'"
case " $cflags" in *" -D"* | *" -U"*) fail "macros in the compile flags: $cflags" ;; esac
libs=$(pkg-config --libs conio)
case "$libs" in *.o | *".o "*) fail "an object file on the link line: $libs" ;; esac

# A program on the terminal, started with no controlling terminal, runs on a screen in memory:
# it ends with status 0 (its input is at its end, which is a key for kbhit) and its console text
# is in standard output; a program whose start-up did not run would write nothing there.
expect_no_terminal() {
  local program=$1 status=0
  timeout 10 setsid -w "$program" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 0 ] || fail "$program without a terminal: status $status, expected 0"
  [ -s "$work/out" ] || fail "$program without a terminal wrote nothing to stdout"
  [ ! -s "$work/err" ] || fail "$program without a terminal said: $(cat "$work/err")"
}
# The glyph painter keeps its one-line refusal, status 1, and writes nothing to stdout.
expect_glyphs_refusal() {
  local program=$1 status=0
  timeout 10 setsid -w "$program" </dev/null >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq 1 ] || fail "$program without a terminal: status $status, expected 1"
  grep -q 'terminal' "$work/err" || fail "$program without a terminal said: $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "$program wrote to stdout"
}
expect_shared() {
  readelf -d "$1" | grep -q "NEEDED.*\[libconio\.so\.$major\]" || fail "$1 does not load libconio.so.$major"
}
expect_no_shared_conio() {
  if readelf -d "$1" | grep -q 'NEEDED.*libconio'; then fail "$1 loads libconio.so"; fi
}

run_test() {
  "$1" || fail "$1"
}

configure_and_build() {
  local dir=$1
  shift
  cmake "$@" -B "$dir" -DCMAKE_PREFIX_PATH="$prefix" >"$dir.log" 2>&1 &&
    cmake --build "$dir" >>"$dir.log" 2>&1 || { cat "$dir.log" >&2; fail "build $dir"; }
}

# The palette on a real terminal: a 100 x 30 tmux pane. It draws, waits for a key, ends with
# status 0 and leaves the pane blank.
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
command -v tmux >/dev/null || fail "tmux is not installed (scripts/prerequisites.sh test)"

echo "== CMake: glyphs::conio (shared), glyphs::memscreen"
configure_and_build "$work/cmake-c" -S "$c" -DCMAKE_C_FLAGS="$c_flags"
configure_and_build "$work/cmake-cpp" -S "$cpp" -DCMAKE_CXX_FLAGS="$cxx_flags"
configure_and_build "$work/cmake-menu" -S "$source/examples/menu" -DCMAKE_C_FLAGS="$c_flags"
run_test "$work/cmake-c/palette_test"
run_test "$work/cmake-cpp/bar_chart_test"
run_test "$work/cmake-menu/menu_test"
for program in "$work/cmake-c/palette" "$work/cmake-cpp/bar_chart" "$work/cmake-menu/menu"; do
  expect_shared "$program"
  expect_no_terminal "$program"
done
palette_in_tmux "$work/cmake-c/palette"

echo "== CMake: find_package(conio), the shared library, pkg-config and terminfo's development files hidden"
status=0
CC=$cc C_FLAGS=$c_flags "$source/tests/package/shared_consumer_test.sh" "$prefix" "$source" "$work" ||
  status=$?
[ "$status" -eq 0 ] || [ "$status" -eq 77 ] || fail "the shared library's consumer without pkg-config"

echo "== CMake: glyphs::conio_static"
configure_and_build "$work/cmake-static" -S "$source/tests/package/static_consumer" \
  -DEXAMPLES="$source/examples" -DCMAKE_C_FLAGS="$c_flags" -DCMAKE_CXX_FLAGS="$cxx_flags"
for program in "$work/cmake-static/palette" "$work/cmake-static/bar_chart"; do
  expect_no_shared_conio "$program"
  expect_no_terminal "$program"
done

echo "== pkg-config: conio, conio-memscreen"
mkdir -p "$work/pc"
compile() {
  "$@" || fail "pkg-config build: $*"
}
rpath="-Wl,-rpath,$(pkg-config --variable=libdir conio)"
# Word splitting of the flags is intended.
# shellcheck disable=SC2046,SC2086
{
  # The C source under a name the compiler would take for C++: -x c must not reach the library.
  cp "$c/main.c" "$work/pc/main.C"
  compile "$cc" $c_flags -I"$c" $(pkg-config --cflags conio) -x c "$work/pc/main.C" "$c/palette.c" \
    $(pkg-config --libs conio) "$rpath" -o "$work/pc/palette"
  compile "$cxx" $cxx_flags $(pkg-config --cflags conio) "$cpp/main.cpp" "$cpp/bar_chart.cpp" \
    $(pkg-config --libs conio) "$rpath" -o "$work/pc/bar_chart"
  compile "$cc" $c_flags $(pkg-config --cflags conio-memscreen) "$c/palette_test.c" "$c/palette.c" \
    $(pkg-config --libs conio-memscreen) -o "$work/pc/palette_test"
  compile "$cxx" $cxx_flags $(pkg-config --cflags conio-memscreen) "$cpp/bar_chart_test.cpp" \
    "$cpp/bar_chart.cpp" $(pkg-config --libs conio-memscreen) -o "$work/pc/bar_chart_test"
  compile "$cc" $c_flags $(pkg-config --cflags conio-memscreen) "$source/examples/greeting_test.c" \
    $(pkg-config --libs conio-memscreen) -o "$work/pc/greeting_test"
  menu=$source/examples/menu
  compile "$cc" $c_flags $(pkg-config --cflags conio) "$menu/main.c" "$menu/menu.c" \
    $(pkg-config --libs conio) "$rpath" -o "$work/pc/menu"
  compile "$cc" $c_flags $(pkg-config --cflags conio-memscreen) "$menu/menu_test.c" "$menu/menu.c" \
    $(pkg-config --libs conio-memscreen) -o "$work/pc/menu_test"
}
run_test "$work/pc/greeting_test"
run_test "$work/pc/palette_test"
run_test "$work/pc/bar_chart_test"
run_test "$work/pc/menu_test"
for program in "$work/pc/palette" "$work/pc/bar_chart" "$work/pc/menu"; do
  expect_shared "$program"
  expect_no_terminal "$program"
done
expect_glyphs_refusal "$prefix/bin/glyphs"

# The sanitizers' run-time cannot be linked into a fully static program; the archive was linked
# with CMake above.
if [ -z "${EXAMPLE_FLAGS:-}" ]; then
  echo "== pkg-config --static: conio, linked -static"
  # shellcheck disable=SC2046,SC2086
  {
    compile "$cc" -static $c_flags $(pkg-config --cflags conio) "$c/main.c" "$c/palette.c" \
      $(pkg-config --static --libs conio) -o "$work/pc/palette-static"
    compile "$cxx" -static $cxx_flags $(pkg-config --cflags conio) "$cpp/main.cpp" \
      "$cpp/bar_chart.cpp" $(pkg-config --static --libs conio) -o "$work/pc/bar_chart-static"
  }
  for program in "$work/pc/palette-static" "$work/pc/bar_chart-static"; do
    readelf -d "$program" | grep -q NEEDED && fail "$program is not static"
    expect_no_terminal "$program"
  done
  palette_in_tmux "$work/pc/palette-static"
else
  echo "== pkg-config --static: not linked -static in a sanitized build (the sanitizers' run-time needs shared libraries)"
fi

echo "installed package: shared and static, CMake and pkg-config, C and C++: all passed"
