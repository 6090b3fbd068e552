// Another program on the portfolio file: a sqlite3 process that holds the
// file's write lock (BEGIN IMMEDIATE) from when holdWriteLock answers until
// release() answers.
import { spawn, spawnSync } from 'node:child_process';

/** Why a test cannot hold the lock here, or null when it can. */
export const sqliteMissing = () => (spawnSync('sqlite3', ['-version']).status === 0 ? null : 'no sqlite3 program');

export async function holdWriteLock(dbPath) {
  const child = spawn('sqlite3', ['-cmd', '.timeout 20000', dbPath], { stdio: ['pipe', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const exited = new Promise((ok) => child.once('exit', ok));
  await new Promise((ok, fail) => {
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('held')) ok();
    });
    child.once('exit', (code) => fail(new Error(`sqlite3 ended (${code}) before it held the lock: ${err}`)));
    child.stdin.write("BEGIN IMMEDIATE;\nSELECT 'held';\n");
  });
  let released;
  return {
    /** Commits and ends the process; a second call answers as the first. */
    release() {
      released ??= (async () => {
        child.stdin.end('COMMIT;\n');
        await exited;
        if (err) throw new Error(`sqlite3: ${err}`);
      })();
      return released;
    },
  };
}
