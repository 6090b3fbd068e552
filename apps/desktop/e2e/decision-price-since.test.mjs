// A decision priced only from before it, in a real browser against the real
// backend: QSP sold and QDP bought 37 and 35 days ago, both priced only by a
// positions file of 46 days ago, the chart service answering without bars.
// The card and the ledger say so and give no verdict, the Totals leave it
// out, and "Fetch prices" says what came back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { chartAnswer, startChartService } from './support/chart-service.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';
import { daysAgo, mdy } from './support/decision-records.mjs';
import { importAccountExports } from './support/imported-portfolio.mjs';

const env = shareBuiltPage();

const ymd = (d) => d.toISOString().slice(0, 10);
// The trading day a price of `d` counts for: a weekend's is Friday's.
const tradingDay = (d) => {
  const back = { 6: 1, 0: 2 }[d.getUTCDay()] ?? 0;
  return ymd(new Date(d.getTime() - back * 86_400_000));
};

// The file of 46 days ago (18:00 UTC, within New York's session): 10 QSP at 50, 20 QDP at 120.
const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,QSP,QSP TEST CORP,10,$50.00,$500.00,+$100.00,+25.00%,$400.00',
  'Z12345678,Individual,QDP,QDP TEST FUND,20,$120.00,"$2,400.00",+$400.00,+20.00%,"$2,000.00"',
].join('\n');
const fileDay = () => {
  const d = daysAgo(46);
  d.setUTCHours(18, 0, 0, 0);
  return d;
};

// 50 QSP sold at 50 for 2,500, which bought 40 QDP at 62.50 two days later.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(37))},YOU SOLD QSP TEST CORP (QSP) (Cash),QSP,QSP TEST CORP,Cash,50,-50,,,,2500,,${mdy(daysAgo(37))}`,
    `${mdy(daysAgo(35))},YOU BOUGHT QDP TEST FUND (QDP) (Cash),QDP,QDP TEST FUND,Cash,62.5,40,,,,-2500,,${mdy(daysAgo(35))}`,
  ].join('\n');

describe('No verdict from prices before the decision, against the real backend', { skip: (env.built ? harnessMissing() : 'dist/ is not built') ?? false }, () => {
  let chart;
  before(async () => {
    // Every symbol answered, without a bar.
    chart = await startChartService((symbol) => ({ status: 200, body: chartAnswer(symbol, []) }));
  });
  after(async () => {
    await chart?.close();
  });

  test('the card and the ledger name the decision\'s day and each symbol\'s newest price day', async () => {
    const harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url] });
    const bridge = new HttpBridge(harness.token);
    // Today's price refresh has run: the tab opens without one.
    const session = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.now()) } });
    try {
      const { page, log } = session;
      await importAccountExports(page, harness, POSITIONS_CSV, historyCsv(), { positionsModified: fileDay() });
      await page.getByRole('tab', { name: 'Decisions' }).click();
      await page.getByRole('button', { name: 'Scan transactions' }).click();
      await page.locator('.wendle-pcard', { hasText: 'QSP → QDP' }).getByRole('button', { name: 'Confirm' }).click();
      const dialog = page.getByRole('dialog', { name: 'Confirm allocation decision' });
      await dialog.getByRole('button', { name: 'Confirm decision' }).click();
      await dialog.waitFor({ state: 'hidden' });

      const since = `No price since the decision (${ymd(daysAgo(35))}): QDP ${tradingDay(fileDay())}, QSP ${tradingDay(fileDay())}`;
      const card = page.locator('.wendle-dcard', { hasText: 'QSP → QDP' });
      await card.getByText(since).waitFor();
      assert.match(await card.innerText(), /Actual — • Held Course —/);
      const row = page.locator('.wendle-ledger tbody tr', { hasText: 'QSP → QDP' });
      assert.match(await row.innerText(), new RegExp(`—\\s+—\\s+—\\s+${since.replace(/[()]/g, '\\$&')}`));
      // The prices of 46 days ago would have given 2,400 against 2,500: left out of the Totals.
      assert.match(await page.locator('.wendle-ledger__totals').innerText(), /0 of 1 decision counted/);

      // "Fetch prices" asks both again; still no bar: the card says so.
      const asked = chart.requests.length;
      await card.getByRole('button', { name: 'Fetch prices' }).click();
      await card.getByText('No price returned for QDP, QSP').waitFor();
      await eventually(() => assert.equal(chart.requests.length - asked, 2));
      await card.getByText(since).waitFor();
      assert.deepEqual(cspProblems(log), []);
      assert.deepEqual(log.pageErrors, []);
    } finally {
      await session.context.close();
      await harness.stop();
    }
  });
});
