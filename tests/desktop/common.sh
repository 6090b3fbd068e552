# Shared by the desktop tests: a fresh home with its own XDG folders, and a
# virtual display to run the real program on.

# Re-runs the calling script under xvfb-run (once).
run_under_xvfb() {
  if [[ -z "${WENDLE_IN_XVFB:-}" ]]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is missing (scripts/bootstrap installs it)"; exit 1; }
    WENDLE_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1920x1200x24" bash "$0" "$@"
  fi
}

# Sets HOME and the XDG folders to a new temporary folder, removed on exit.
fresh_home() {
  T=$(mktemp -d)
  trap 'rm -rf "$T" 2>/dev/null || true' EXIT
  export HOME=$T/home XDG_DATA_HOME=$T/data XDG_CACHE_HOME=$T/cache XDG_CONFIG_HOME=$T/config
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
  mkdir -p "$HOME"
}

fail() {
  echo "FAIL: $*"
  exit 1
}

# wait_until <seconds> <shell condition>: polls the condition until it holds
# (status 0) or the deadline passes (status 1).
wait_until() {
  local deadline=$((SECONDS + $1))
  while ! eval "$2"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}
