// Long lists in a real browser: a made-up portfolio of 600 symbols and 400
// cash flows. Only the rows near the viewport are drawn, every row can still be
// scrolled to and opened, and an edit in a row that scrolls away is kept.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { MockBridge, emptyPortfolioHandlers } from './support/bridges.mjs';
import { eventually } from './support/eventually.mjs';

const env = shareBuiltPage();

const COUNT = 600;
const ticker = (i) => `S${String(i).padStart(3, '0')}`;
// Values fall with the index, so the default sort (value) keeps this order.
const SYMBOLS = Array.from({ length: COUNT }, (_, i) => ({
  symbol: ticker(i),
  description: `${ticker(i)} TEST FUND`,
  category: 'ETF - US Large Cap',
  totalValue: 100000 - i * 10,
  totalQuantity: 10,
  totalGainLoss: 100,
  gainLossPercent: 1,
  totalCostBasis: 90000,
  yield_12_month_trailing: 2 + i / 1000,
  trailing_pe: 20,
  rows: [{ account: 'Individual', currentValue: 100000 - i * 10, quantity: '10', lastPrice: '$1', purchasePrice: '$1', gainLoss: '+$100.00', gainLossPercent: '+1.00%', costBasis: '$1' }],
}));
const snapshot = (id, date, total) => ({ snapshot_id: id, snapshot_date: date, total_value: total, in_market_value: total, ballast_value: 0, num_holdings: COUNT });
const FLOWS = Array.from({ length: 400 }, (_, i) => ({
  id: i + 1,
  effective_date: `2024-${String(1 + (i % 4)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}`,
  amount: 1000 + i,
  flow_type: 'deposit',
  status: 'posted',
  included_in_performance: true,
  description: `Flow number ${i + 1}`,
  account_id: 'Z1',
  source: 'csv',
}));

function handlers() {
  return emptyPortfolioHandlers({
    get_onboarding_state: () => ({ state: 'onboarded', step_export_done: true, step_import_done: true, step_structure_done: true, last_import_at: null, completed_at: null }),
    get_portfolio_data: () => SYMBOLS,
    get_portfolio_history: () => [snapshot(2, '2024-05-01', 6e7), snapshot(1, '2024-03-05', 5.9e7)],
    get_snapshots_summary: () => ({ total_snapshots: 2, from_date: '2024-03-05', to_date: '2024-05-01' }),
    get_snapshot_holdings: ({ snapshotId }) => ({ snapshot: snapshot(snapshotId, '', 0), holdings: [] }),
    get_portfolio_changes: () => ({ total_change: 1e6, total_change_percent: 1.7, in_market_change: 1e6, ballast_change: 0, oldest_snapshot: null, newest_snapshot: null }),
    get_modified_dietz: () => ({ dietz_return_pct: 1, gain_ex_flows: 1, net_external_flows: 1, num_flows: FLOWS.length, simple_return_pct: 1, flows: FLOWS }),
    get_benchmark_data_cmd: () => [],
    get_symbol_price_history: () => [],
    get_aggregated_transactions_for_symbol: () => [],
    update_market_data_fields: () => ({ message: 'ok' }),
  });
}

async function start(bridge) {
  const opened = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
  await opened.page.clock.setFixedTime(new Date('2024-05-01T16:00:00Z'));
  await opened.page.goto(env.server.url);
  return opened;
}

const scrollToBottom = (page) => page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));

// Scrolls down as a reader would, again while rows drawn for the first time
// (taller or shorter than assumed) move the end, until `locator` is shown.
async function scrollUntil(page, locator) {
  const deadline = Date.now() + 30000;
  for (;;) {
    await scrollToBottom(page);
    try {
      await locator.waitFor({ timeout: 300 });
      return;
    } catch (err) {
      if (Date.now() > deadline) throw err;
    }
  }
}

describe('long lists', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('Portfolio draws the holdings near the viewport and reaches the last one', async () => {
    const { context, page, log } = await start(new MockBridge(handlers()));
    await page.getByText(`${COUNT} symbols across 1 accounts`).waitFor();
    await page.locator('.wendle-holding__line', { hasText: 'S000' }).waitFor();
    const drawn = await page.locator('.wendle-holding').count();
    assert.ok(drawn > 10 && drawn < 150, `${drawn} holdings drawn`);
    // The spacers keep the page as tall as the whole list.
    assert.ok((await page.evaluate(() => document.documentElement.scrollHeight)) > COUNT * 40);

    const last = page.locator('.wendle-holding__line', { hasText: ticker(COUNT - 1) });
    await scrollUntil(page, last);
    assert.equal(await page.locator('.wendle-holding__line', { hasText: 'S000' }).count(), 0);
    await last.click();
    await page.getByRole('cell', { name: 'Individual' }).waitFor();
    // Searching brings a far row to the top.
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.getByPlaceholder('Search by symbol, account...').fill('S45');
    // The rows drawn follow the scroll position once the page has handled the scroll.
    await eventually(async () =>
      assert.deepEqual(await page.locator('.wendle-holding__symbol').allInnerTexts(), Array.from({ length: 10 }, (_, i) => `S45${i}`)),
    );
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });

  test('Yields keeps an edit whose row scrolls out of view', async () => {
    const bridge = new MockBridge(handlers());
    const { context, page } = await start(bridge);
    await page.getByRole('tab', { name: 'Yields' }).click();
    // Highest yield first: the last symbol made heads the table, the first one ends it.
    const symbol = ticker(COUNT - 1);
    await page.getByLabel(`PE(TTM) ${symbol}`).fill('33');
    assert.equal(await page.getByLabel(`PE(TTM) ${ticker(0)}`).count(), 0);
    await scrollToBottom(page);
    await page.getByLabel(`PE(TTM) ${symbol}`).waitFor({ state: 'detached' });
    await eventually(() =>
      assert.deepEqual(bridge.callsOf('update_market_data_fields').map((c) => c.args), [{ updates: [{ symbol, trailing_pe: 33 }] }]),
    );
    await context.close();
  });

  test('Performance lists every external flow as it is scrolled to', async () => {
    const { context, page } = await start(new MockBridge(handlers()));
    await page.getByRole('tab', { name: 'Performance' }).click();
    await page.getByText('Flow number 1', { exact: true }).waitFor();
    assert.ok((await page.locator('.wendle-flow__desc').count()) < 150);
    await scrollUntil(page, page.getByText('Flow number 400', { exact: true }));
    await context.close();
  });
});
