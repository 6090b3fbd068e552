// Starts the real backend behind its loopback HTTP endpoint (wendle-harness
// --http) on fresh temporary data, cache and resource folders, serving dist/.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const APP_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const DIST_DIR = join(APP_DIR, 'dist');
export const HARNESS = resolve(APP_DIR, process.env.WENDLE_HARNESS ?? '../../build/bin/wendle-harness');
export const MIGRATE = resolve(APP_DIR, process.env.WENDLE_MIGRATE ?? join(dirname(HARNESS), 'wendle-migrate'));
export const SCREENSHOT_DIR = resolve(APP_DIR, '../../build/screenshots');
/** The folder whose resources/demo.db the build made from the synthetic exports. */
export const SHIPPED_RESOURCES = resolve(dirname(HARNESS));

/** Why the real-backend tests cannot run here, or null when they can. */
export function harnessMissing() {
  if (!existsSync(HARNESS)) return `no harness at ${HARNESS} (set WENDLE_HARNESS)`;
  if (!existsSync(MIGRATE)) return `no wendle-migrate at ${MIGRATE} (set WENDLE_MIGRATE)`;
  if (!existsSync(join(DIST_DIR, 'index.html'))) return 'dist/ is not built (npm run build)';
  return null;
}

/**
 * `extraArgs` are appended to the harness's command line (for instance
 * `--chart-base-url`). `resourceDir` serves a shipped demo database (for
 * instance build/bin) in place of an empty one. `restartOf` is the `dirs` of
 * a harness stopped with `stop({ keepFiles: true })`: the new one starts over
 * its files, as the program's next start does.
 */
export async function startHarness({ extraArgs = [], resourceDir, restartOf } = {}) {
  const root = restartOf?.root ?? mkdtempSync(join(tmpdir(), 'wendle-e2e-'));
  const dirs = restartOf ?? {
    root,
    data: join(root, 'data'),
    cache: join(root, 'cache'),
    resources: join(root, 'res'),
    files: join(root, 'files'),
  };
  if (!restartOf) {
    for (const d of [dirs.data, dirs.cache, join(dirs.resources, 'resources'), dirs.files]) mkdirSync(d, { recursive: true });
  }

  if (restartOf) {
    // Its files, the demo database's included, are in place.
  } else if (resourceDir) {
    dirs.resources = resourceDir;
  } else {
    // The shipped demo database: an empty file brought to the current schema.
    const demo = join(dirs.resources, 'resources', 'demo.db');
    writeFileSync(demo, '');
    const migrated = spawnSync(MIGRATE, [demo], { encoding: 'utf8' });
    if (migrated.status !== 0) {
      rmSync(root, { recursive: true, force: true });
      throw new Error(`wendle-migrate failed: ${migrated.stderr}`);
    }
  }

  const child = spawn(
    HARNESS,
    ['--data-dir', dirs.data, '--cache-dir', dirs.cache, '--resource-dir', dirs.resources, '--http', '--web-dir', DIST_DIR, ...extraArgs],
    { stdio: ['ignore', 'pipe', 'pipe'] },
  );
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const stop = async ({ keepFiles = false } = {}) => {
    if (child.exitCode === null && child.signalCode === null) {
      const exited = new Promise((ok) => child.once('exit', ok));
      child.kill('SIGTERM');
      const t = setTimeout(() => child.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(t);
    }
    if (!keepFiles) rmSync(root, { recursive: true, force: true });
  };
  let first;
  try {
    // Start-up migrates the databases: on a busy machine that can take a while.
    first = await new Promise((ok, fail) => {
      const lines = createInterface({ input: child.stdout });
      const timer = setTimeout(() => fail(new Error(`harness did not start: ${stderr}`)), 60000);
      lines.once('line', (l) => {
        clearTimeout(timer);
        ok(l);
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        fail(new Error(`harness exited ${code}: ${stderr}`));
      });
    });
  } catch (err) {
    await stop();
    throw err;
  }
  const m = /^(http:\/\/127\.0\.0\.1:\d+\/) token=(\S+)$/.exec(first.trim());
  if (!m) {
    await stop();
    throw new Error(`unexpected harness banner: ${first}`);
  }

  return { url: m[1], token: m[2], dirs, stderr: () => stderr, stop };
}
