#!/usr/bin/env bash
# Start-up benchmark (not a test), on a virtual display: the desktop program's
# time from its start to its first painted page (the moment its smoke line is
# printed: the page's root element has content and a bridge round trip has
# been answered), against a bare WebKitGTK window showing the same page
# (wendle-bare-window: until the root element has content). Both on a first
# start (a new home: empty portfolio, the shipped demo copied) and on a second
# start (the same home again). Prints the median and the range of N runs.
#   startup_bench.sh <bin folder> <web folder> [N]
set -euo pipefail
source "$(dirname "$0")/../tests/desktop/common.sh"
start_display
bin=$1
web=$2
runs=${3:-5}

# ms_until_line <prefix> <command...>: runs the command, prints the milliseconds
# until it writes a line starting with <prefix> on standard output, ends it.
ms_until_line() {
  local prefix=$1 start end="" line
  shift
  start=$(date +%s%N)
  coproc RUN { exec "$@" 2>/dev/null; }
  local pid=$RUN_PID
  while IFS= read -r line <&"${RUN[0]}"; do
    if [[ $line == "$prefix"* ]]; then
      end=$(date +%s%N)
      break
    fi
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ -n $end ]] || { echo "no '$prefix' line from $1" >&2; exit 1; }
  echo $(((end - start) / 1000000))
}

# A new home with its own XDG folders (as the desktop tests make them), under $T.
homes=0
new_home() {
  local h=$T/run$((homes++))
  export HOME=$h/home XDG_DATA_HOME=$h/data XDG_CACHE_HOME=$h/cache XDG_CONFIG_HOME=$h/config
  mkdir -p "$HOME"
}

stats() { # median and range of the numbers on standard input
  sort -n | awk '{ v[NR] = $1 } END { printf "%5d ms (%d-%d)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

fresh_home
declare -a app_first app_second bare_first bare_second
for ((i = 0; i < runs; i++)); do
  new_home
  app_first+=("$(ms_until_line 'smoke: ' env WENDLE_SMOKE_TEST=1 "$bin/wendle-finance")")
  app_second+=("$(ms_until_line 'smoke: ' env WENDLE_SMOKE_TEST=1 "$bin/wendle-finance")")
  new_home
  bare_first+=("$(ms_until_line 'ready: ' "$bin/wendle-bare-window" "$web")")
  bare_second+=("$(ms_until_line 'ready: ' "$bin/wendle-bare-window" "$web")")
done

af=$(printf '%s\n' "${app_first[@]}" | stats)
as=$(printf '%s\n' "${app_second[@]}" | stats)
bf=$(printf '%s\n' "${bare_first[@]}" | stats)
bs=$(printf '%s\n' "${bare_second[@]}" | stats)
ratio() { awk -v a="${1%% ms*}" -v b="${2%% ms*}" 'BEGIN { printf "%.2f", a / b }'; }
echo "start-up to the first painted page, median of $runs (range):"
echo "  first start:  wendle-finance $af   bare window $bf   ratio $(ratio "$af" "$bf")"
echo "  second start: wendle-finance $as   bare window $bs   ratio $(ratio "$as" "$bs")"
