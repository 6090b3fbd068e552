// A decision's two sides valued with the prices of one day, in a real browser
// against the real backend: a positions file of 06-30 and today's closes give
// a verdict on today's closes; and a chart service that never answers holds
// neither the confirmation dialog nor the page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { SILENT, chartAnswer, startChartService } from './support/chart-service.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';
import { daysAgo, mdy, unix } from './support/decision-records.mjs';
import { importAccountExports } from './support/imported-portfolio.mjs';

const env = shareBuiltPage();


// The file of 06-30 (170 days ago, 18:00 UTC, within New York's session): 10 QXRT at 121 and the
// 29.830533 QVTI at 318.
const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,QXRT,QXRT TEST CORP,10,$121.00,"$1,210.00",+$30.00,+2.54%,"$1,180.00"',
  'Z12345678,Individual,QVTI,QVTI TEST FUND,29.830533,$318.00,"$9,486.11",+$46.11,+0.49%,"$9,440.00"',
].join('\n');
const fileDay = () => {
  const d = daysAgo(170);
  d.setUTCHours(18, 0, 0, 0);
  return d;
};

// 80 QXRT sold at 118 for 9,440, which bought 29.830533 QVTI at 316.45 two days later.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(350))},YOU SOLD QXRT TEST CORP (QXRT) (Cash),QXRT,QXRT TEST CORP,Cash,118,-80,,,,9440,,${mdy(daysAgo(350))}`,
    `${mdy(daysAgo(348))},YOU BOUGHT QVTI TEST FUND (QVTI) (Cash),QVTI,QVTI TEST FUND,Cash,316.45,29.830533,,,,-9440,,${mdy(daysAgo(348))}`,
  ].join('\n');

async function confirmTheProposal(page) {
  await page.getByRole('tab', { name: 'Decisions' }).click();
  await page.getByRole('button', { name: 'Scan transactions' }).click();
  await page.locator('.wendle-pcard', { hasText: 'QXRT → QVTI' }).getByRole('button', { name: 'Confirm' }).click();
  const dialog = page.getByRole('dialog', { name: 'Confirm allocation decision' });
  await dialog.getByRole('button', { name: 'Confirm decision' }).click();
  return dialog;
}

describe('One price day for both sides, against the real backend', { skip: (env.built ? harnessMissing() : 'dist/ is not built') ?? false }, () => {
  let chart;
  let silent = false;
  let harness;
  let session;
  let bridge;

  before(async () => {
    // Today's closes: QXRT 132, QVTI 330; or nothing at all while `silent`.
    const today = (close) => [[unix(new Date()), close]];
    chart = await startChartService((symbol) => {
      if (silent) return SILENT;
      if (symbol === 'QXRT') return { status: 200, body: chartAnswer(symbol, today(132)) };
      if (symbol === 'QVTI') return { status: 200, body: chartAnswer(symbol, today(330)) };
      return null;
    });
  });
  after(async () => {
    await chart?.close();
  });

  async function openFresh() {
    harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url] });
    bridge = new HttpBridge(harness.token);
    // Today's price refresh has run: the tab opens without one.
    session = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.now()) } });
    await importAccountExports(session.page, harness, POSITIONS_CSV, historyCsv(), { positionsModified: fileDay() });
  }
  async function close() {
    await session?.context.close();
    await harness?.stop();
  }

  test('the file of 06-30 and the closes of today: both sides at today\'s closes', async () => {
    silent = false;
    await openFresh();
    try {
      const { page, log } = session;
      const dialog = await confirmTheProposal(page);
      await dialog.waitFor({ state: 'hidden' });
      // Held course 80 × 132 = 10,560; actual 29.830533 × 330 = 9,844.08; −715.92, −715.92 / 10,560 = −6.78 %.
      const row = page.locator('.wendle-ledger tbody tr', { hasText: 'QXRT → QVTI' });
      await row.getByText('−$715.92').waitFor();
      assert.match(await row.innerText(), /\$9,844\.08\s+\$10,560\.00\s+-6\.78%\s+−\$715\.92/);
      const percent = row.locator('td').nth(5);
      assert.match(await percent.getAttribute('title'), /^Valued at prices of \d{4}-\d{2}-\d{2}$/);
      const card = page.locator('.wendle-dcard', { hasText: 'QXRT → QVTI' });
      assert.match(await card.innerText(), /−\$715\.92\s*-6\.78% vs held course\s+Valued at prices of \d{4}-\d{2}-\d{2}\s+Actual \$9,844\.08 • Held Course \$10,560\.00/);
      assert.equal(await card.locator('.wendle-dcard__day').innerText(), await percent.getAttribute('title'));
      assert.deepEqual([...chart.requests].sort(), ['QVTI', 'QXRT']);

      // "Refresh now" asks nothing again: the check's answers came after New York's last close and hold
      // today's closes, which the refresh stores. The same day, the same figures.
      const refreshed = () => page.evaluate(() => localStorage.getItem('wendle:decisionPricesUpdatedAt'));
      const before = await refreshed();
      await page.getByRole('button', { name: 'Refresh now' }).click();
      await eventually(async () => assert.notEqual(await refreshed(), before));
      await page.getByRole('button', { name: 'Refresh now' }).and(page.locator(':enabled')).waitFor();
      assert.equal(chart.requests.length, 2);
      assert.match(await row.innerText(), /\$9,844\.08\s+\$10,560\.00\s+-6\.78%\s+−\$715\.92/);
      assert.deepEqual(cspProblems(log), []);
      assert.deepEqual(log.pageErrors, []);
    } finally {
      await close();
    }
  });

  test('a service that never answers: the dialog closes at once, the card says what it waits for', async () => {
    silent = true;
    await openFresh();
    try {
      const { page, log } = session;
      const asked = chart.requests.length;
      const dialog = await confirmTheProposal(page);
      // The dialog closes while the silent service still holds both requests
      // (each gives up only after 10 s): the confirmation waited for none of
      // them. At rest it closes within a second; the deadline leaves room for
      // a busy machine without reaching the requests' limit.
      await dialog.waitFor({ state: 'hidden', timeout: 8000 });
      await page.locator('.wendle-subtab--active', { hasText: 'Decisions (1)' }).waitFor();
      const card = page.locator('.wendle-dcard', { hasText: 'QXRT → QVTI' });
      await card.getByText('Checking splits: QVTI, QXRT').waitFor();
      assert.match(await card.innerText(), /Actual — • Held Course —/);
      // Each request gives up after 10 s; both were out at once.
      await card.getByText('Splits not yet checked: QVTI, QXRT').waitFor({ timeout: 30000 });
      assert.equal(chart.requests.length - asked, 2);
      const error = page.locator('.wendle-decisions__error[role=alert]');
      assert.equal(
        await error.innerText(),
        'Splits not checked: QVTI (The price service did not answer (timed out)), QXRT (The price service did not answer (timed out))',
      );
      assert.equal(await card.getByRole('button', { name: 'Check splits now' }).isEnabled(), true);
      assert.deepEqual(cspProblems(log), []);
      assert.deepEqual(log.pageErrors, []);
    } finally {
      await close();
    }
  });
});
