#!/usr/bin/env bash
# scripts/run asks for a display before anything else: without one it says so,
# suggests xvfb-run and neither sets up the machine nor builds. With one it
# sets up the machine, builds only what the desktop program needs and starts
# the program, and a failed build starts nothing. Judged on a copy of the
# script beside stand-ins for scripts/bootstrap, scripts/build and the
# program, which write down that they ran.
#   tests/build/run_script.sh
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

mkdir -p "$T/repo/scripts" "$T/repo/build/bin"
cp "$here/../../scripts/run" "$T/repo/scripts/run"
cat >"$T/repo/scripts/bootstrap" <<'STAND_IN'
#!/usr/bin/env bash
echo "bootstrap" >>"$RUN_LOG"
STAND_IN
cat >"$T/repo/scripts/build" <<'STAND_IN'
#!/usr/bin/env bash
echo "build $*" >>"$RUN_LOG"
[[ -z ${BUILD_FAILS:-} ]]
STAND_IN
cat >"$T/repo/build/bin/wendle-finance" <<'STAND_IN'
#!/usr/bin/env bash
echo "wendle-finance${*:+ $*}" >>"$RUN_LOG"
STAND_IN
chmod +x "$T/repo/scripts/"* "$T/repo/build/bin/wendle-finance"

built="build --target wendle-finance wendle-harness wendle-demo-db"
# environment; exit status; what ran, in order (steps joined by |); a text the
# script's standard error must hold
cases=(
  ";1;;No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)"
  ";1;;To try it without one: xvfb-run -a ./scripts/run"
  "DISPLAY=:7;0;bootstrap|$built|wendle-finance;"
  "WAYLAND_DISPLAY=wayland-0;0;bootstrap|$built|wendle-finance;"
  "DISPLAY=:7 BUILD_FAILS=1;1;bootstrap|$built;"
)
passed=0
failed=0
for c in "${cases[@]}"; do
  IFS=';' read -r vars want_rc want_log want_err <<<"$c"
  : >"$T/log"
  set +e
  # shellcheck disable=SC2086 # the case's variables are words
  env -u DISPLAY -u WAYLAND_DISPLAY -u BUILD_FAILS RUN_LOG="$T/log" $vars "$T/repo/scripts/run" >/dev/null 2>"$T/err"
  rc=$?
  set -e
  got_log=$(paste -sd'|' "$T/log")
  problems=()
  ((rc == want_rc)) || problems+=("exit status $rc, expected $want_rc;")
  [[ $got_log == "$want_log" ]] || problems+=("ran '$got_log', expected '$want_log';")
  [[ -z $want_err ]] || grep -qF -- "$want_err" "$T/err" || problems+=("standard error lacks '$want_err': $(cat "$T/err")")
  if ((${#problems[@]})); then
    echo "FAIL: with '$vars': ${problems[*]}"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
done
echo "$passed passed, $failed failed"
((failed == 0))
