// A sleeve of a stock and the money-market line on the Structure board,
// against the real backend (wendle-harness --http). Two positions exports: AAA
// 1000 at cost 1000 beside 1000 in cash, then AAA 1100 after 9000 were paid
// into the cash line. Money paid into cash is capital, not return: the
// cost-basis return is the stock's +100 on 11000, in the sleeve's row and in
// the totals, and stays so after the program starts again (whose back-fill
// stores the cash rows' missing cost basis as 0, marked approximate).
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';

const HEADER =
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total';
const EXPORTS = [
  {
    name: 'Portfolio_Positions_Jan.csv',
    daysBack: 60,
    lines: [
      'Z12345678,Individual,AAA,AAA TEST FUND,10,$100.00,"$1,000.00",$0.00,0.00%,"$1,000.00"',
      'Z12345678,Individual,MMKT**,HELD IN MONEY MARKET,,,"$1,000.00",,,',
    ],
  },
  {
    name: 'Portfolio_Positions_Feb.csv',
    daysBack: 30,
    lines: [
      'Z12345678,Individual,AAA,AAA TEST FUND,10,$110.00,"$1,100.00",+$100.00,+10.00%,"$1,000.00"',
      'Z12345678,Individual,MMKT**,HELD IN MONEY MARKET,,,"$10,000.00",,,',
    ],
  },
];

const oneLine = (text) => text.replace(/\s+/g, ' ').trim();

describe('a sleeve with cash on the Structure board', { skip: harnessMissing() ?? false }, () => {
  let harness;
  let browser;

  before(async () => {
    harness = await startHarness();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  const openBoard = async () => {
    const session = await openPage(browser, { bridge: new HttpBridge(harness.token), storage: { wendle_data_source: 'Portfolio' } });
    await session.page.goto(harness.url);
    await session.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    return session;
  };

  // The return cells of the sleeve's row and of the totals row.
  const returnCells = async (page) => {
    await page.getByRole('tab', { name: 'Structure' }).click();
    const sleeve = page.locator('[data-sleeve="Cash and stock"] .wendle-sleeves__header td').nth(6);
    const total = page.locator('.wendle-sleeves__total td').nth(6);
    let shown;
    await eventually(async () => {
      shown = [oneLine(await sleeve.innerText()), oneLine(await total.innerText())];
      assert.ok(!shown.includes('—'), `histories still loading: ${shown}`);
    });
    return shown;
  };

  test('the cash line counts at its value, before and after a restart', async () => {
    let session = await openBoard();
    const paths = EXPORTS.map((e) => {
      const path = join(harness.dirs.files, e.name);
      writeFileSync(path, [HEADER, ...e.lines].join('\n'));
      const when = new Date(Date.now() - e.daysBack * 86_400_000);
      utimesSync(path, when, when);
      return path;
    });
    await session.page.evaluate(async (files) => {
      const invoke = window.__WENDLE_BRIDGE__.invoke;
      for (const f of files) await invoke('import_fidelity_csvs', { csvPaths: [f] });
      const sleeveId = crypto.randomUUID();
      await invoke('create_sleeve', { sleeveId, name: 'Cash and stock', role: null, notesMarkdown: null, source: 'Portfolio' });
      for (const symbol of ['AAA', 'MMKT**']) await invoke('add_symbol_to_sleeve', { sleeveId, symbol, source: 'Portfolio' });
    }, paths);
    await session.page.reload();
    assert.deepEqual(await returnCells(session.page), ['▲ +0.91% ($100)', '▲ +0.91% ($100)']);
    await session.context.close();

    await harness.stop({ keepFiles: true });
    harness = await startHarness({ restartOf: harness.dirs });
    session = await openBoard();
    assert.deepEqual(await returnCells(session.page), ['▲ +0.91% ($100)', '▲ +0.91% ($100)']);
    await session.context.close();
  });
});
