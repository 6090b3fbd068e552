// Page benchmark (not a test): the built page in Debian's Chromium against
// `wendle-harness --http` on a large portfolio built through the import
// commands. For the first load and for each tab it prints the time to the
// first frame that shows the tab, the time until the tab is drawn with all its
// data (every command it sent has answered and the page has painted and
// settled), the longest task while it opened, and the DOM nodes and JS heap
// after the first load and after every tab has been visited, and how long the
// Structure visit's history replies take to fetch and parse by themselves.
//
//   node bench/page-bench.mjs [--small] [--runs N]   (WENDLE_DIST: another build of the page)
//
// --small uses a tenth of the data (200 symbols, 30 snapshots, 20k trades,
// 500 flows, 5 sleeves of 40). The database is built once under
// build/bench-data/ (several minutes at full size) and reused.
import { chromium } from 'playwright-core';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { FULL_SIZE, harnessDirs, largePortfolio } from './support/large-portfolio.mjs';
import { actAndSettle, installProbes } from './support/page-probe.mjs';

const APP_DIR = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const ROOT = resolve(APP_DIR, '../..');
const BIN = resolve(ROOT, process.env.WENDLE_BIN_DIR ?? 'build/bin');
const DIST = process.env.WENDLE_DIST ? resolve(process.env.WENDLE_DIST) : join(APP_DIR, 'dist');
const CHROMIUM = process.env.WENDLE_CHROMIUM ?? '/usr/bin/chromium';
const QUIET_MS = 300;

const argv = process.argv.slice(2);
const small = argv.includes('--small');
const runs = Number(argv[argv.indexOf('--runs') + 1]) || (argv.includes('--runs') ? 1 : 3);
const size = small
  ? { ...FULL_SIZE, symbols: 200, snapshots: 30, trades: 20000, flows: 500, sleeves: 5 }
  : FULL_SIZE;

// Each step: what to click, and the element that shows the step is drawn.
const TAB = '.wendle-tabbar [role=tab]';
const STEPS = [
  { name: 'Structure (Intent)', click: [TAB, 'Structure'], drawn: '.wendle-structure table' },
  { name: 'Structure (Flow)', click: ['.wendle-structure [aria-label="Structure view"] button', 'Sleeves (Flow)'], drawn: '.wendle-flow__svg' },
  {
    name: 'Structure (Categories)',
    click: ['.wendle-structure [aria-label="Structure view"] button', 'Categories (Classification)'],
    drawn: '.wendle-categories__table',
  },
  { name: 'Performance', click: [TAB, 'Performance'], drawn: '.wendle-performance canvas' },
  { name: 'Decisions', click: [TAB, 'Decisions'], drawn: '.wendle-decisions .wendle-subtabs' },
  { name: 'Categories', click: [TAB, 'Categories'], drawn: 'main .wendle-screen table' },
  { name: 'Yields', click: [TAB, 'Yields'], drawn: 'main .wendle-screen table' },
  { name: 'Cash-like', click: [TAB, 'Cash-like'], drawn: 'main .wendle-screen table' },
  { name: 'Settings', click: ['button[title="Settings"]', null], drawn: '.wendle-settings' },
  { name: 'Back to Portfolio', click: [TAB, 'Portfolio'], drawn: '.wendle-holding__line' },
];

function startChartServer() {
  const child = spawn(join(BIN, 'wendle-fake-chart-server'), [], { stdio: ['pipe', 'pipe', 'ignore'] });
  return new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).once('line', (l) => {
      const m = /^port (\d+)$/.exec(l.trim());
      if (!m) fail(new Error(`fake chart server: ${l}`));
      else ok({ url: `http://127.0.0.1:${m[1]}`, stop: () => child.stdin.end() });
    });
    child.once('exit', (code) => fail(new Error(`fake chart server exited ${code}`)));
  });
}

