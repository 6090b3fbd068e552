// Builds a large portfolio database only through the import commands, by
// feeding synthetic brokerage exports to `wendle-harness --stdio`: one
// positions import per snapshot (dated by the files' modification time), one
// account-history import with every trade and cash flow, a lookup file for the
// categories, then sleeves filled symbol by symbol. The result is kept under
// build/bench-data/ and reused while its sizes are the same.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, rmSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { randomUUID } from 'node:crypto';

export const FULL_SIZE = { symbols: 2000, accounts: 2, snapshots: 300, years: 10, trades: 200000, flows: 5000, sleeves: 50, perSleeve: 40 };

const DAY_MS = 86400000;
const CATEGORIES = ['US Equity - Large Blend', 'US Equity - Small Value', 'Intl Equity - Developed', 'Bonds - Intermediate', 'Real Estate - REIT'];

// A small deterministic random source, so that every build of a size holds the same data.
function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = s;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const ticker = (i) => {
  let s = '';
  for (let n = i + 26 * 26 * 26; n > 0; n = Math.floor(n / 26)) s = String.fromCharCode(65 + (n % 26)) + s;
  return s;
};
const money = (v) => `$${v.toFixed(2)}`;
const usDate = (ms) => {
  const d = new Date(ms);
  return `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;
};

/** Runs requests through one `wendle-harness --stdio` process, one at a time. */
class StdioHarness {
  constructor(harness, dirs) {
    this.child = spawn(harness, ['--data-dir', dirs.data, '--cache-dir', dirs.cache, '--resource-dir', dirs.resources, '--stdio'], {
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    this.waiting = new Map();
    this.next = 1;
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const answer = JSON.parse(line);
      const w = this.waiting.get(answer.id);
      if (!w) throw new Error(`unexpected harness answer: ${line}`);
      this.waiting.delete(answer.id);
      if (answer.ok) w.ok(answer.reply);
      else w.fail(new Error(`${w.cmd}: ${answer.error}`));
    });
  }
  call(cmd, args = {}) {
    const id = this.next++;
    return new Promise((ok, fail) => {
      this.waiting.set(id, { ok, fail, cmd });
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }
  close() {
    this.child.stdin.end();
    return new Promise((ok) => this.child.once('exit', ok));
  }
}

/** Prices and quantities of every symbol at every snapshot, and the snapshot dates. */
function marketPath(size, rand) {
  const end = Date.UTC(2026, 11, 1, 12);
  const start = end - size.years * 365 * DAY_MS;
  const dates = Array.from({ length: size.snapshots }, (_, k) =>
    size.snapshots === 1 ? end : start + Math.round(((end - start) * k) / (size.snapshots - 1)),
  );
  const symbols = Array.from({ length: size.symbols }, (_, i) => ({
    symbol: ticker(i),
    price: 10 + rand() * 290,
    drift: (rand() - 0.4) * 0.02,
    quantity: Array.from({ length: size.accounts }, () => 5 + Math.floor(rand() * 200)),
    cost: 0,
  }));
  for (const s of symbols) s.cost = s.price * 0.9;
  return { dates, symbols };
}

function positionsCsv(path, account, accountIndex) {
  const lines = [
    'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  ];
  for (const s of path.symbols) {
    const q = s.quantity[accountIndex];
    const value = q * s.price;
    const basis = q * s.cost;
    const gain = value - basis;
    lines.push(
      `${account.number},${account.name},${s.symbol},${s.symbol} TEST FUND,${q},${money(s.price)},"${money(value)}",${gain < 0 ? '-' : '+'}${money(Math.abs(gain))},${((gain / basis) * 100).toFixed(2)}%,"${money(basis)}"`,
    );
  }
  return `${lines.join('\n')}\n`;
}

function historyCsv(size, path, account, accountIndex, rand) {
  const lines = ['Run Date,Action,Symbol,Description,Type,Quantity,Price ($),Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date'];
  const first = path.dates[0];
  const span = path.dates[path.dates.length - 1] - first;
  const trades = Math.floor(size.trades / size.accounts) + (accountIndex < size.trades % size.accounts ? 1 : 0);
  for (let k = 0; k < trades; k++) {
    const when = first + Math.floor(rand() * span);
    const s = path.symbols[Math.floor(rand() * path.symbols.length)];
    const buy = rand() < 0.55;
    const qty = (buy ? 1 : -1) * (1 + Math.floor(rand() * 50));
    // The index in the cents keeps every trade distinct under the table's uniqueness rule.
    const price = Math.floor(10 + rand() * 290) + (k % 100) / 100;
    lines.push(`${usDate(when)},${buy ? 'YOU BOUGHT' : 'YOU SOLD'},${s.symbol},${s.symbol} TEST FUND,Cash,${qty},${price.toFixed(2)},,,,${(-qty * price).toFixed(2)},,${usDate(when + 2 * DAY_MS)}`);
  }
  const flows = Math.floor(size.flows / size.accounts) + (accountIndex < size.flows % size.accounts ? 1 : 0);
  for (let k = 0; k < flows; k++) {
    const when = first + Math.floor(rand() * span);
    const deposit = rand() < 0.7;
    const amount = (deposit ? 1 : -1) * (100 + k + Math.floor(rand() * 5000));
    const action = deposit ? 'ELECTRONIC FUNDS TRANSFER RECEIVED' : 'DIRECT DEBIT UTILITY';
    lines.push(`${usDate(when)},${action},,TRANSFER ${k},Cash,,,,,,${amount.toFixed(2)},${(20000 + k).toFixed(2)},${usDate(when)}`);
  }
  return `${lines.join('\n')}\n`;
}

function lookupCsv(path) {
  const lines = ['Symbol,Description,Category,number_of_shares,PE(TTM),Yield (TTM),current_price'];
  path.symbols.forEach((s, i) => {
    lines.push(`${s.symbol},${s.symbol} TEST FUND,${CATEGORIES[i % CATEGORIES.length]},${1000 + i},${(10 + (i % 30)).toFixed(1)},${((i % 50) / 10).toFixed(2)}%,${money(s.price)}`);
  });
  return `${lines.join('\n')}\n`;
}

/** The folders of a harness run: data, cache and resources (with an empty, migrated demo.db). */
export function harnessDirs(root, migrate) {
  const dirs = { root, data: join(root, 'data'), cache: join(root, 'cache'), resources: join(root, 'res'), files: join(root, 'files') };
  for (const d of [dirs.data, dirs.cache, join(dirs.resources, 'resources'), dirs.files]) mkdirSync(d, { recursive: true });
  const demo = join(dirs.resources, 'resources', 'demo.db');
  if (!existsSync(demo)) {
    writeFileSync(demo, '');
    const migrated = spawnSync(migrate, [demo], { encoding: 'utf8' });
    if (migrated.status !== 0) throw new Error(`wendle-migrate failed: ${migrated.stderr}`);
  }
  return dirs;
}

/**
 * The folder holding a database of `size` (FULL_SIZE fields), built when
 * missing. Returns the harness folders; `data/portfolio.db` is the database.
 */
export async function largePortfolio({ harness, migrate, cacheRoot, size = FULL_SIZE, log = console.log }) {
  const key = Object.values(size).join('-');
  const root = join(cacheRoot, `portfolio-${key}`);
  const done = join(root, 'complete');
  if (existsSync(done)) return harnessDirs(root, migrate);
  rmSync(root, { recursive: true, force: true });
  const dirs = harnessDirs(root, migrate);
  const rand = random(16);
  const path = marketPath(size, rand);
  const accounts = Array.from({ length: size.accounts }, (_, a) => ({ number: `Z${10000001 + a}`, name: `Account ${a + 1}` }));
  const started = Date.now();
  const h = new StdioHarness(harness, dirs);

  for (const [k, when] of path.dates.entries()) {
    const files = accounts.map((account, a) => {
      const file = join(dirs.files, `Positions_${a}.csv`);
      writeFileSync(file, positionsCsv(path, account, a));
      utimesSync(file, new Date(when), new Date(when));
      return file;
    });
    await h.call('import_fidelity_csvs', { csvPaths: files });
    for (const s of path.symbols) {
      s.price = Math.max(1, s.price * (1 + s.drift + (rand() - 0.5) * 0.08));
      if (rand() < 0.05) {
        s.quantity = s.quantity.map((q) => q + Math.floor(rand() * 20));
        s.cost = (s.cost + s.price) / 2;
      }
    }
    if ((k + 1) % 50 === 0) log(`  ${k + 1}/${path.dates.length} positions imports (${((Date.now() - started) / 1000).toFixed(0)} s)`);
  }

  const histories = accounts.map((account, a) => {
    const file = join(dirs.files, `History_for_Account_${account.number}.csv`);
    writeFileSync(file, historyCsv(size, path, account, a, rand));
    return file;
  });
  await h.call('import_transaction_csvs', { csvPaths: histories });
  const lookup = join(dirs.files, 'lookup.csv');
  writeFileSync(lookup, lookupCsv(path));
  await h.call('enrich_portfolio_with_categories', { lookupCsvPath: lookup });
  log(`  history and lookup imported (${((Date.now() - started) / 1000).toFixed(0)} s)`);

  let next = 0;
  for (let i = 0; i < size.sleeves; i++) {
    const sleeveId = randomUUID();
    await h.call('create_sleeve', { sleeveId, name: `Sleeve ${String(i + 1).padStart(2, '0')}`, role: `Role of sleeve ${i + 1}`, notesMarkdown: null });
    for (let j = 0; j < size.perSleeve && next < path.symbols.length; j++) {
      await h.call('add_symbol_to_sleeve', { sleeveId, symbol: path.symbols[next++].symbol });
    }
  }
  await h.call('complete_onboarding');
  await h.close();
  writeFileSync(done, `${new Date().toISOString()}\n`);
  log(`  database built in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  return dirs;
}
