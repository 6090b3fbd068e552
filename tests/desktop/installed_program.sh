#!/usr/bin/env bash
# The installed program. `cmake --install` into a new prefix, whose folder's
# name holds a blank, quotes, a '%f' and a non-ASCII letter, puts there the
# programs (stripped), the demo database, the desktop entry, the icons, the
# manual pages and the copyright and changelog, and nothing else. The
# program that the entry names, started as the desktop's menus start it, on
# a virtual display with a fresh home, is the installed one; it renders the
# page from the prefix's own demo database, and its window carries the class
# that the entry names and the installed icon. scripts/uninstall then
# removes all of it and leaves another program's files.
#   installed_program.sh <build folder> <source folder>
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$1
src=$2
start_display
fresh_home
prefix=$T/'my "apps" 100%f Prüfung'
id=com.wendle.terminal

cmake --install "$build" --prefix "$prefix" --strip >"$T/install.log" 2>&1 || { cat "$T/install.log"; fail "the install failed"; }
check_installed "$prefix"
grep -qx 'share/wendle-finance/installed-files' <(files_under "$prefix") || fail "no list of the installed files"

# The installed demo database is marked, so the demo copy shows which one the
# program copied: the prefix's, not the build's beside the build's program.
demo=$prefix/share/wendle-finance/resources/demo.db
sqlite3 "$demo" "PRAGMA application_id = 20261217"

entry=$prefix/share/applications/$id.desktop
launch_smoke "$build/bin/wendle-entry-launch" "$entry"
[[ $(readlink "/proc/$pid/exe") == "$prefix/bin/wendle-finance" ]] ||
  fail "$(grep '^Exec=' "$entry") started $(readlink "/proc/$pid/exe"), not $prefix/bin/wendle-finance"
copies=("$XDG_CACHE_HOME/$id"/demo-*.db)
[[ -f ${copies[0]} ]] || fail "the demo copy was not made"
[[ $(sqlite3 "${copies[0]}" "PRAGMA application_id") == 20261217 ]] || fail "the demo was not copied from $demo"

win=$(xdotool search --onlyvisible --name '^WENDLE Terminal$' | head -1)
[[ -n "$win" ]] || fail "no window titled WENDLE Terminal"
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[[ $(xprop -id "$win" WM_CLASS) == "WM_CLASS(STRING) = \"$class\", \"$class\"" ]] ||
  fail "the window's class is not the entry's $class: $(xprop -id "$win" WM_CLASS)"
# The window's 16 x 16 icon is the installed one: _NET_WM_ICON holds width,
# height and then each pixel as one number, alpha, red, green, blue from the
# high byte down.
icon16=$(convert "$prefix/share/icons/hicolor/16x16/apps/$id.png" rgba:- | od -An -v -tu1 |
  awk 'BEGIN { printf "16, 16" } { for (i = 1; i <= NF; i++) p[n++] = $i }
       END { for (i = 0; i < n; i += 4) printf ", %.0f", ((p[i+3] * 256 + p[i]) * 256 + p[i+1]) * 256 + p[i+2] }')
[[ $(xprop -notype -id "$win" 32c _NET_WM_ICON) == *"$icon16"* ]] || fail "the window's icon is not the installed icon"
kill $pid
wait_until 60 "ended $pid" || fail "the program did not end"

mkdir -p "$prefix/share/applications"
touch "$prefix/bin/another-program" "$prefix/share/applications/another.desktop"
"$src/scripts/uninstall" "$prefix" >"$T/uninstall.log" 2>&1 || { cat "$T/uninstall.log"; fail "the uninstall failed"; }
left=$(files_under "$prefix" | tr '\n' ' ')
[[ $left == "bin/another-program share/applications/another.desktop " ]] || fail "the uninstall left or removed: $left"
empty=$(find "$prefix" -mindepth 1 -type d -empty)
[[ -z $empty ]] || fail "the uninstall left empty folders: $empty"
echo "1 passed, 0 failed"
