#!/usr/bin/env bash
# The real desktop program on a virtual display: the window opens at its size
# and keeps its minimum, the page loads and answers through the bridge, the
# databases are prepared, and Ctrl+Q quits with status 0.
#   smoke.sh <wendle-finance> [<screenshot folder>]
set -euo pipefail
source "$(dirname "$0")/common.sh"
start_display
exe=$1
shots=${2:-}
fresh_home
id=com.wendle.terminal

start_smoke "$exe"
for want in '"title":"WENDLE // Terminal"' '"bridge":true' '"health":true' \
            '"unknown":"Command no_such_command not found"'; do
  [[ "$line" == *"$want"* ]] || fail "page answer lacks $want"
done

win=$(xdotool search --onlyvisible --name '^WENDLE Terminal$' | head -1)
[[ -n "$win" ]] || fail "no window titled WENDLE Terminal"
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry"
[[ "$geometry" == *"Geometry: 1280x1024"* ]] || fail "window is not 1280x1024"
# Asked for less than its minimum, the window settles at the minimum, never below.
xdotool windowsize "$win" 800 600
size_is() { [[ "$(xdotool getwindowgeometry "$win")" == *"Geometry: $1"* ]]; }
wait_until 20 "size_is 1024x700" || fail "window went below its minimum: $(xdotool getwindowgeometry "$win")"
xdotool windowsize "$win" 1280 1024
wait_until 20 "size_is 1280x1024" || fail "window did not return to 1280x1024"

if [[ -n "$shots" ]]; then
  sleep 1.5 # lets the page repaint at the new size; the picture checks nothing
  mkdir -p "$shots"
  import -window root "$shots/desktop.png" && echo "screenshot: $shots/desktop.png"
fi

[[ -f "$XDG_DATA_HOME/$id/portfolio.db" ]] || fail "portfolio.db was not created"
[[ -f "$XDG_CACHE_HOME/$id/demo-0.11.0.db" ]] || fail "the demo copy was not made"
[[ ! -e "$XDG_CACHE_HOME/$id/demo-0.11.0.tmp" ]] || fail "a temporary demo copy was left"

# The program may quit on the key press and destroy its window before xdotool
# sends the key releases, so xdotool's own status says nothing: the quit is
# judged by the program exiting, with status 0, within the deadline.
xdotool key --window "$win" ctrl+q || true
wait_until 30 "! kill -0 $pid 2>/dev/null" || true
if kill -0 $pid 2>/dev/null; then
  kill $pid
  fail "Ctrl+Q did not quit"
fi
set +e
wait $pid
rc=$?
set -e
[[ $rc -eq 0 ]] || { cat "$T/err"; fail "exit status $rc after quit"; }
echo "1 passed, 0 failed"
