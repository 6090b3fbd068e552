# Shared by the desktop tests: a fresh home with its own XDG folders, and a
# virtual display to run the real program on.

# Commands run when the script ends, the last one registered first.
cleanups=()
at_exit() { cleanups=("$1" "${cleanups[@]}"); }
run_cleanups() {
  local c
  for c in "${cleanups[@]}"; do eval "$c" || true; done
}
trap run_cleanups EXIT

# Gives the script a virtual display of its own. Xvfb picks a free display
# number itself (-displayfd) and names it once it accepts clients, so scripts
# started at the same time never share a display or race for a number.
# -noreset: by default an X server resets itself whenever its last client
# leaves, and a program that connects during the reset is turned away. A test
# polls with short-lived clients (xdotool) while its program starts, so a poll
# that ended just then would fail the program's start ("cannot open display");
# the slower the machine, the longer the reset and the likelier the meeting.
start_display() {
  command -v Xvfb >/dev/null || { echo "Xvfb is missing (scripts/bootstrap installs it)"; exit 1; }
  local dir xvfb
  dir=$(mktemp -d)
  at_exit "rm -rf '$dir'"
  Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/log" &
  xvfb=$!
  at_exit "kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null"
  # The number is written with a newline once the server is ready.
  wait_until 60 "[[ -s '$dir/display' && -z \$(tail -c1 '$dir/display') ]] || ! kill -0 $xvfb 2>/dev/null" || true
  [[ -s "$dir/display" ]] || { cat "$dir/log"; fail "Xvfb did not start"; }
  export DISPLAY=":$(cat "$dir/display")"
  unset WAYLAND_DISPLAY
}

# Sets HOME and the XDG folders to a new temporary folder, removed on exit.
# GTK runs there without animations: an animated part (the file chooser's
# location entry, revealed by ctrl+l) takes keys only from the first frame of
# its animation on, and the keys that a test types before it, which on a busy
# machine can be the first few of a path, GTK drops.
fresh_home() {
  T=$(mktemp -d)
  at_exit "rm -rf '$T'"
  export HOME=$T/home XDG_DATA_HOME=$T/data XDG_CACHE_HOME=$T/cache XDG_CONFIG_HOME=$T/config
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 GTK_USE_PORTAL=0
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/gtk-3.0"
  printf '[Settings]\ngtk-enable-animations=false\n' >"$XDG_CONFIG_HOME/gtk-3.0/settings.ini"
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

# web_process_of <pid>: the web process of the program <pid> (a descendant
# of it named WebKitWebProcess), or nothing.
web_process_of() {
  ps -e -o pid=,ppid=,comm= | awk -v root="$1" '
    { parent[$1] = $2; name[$1] = $3 }
    END {
      for (p in name) {
        if (name[p] !~ /^WebKitWebProc/) continue
        for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; exit }
      }
    }'
}

# start_smoke <wendle-finance>: starts the program with its smoke line on
# (pid in $pid, stopped on exit) and waits for that line, which it prints and
# leaves in $line, the page rendered and its bridge answering. The program
# prints it once the page has rendered (or at its own deadline); on a busy
# machine start-up alone can take a while.
start_smoke() {
  WENDLE_SMOKE_TEST=1 "$1" >"$T/out" 2>"$T/err" &
  pid=$!
  at_exit "kill $pid 2>/dev/null; wait $pid 2>/dev/null"
  await_smoke
}

# launch_smoke <wendle-entry-launch> <desktop entry>: as start_smoke, with
# the program that the entry names, started as the desktop's menus start it
# (GLib reading the entry). The program is then no child of this shell.
launch_smoke() {
  WENDLE_SMOKE_TEST=1 "$1" "$2" >"$T/out" 2>"$T/err" || { cat "$T/err"; fail "the entry was not launched"; }
  pid=$(sed -n 's/^launched //p' "$T/out")
  [[ -n $pid ]] || fail "the launcher named no process: $(cat "$T/out")"
  at_exit "kill $pid 2>/dev/null"
  await_smoke
}

# ended <pid>: the process is gone, or ended and not yet reaped.
ended() { ! kill -0 "$1" 2>/dev/null || [[ $(ps -o stat= -p "$1") == Z* ]]; }

await_smoke() {
  wait_until 120 "grep -q '^smoke: ' '$T/out' || ended $pid" || true
  line=$(grep '^smoke: ' "$T/out" || true)
  [[ -n "$line" ]] || { cat "$T/err"; fail "the page gave no answer"; }
  echo "$line"
  [[ "$line" == *'"health":true'* ]] || fail "the page's bridge did not answer: $line"
  [[ "$line" =~ \"rendered\":([0-9]+) && ${BASH_REMATCH[1]} -gt 0 ]] || fail "the user interface did not render"
}

# ---- an installed program (installed_program.sh, debian_package.sh) ----------------

# The files an install puts under its prefix, one a line, sorted; a prefix's
# install adds share/wendle-finance/installed-files.
installed_files() { cat "$(dirname "${BASH_SOURCE[0]}")/installed_files.txt"; }

# files_under <folder>: every file and link below it, relative, sorted.
files_under() { (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort; }

# check_installed <root>: the files below <root> are the install's own; the
# programs are stripped; every icon is a square PNG of its folder's size; and
# the desktop entry is valid and names an icon that is installed.
check_installed() {
  local root=$1 listed want size entry problems
  listed=$(files_under "$root" | grep -vx 'share/wendle-finance/installed-files' || true)
  want=$(installed_files)
  [[ $listed == "$want" ]] || fail "installed files differ: $(diff <(echo "$want") <(echo "$listed") | grep '^[<>]' | tr '\n' ' ')"
  for exe in wendle-finance wendle-migrate; do
    [[ ! $(readelf -S "$root/bin/$exe") =~ \.(symtab|debug_info) ]] || fail "bin/$exe is not stripped"
  done
  for png in "$root"/share/icons/hicolor/*/apps/com.wendle.terminal.png; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [[ $(identify -format '%m %wx%h' "$png") == "PNG $size" ]] || fail "$png is not a $size PNG"
  done
  entry=$root/share/applications/com.wendle.terminal.desktop
  problems=$(desktop-file-validate "$entry" 2>&1) || true
  [[ -z $problems ]] || fail "the desktop entry is not valid: $problems"
  grep -qx 'Name=WENDLE Terminal' "$entry" || fail "the entry's name is not WENDLE Terminal"
  [[ -f $root/share/icons/hicolor/48x48/apps/$(sed -n 's/^Icon=//p' "$entry").png ]] || fail "the entry's icon is not installed"
}
