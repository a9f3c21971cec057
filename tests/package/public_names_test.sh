#!/usr/bin/env bash
# The public names of the installed headers, as the C compiler sees them, against the shared
# library's export list and against the manual pages.
#   public_names_test.sh exports <source dir> <libconio.so> <header>...
#   public_names_test.sh manual <source dir> <header>...
# Each header is given as <include folder>:<name under it> (…/platform/include:platform/services.h).
# exports: the functions and variables of the headers are exactly the global names of
#   package/conio.map (with the C library's names the map lists as defined in their place), and
#   exactly what libconio.so exports.
# manual: every function, variable and public macro of the headers has a page in man/ (its own or
#   a link page), every page renders without a warning, has the usual sections, and names only
#   pages that exist; every environment setting the library reads is in conio(3conio)'s Settings.
set -euo pipefail

mode=$1
source=$(cd "$2" && pwd)
shift 2
if [ "$mode" = exports ]; then
  library=$1
  shift
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
problem() {
  echo "FAIL: $*" >&2
  failed=1
}

# The headers' names, one "name kind header" a line: functions from the compiler's own list of
# the prototypes it saw (GCC's -aux-info), variables (extern) and macros from the preprocessed
# headers.
include_flags=()
paths=()
: >"$work/unit.c"
for header in "$@"; do
  include_flags+=("-I${header%%:*}")
  paths+=("${header%%:*}/${header#*:}")
  echo "#include <${header#*:}>" >>"$work/unit.c"
done
gcc -std=c11 -fsyntax-only -aux-info "$work/prototypes" "${include_flags[@]}" "$work/unit.c"
gcc -std=c11 -E -dD "${include_flags[@]}" "$work/unit.c" >"$work/preprocessed"
ours=$(printf '%s\n' "${paths[@]}")
awk -v ours="$ours" '
  BEGIN { n = split(ours, list, "\n"); for (i = 1; i <= n; ++i) mine[list[i]] = 1 }
  FILENAME ~ /prototypes$/ {
    # /* /path/conio.h:12:NC */ extern int getch (void);
    file = $2; sub(/:[0-9]+:[A-Z]+$/, "", file)
    if (!(file in mine)) next
    text = $0; sub(/^\/\* [^*]* \*\/ /, "", text)
    text = substr(text, 1, index(text, " (") - 1)
    n = split(text, words, /[^A-Za-z0-9_]+/)
    print words[n], "function", file
    next
  }
  /^# [0-9]+ "/ { file = $3; gsub(/"/, "", file); inside = (file in mine); next }
  !inside { next }
  # A macro is public when it stands for a call (a lower-case name, as gettext) or is one of the
  # library'"'"'s own (CONIO_VERSION). The include guard, a name ending in an underscore (the
  # header'"'"'s own machinery) and another library'"'"'s upper-case name are not.
  /^#define [A-Za-z_][A-Za-z0-9_]*/ {
    name = $2; sub(/\(.*/, "", name)
    if (NF == 2 && name ~ /_H$/) next
    if (name ~ /_$/ || !(name ~ /^_*[a-z]/ || name ~ /^CONIO_/)) next
    print name, "macro", file
    next
  }
  /^extern / && !/\(/ {
    text = $0; sub(/;.*/, "", text); gsub(/\[[^]]*\]/, "", text)
    n = split(text, words, /[^A-Za-z0-9_]+/)
    print words[n], "variable", file
  }
' "$work/prototypes" "$work/preprocessed" | sort -u >"$work/declared"
[ -s "$work/declared" ] || { echo "FAIL: no names found in the headers: $*" >&2; exit 1; }

exports() {
  local map=$source/package/conio.map
  # The C library's names that the library defines in their place, in the map's group so
  # marked: exported, though no header of ours declares them.
  awk '/The C library.s, defined in its place/ { on = 1; next } /\/\*|local:/ { on = 0 }
       on && /;/ { gsub(/[ \t;]/, ""); print }' "$map" >"$work/replaced"
  { awk '$2 != "macro" { print $1 }' "$work/declared"; cat "$work/replaced"; } | sort -u >"$work/names"
  sed -n '/global:/,/local:/p' "$map" | grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*;' |
    tr -d ' ;\t' | sort >"$work/listed"
  nm -D --defined-only "$library" | awk '$2 != "A" { sub(/@.*/, "", $3); print $3 }' | sort -u \
    >"$work/exported"
  local name
  for name in $(comm -23 "$work/names" "$work/listed"); do
    problem "$name is declared in $(awk -v n="$name" '$1 == n { print $3; exit }' "$work/declared")" \
      "but is not in the export list: add it to package/conio.map under global:, in its header's group"
  done
  for name in $(comm -13 "$work/names" "$work/listed"); do
    problem "$name is in package/conio.map but no installed header declares it: declare it in its" \
      "header (and give it a manual page), or take it out of the list"
  done
  for name in $(comm -23 "$work/listed" "$work/exported"); do
    problem "$name is in package/conio.map but $library defines no such symbol: is its source in" \
      "one of the object libraries the shared library is made of (package/CMakeLists.txt)?"
  done
  for name in $(comm -13 "$work/listed" "$work/exported"); do
    problem "$library exports $name, which package/conio.map does not list"
  done
  if [ "$failed" = 0 ]; then
    echo "export list: $(wc -l <"$work/listed") names, as the headers declare them and the library exports them"
  fi
}

