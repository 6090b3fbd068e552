// The Portfolio, Categories, Cash-like and Performance tabs against the real
// backend (wendle-harness --http): one positions import through the stand-in
// dialog, then each tab reads what the backend made of it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { DialogQueue, HttpBridge } from './support/bridges.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';

const missing = harnessMissing();

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,"AAA TEST FUND, CLASS A",10,$100.00,"$1,000.00",+$100.00,+11.11%,$900.00',
  'Z87654321,Roth IRA,AAA,"AAA TEST FUND, CLASS A",5,$100.00,$500.00,+$50.00,+11.11%,$450.00',
  'Z12345678,Individual,BBB,BBB TEST CORP,4,$50.00,$200.00,-$20.00,-9.09%,$220.00',
].join('\n');

describe('tabs over an imported portfolio', { skip: missing ?? false }, () => {
  let harness;
  let browser;
  let session;
  let bridge;
  const dialogs = new DialogQueue();
  const page = () => session.page;

  before(async () => {
    harness = await startHarness();
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token, dialogs);
    session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page().goto(harness.url);
    const csv = join(harness.dirs.files, 'Portfolio_Positions.csv');
    writeFileSync(csv, POSITIONS_CSV);
    dialogs.push([csv]);
    await page().getByRole('button', { name: 'Upload CSVs' }).click();
    await page().getByText('2 symbols across 2 accounts').waitFor();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('Portfolio: summary, expanded rows and the CSV export', async () => {
    assert.ok((await page().locator('.wendle-summary').innerText()).includes('$1,700'));
    await page().locator('.wendle-holding__line', { hasText: 'AAA' }).click();
    await page().getByRole('cell', { name: 'Roth IRA' }).waitFor();
    // One snapshot: a one-point price history is drawn.
    await page().getByText('Price History - AAA').waitFor();
    const [download] = await Promise.all([page().waitForEvent('download'), page().getByRole('button', { name: 'Export CSV' }).click()]);
    const lines = readFileSync(await download.path(), 'utf8').split('\n');
    assert.equal(lines.length, 3);
    assert.match(lines[1], /^AAA,"AAA TEST FUND, CLASS A",[^,]*,"Individual, Roth IRA",\+\$150\.00,"\$1,500\.00"$/);
    assert.match(lines[2], /^BBB,BBB TEST CORP,[^,]*,Individual,-\$20\.00,\$200\.00$/);
    await page().getByText('✓ Portfolio exported (2 holdings)').waitFor();
  });

  test('Categories and Cash-like read the same symbols', async () => {
    await page().getByRole('tab', { name: 'Categories' }).click();
    await page().getByText('2 symbols', { exact: true }).waitFor();
    await page().getByRole('tab', { name: 'Cash-like' }).click();
    await page().getByRole('heading', { name: 'Cash-like Assets', exact: true }).waitFor();
    await page().getByRole('button', { name: '+ Add Asset' }).click();
    await page().getByRole('option', { name: /BBB/ }).click();
    await page().getByRole('row', { name: /BBB/ }).getByText('Included').waitFor();
    assert.deepEqual(await page().evaluate(() => window.__WENDLE_BRIDGE__.invoke('list_cashlike_inclusions', {})), ['BBB']);
    await page().getByTitle('Remove from cash-like').click();
    await page().getByRole('row', { name: /BBB/ }).waitFor({ state: 'detached' });
  });

  test('Performance: the one snapshot the import recorded', async () => {
    await page().getByRole('tab', { name: 'Performance' }).click();
    await page().getByText('Snapshot captured for').waitFor();
    await page().getByText('Showing 1 snapshot from').waitFor();
    assert.equal(bridge.callsOf('get_modified_dietz').length, 0);
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
  });
});
