// The Portfolio, Categories, Yields and Cash-like tabs in a real browser, against
// the built page under the desktop's content security policy, with a fake
// command table holding a small made-up portfolio.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { MockBridge, emptyPortfolioHandlers } from './support/bridges.mjs';
import { SCREENSHOT_DIR } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';

const env = shareBuiltPage();

const row = (account, currentValue, gainLoss) => ({
  account,
  currentValue,
  quantity: '10',
  lastPrice: '$100.00',
  purchasePrice: '$90.00',
  gainLoss,
  gainLossPercent: gainLoss.startsWith('-') ? '-5.00%' : '+11.11%',
  costBasis: '$900.00',
});

export const SYMBOLS = [
  {
    symbol: 'AAA',
    description: 'AAA TEST FUND, CLASS A',
    category: 'ETF - US Large Cap',
    totalValue: 10000,
    totalQuantity: 100,
    totalGainLoss: 1000,
    gainLossPercent: 11.11,
    totalCostBasis: 9000,
    estimatedAnnualIncome_high: 150,
    yield_12_month_trailing: 1.5,
    trailing_pe: 21,
    current_price: 100,
    number_of_shares: 100,
    rows: [row('Roth IRA', 6000, '+$600.00'), row('Individual', 4000, '+$400.00')],
  },
  {
    symbol: 'BBB',
    description: 'BBB TEST CORP',
    category: 'Stock - Tech',
    totalValue: 1846,
    totalQuantity: 20,
    totalGainLoss: -234.5,
    gainLossPercent: -11.27,
    totalCostBasis: 2080.5,
    yield_12_month_trailing: 0,
    rows: [row('Individual', 1846, '-$234.50')],
  },
  {
    symbol: 'MMKT**',
    description: 'HELD IN MONEY MARKET',
    category: 'Cash - Money Market',
    totalValue: 500,
    totalQuantity: 500,
    totalGainLoss: 0,
    gainLossPercent: 0,
    yield_12_month_trailing: 5,
    yield_30_day_sec: 5.1,
    estimatedAnnualIncome_low: 25,
    estimatedAnnualIncome_high: 25.5,
    rows: [{ ...row('Roth IRA', 500, '--'), gainLossPercent: '--' }],
  },
];

const snapshot = (id, date, total) => ({
  snapshot_id: id,
  snapshot_date: date,
  total_value: total,
  in_market_value: total,
  ballast_value: 0,
  num_holdings: 3,
});
const holding = (symbol, totalValue, quantity, currentPrice) => ({
  symbol,
  totalValue,
  quantity,
  currentPrice,
  gainLossDollar: null,
  gainLossPercent: null,
  category: null,
  accountPositions: 1,
});

function portfolioHandlers(overrides = {}) {
  return emptyPortfolioHandlers({
    get_onboarding_state: () => ({
      state: 'onboarded',
      step_export_done: true,
      step_import_done: true,
      step_structure_done: true,
      last_import_at: null,
      completed_at: null,
    }),
    get_portfolio_data: () => SYMBOLS,
    get_portfolio_history: () => [snapshot(2, '2024-05-01', 101000), snapshot(1, '2024-03-05', 100000)],
    get_snapshot_holdings: ({ snapshotId }) => ({
      snapshot: snapshot(snapshotId, '', 0),
      holdings:
        snapshotId === 2
          ? [holding('AAA', 10000, 100, 100), holding('BBB', 1846, 20, 92.3), holding('MMKT**', 500, 500, null)]
          : [holding('AAA', 9000, 100, 90), holding('BBB', 2000, 20, 100)],
    }),
    get_symbol_price_history: ({ symbol }) =>
      symbol === 'AAA'
        ? [
            { snapshotDate: '2024-03-05', currentPrice: 90 },
            { snapshotDate: '2024-05-01', currentPrice: 100 },
          ]
        : [],
    get_aggregated_transactions_for_symbol: () => [
      { order_date: '2024-03-05', symbol: 'AAA', action_type: 'BUY', net_quantity: 10, weighted_avg_price: 90, num_orders: 1 },
    ],
    get_transactions_for_symbol: () => [
      { order_date: '2024-03-05', settlement_date: '2024-03-06', symbol: 'AAA', action_type: 'BUY', quantity: 10, price: 90, amount: -900 },
    ],
    open_downloads_folder: () => null,
    ...overrides,
  });
}

