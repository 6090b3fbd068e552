// The Performance tab in a real browser with a fake command table: the load
// order, the chart, the comparison lists, the Modified Dietz what-if scrubber and
// the external flows with the demo write guard.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { MockBridge, emptyPortfolioHandlers, DEMO_REFUSAL } from './support/bridges.mjs';
import { SCREENSHOT_DIR } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';

const env = shareBuiltPage();

const snap = (id, date, total) => ({
  snapshot_id: id,
  snapshot_date: date,
  total_value: total,
  in_market_value: total * 0.75,
  ballast_value: total * 0.25,
  num_holdings: 2,
});
const SNAPS = [snap(3, '2024-04-30', 40400), snap(2, '2024-04-15', 40100), snap(1, '2024-04-01', 40000)];
const hold = (symbol, quantity, currentPrice, gainLossDollar = null) => ({
  symbol,
  quantity,
  currentPrice,
  totalValue: quantity * currentPrice,
  gainLossDollar,
  gainLossPercent: null,
  category: null,
  accountPositions: 1,
});
const FLOWS = [
  {
    id: 7,
    effective_date: '2024-04-20',
    amount: -5000,
    flow_type: 'withdrawal',
    status: 'settled',
    included_in_performance: true,
    description: 'Rent',
    account_id: 'Z12345678',
    source: 'csv',
  },
];

function handlers(overrides = {}) {
  const refuseDemo = (fn) => (args) => {
    if (args?.source === 'Demo') throw DEMO_REFUSAL;
    return fn(args);
  };
  return emptyPortfolioHandlers({
    get_onboarding_state: () => ({ state: 'onboarded', step_export_done: true, step_import_done: true, step_structure_done: true }),
    get_portfolio_data: () => [
      { symbol: 'AAA', description: 'AAA FUND', category: 'ETF', totalValue: 20200, totalGainLoss: 900, gainLossPercent: 4.7, totalCostBasis: 19300, rows: [] },
      { symbol: 'BBB', description: 'BBB CORP', category: 'Bond', totalValue: 20200, totalGainLoss: 50, gainLossPercent: 9, totalCostBasis: 555, rows: [] },
    ],
    get_portfolio_history: () => SNAPS,
    get_snapshots_summary: () => ({ total_snapshots: 3, from_date: '2024-04-01', to_date: '2024-04-30', current_snapshot: SNAPS[0] }),
    get_portfolio_changes: () => ({
      from_date: '2024-04-01',
      to_date: '2024-04-30',
      total_change: 400,
      total_change_percent: 1,
      in_market_change: 300,
      ballast_change: 100,
      oldest_snapshot: SNAPS[2],
      newest_snapshot: SNAPS[0],
    }),
    get_portfolio_changes_by_id: () => ({
      total_change: 300,
      total_change_percent: 0.75,
      in_market_change: 200,
      ballast_change: 100,
      oldest_snapshot: SNAPS[1],
      newest_snapshot: SNAPS[0],
    }),
    get_snapshot_holdings: ({ snapshotId }) => ({
      snapshot: SNAPS.find((s) => s.snapshot_id === snapshotId),
      holdings: snapshotId === 3 ? [hold('AAA', 200, 101), hold('CCC', 10, 50)] : [hold('AAA', 100, 200), hold('DDD', 5, 40)],
    }),
    get_modified_dietz: () => ({
      dietz_return_pct: 8,
      gain_ex_flows: 800,
      net_external_flows: -5000,
      num_flows: 1,
      simple_return_pct: 1,
      flows: FLOWS,
    }),
    get_benchmark_data_cmd: () => [],
    add_manual_cash_flow: () => 8,
    toggle_cash_flow_performance: () => null,
    delete_cash_flow: () => null,
    ...overrides,
    get_sleeves: refuseDemo(() => []),
  });
}

async function start(options) {
  const opened = await openPage(env.browser, options);
  await opened.page.clock.setFixedTime(new Date('2024-05-01T16:00:00Z'));
  await opened.page.goto(env.server.url);
  await opened.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  return opened;
}

const chartLabels = (page) =>
  eventually(() =>
    page.evaluate(() => {
      const c = window.__wendleCharts?.['performance-chart'];
      if (!c) throw new Error('no chart yet');
      return { labels: c.data.labels, series: c.data.datasets.map((d) => d.label) };
    }),
  );