/** A harness over a fresh copy of the large database. */
async function startHarness(built, chartUrl) {
  const dirs = harnessDirs(mkdtempSync(join(tmpdir(), 'wendle-page-bench-')), join(BIN, 'wendle-migrate'));
  copyFileSync(join(built.data, 'portfolio.db'), join(dirs.data, 'portfolio.db'));
  const child = spawn(
    join(BIN, 'wendle-harness'),
    ['--data-dir', dirs.data, '--cache-dir', dirs.cache, '--resource-dir', dirs.resources, '--chart-base-url', chartUrl, '--http', '--web-dir', DIST],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const banner = await new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).once('line', ok);
    child.once('exit', (code) => fail(new Error(`harness exited ${code}`)));
  });
  const m = /^(http:\/\/127\.0\.0\.1:\d+\/) token=(\S+)$/.exec(banner.trim());
  if (!m) throw new Error(`unexpected harness banner: ${banner}`);
  return {
    url: m[1],
    token: m[2],
    async stop() {
      child.kill('SIGTERM');
      await new Promise((ok) => (child.exitCode !== null ? ok() : child.once('exit', ok)));
      rmSync(dirs.root, { recursive: true, force: true });
    },
  };
}

async function memory(cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  const { metrics } = await cdp.send('Performance.getMetrics');
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  return { nodes: m.Nodes, heapMb: m.JSHeapUsedSize / 1048576 };
}

// The longest task that started in [from, to), and how much of it went into
// starting HTTP requests (the harness's bridge; the desktop shell posts messages).
const longestSince = (page, from, to) =>
  page.evaluate(
    ([a, b]) => {
      const probe = window.__benchProbe;
      let longest = { duration: 0, send: 0 };
      for (const t of probe.longTasks) {
        if (t.start < a || t.start >= b || t.duration <= longest.duration) continue;
        const send = probe.calls.filter((c) => c.start >= t.start && c.start < t.start + t.duration).reduce((s, c) => s + (c.sendMs ?? 0), 0);
        longest = { duration: t.duration, send };
      }
      return longest;
    },
    [from, to],
  );