async function start(options) {
  const opened = await openPage(env.browser, options);
  await opened.page.clock.setFixedTime(new Date('2024-05-01T16:00:00Z'));
  await opened.page.goto(env.server.url);
  await opened.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  return opened;
}

const symbolOrder = (page) => page.locator('.wendle-holding__symbol').allInnerTexts();

describe('Portfolio tab', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('summary, deltas, sort and search', async () => {
    const bridge = new MockBridge(portfolioHandlers());
    const { context, page, log } = await start({ bridge });
    await page.getByText('3 symbols across 2 accounts').waitFor();
    const summary = await page.locator('.wendle-summary').innerText();
    for (const t of ['$12,346', '3 symbols', '▲ +$1,000', '+1.00% since Mar 5', 'No sleeves yet. Define them in Structure.']) {
      assert.ok(summary.includes(t), `summary lacks "${t}": ${summary}`);
    }
    await eventually(async () => assert.equal(await page.locator('.wendle-delta--new').count(), 1));
    const bbb = await page.locator('.wendle-holding', { hasText: 'BBB' }).innerText();
    assert.ok(bbb.includes('▼ -7.70% ($154) vs Mar 5'), bbb);
    assert.ok(bbb.includes('-$235 (-11.27%)'), bbb);

    assert.deepEqual(await symbolOrder(page), ['AAA', 'BBB', 'MMKT**']);
    await page.getByRole('button', { name: '% Daily' }).click();
    assert.deepEqual(await symbolOrder(page), ['AAA', 'BBB', 'MMKT**']);
    await page.getByRole('button', { name: 'A-Z' }).click();
    await page.getByRole('button', { name: 'A-Z ↑' }).waitFor();
    await page.getByRole('button', { name: '$ Gain' }).click();
    assert.deepEqual(await symbolOrder(page), ['AAA', 'MMKT**', 'BBB']);

    await page.getByPlaceholder('Search by symbol, account...').fill('ira');
    assert.deepEqual(await symbolOrder(page), ['AAA', 'MMKT**']);
    await page.getByPlaceholder('Search by symbol, account...').fill('zzz');
    await page.getByText('No holdings match that filter (yet).').waitFor();
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });

  test('an expanded holding loads its chart and trades once, and a tab change closes it', async () => {
    const bridge = new MockBridge(portfolioHandlers());
    const { context, page, log } = await start({ bridge });
    await page.locator('.wendle-holding__line', { hasText: 'AAA' }).click();
    for (const h of ['Account', 'Current Value', 'Quantity', 'Last Price', 'Purchase Price', 'Gain/Loss $', 'Gain/Loss %', 'Cost Basis']) {
      await page.getByRole('columnheader', { name: h, exact: true }).first().waitFor();
    }
    await page.getByText('Price History - AAA').waitFor();
    assert.deepEqual(bridge.callsOf('get_symbol_price_history')[0].args, { symbol: 'AAA', days: null, source: 'Demo' });
    assert.deepEqual(bridge.callsOf('get_aggregated_transactions_for_symbol')[0].args, {
      symbol: 'AAA',
      startDate: null,
      endDate: null,
      source: 'Demo',
    });
    const labels = await eventually(() =>
      page.evaluate(() => {
        const c = window.__wendleCharts?.['price-chart-AAA'];
        if (!c) throw new Error('no chart yet');
        return c.data.labels;
      }),
    );
    assert.deepEqual(labels, ['2024-03-05', '2024-05-01']);

    // Hovering the trade marker (first point) shows its flag.
    const box = await page.locator('#price-chart-AAA').boundingBox();
    const pos = await page.evaluate(() => {
      const c = window.__wendleCharts['price-chart-AAA'];
      return { x: c.scales.x.getPixelForValue(0), y: c.scales.y.getPixelForValue(90) };
    });
    await page.mouse.move(box.x + pos.x + 3, box.y + pos.y);
    await page.getByRole('tooltip').filter({ hasText: 'BUY 10.0 @ $90.00' }).waitFor();

    await page.getByRole('button', { name: /Transaction History/ }).click();
    await page.getByText('1 transaction in last 365 days').waitFor();
    assert.deepEqual(bridge.callsOf('get_transactions_for_symbol')[0].args, {
      symbol: 'AAA',
      startDate: '2023-05-02',
      endDate: '2024-05-01',
      source: 'Demo',
    });
    await page.getByText('Broker is system of record.', { exact: false }).waitFor();
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'portfolio-tab.png'), fullPage: true });

    // Another tab and back: collapsed; opening again uses the caches.
    await page.getByRole('tab', { name: 'Categories' }).click();
    await page.getByRole('tab', { name: 'Portfolio' }).click();
    assert.equal(await page.getByText('Price History - AAA').count(), 0);
    await page.locator('.wendle-holding__line', { hasText: 'AAA' }).click();
    await page.getByText('Price History - AAA').waitFor();
    assert.equal(bridge.callsOf('get_symbol_price_history').length, 1);

    await page.locator('.wendle-holding__line', { hasText: 'BBB' }).click();
    await page.getByText('No price history available for BBB').waitFor();
    assert.equal(await page.getByText('Price History - AAA').count(), 0);
    assert.deepEqual(cspProblems(log), []);
    assert.deepEqual(log.pageErrors, []);
    await context.close();
  });

  test('Export CSV downloads the filtered holdings and the banner opens Downloads', async () => {
    const bridge = new MockBridge(portfolioHandlers());
    const { context, page, log } = await start({ bridge });
    await page.getByText('3 symbols across 2 accounts').waitFor();
    await page.getByPlaceholder('Search by symbol, account...').fill('ira');
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Export CSV' }).click()]);
    assert.equal(download.suggestedFilename(), 'portfolio-export-2024-05-01.csv');
    const csv = readFileSync(await download.path(), 'utf8');
    assert.deepEqual(csv.split('\n'), [
      'Symbol,Description,Category,Accounts,Gain/Loss,Value',
      'AAA,"AAA TEST FUND, CLASS A",ETF - US Large Cap,"Roth IRA, Individual","+$1,000.00","$10,000.00"',
      'MMKT**,HELD IN MONEY MARKET,Cash - Money Market,Roth IRA,+$0.00,$500.00',
    ]);
    const banner = page.getByRole('status');
    assert.equal((await banner.innerText()).trim(), '✓ Portfolio exported (2 holdings) Downloaded here');
    await banner.click();
    await eventually(() => assert.deepEqual(bridge.callsOf('open_downloads_folder').map((c) => c.args), [{}]));
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });
});

