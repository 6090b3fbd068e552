#!/usr/bin/env bash
# The page's window.confirm() opens a dialog titled "WENDLE Terminal" (not
# WebKit's "JavaScript - <address>"), and the page gets the answer given and
# acts on it: Return (OK) gives true and the probe's page stores its write,
# Escape (Cancel) gives false and nothing is stored.
#   script_dialog.sh <wendle-dialog-probe>
set -euo pipefail
source "$(dirname "$0")/common.sh"
start_display
probe=$1

# key, the page's answer, the categories stored after it
cases=("Return true 1" "Escape false 0")
for c in "${cases[@]}"; do
  read -r key want stored <<<"$c"
  fresh_home
  "$probe" confirm "Dismiss all 3 proposals?" >"$T/out" 2>"$T/err" &
  pid=$!
  at_exit "kill $pid 2>/dev/null"
  dialog=""
  wait_until 60 "dialog=\$(xdotool search --onlyvisible --name '^WENDLE Terminal$' | head -1); [[ -n \$dialog ]] || ! kill -0 $pid 2>/dev/null" || true
  [[ -n $dialog ]] || { cat "$T/err"; fail "$key: no dialog titled WENDLE Terminal"; }
  xdotool key --window "$dialog" "$key" 2>/dev/null || true
  wait_until 30 "grep -q '^answer: ' '$T/out' || ! kill -0 $pid 2>/dev/null" || true
  got=$(grep '^answer: ' "$T/out" || true)
  [[ $got == "answer: $want" ]] || { cat "$T/out" "$T/err"; fail "$key: page got '${got:-nothing}', expected answer: $want"; }
  wait "$pid" 2>/dev/null || true
  n=$(sqlite3 "$XDG_DATA_HOME/com.wendle.terminal/portfolio.db" 'SELECT count(*) FROM categories')
  ((n == stored)) || fail "$key: $n categories stored, expected $stored"
done
echo "${#cases[@]} passed, 0 failed"
