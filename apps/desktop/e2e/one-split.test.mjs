// One in-market / ballast split of one day on every screen: the stored
// snapshots (Performance's changes), today's live figures on Performance, the
// Categories tab and the Cash-like tab, against the real backend, with a
// treasuries fund and a money-market fund written in the brokerage's sentence
// case; and a fund that a positions file names in lower case, added to the
// cash-like list from the Cash-like tab.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { eventually } from './support/eventually.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';

const missing = harnessMissing();

const HEADER =
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total';
const positions = (lines) => [HEADER, ...lines, '', '"The data and information in this spreadsheet is provided to you solely for your use."'].join('\n');

// A month back: in-market VTI 83,000; ballast AGG 36,000 + FDRXX 10,000 = 46,000.
const MONTH_AGO = positions([
  'Z12345678,Individual,VTI,TOTAL MARKET ETF,400,$207.50,"$83,000.00",+$3000.00,+3.75%,"$80,000.00"',
  'Z12345678,Individual,AGG,US AGGREGATE BOND ETF,360,$100.00,"$36,000.00",+$0.00,+0.00%,"$36,000.00"',
  'Z12345678,Individual,FDRXX,GOVERNMENT MONEY MARKET,10000,$1.00,"$10,000.00",,,',
]);
// Today: in-market VTI 92,200; ballast AGG 39,140 + FDRXX 10,160 = 49,300; total 141,500.
const TODAY = positions([
  'Z12345678,Individual,VTI,TOTAL MARKET ETF,400,$230.50,"$92,200.00",+$12200.00,+15.25%,"$80,000.00"',
  'Z12345678,Individual,AGG,US AGGREGATE BOND ETF,380,$103.00,"$39,140.00",+$1140.00,+3.00%,"$38,000.00"',
  'Z12345678,Individual,FDRXX,GOVERNMENT MONEY MARKET,10160,$1.00,"$10,160.00",,,',
]);

const card = (page, label) => page.locator('.wendle-card', { has: page.locator('.wendle-card__label', { hasText: label }) });
// The card's lines as written (its label is upper-cased by the style sheet only).
const cardText = async (page, label) =>
  (await card(page, label).first().locator(':scope > div').allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim()).filter(Boolean).join(' ');

// A fresh backend and the page on "Portfolio", kept in `live` as they start
// (so that stopAll ends whatever started); `prepare(harness, page)` writes the
// data through the bridge, and the page is loaded again over it.
async function startOver(live, prepare) {
  live.harness = await startHarness();
  live.browser = await launchBrowser();
  ({ page: live.page } = await openPage(live.browser, { bridge: new HttpBridge(live.harness.token), storage: { wendle_data_source: 'Portfolio' } }));
  const ready = () => live.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  await live.page.goto(live.harness.url);
  await ready();
  await prepare(live.harness, live.page);
  await live.page.reload();
  await ready();
}

async function stopAll(live) {
  await live.browser?.close();
  await live.harness?.stop();
}

