#!/usr/bin/env bash
# With nothing changed, a second ./scripts/build does no work: the page is not
# built again, nothing is embedded, compiled or linked; only CMake's re-check
# of the globbed source folders runs. Judged by the build's own report and by
# the built files, which must keep their times.
#   tests/build/second_build.sh   (after a build; scripts/test runs it)
set -euo pipefail
cd "$(dirname "$0")/../.."

[[ -f build/build.ninja ]] || { echo "FAIL: no build to repeat (run ./scripts/build first)"; exit 1; }
built_files() {
  find apps/desktop/dist build/bin build/apps/desktop/backend/src/platform/embedded_files.cpp -type f \
    -printf '%T@ %p\n' 2>/dev/null | sort -k2
}
before=$(built_files)
report=$(./scripts/build 2>&1)
after=$(built_files)

work=$(grep -v -e 'Re-checking globbed directories' -e '^ninja: no work to do' <<<"$report" || true)
changed=$(diff <(echo "$before") <(echo "$after") | grep '^>' || true)
if [[ -n $work || -n $changed ]]; then
  echo "FAIL: a second build with nothing changed did work"
  [[ -z $work ]] || printf 'it reported:\n%s\n' "$work"
  [[ -z $changed ]] || printf 'it rewrote:\n%s\n' "$changed"
  echo "0 passed, 1 failed"
  exit 1
fi
echo "second build: no work"
echo "1 passed, 0 failed"
