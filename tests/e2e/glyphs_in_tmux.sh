#!/usr/bin/env bash
# The real program in an 80 × 25 tmux pane: it paints only ☺ ☻ ♥ ♦, in the top-left 79 × 24
# cells; a key ends it with status 0; the pane is then blank with the cursor at the top left;
# the key is still waiting for the shell; the terminal modes are as before.
#   glyphs_in_tmux.sh path/to/glyphs
set -euo pipefail

glyphs=$(realpath "$1")
command -v tmux >/dev/null || { echo "tmux is not installed (scripts/prerequisites.sh test)" >&2; exit 1; }

export LC_ALL=C.UTF-8
work=$(mktemp -d)
socket="glyphs-e2e-$$"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
cleanup() { tmux_ kill-server 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; echo "--- pane:" >&2; tmux_ capture-pane -p -t e2e >&2 || true; exit 1; }

# Polls until the command succeeds; a loaded machine may be slow, so the limit is generous.
eventually() {
    local deadline=$((SECONDS + 30))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

cat >"$work/pane.sh" <<PANE
#!/usr/bin/env bash
stty -g >"$work/before"
"$glyphs"
echo \$? >"$work/status.new" && mv "$work/status.new" "$work/status"
stty -g >"$work/after"
# The shell reads the key that ended the program, without echoing it onto the pane.
IFS= read -rsn1 -t 30 key
printf '%s' "\$key" >"$work/key.new" && mv "$work/key.new" "$work/key"
sleep 60
PANE
chmod +x "$work/pane.sh"

tmux_ new-session -d -s e2e -x 80 -y 25 "$work/pane.sh"

pane() { tmux_ capture-pane -p -t e2e; }

# Every one of the 79 × 24 cells holds a glyph, and the last column and row stay empty.
fully_painted() {
    local rows row=0
    mapfile -t rows < <(pane)
    [ "${#rows[@]}" -ge 24 ] || return 1
    for row in $(seq 0 23); do
        [[ ${rows[$row]} =~ ^[☺☻♥♦]{79}$ ]] || return 1
    done
    local rest
    for rest in "${rows[@]:24}"; do [ -z "${rest// /}" ] || return 1; done
}
eventually fully_painted || fail "the top-left 79 × 24 cells are not all glyphs, or more was painted"

tmux_ send-keys -t e2e q
eventually test -e "$work/status" || fail "a key did not end the program"
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status"), not 0"

blank_with_cursor_home() {
    [ -z "$(pane | tr -d ' \n')" ] &&
        [ "$(tmux_ display -p -t e2e '#{cursor_x},#{cursor_y},#{cursor_flag}')" = "0,0,1" ]
}
eventually blank_with_cursor_home ||
    fail "pane not blank with a visible cursor at the top left: $(tmux_ display -p -t e2e '#{cursor_x},#{cursor_y},#{cursor_flag}')"

eventually test -e "$work/key" || fail "the shell found no key waiting"
[ "$(cat "$work/key")" = q ] || fail "the shell read '$(cat "$work/key")', not the key typed"
cmp -s "$work/before" "$work/after" ||
    fail "terminal modes changed: $(cat "$work/before") -> $(cat "$work/after")"
echo "ok: painted, ended by a key with status 0, left blank, key waiting, modes as before"
