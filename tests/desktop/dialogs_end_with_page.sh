#!/usr/bin/env bash
# A question of the page ends with its page: when the web process ends while
# a confirm box or an open dialog of the page is shown, the dialog closes
# without an answer, so nothing the answer would have done is done; the
# reloaded page asks its own question, whose answer it gets and acts on. No
# GTK warning is printed when the page ends.
#   dialogs_end_with_page.sh <wendle-dialog-probe>
set -euo pipefail
source "$(dirname "$0")/common.sh"
start_display
probe=$1
reload="The view's web process ended (crashed); loading the start page again."

# The visible windows named exactly $1, one id a line.
windows_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true; }
stored() { sqlite3 "$XDG_DATA_HOME/com.wendle.terminal/portfolio.db" 'SELECT count(*) FROM categories'; }
fail_with_log() { cat "$T/out" "$T/err"; fail "$@"; }

# kind, the dialog's title, the keys typed into it before Return (@ is the
# path of a CSV file), the page's answer
cases=(
  "confirm|WENDLE Terminal||true"
  "open|Choose positions files|ctrl+l @|[\"@\"]"
)
for c in "${cases[@]}"; do
  IFS='|' read -r kind title keys want <<<"$c"
  fresh_home
  csv=$T/Portfolio_Positions.csv
  printf 'Account Name,Symbol,Description,Quantity,Current Value\n' >"$csv"
  keys=${keys//@/$csv}
  want=${want//@/$csv}
  "$probe" "$kind" "$title" >"$T/out" 2>"$T/err" &
  pid=$!
  at_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"

  first=""
  wait_until 60 "first=\$(windows_named '$title' | head -1); [[ -n \$first ]] || ! kill -0 $pid 2>/dev/null" || true
  [[ -n $first ]] || fail_with_log "$kind: the page's dialog '$title' never showed"
  view=$(web_process_of $pid)
  [[ -n $view ]] || fail_with_log "$kind: no web process"
  kill -KILL "$view"

  # The dialog of the ended page closes; the reloaded page shows its own.
  wait_until 30 "! windows_named '$title' | grep -qx '$first'" || fail_with_log "$kind: the dialog stayed after its page ended"
  second=""
  wait_until 60 "second=\$(windows_named '$title' | grep -vx '$first' | head -1); [[ -n \$second ]]" ||
    fail_with_log "$kind: the reloaded page's dialog never showed"
  grep -q '^ended: ' "$T/out" || fail_with_log "$kind: the ended page's question was not ended"
  ! grep -q '^answer: ' "$T/out" || fail_with_log "$kind: a page got an answer nobody gave"
  (($(grep -cxF "$reload" "$T/err") == 1)) || fail_with_log "$kind: not one line saying why the view reloaded"
  (($(stored) == 0)) || fail_with_log "$kind: something was stored before any answer"

  ! grep -q -- '-CRITICAL\|-WARNING' "$T/err" || fail_with_log "$kind: GTK complained when the page ended"

  # The reloaded page's question works as ever: answered, acted on once.
  # Keys go where the input focus is (a file chooser takes no keys sent to a
  # window without it), so the dialog gets the focus first. They are sent in
  # one go without pauses, a path right behind the key that opens its entry,
  # so a key the dialog is not ready for is lost every time, not now and
  # then (GTK says so: gtk_widget_event on a widget not yet realized). A file
  # chooser may still be reading its folder when the path is typed and then
  # lets a Return pass, so Return is pressed again until the answer arrives.
  xdotool windowfocus --sync "$second" 2>/dev/null || true
  typing=()
  for k in $keys; do
    if [[ $k == /* ]]; then typing+=(type --delay 0 "$k"); else typing+=(key --delay 0 "$k"); fi
  done
  if ((${#typing[@]})); then xdotool "${typing[@]}" 2>/dev/null || true; fi
  answered() { grep -q '^answer: ' "$T/out" || ! kill -0 $pid 2>/dev/null; }
  deadline=$((SECONDS + 30))
  until wait_until 2 answered || ((SECONDS >= deadline)); do
    xdotool key Return 2>/dev/null || true
  done
  ! grep -q -- '-CRITICAL' "$T/err" || fail_with_log "$kind: GTK dropped keys typed into the dialog"
  got=$(grep '^answer: ' "$T/out" || true)
  [[ $got == "answer: $want" ]] || fail_with_log "$kind: the reloaded page got '${got:-nothing}', expected answer: $want"
  wait "$pid" 2>/dev/null || true
  (($(stored) == 1)) || fail_with_log "$kind: $(stored) writes stored for one answer"
done
echo "${#cases[@]} passed, 0 failed"
