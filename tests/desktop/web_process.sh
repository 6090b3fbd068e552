#!/usr/bin/env bash
# The view's web process draws without GL. Killed, it is replaced: the
# program says why on standard error and shows the page again. At the third
# end within a minute it asks instead, in a second window titled "WENDLE
# Terminal"; "Reload" shows the page again and starts the count anew, "Quit"
# ends the program with status 0.
#   web_process.sh <wendle-finance>
set -euo pipefail
source "$(dirname "$0")/common.sh"
start_display
fresh_home
exe=$1
title='^WENDLE Terminal$'
reload="The view's web process ended (crashed); loading the start page again."
ask="The view's web process ended (crashed), 3 times within 60 s; asking whether to reload."

WENDLE_SMOKE_TEST=1 "$exe" >"$T/out" 2>"$T/err" &
pid=$!
at_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"

# Smoke lines of a load that showed the page.
shown() { grep -cE '^smoke: .*"rendered":[1-9]' "$T/out" || true; }
said() { grep -cxF "$1" "$T/err" || true; }
reloads() { said "$reload"; }
asks() { said "$ask"; }
windows() { xdotool search --onlyvisible --name "$title" 2>/dev/null | wc -l; }
web_process() { web_process_of $pid; }
# kill_view: kills the program's web process with SIGKILL once it shows the
# page (the n-th load; killed while it starts up, before it has told WebKit
# its pid, it takes the whole program down: WebKit's own limit, not one a
# crashing driver reaches).
loads=1
kill_view() {
  wait_until 30 "(( \$(shown) >= loads ))" || fail_with_log "load $loads did not show the page within 30 s"
  local p
  p=$(web_process)
  [[ -n $p ]] || fail "no web process"
  kill -KILL "$p"
  ((++loads))
}
fail_with_log() { cat "$T/err"; fail "$@"; }

wait_until 120 "(( \$(shown) >= 1 )) || ! kill -0 $pid 2>/dev/null" || true
(($(shown) >= 1)) || fail_with_log "the page was never shown"
main=$(xdotool search --onlyvisible --name "$title" | head -1)

# The view draws without GL: its web process runs no thread of Mesa's software
# rasteriser (llvmpipe), where the crashes happened.
view=$(web_process)
[[ -n $view ]] || fail "no web process"
gl=$(cat /proc/"$view"/task/*/comm 2>/dev/null | grep -c '^llvmpipe' || true)
((gl == 0)) || fail "the web process draws through software GL ($gl llvmpipe threads)"

# One end: the page comes back by itself, and one line says why.
kill_view
wait_until 30 "(( \$(shown) >= 2 ))" || fail_with_log "the page did not come back within 30 s of a kill"
(($(reloads) == 1)) || fail_with_log "not one line saying why the view reloaded"
(($(windows) == 1)) || fail "a second window after one end"

# Two more within the minute: the user is asked, in a second window, and the
# page is not loaded again meanwhile.
kill_view
kill_view
wait_until 30 "(( \$(windows) == 2 ))" || fail_with_log "no second window titled WENDLE Terminal after three ends"
(($(asks) == 1)) || fail_with_log "no line saying the view stopped three times"
(($(shown) == 3 && $(reloads) == 2)) || fail_with_log "the page was loaded again while the user is asked"
dialog=$(xdotool search --onlyvisible --name "$title" | grep -vx "$main" | head -1)

# "Reload" (the default answer): the page again, and the count starts anew,
# so the next end reloads by itself.
xdotool key --window "$dialog" Return 2>/dev/null || true
wait_until 30 "(( \$(windows) == 1 && \$(shown) >= 4 ))" || fail_with_log "Reload did not show the page again"
kill_view
wait_until 30 "(( \$(reloads) == 3 ))" || fail_with_log "after Reload the next end did not reload by itself"

# Two more: asked again; "Quit" ends the program with status 0.
kill_view
kill_view
wait_until 30 "(( \$(windows) == 2 ))" || fail_with_log "not asked again after three more ends"
dialog=$(xdotool search --onlyvisible --name "$title" | grep -vx "$main" | head -1)
xdotool key --window "$dialog" alt+q 2>/dev/null || true
wait_until 30 "! kill -0 $pid 2>/dev/null" || fail "Quit did not end the program"
set +e
wait $pid
rc=$?
set -e
((rc == 0)) || fail_with_log "exit status $rc after Quit"
echo "1 passed, 0 failed"
