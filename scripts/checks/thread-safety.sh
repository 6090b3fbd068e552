#!/usr/bin/env bash
# Compiles the C++ of the libraries and of the test support with clang's
# thread-safety analysis (-Wthread-safety, as errors): a member declared
# WENDLE_GUARDED_BY (core/src/util/mutex.h) is touched only while its lock is
# held. Nothing is written but the build folder's configuration: the flags
# come from build/compile_commands.json, configured here as scripts/build
# does when there is no build yet, and again when a CMake file is newer.
# Without clang++ (which ./scripts/bootstrap installs) it says so and passes.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v clang++ >/dev/null 2>&1; then
  echo "thread-safety: clang++ is not installed, so not checked (./scripts/bootstrap installs it)"
  exit 0
fi
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
elif [[ -n $(find . -path ./build -prune -o \( -name CMakeLists.txt -o -name '*.cmake' \) -newer build/compile_commands.json -print -quit) ]]; then
  cmake -S . -B build >/dev/null  # the flags of the build files as they are now
fi

# One compiler per core, or CMAKE_BUILD_PARALLEL_LEVEL of them where that is
# set, as scripts/build runs.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

# One NUL-separated shell line per source: its directory, then clang++ with
# the build's flags and no output.
node - build/compile_commands.json "$PWD" <<'JS' | xargs -0 -n 1 -P "$jobs" bash -c 'eval "$0"'
const [, , file, root] = process.argv;
const folders = ['core/src/', 'apps/desktop/backend/src/', 'tests/support/'].map((f) => `${root}/${f}`);
const quote = (s) => `'${s.replace(/'/g, `'\\''`)}'`;
for (const e of JSON.parse(require('fs').readFileSync(file, 'utf8'))) {
  if (!folders.some((f) => e.file.startsWith(f))) continue;
  // The build's command as the shell reads it, its compiler and its outputs
  // replaced.
  const command = e.command
    .replace(/^\S+/, 'clang++')
    .replace(/ -(o|MT|MF) \S+/g, '')
    .replace(/ -(MD|c|g|O\d)(?= )/g, '');
  process.stdout.write(`cd ${quote(e.directory)} && ${command} -fsyntax-only -Wno-everything -Wthread-safety -Werror=thread-safety\0`);
}
JS
