// The files the backend tests write into the build folder for the page's
// tests (tests/backend/command_keys_test.cpp): the replies of every command's
// sample request and those of the page's readings on the demo database.
// scripts/test names the folder in WENDLE_BUILD_DIR.

/** The JSON of `name` in the build folder, or the reason it cannot be read. */
export async function readBuiltFile(name: string): Promise<{ json: unknown } | { missing: string }> {
  const dir = import.meta.env.WENDLE_BUILD_DIR as string | undefined;
  const rerun = `run ./scripts/test, or (cd build && ctest -R CommandKeys) and then WENDLE_BUILD_DIR=$PWD/build npx vitest run`;
  if (!dir) return { missing: `WENDLE_BUILD_DIR is not set: ${rerun}` };
  try {
    const text = ((await import(/* @vite-ignore */ `${dir}/${name}?raw`)) as { default: string }).default;
    return { json: JSON.parse(text) as unknown };
  } catch {
    return { missing: `${dir}/${name} is missing: ${rerun}` };
  }
}