# The first line of a link page: .so man3/getch.3conio
link_target() { sed -n '1s/^\.so man3\///p' "$1"; }

manual() {
  local man=$source/man name kind header page target section
  for page in "$man"/*.3conio; do
    [ -e "$page" ] || { problem "no manual pages in $man"; return; }
  done
  while read -r name kind header; do
    page=$man/$name.3conio
    if [ ! -e "$page" ]; then
      problem "$name ($kind, declared in $header) has no manual page: write man/$name.3conio," \
        "or, where a page describes it with others, a link page man/$name.3conio holding the one" \
        "line '.so man3/<that page>.3conio', and add $name to that page's NAME section"
      continue
    fi
    target=$(link_target "$page")
    [ -z "$target" ] || page=$man/$target
    [ -e "$page" ] || { problem "man/$name.3conio links to man3/$target, which is not in man/"; continue; }
    sed -n '/^\.SH NAME/,/^\.SH/p' "$page" | grep -qE "(^|[ ,\\])${name//\\/\\\\}([ ,\\]|$)" ||
      problem "$name is described by man/${page##*/} but is not in its NAME section"
  done <"$work/declared"

  for page in "$man"/*.3conio; do
    local base=${page##*/}
    target=$(link_target "$page")
    if [ -n "$target" ]; then
      [ "$(wc -l <"$page")" -eq 1 ] || problem "man/$base: a link page is its .so line alone"
      continue
    fi
    # groff -ww: every warning; -z: no output, only the diagnostics. A table needs tbl, which
    # man runs only when the page's first line asks for it, as here.
    local preprocessors=()
    if grep -q '^\.TS' "$page"; then
      if head -1 "$page" | grep -q "^'\\\\\" t"; then
        preprocessors=(-t)
      else
        problem "man/$base has a table but no first line '\\\" t, so man would not run tbl"
      fi
    fi
    if ! groff "${preprocessors[@]}" -man -Tutf8 -ww -z "$page" 2>"$work/warnings" ||
      [ -s "$work/warnings" ]; then
      problem "man/$base does not render cleanly (groff -man -Tutf8 -ww):"$'\n'"$(cat "$work/warnings")"
    fi
    local required=("NAME" "SYNOPSIS" "DESCRIPTION" "RETURN VALUE" "NOTES" "EXAMPLES" "SEE ALSO")
    [ "$base" != conio.3conio ] || required=("NAME" "SYNOPSIS" "DESCRIPTION" "SEE ALSO")
    for section in "${required[@]}"; do
      grep -qE "^\.SH \"?$section\"?$" "$page" || problem "man/$base has no $section section"
    done
    grep -qiF ".TH ${base%.3conio} 3conio" "$page" ||
      problem "man/$base: its .TH line does not name ${base%.3conio} in section 3conio"
    # Pages it refers to as name(3conio) exist.
    for target in $(grep -oE '^\.BR [A-Za-z0-9_\\]+ \(3conio\)' "$page" | awk '{ print $2 }' | sed 's/\\//g'); do
      [ -e "$man/$target.3conio" ] || problem "man/$base refers to $target(3conio), which has no page"
    done
  done

  # The settings: each name the library's sources read from the environment, as getenv("NAME")
  # or through a helper named ...FromEnvironment("NAME"), is a tag of the overview's Settings.
  local settings tags setting
  settings=$(grep -rhoE '(getenv|FromEnvironment)\("[A-Za-z_][A-Za-z0-9_]*"' \
    "$source/console" "$source/platform" "$source/startup" | sed 's/.*("//; s/"$//' | sort -u)
  [ -n "$settings" ] || problem "no environment settings found in the library's sources"
  tags=$(sed -n '/^\.SS Settings/,/^\.S[SH]/p' "$man/conio.3conio" | sed -n '/^\.TP/{n;p}')
  for setting in $settings; do
    grep -qE "^\.BR? (.*[ \"])?${setting}([ \",]|$)" <<<"$tags" ||
      problem "the library reads $setting from the environment, but conio(3conio) has no entry" \
        "for it under Settings (.TP, then .B $setting)"
  done
  if [ "$failed" = 0 ]; then
    echo "manual: $(wc -l <"$work/declared") names, each with a page; $(grep -L '^\.so ' "$man"/*.3conio | wc -l) pages render cleanly"
  fi
}

case "$mode" in
  exports) exports ;;
  manual) manual ;;
  *) echo "usage: $0 exports|manual ..." >&2; exit 2 ;;
esac
exit "$failed"
