#!/usr/bin/env bash
# The menu example in an 80 × 25 tmux pane, played as a user would: the box is drawn, Down moves
# the highlight twice and Up once, Enter picks, and the program says with printf, at the top of
# the cleared pane, what was picked; it ends with status 0. Then Esc on a second run picks
# nothing.
#   menu_in_tmux.sh path/to/menu
set -euo pipefail

menu=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/prerequisites.sh test)" >&2; exit 1; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="glyphs-menu-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

# The session that runs now: one per run, on one server.
session=none
fail() { echo "FAIL: $*" >&2; echo "--- pane:" >&2; tmux_ capture-pane -p -t "$session" >&2 || true; exit 1; }

eventually() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

pane() { tmux_ capture-pane -p -t "$session"; }
# The pane's row (from 1) contains the text.
row_has() { pane | sed -n "$1p" | grep -qF -- "$2"; }

run() {
    session=$1
    rm -f "$work/status"
    printf '#!/bin/sh\n"%s"\necho $? >"%s/status.new" && mv "%s/status.new" "%s/status"\nsleep 60\n' \
        "$menu" "$work" "$work" "$work" >"$work/pane.sh"
    chmod +x "$work/pane.sh"
    tmux_ new-session -d -s "$session" -x 80 -y 25 "$work/pane.sh"
    eventually row_has 10 "┌──Main menu──┐" || fail "the box's top edge is not on row 10"
    eventually row_has 15 "│ Quit" || fail "the last item is not on row 15"
}

run picking
tmux_ send-keys -t "$session" Down Down Up Enter
eventually test -e "$work/status" || fail "Enter did not end the menu"
[ "$(cat "$work/status")" = 0 ] || fail "status $(cat "$work/status")"
eventually row_has 1 "You picked: Load game" || fail "printf did not say what was picked at the top"

run giving-up
tmux_ send-keys -t "$session" Escape
eventually test -e "$work/status" || fail "Esc did not end the menu"
eventually row_has 1 "Nothing picked." || fail "Esc picked something"
echo "menu in tmux: drawn, played with the arrows, Enter and Esc: passed"