// In the page: sends every call at once over the harness's endpoint, as the
// page's loaders do, and parses each reply, with nothing drawn; resolves with
// the time until the last is parsed and the reply bytes.
function fetchAndParse({ token, calls }) {
  const started = performance.now();
  let bytes = 0;
  const one = async ({ cmd, args }) => {
    const res = await fetch(`/__ipc/${cmd}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Wendle-Token': token },
      body: JSON.stringify(args ?? {}),
    });
    const text = await res.text();
    bytes += text.length;
    return JSON.parse(text);
  };
  return Promise.all(calls.map(one)).then(() => ({ ms: performance.now() - started, bytes }));
}

async function oneRun(built, chartUrl) {
  const harness = await startHarness(built, chartUrl);
  const profile = mkdtempSync(join(tmpdir(), 'wendle-page-bench-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    locale: 'en-US',
    timezoneId: 'America/New_York',
    viewport: { width: 1280, height: 1024 },
  });
  try {
    const page = context.pages()[0] ?? (await context.newPage());
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.addInitScript(installProbes, { token: harness.token });
    await page.addInitScript(() => localStorage.setItem('wendle_data_source', 'Portfolio'));
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');

    const rows = [];
    // First load: from navigation start to the holdings drawn with every start-up command answered.
    await page.goto(harness.url, { waitUntil: 'commit' });
    const load = await page.evaluate(actAndSettle, { clickSelector: null, selector: '.wendle-holding__line', quietMs: QUIET_MS });
    let mark = await page.evaluate(() => performance.now());
    rows.push({ name: 'First load (Portfolio)', firstPaint: load.firstPaint, ready: load.ready, longest: await longestSince(page, 0, mark) });
    const afterLoad = await memory(cdp);

    const structureCalls = [];
    for (const step of STEPS) {
      const from = await page.evaluate(() => window.__benchProbe.calls.length);
      const r = await page.evaluate(actAndSettle, { clickSelector: step.click[0], clickText: step.click[1], selector: step.drawn, quietMs: QUIET_MS });
      mark = await page.evaluate(() => performance.now());
      rows.push({ name: step.name, firstPaint: r.firstPaint, ready: r.ready, longest: await longestSince(page, r.t0, mark) });
      if (step.name === 'Structure (Intent)') {
        structureCalls.push(...(await page.evaluate((n) => window.__benchProbe.calls.slice(n).map((c) => ({ cmd: c.cmd, args: c.args, ms: c.end - c.start })), from)));
      }
    }
    const afterAll = await memory(cdp);
    const histories = structureCalls.filter((c) => c.cmd.startsWith('get_sleeve_'));
    // The same history commands again, from a script that only fetches and parses them.
    const repliesAlone = await page.evaluate(fetchAndParse, { token: harness.token, calls: histories.map(({ cmd, args }) => ({ cmd, args })) });
    return { rows, afterLoad, afterAll, histories: histories.length, slowestHistory: Math.max(0, ...histories.map((c) => c.ms)), repliesAlone, errors };
  } finally {
    await context.close();
    rmSync(profile, { recursive: true, force: true });
    await harness.stop();
  }
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
const ms = (v) => `${Math.round(v)}`.padStart(7);

async function main() {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error('apps/desktop/dist is not built (npm run build)');
  console.log(`page benchmark: ${size.symbols} symbols in ${size.accounts} accounts, ${size.snapshots} snapshots, ${size.trades} trades, ${size.flows} flows, ${size.sleeves} sleeves of ${size.perSleeve} (+3 default)`);
  const built = await largePortfolio({
    harness: join(BIN, 'wendle-harness'),
    migrate: join(BIN, 'wendle-migrate'),
    cacheRoot: join(ROOT, 'build', 'bench-data'),
    size,
  });
  const chart = await startChartServer();
  const results = [];
  try {
    for (let i = 0; i < runs; i++) results.push(await oneRun(built, chart.url));
  } finally {
    chart.stop();
  }

  console.log(`median of ${runs} run(s), ms (first paint: first frame showing the tab; ready: all its commands answered and painted)`);
  console.log(`${'step'.padEnd(26)}${'first paint'.padStart(12)}${'ready'.padStart(9)}${'longest task'.padStart(14)}${'of it, HTTP send'.padStart(18)}`);
  for (const [k, row] of results[0].rows.entries()) {
    const pick = (f) => median(results.map((r) => r.rows[k][f]));
    const longest = median(results.map((r) => r.rows[k].longest.duration));
    const send = median(results.map((r) => r.rows[k].longest.send));
    console.log(`${row.name.padEnd(26)}${ms(pick('firstPaint')).padStart(12)}${ms(pick('ready')).padStart(9)}${ms(longest).padStart(14)}${ms(send).padStart(18)}`);
  }
  const mem = (f, g) => median(results.map((r) => r[f][g]));
  console.log(`Structure ready (every sleeve's four histories and the board painted): ${Math.round(median(results.map((r) => r.rows[1].ready)))} ms; ${results[0].histories} history commands, slowest ${Math.round(median(results.map((r) => r.slowestHistory)))} ms`);
  const alone = median(results.map((r) => r.repliesAlone.ms));
  console.log(`  the same replies alone (${(results[0].repliesAlone.bytes / 1e6).toFixed(1)} MB, sent at once, fetched and parsed with nothing drawn): ${Math.round(alone)} ms`);
  console.log(`after first load:   ${Math.round(mem('afterLoad', 'nodes'))} DOM nodes, ${mem('afterLoad', 'heapMb').toFixed(1)} MB JS heap`);
  console.log(`after every tab:    ${Math.round(mem('afterAll', 'nodes'))} DOM nodes, ${mem('afterAll', 'heapMb').toFixed(1)} MB JS heap`);
  const errors = results.flatMap((r) => r.errors);
  if (errors.length) console.log(`page errors: ${[...new Set(errors)].join('; ')}`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