describe('one ballast rule on every screen', { skip: missing ?? false }, () => {
  const live = {};
  let page;

  before(async () => {
    await startOver(live, async (harness, page) => {
      const older = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
      writeFileSync(older, MONTH_AGO);
      const past = new Date(Date.now() - 30 * 86_400_000);
      utimesSync(older, past, past);
      const newer = join(harness.dirs.files, 'Portfolio_Positions_Z12345678_today.csv');
      writeFileSync(newer, TODAY);
      await page.evaluate(
        async ([olderPath, newerPath]) => {
          const invoke = window.__WENDLE_BRIDGE__.invoke;
          await invoke('import_fidelity_csvs', { csvPaths: [olderPath] });
          // As the Classification board or a lookup file would set them.
          await invoke('update_symbol_category', { symbol: 'AGG', newCategory: 'Treasuries - US Aggregate', source: 'Portfolio' });
          await invoke('update_symbol_category', { symbol: 'FDRXX', newCategory: 'Money market', source: 'Portfolio' });
          await invoke('update_symbol_category', { symbol: 'VTI', newCategory: 'ETF - US Total Market', source: 'Portfolio' });
          await invoke('import_fidelity_csvs', { csvPaths: [newerPath] });
        },
        [older, newer],
      );
    });
    ({ page } = live);
  });
  after(() => stopAll(live));

  test("Performance's today agrees with its change from the stored snapshots", async () => {
    const stored = await page.evaluate(() => window.__WENDLE_BRIDGE__.invoke('get_portfolio_history', { days: null, source: 'Portfolio' }));
    assert.deepEqual(
      stored.map((s) => [s.in_market_value, s.ballast_value]),
      [
        [92_200, 49_300],
        [83_000, 46_000],
      ],
    );
    await page.getByRole('tab', { name: 'Performance' }).click();
    // Today 92,200 of 141,500 = 65.2 % in the market, 49,300 = 34.8 % ballast.
    await eventually(async () => assert.equal(await cardText(page, /^In-Market Value$/), 'In-Market Value $92,200 65.2% of total'));
    assert.equal(await cardText(page, /^Ballast Value$/), 'Ballast Value $49,300 34.8% of total');
    // 83,000 + 9,200 = 92,200 (+11.08 % of 83,000); 46,000 + 3,300 = 49,300 (+7.17 % of 46,000).
    await eventually(async () => assert.equal(await cardText(page, 'In-Market Change'), '▲ In-Market Change $9,200 +11.08%'));
    assert.equal(await cardText(page, 'Ballast Change'), '▲ Ballast Change $3,300 +7.17%');
  });

  test('Categories and Cash-like show the same split', async () => {
    await page.getByRole('tab', { name: 'Categories' }).click();
    await eventually(async () => assert.equal(await cardText(page, /^In Market$/), 'In Market $92,200 65.2% of total'));
    assert.equal(await cardText(page, /^Ballast$/), 'Ballast $49,300 34.8% of total');
    await page.getByText('Ballast Holdings (2)').waitFor();
    await page.getByText('In Market Holdings (1)').waitFor();

    await page.getByRole('tab', { name: 'Cash-like' }).click();
    // The money-market fund alone is ready for living expenses: 10,160.
    await eventually(async () => assert.equal(await cardText(page, 'Living Expense Ready'), 'Living Expense Ready $10,160'));
    assert.equal(await cardText(page, 'Total Cash-Like Assets'), 'Total Cash-Like Assets $49,300');
    for (const symbol of ['AGG', 'FDRXX']) await page.locator('td', { hasText: new RegExp(`^${symbol}Auto$`) }).waitFor();
  });
});

// In-market VTI 25,000 and the fund spaxx 2,000 (a hand-edited export), no category: 27,000.
const LOWER_CASE_FUND = positions([
  'Z12345678,Individual,VTI,TOTAL MARKET ETF,100,$250.00,"$25,000.00",+$1000.00,+4.17%,"$24,000.00"',
  'Z12345678,Individual,spaxx,GOVERNMENT MONEY FUND,2000,$1.00,"$2,000.00",,,"$2,000.00"',
]);

describe('a held lower-case symbol on the cash-like list', { skip: missing ?? false }, () => {
  const live = {};
  let page;

  before(async () => {
    await startOver(live, async (harness, page) => {
      const file = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
      writeFileSync(file, LOWER_CASE_FUND);
      await page.evaluate((path) => window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [path] }), file);
    });
    ({ page } = live);
  });
  after(() => stopAll(live));

  test('"+ Add Asset" lists the held spelling and the stored split moves it', async () => {
    await page.getByRole('tab', { name: 'Cash-like' }).click();
    await eventually(async () => assert.equal(await cardText(page, 'Total Cash-Like Assets'), 'Total Cash-Like Assets $0'));
    await page.getByRole('button', { name: '+ Add Asset' }).click();
    await page.getByPlaceholder('Search symbols...').fill('spaxx');
    await page.getByRole('option', { name: /spaxx/ }).click();
    // Added, not refused: the picker closes and the row carries its badge.
    await page.getByPlaceholder('Search symbols...').waitFor({ state: 'detached' });
    await page.getByRole('row', { name: /spaxx/ }).getByText('Included').waitFor();
    await eventually(async () => assert.equal(await cardText(page, 'Total Cash-Like Assets'), 'Total Cash-Like Assets $2,000'));

    const [listed, history] = await page.evaluate(async () => {
      const invoke = window.__WENDLE_BRIDGE__.invoke;
      return [await invoke('list_cashlike_inclusions', {}), await invoke('get_portfolio_history', { days: null, source: 'Portfolio' })];
    });
    assert.deepEqual(listed, ['SPAXX']);
    // The import's snapshot: VTI 25,000 in-market, spaxx 2,000 ballast.
    assert.deepEqual(
      history.map((s) => [s.in_market_value, s.ballast_value]),
      [[25_000, 2_000]],
    );
  });
});
