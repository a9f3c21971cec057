#!/usr/bin/env bash
# A program that writes without clearing, in a real shell in an 80 × 25 tmux pane: its text goes
# on from where the shell left the cursor (the fourth row after three lines), the shell's lines
# stay, and with more lines than the pane has the shell's lines go up with the program's, into
# the pane's history, followed by every line the program scrolled off the top.
#   guest_in_shell_tmux.sh path/to/guest_probe
set -euo pipefail

probe=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/prerequisites.sh test)" >&2; exit 1; }

export LC_ALL=C.UTF-8
socket="glyphs-guest-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; }
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- pane:" >&2; tmux_ capture-pane -p -t guest >&2 || true; exit 1; }

eventually() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

tmux_ new-session -d -s guest -x 80 -y 25 "env PS1='$ ' bash --norc --noprofile"
pane() { tmux_ capture-pane -p -t guest; }
rows() { mapfile -t shown < <(pane); }
prompt_on() { rows; [ "${#shown[@]}" -gt "$1" ] && [ "${shown[$1]}" = '$' ] || [ "${shown[$1]}" = '$ ' ]; }

tmux_ send-keys -t guest "clear; printf 'a\\nb\\nc\\n'; $probe lines 2" Enter
eventually prompt_on 5 || fail "no prompt on the sixth row after two lines"
rows
expected=(a b c "line 1" "line 2")
for i in "${!expected[@]}"; do
    [ "${shown[$i]}" = "${expected[$i]}" ] || fail "row $i is '${shown[$i]}', not '${expected[$i]}'"
done

tmux_ send-keys -t guest "clear; printf 'a\\nb\\nc\\n'; $probe lines 30" Enter
eventually prompt_on 24 || fail "no prompt on the last row after thirty lines"
rows
[ "${shown[0]}" = "line 7" ] || fail "the top row is '${shown[0]}', not 'line 7'"
[ "${shown[23]}" = "line 30" ] || fail "row 23 is '${shown[23]}', not 'line 30'"
# The terminal scrolled too: the shell's lines, then the program's first lines, went up into the
# pane's history in order and as they were, although the program's went by within one frame and
# the terminal never showed them on the screen.
mapfile -t history < <(tmux_ capture-pane -p -t guest -S -100 -E -1 | tail -n 9)
expected=(a b c "line 1" "line 2" "line 3" "line 4" "line 5" "line 6")
for i in "${!expected[@]}"; do
    [ "${history[$i]-}" = "${expected[$i]}" ] ||
        fail "history line $i of the last 9 is '${history[$i]-}', not '${expected[$i]}'"
done

# Around popen, with the public calls (each works once in turn): what the program writes while
# a reader child runs stays where it wrote it, as that child left the terminal's cursor alone;
# a child that writes to the terminal moves the console's cursor to where it left the
# terminal's, and its text stays where the program wrote nothing.
popen_case() {
    tmux_ send-keys -t guest "clear; $probe popen \"$1\"" Enter
    shift
    eventually prompt_on $# || fail "no prompt on row $# after popen"
    rows
    local i=0
    for want in "$@"; do
        [ "${shown[$i]}" = "$want" ] || fail "row $i is '${shown[$i]}', not '$want'"
        i=$((i + 1))
    done
}
popen_case "printf 'one\\ntwo\\n'" before "got one" "got two" "rc 0 -1 0 -1"
popen_case "echo hi >/dev/tty; echo hi >/dev/tty; echo one" before "got one" hi "rc 0 -1 0 -1"
echo "ok: output starts where the shell left the cursor and scrolls the shell's lines and its own up;" \
    "the terminal is handed over and taken back around popen"
