// The Cash-like tab's "+ Add Asset" with a fund the positions file names in
// lower case (a hand-edited export), against the real backend: the held
// spelling joins the list, the tab counts it, and the stored snapshot moves
// it to ballast with the page's own split.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { eventually } from './support/eventually.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';

const missing = harnessMissing();

// In-market VTI 25,000 and the fund spaxx 2,000, no category yet: 27,000.
const POSITIONS = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,VTI,TOTAL MARKET ETF,100,$250.00,"$25,000.00",+$1000.00,+4.17%,"$24,000.00"',
  'Z12345678,Individual,spaxx,GOVERNMENT MONEY FUND,2000,$1.00,"$2,000.00",,,"$2,000.00"',
].join('\n');

const card = (page, label) => page.locator('.wendle-card', { has: page.locator('.wendle-card__label', { hasText: label }) });
const cardText = async (page, label) =>
  (await card(page, label).first().locator(':scope > div').allTextContents()).map((t) => t.replace(/\s+/g, ' ').trim()).filter(Boolean).join(' ');

describe('a held lower-case symbol on the cash-like list', { skip: missing ?? false }, () => {
  let harness;
  let browser;
  let page;

  before(async () => {
    harness = await startHarness();
    browser = await launchBrowser();
    ({ page } = await openPage(browser, { bridge: new HttpBridge(harness.token), storage: { wendle_data_source: 'Portfolio' } }));
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    const file = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
    writeFileSync(file, POSITIONS);
    await page.evaluate((path) => window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [path] }), file);
    await page.reload();
    await page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('"+ Add Asset" lists the held spelling and both splits move it', async () => {
    await page.getByRole('tab', { name: 'Cash-like' }).click();
    await page.getByRole('heading', { name: 'Cash-like Assets', exact: true }).waitFor();
    await eventually(async () => assert.equal(await cardText(page, 'Total Cash-Like Assets'), 'Total Cash-Like Assets $0'));
    await page.getByRole('button', { name: '+ Add Asset' }).click();
    await page.getByPlaceholder('Search symbols...').fill('spaxx');
    await page.getByRole('option', { name: /spaxx/ }).click();
    await page.getByRole('row', { name: /spaxx/ }).getByText('Included').waitFor();
    await eventually(async () => assert.equal(await cardText(page, 'Total Cash-Like Assets'), 'Total Cash-Like Assets $2,000'));
    // The picker closed: the symbol was added, not refused.
    await page.getByPlaceholder('Search symbols...').waitFor({ state: 'detached' });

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
