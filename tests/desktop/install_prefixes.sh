#!/usr/bin/env bash
# Unusual prefixes. The desktop entry that the install writes for a prefix
# holding a blank, a '%f', quotes, a non-ASCII letter or the shell's other
# reserved characters is valid, and GLib's launcher, reading it as the
# desktop's menus do, starts <prefix>/bin/wendle-finance itself (here a
# stand-in that writes down how it was started). A prefix (or a staging
# folder, DESTDIR) that the install cannot write whole (';', '\', a control
# character) makes `cmake --install` and scripts/install fail, naming it,
# before any file is put in place.
#   install_prefixes.sh <build folder> <source folder>
set -euo pipefail
source "$(dirname "$0")/common.sh"
build=$1
src=$2
launch=$build/bin/wendle-entry-launch
T=$(mktemp -d)
at_exit "rm -rf '$T'"
failures=0
failed() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# ---- the entry's Exec, read back by GLib ------------------------------------------
# The writer that the install runs, run alone with the prefix as the install gives it.
write_entry() {
  cmake -DCMAKE_INSTALL_PREFIX="$1" -DWENDLE_DESCRIPTION="Desktop portfolio manager" \
    -DWENDLE_ENTRY_TEMPLATE="$src/apps/desktop/packaging/com.wendle.terminal.desktop.in" \
    -DWENDLE_ENTRY_WORK_DIR="$T/work" -P "$src/apps/desktop/packaging/install_desktop_entry.cmake"
}

# Each folder's name, then what it shows.
names=(
  'My Programs'                      # a blank, which would split the path in two
  '100%f'                            # a field code, which a launcher would expand to no file
  'say "hi"'                         # quotes, which make a bare Exec invalid
  'Prüfung'                          # a non-ASCII letter, left as it is
  "it's \$HOME & (x) #1 <y>|~*?\`z\`" # the shell's other reserved characters
)
for i in "${!names[@]}"; do
  prefix=$T/$i/${names[i]}
  record=$T/record-$i
  mkdir -p "$prefix/bin"
  printf '#!/bin/sh\n{ printf "%%s\\n" "$0"; echo "$#"; } >"$RECORD.tmp" && mv "$RECORD.tmp" "$RECORD"\n' \
    >"$prefix/bin/wendle-finance"
  chmod +x "$prefix/bin/wendle-finance"
  if ! write_entry "$prefix" >"$T/write.log" 2>&1; then
    failed "[${names[i]}] the entry was not written: $(cat "$T/write.log")"
    continue
  fi
  entry=$prefix/share/applications/com.wendle.terminal.desktop
  problems=$(desktop-file-validate "$entry" 2>&1) || true
  [[ -z $problems ]] || failed "[${names[i]}] the entry is not valid: $problems"
  if ! RECORD=$record "$launch" "$entry" >"$T/launch.log" 2>&1; then
    failed "[${names[i]}] GLib did not launch $(grep '^Exec=' "$entry"): $(cat "$T/launch.log")"
    continue
  fi
  if ! wait_until 30 "[[ -f '$record' ]]"; then
    failed "[${names[i]}] $(grep '^Exec=' "$entry") started no $prefix/bin/wendle-finance"
    continue
  fi
  started=$(cat "$record")
  [[ $started == "$prefix/bin/wendle-finance"$'\n0' ]] ||
    failed "[${names[i]}] $(grep '^Exec=' "$entry") started, with its argument count: $started"
done

# ---- prefixes the install refuses -------------------------------------------------
# `cmake --install` of the build, and scripts/install (a copy of it beside
# stand-ins for the set-up and the build, which write down that they ran).
mkdir -p "$T/repo/scripts" "$T/repo/apps/desktop/packaging"
cp "$src/scripts/install" "$T/repo/scripts/install"
cp "$src/apps/desktop/packaging/check_install_prefix.cmake" "$T/repo/apps/desktop/packaging/"
for step in bootstrap build; do
  printf '#!/bin/sh\necho %s >>"$RUN_LOG"\n' "$step" >"$T/repo/scripts/$step"
done
chmod +x "$T/repo/scripts/"*

# What a log said, its lines joined (CMake wraps its messages).
said() { tr -s ' \n' ' ' <"$1"; }
refused=(';' '\' $'\t' $'\n')
what=("';'" "'\\'" "a control character (code 9)" "a control character (code 10)")
for i in "${!refused[@]}"; do
  base=$T/refused-$i
  mkdir -p "$base"
  prefix="$base/a${refused[i]}b"
  if cmake --install "$build" --prefix "$prefix" >"$T/install.log" 2>&1; then
    failed "[${what[i]}] cmake --install took $prefix"
  fi
  grep -qF "holds ${what[i]}" <(said "$T/install.log") || failed "[${what[i]}] cmake --install did not name it: $(cat "$T/install.log")"
  grep -q 'Installing:\|Up-to-date:' "$T/install.log" && failed "[${what[i]}] cmake --install put files in place first"
  left=$(find "$base" -mindepth 1 | head -3)
  [[ -z $left ]] || failed "[${what[i]}] cmake --install left: $left"

  : >"$T/run.log"
  if RUN_LOG=$T/run.log "$T/repo/scripts/install" "$prefix" >"$T/script.log" 2>&1; then
    failed "[${what[i]}] scripts/install took $prefix"
  fi
  grep -qF "holds ${what[i]}" <(said "$T/script.log") || failed "[${what[i]}] scripts/install did not name it: $(cat "$T/script.log")"
  grep -qx build "$T/run.log" && failed "[${what[i]}] scripts/install built before refusing"
  left=$(find "$base" -mindepth 1 | head -3)
  [[ -z $left ]] || failed "[${what[i]}] scripts/install left: $left"
done

# A staging folder (DESTDIR, as a package's) is held to the same rule.
base=$T/refused-staging
mkdir -p "$base"
if DESTDIR="$base/s;t" cmake --install "$build" --prefix /usr >"$T/install.log" 2>&1; then
  failed "[DESTDIR] cmake --install took $base/s;t"
fi
grep -qF "DESTDIR=\"$base/s;t\" holds ';'" <(said "$T/install.log") ||
  failed "[DESTDIR] cmake --install did not name it: $(cat "$T/install.log")"
left=$(find "$base" -mindepth 1 | head -3)
[[ -z $left ]] || failed "[DESTDIR] cmake --install left: $left"

echo "$((${#names[@]} + ${#refused[@]} + 1 - failures)) cases, $failures failed"
((failures == 0))
