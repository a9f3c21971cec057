#!/usr/bin/env bash
# Photographs the real program in a real terminal: glyphs in an 80 x 25 xterm (TERM as xterm
# sets it, a UTF-8 locale, DejaVu Sans Mono) on a virtual X display, two seconds after start;
# the window is saved as PNG. The README shows the result. Needs the build's program.
#   scripts/xterm_picture.sh [program [picture.png]]   (build/app/glyphs, docs/glyphs_in_xterm.png)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/prerequisites.sh xterm-picture

program=$(realpath "${1:-build/app/glyphs}")
picture=${2:-docs/glyphs_in_xterm.png}
[ -x "$program" ] || { echo "no program at $program: build it first (make)" >&2; exit 1; }
title="glyphs-xterm-picture-$$"
work=$(mktemp -d)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and names it on the descriptor given.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 10 -u "$displayfd" number || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"

LC_ALL=C.UTF-8 xterm -T "$title" -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 11 \
  -bg black -fg grey -xrm 'XTerm*cursorBlink: false' -e "$program" &
pids+=($!)
# The program starts within milliseconds and covers the screen within a second.
sleep 2
xwd -silent -name "$title" | xwdtopnm 2>/dev/null | pnmtopng >"$work/picture.png"
mkdir -p "$(dirname "$picture")"
mv "$work/picture.png" "$picture"
echo "wrote $picture"