describe('Performance tab', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('loads in order and shows the cards, the chart and the comparison lists', async () => {
    const bridge = new MockBridge(handlers());
    const { context, page, log } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    // The start-up loads are sent and the portfolio's has landed: every call from here is the tab's.
    await eventually(() => assert.equal(bridge.callsOf('list_categories').length, 1));
    await page.locator('.wendle-summary').getByText('2 symbols', { exact: true }).waitFor();
    const mark = bridge.calls.length;
    await page.getByRole('tab', { name: 'Performance' }).click();
    await page.getByText('PERFORMANCE OVER TIME').waitFor();
    const names = bridge.calls.slice(mark).map((c) => c.cmd).filter((c) => c !== 'get_benchmark_data_cmd');
    // The live totals come from the portfolio the frame has loaded: the tab reads no portfolio of its own.
    assert.deepEqual(names.slice(0, 6), [
      'get_portfolio_history',
      'get_snapshots_summary',
      'get_portfolio_changes',
      'get_snapshot_holdings',
      'get_snapshot_holdings',
      'get_modified_dietz',
    ]);
    const after = bridge.calls.slice(mark);
    assert.deepEqual(after.find((c) => c.cmd === 'get_portfolio_history').args, { days: null, source: 'Portfolio' });
    assert.deepEqual(after.filter((c) => c.cmd === 'get_snapshot_holdings').map((c) => c.args.snapshotId), [1, 3]);
    assert.deepEqual(after.find((c) => c.cmd === 'get_benchmark_data_cmd').args, { indexSymbol: '^GSPC', source: 'Portfolio' });

    const text = await page.locator('.wendle-performance').innerText();
    for (const t of [
      'as of 2024-04-30',
      'Showing 3 snapshots from 2024-04-01 to 2024-04-30',
      'TOP 5 ALL-TIME GAINERS (BY $)',
      'Top 10 Gainers',
      'Snapshot-based',
      'Changed Positions This Period',
      'New Positions',
      'Potential Split Detected',
      'No external flows recorded yet.',
    ]) {
      if (t === 'No external flows recorded yet.') assert.ok(!text.includes(t), 'flows are listed');
      else assert.ok(text.includes(t), `missing "${t}"`);
    }
    const split = await page.getByRole('row', { name: /2024-04-30.*AAA/ }).innerText();
    assert.ok(split.includes('100') && split.includes('200') && split.includes('$101') && split.includes('$20,200'), split);
    const sp = page.getByLabel('S&P 500 (No data)');
    assert.ok(await sp.isDisabled());

    const chart = await chartLabels(page);
    assert.equal(chart.labels.length, 32);
    assert.deepEqual([chart.labels[0], chart.labels.at(-1)], ['2024-04-01', '2024-05-02']);
    assert.deepEqual(chart.series, ['Total Value']);

    await page.getByLabel('In-Market').check();
    assert.equal(
      await page.evaluate(() => localStorage.getItem('wendle:performanceVisibleLines')),
      '{"total":true,"flowAdjusted":false,"inMarket":true,"ballast":false,"sp500":true}',
    );
    await eventually(async () => assert.deepEqual((await chartLabels(page)).series, ['Total Value', 'In-Market Value']));

    await page.getByLabel('Period').selectOption('30');
    await eventually(() => assert.ok(bridge.callsOf('get_portfolio_history').some((c) => c.args.days === 30)));
    await page.getByText('PERFORMANCE OVER TIME').waitFor();
    await chartLabels(page);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'performance-tab.png'), fullPage: true });

    // A chosen snapshot recomputes the changes between it and the newest.
    await page.getByLabel('Compare with').selectOption('2');
    await eventually(() =>
      assert.deepEqual(bridge.callsOf('get_portfolio_changes_by_id')[0].args, { oldSnapshotId: 2, newSnapshotId: 3, source: 'Portfolio' }),
    );
    await page.getByText('From 2024-04-15 to 2024-04-30').waitFor();
    assert.deepEqual(cspProblems(log), []);
    assert.deepEqual(log.pageErrors, []);
    await context.close();
  });

  test('the Dietz scrubber previews a what-if return and snaps back', async () => {
    const { context, page } = await start({ bridge: new MockBridge(handlers()), storage: { wendle_data_source: 'Portfolio' } });
    await page.getByRole('tab', { name: 'Performance' }).click();
    const value = page.getByTitle('Click to explore: what if return were ±5%?');
    assert.ok((await value.innerText()).startsWith('+8.00%'));
    await value.click();
    const slider = page.getByLabel('Hypothetical return percentage');
    assert.deepEqual(
      await slider.evaluate((el) => [el.min, el.max, el.step, el.value]),
      ['3', '13', '0.25', '8'],
    );
    await page.getByText('Drag to preview · release to snap back · Esc to close').waitFor();
    await page.getByText('+13.00%').waitFor();
    await slider.evaluate((el) => {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      set.call(el, '10.5');
      el.dispatchEvent(new Event('input', { bubbles: true }));
    });
    const card = page.locator('.wendle-card', { hasText: 'Return % (Dietz)' });
    await eventually(async () => assert.ok((await card.innerText()).includes('+10.50%(+2.50%)')));
    assert.ok((await card.innerText()).includes('· Preview'));
    assert.ok((await page.locator('.wendle-card', { hasText: 'Gain Excl. Flows' }).innerText()).includes('+$1,050'));
    await slider.dispatchEvent('pointerup');
    await eventually(async () => assert.ok(!(await card.innerText()).includes('Preview')));
    await page.keyboard.press('Escape');
    await slider.waitFor({ state: 'detached' });
    await context.close();
  });

  test('external flows: add, include and delete on My Portfolio, refused on the demo', async () => {
    const flows = FLOWS.map((f) => ({ ...f }));
    const bridge = new MockBridge(
      handlers({
        get_modified_dietz: () => ({ dietz_return_pct: 8, gain_ex_flows: 800, net_external_flows: -5000, num_flows: 1, simple_return_pct: 1, flows }),
        toggle_cash_flow_performance: ({ id, included }) => {
          flows.find((f) => f.id === id).included_in_performance = included;
          return null;
        },
      }),
    );
    const { context, page, log } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page.getByRole('tab', { name: 'Performance' }).click();
    await page.getByRole('button', { name: 'Add Manual Flow' }).click();
    assert.equal(await page.getByLabel('Date').inputValue(), '2024-05-01');
    await page.getByLabel('Type').selectOption('withdrawal');
    await page.getByLabel('Amount ($)').fill('0');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByLabel('Amount ($)').fill('2500');
    const dietzBefore = bridge.callsOf('get_modified_dietz').length;
    await page.getByRole('button', { name: 'Save' }).click();
    await eventually(() => assert.equal(bridge.callsOf('get_modified_dietz').length, dietzBefore + 1));
    assert.deepEqual(bridge.callsOf('add_manual_cash_flow').map((c) => c.args), [
      { effectiveDate: '2024-05-01', amount: -2500, flowType: 'withdrawal', description: null },
    ]);
    await page.getByRole('button', { name: 'Add Manual Flow' }).waitFor();

    const flowRow = page.getByRole('row', { name: /2024-04-20/ });
    // A withdrawal shows no sign, only its colour: "$5,000" in red.
    assert.match(await flowRow.innerText(), /(^|[^-+])\$5,000/);
    await flowRow.getByLabel('Included').click();
    await eventually(() => assert.deepEqual(bridge.callsOf('toggle_cash_flow_performance')[0]?.args, { id: 7, included: false }));
    await eventually(async () => assert.equal(await flowRow.evaluate((el) => getComputedStyle(el).opacity), '0.5'));
    await flowRow.getByTitle('Delete flow').click();
    await eventually(() => assert.deepEqual(bridge.callsOf('delete_cash_flow')[0]?.args, { id: 7 }));

    // The demo source: nothing is sent, the notice opens.
    await page.getByRole('button', { name: 'My Portfolio' }).click();
    await page.getByRole('menuitem', { name: /Demo Portfolio/ }).click();
    await page.getByText('PERFORMANCE OVER TIME').waitFor();
    for (const act of [
      () => page.getByRole('button', { name: 'Add Manual Flow' }).click(),
      () => page.getByRole('row', { name: /2024-04-20/ }).getByLabel('Included').click(),
      () => page.getByRole('row', { name: /2024-04-20/ }).getByTitle('Delete flow').click(),
    ]) {
      await act();
      await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
      await page.getByRole('button', { name: 'Close' }).click();
    }
    assert.equal(bridge.callsOf('add_manual_cash_flow').length, 1);
    assert.equal(bridge.callsOf('toggle_cash_flow_performance').length, 1);
    assert.equal(bridge.callsOf('delete_cash_flow').length, 1);
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });

  test('no snapshots, and a single snapshot, show their notices', async () => {
    const cases = [
      {
        over: { get_portfolio_history: () => [], get_snapshots_summary: () => ({ total_snapshots: 0, from_date: null, to_date: null, current_snapshot: null }) },
        text: 'Create your first snapshot from the Settings tab to start tracking performance.',
      },
      {
        over: {
          get_portfolio_history: () => [SNAPS[0]],
          get_snapshots_summary: () => ({ total_snapshots: 1, from_date: '2024-04-30', to_date: '2024-04-30', current_snapshot: SNAPS[0] }),
        },
        text: 'Snapshot captured for 2024-04-30',
      },
    ];
    for (const c of cases) {
      const bridge = new MockBridge(handlers(c.over));
      const { context, page } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
      await page.getByRole('tab', { name: 'Performance' }).click();
      await page.getByText(c.text).waitFor();
      assert.equal(bridge.callsOf('get_modified_dietz').length, 0);
      await context.close();
    }
  });
});
