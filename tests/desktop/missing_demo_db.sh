#!/usr/bin/env bash
# A copy of the program with no shipped demo database (and no demo copy in
# the cache) stops at start-up with status 101 and names the missing file.
#   missing_demo_db.sh <wendle-finance>
set -euo pipefail
source "$(dirname "$0")/common.sh"
start_display
fresh_home
mkdir -p "$T/bin"
cp "$1" "$T/bin/wendle-finance"

set +e
"$T/bin/wendle-finance" >"$T/out" 2>"$T/err"
rc=$?
set -e
cat "$T/err"
[[ $rc -eq 101 ]] || fail "exit status $rc, expected 101"
want="Failed to setup app: error encountered during setup hook: path error: Bundled demo.db not found at $T/bin/resources/demo.db"
grep -qxF "$want" "$T/err" || fail "message lacks: $want"

# Without a display at all: a clear message, and 101 as well.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY "$T/bin/wendle-finance" >"$T/out" 2>"$T/err"
rc=$?
set -e
[[ $rc -eq 101 ]] || fail "no display: exit status $rc, expected 101"
grep -q "cannot open display" "$T/err" || fail "no display: unclear message: $(cat "$T/err")"
echo "1 passed, 0 failed"