describe('Categories, Yields and Cash-like tabs', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('Categories splits in-market from ballast', async () => {
    const { context, page } = await start({ bridge: new MockBridge(portfolioHandlers({ list_cashlike_inclusions: () => ['BBB'] })) });
    await page.getByRole('tab', { name: 'Categories' }).click();
    await page.getByText('In Market Holdings (1)').waitFor();
    await page.getByText('Ballast Holdings (2)').waitFor();
    const cards = await page.locator('.wendle-cards').first().innerText();
    for (const t of ['$12,346', '3 symbols', '$10,000', '81.0% of total', '$2,346', '19.0% of total']) assert.ok(cards.includes(t), `${t} in ${cards}`);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'categories-tab.png'), fullPage: true });
    await context.close();

    // An empty portfolio shows 0.0 % shares.
    const empty = await start({ bridge: new MockBridge(portfolioHandlers({ get_portfolio_data: () => [] })) });
    await empty.page.getByRole('tab', { name: 'Categories' }).click();
    assert.equal(await empty.page.getByText('0.0% of total').count(), 2);
    await empty.context.close();
  });

  test('Yields sorts, and a blurred edit sends only a changed value', async () => {
    const bridge = new MockBridge(portfolioHandlers({ update_market_data_fields: () => ({ total_updated: 1, successful: 1, failed: 0, message: 'ok' }) }));
    const { context, page } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page.getByRole('tab', { name: 'Yields' }).click();
    await page.getByRole('columnheader', { name: '12M Yield ↓' }).waitFor();
    const firstCells = () => page.locator('.wendle-yields tbody tr td:first-child').allInnerTexts();
    assert.deepEqual(await firstCells(), ['MMKT**', 'AAA', 'BBB']);
    await page.getByRole('columnheader', { name: 'Symbol' }).click();
    await page.getByRole('columnheader', { name: 'Symbol ↑' }).waitFor();
    assert.deepEqual(await firstCells(), ['AAA', 'BBB', 'MMKT**']);

    const pe = page.getByLabel('PE(TTM) AAA');
    assert.equal(await pe.inputValue(), '21.00');
    await pe.fill('21.00');
    await pe.blur();
    const yieldBox = page.getByLabel('12M Yield AAA');
    await yieldBox.fill('4.5');
    await yieldBox.blur();
    await eventually(() => assert.equal(bridge.callsOf('update_market_data_fields').length, 1));
    assert.deepEqual(bridge.callsOf('update_market_data_fields')[0].args, {
      updates: [{ symbol: 'AAA', trailing_yield: 4.5, yield_30_day_sec: 4.5 }],
    });
    await eventually(() => assert.equal(bridge.callsOf('get_portfolio_data').length, 2));
    const text = await page.locator('body').textContent();
    for (const t of ['Annual Income', 'Weighted Yield', 'Out of 3 total symbols', 'Bond Principal']) assert.ok(text.includes(t), t);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'yields-tab.png'), fullPage: true });
    await context.close();
  });

  test('Cash-like adds through the picker and removes with ×, on My Portfolio only', async () => {
    let list = [];
    const bridge = new MockBridge(
      portfolioHandlers({
        list_cashlike_inclusions: () => list,
        add_cashlike_inclusion: ({ symbol }) => (list = [...list, symbol]),
        remove_cashlike_inclusion: ({ symbol }) => (list = list.filter((s) => s !== symbol)),
      }),
    );
    const { context, page, log } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page.getByRole('tab', { name: 'Cash-like' }).click();
    for (const t of ['Taxable Dry Powder', 'Tax-Advantaged Liquid', 'Total Cash-Like Assets', 'Tax-Free Muni (VTEB)', 'Living Expense Ready', 'Weighted Yield Range', 'Annual Income Range'])
      await page.getByText(t, { exact: true }).waitFor();
    const mm = await page.getByRole('row', { name: /MMKT/ }).innerText();
    assert.ok(mm.includes('Auto') && mm.includes('$0\t$500\t$500'), mm);

    await page.getByRole('button', { name: '+ Add Asset' }).click();
    const search = page.getByPlaceholder('Search symbols...');
    await eventually(async () => assert.ok(await search.evaluate((el) => el === document.activeElement)));
    await search.fill('b');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.getByRole('row', { name: /BBB/ }).getByText('Included').waitFor();
    assert.deepEqual(bridge.callsOf('add_cashlike_inclusion')[0].args, { symbol: 'BBB' });
    await page.getByRole('row', { name: /TOTAL/ }).waitFor();
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'cashlike-tab.png'), fullPage: true });
    await page.getByTitle('Remove from cash-like').click();
    await page.getByRole('row', { name: /BBB/ }).waitFor({ state: 'detached' });
    assert.deepEqual(bridge.callsOf('remove_cashlike_inclusion')[0].args, { symbol: 'BBB' });

    // On the demo source the write is refused before anything is sent.
    await page.getByRole('button', { name: 'My Portfolio' }).click();
    await page.getByRole('menuitem', { name: /Demo Portfolio/ }).click();
    await page.getByRole('button', { name: '+ Add Asset' }).click();
    await page.getByRole('option', { name: /AAA/ }).click();
    await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
    assert.equal(bridge.callsOf('add_cashlike_inclusion').length, 1);
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });
});
