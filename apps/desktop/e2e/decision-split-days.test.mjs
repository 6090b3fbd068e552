// A split after the splits answer and before the price day, in a real browser
// against the real backend: QXRT → QVTI confirmed 61 days ago ("04-30") and
// answered on "05-12" (no split yet); QXRT splits 2:1 15 days ago ("06-15");
// today's positions file ("06-30") is imported while the service is down.
// The card shows no verdict until a check answers with the split.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { chartAnswer, startChartService } from './support/chart-service.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';
import { daysAgo, mdy, unix } from './support/decision-records.mjs';
import { importAccountExports } from './support/imported-portfolio.mjs';

const env = shareBuiltPage();
const sqlite = spawnSync('sqlite3', ['-version']).status === 0 ? null : 'no sqlite3 program';

// 40 QXRT sold at 240.0045 for 9,600.18, which bought 61 QVTI at 157.38 a day later.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(61))},YOU SOLD QXRT TEST CORP (QXRT) (Cash),QXRT,QXRT TEST CORP,Cash,240.0045,-40,,,,9600.18,,${mdy(daysAgo(61))}`,
    `${mdy(daysAgo(60))},YOU BOUGHT QVTI TEST FUND (QVTI) (Cash),QVTI,QVTI TEST FUND,Cash,157.38,61,,,,-9600.18,,${mdy(daysAgo(60))}`,
  ].join('\n');

const HEADER =
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total';
const CASH_CSV = [HEADER, 'Z12345678,Individual,SPAXX**,GOVERNMENT MONEY MARKET,1000,$1.00,"$1,000.00",,,'].join('\n');

// Today's file: 120 QXRT at $121 (the 40 sold would be 80 since the split), 61 QVTI at $155.51.
const POSITIONS_CSV = [
  HEADER,
  'Z12345678,Individual,QXRT,QXRT TEST CORP,120,$121.00,"$14,520.00",+$5520.00,+61.33%,"$9,000.00"',
  'Z12345678,Individual,QVTI,QVTI TEST FUND,61,$155.51,"$9,486.11",-$114.07,-1.19%,"$9,600.18"',
].join('\n');

describe('A split after the answer and before the price day', { skip: (env.built ? (harnessMissing() ?? sqlite) : 'dist/ is not built') ?? false }, () => {
  let chart;
  // 'unsplit': no bars, no split; 'down': 503; 'split': QXRT's 2:1 split of 15 days ago.
  let mode = 'unsplit';

  before(async () => {
    chart = await startChartService((symbol) => {
      if (symbol !== 'QXRT' && symbol !== 'QVTI') return null;
      if (mode === 'down') return { status: 503, body: '<html>down</html>' };
      const splits = mode === 'split' && symbol === 'QXRT' ? [[unix(daysAgo(15)), 2, 1]] : [];
      return { status: 200, body: chartAnswer(symbol, [], splits) };
    });
  });
  after(async () => {
    await chart?.close();
  });

  test('no verdict while the split is unknown; −$193.89 once a check answers', async () => {
    const harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url] });
    const bridge = new HttpBridge(harness.token);
    // Today's price refresh has run: the tab opens without one.
    const session = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.now()) } });
    try {
      const { page, log } = session;
      // The account before the trades held cash only.
      await importAccountExports(page, harness, CASH_CSV, historyCsv(), { positionsModified: daysAgo(62) });

      await page.getByRole('tab', { name: 'Decisions' }).click();
      await page.getByRole('button', { name: 'Scan transactions' }).click();
      await page.locator('.wendle-pcard', { hasText: 'QXRT → QVTI' }).getByRole('button', { name: 'Confirm' }).click();
      const dialog = page.getByRole('dialog', { name: 'Confirm allocation decision' });
      await dialog.getByRole('button', { name: 'Confirm decision' }).click();
      await dialog.waitFor({ state: 'hidden' });
      await eventually(() => assert.deepEqual([...chart.requests].sort(), ['QVTI', 'QXRT']));
      const card = page.locator('.wendle-dcard', { hasText: 'QXRT → QVTI' });
      await card.getByText('Checking splits').waitFor({ state: 'hidden' });

      // That answer came on 05-12, after its close.
      const db = join(harness.dirs.data, 'portfolio.db');
      assert.ok(existsSync(db), db);
      const answered = new Date(daysAgo(49));
      answered.setUTCHours(21, 0, 0, 0);
      const day = answered.toISOString().slice(0, 10);
      const backdated = spawnSync('sqlite3', ['-cmd', '.timeout 5000', db, `UPDATE price_split_answers SET answered_on = '${day}', answered_at = '${answered.toISOString().replace('Z', '+00:00')}'`], { encoding: 'utf8' });
      assert.equal(backdated.stderr, '');

      mode = 'down';
      const positions = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
      writeFileSync(positions, POSITIONS_CSV);
      await page.evaluate((p) => window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [p] }), positions);
      await page.reload();
      await page.getByRole('tab', { name: 'Decisions' }).click();
      await page.locator('.wendle-subtab', { hasText: 'Decisions (1)' }).click();
      await card.getByText('Splits not yet checked: QVTI, QXRT').waitFor();
      assert.doesNotMatch(await card.innerText(), /vs held course/);

      mode = 'split';
      await card.getByRole('button', { name: 'Check splits now' }).click();
      // Held course 80 × 121 = 9,680; actual 61 × 155.51 = 9,486.11; −193.89, −193.89 / 9,680 = −2.00 %.
      await card.getByText('−$193.89').waitFor();
      assert.match(await card.innerText(), /−\$193\.89\s*-2\.00% vs held course/);
      const row = page.locator('.wendle-ledger tbody tr', { hasText: 'QXRT → QVTI' });
      assert.match(await row.innerText(), /\$9,486\.11\s+\$9,680\.00\s+-2\.00%\s+−\$193\.89/);
      assert.equal(await page.locator('.wendle-decisions__error[role=alert]').count(), 0);
      assert.deepEqual(cspProblems(log), []);
      assert.deepEqual(log.pageErrors, []);
    } finally {
      await session.context.close();
      await harness.stop();
    }
  });
});
