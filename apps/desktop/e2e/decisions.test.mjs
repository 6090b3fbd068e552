// The Decisions tab in a real browser: the ledger, its daily price refresh,
// sort, price fetch and delete, and the review of proposals (dismiss, dismiss
// all, confirm, restore) with a fake command table; then the scan and the
// confirmation against the real backend.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { leg } from './support/decision-records.mjs';
import { DEMO_REFUSAL, HttpBridge, MockBridge, emptyPortfolioHandlers } from './support/bridges.mjs';
import { SCREENSHOT_DIR, harnessMissing, startHarness } from './support/harness.mjs';
import { importAccountExports } from './support/imported-portfolio.mjs';
import { startChartService } from './support/chart-service.mjs';
import { eventually } from './support/eventually.mjs';

const env = shareBuiltPage();

const decision = (id, over) => ({
  id,
  account_id: 'Z12345678',
  name: `Decision #${id}`,
  notes: null,
  status: 'confirmed',
  destination_type: 'security',
  idle_start: null,
  idle_end: null,
  confidence_score: 0.8,
  confidence_factors_json: '{}',
  created_at: '2024-05-21T10:00:00+00:00',
  confirmed_at: '2024-05-21T10:00:00+00:00',
  updated_at: null,
  legs: [],
  ...over,
});
const DECISIONS = [
  decision(2, {
    destination_type: 'cash',
    idle_start: '2024-05-03',
    idle_end: '2024-05-20',
    notes: 'Trimmed before the move.\nKept in cash.',
    legs: [leg(3, 'source', 'BBB', -100, 90, 9000, '2024-05-03')],
  }),
  decision(1, {
    name: 'Rotate VTI into AAA',
    idle_start: '2024-01-10',
    idle_end: '2024-03-02',
    legs: [leg(1, 'source', 'VTI', -20, 250, 5000, '2024-01-10'), leg(2, 'destination', 'AAA', 50, 100, 5000, '2024-03-02')],
  }),
  decision(3, { status: 'dismissed', destination_type: 'cash', idle_start: '2024-04-01', idle_end: '2024-04-01', legs: [leg(4, 'source', 'CCC', -1, 10, 10, '2024-04-01')] }),
];
const CF_NEEDS_PRICE = {
  decision_id: 1,
  destination_type: 'security',
  sources: [{ symbol: 'VTI', current_price: null, price_needed: true, counterfactual_value: null }],
  actual_value: 5600,
  decision_delta: null,
  decision_delta_percent: null,
  price_needed_symbols: ['VTI'],
};
const CF_PRICED = {
  ...CF_NEEDS_PRICE,
  sources: [{ symbol: 'VTI', current_price: 300, price_needed: false, counterfactual_value: 6000 }],
  decision_delta: -400,
  decision_delta_percent: -6.6667,
  price_needed_symbols: [],
};
const CF_CASH = {
  decision_id: 2,
  destination_type: 'cash',
  sources: [{ symbol: 'BBB', current_price: 80, price_needed: false, counterfactual_value: 8000 }],
  actual_value: 9000,
  decision_delta: 1000,
  decision_delta_percent: 12.5,
  price_needed_symbols: [],
};

const PROPOSALS = [
  {
    account_id: 'Z12345678',
    source_symbols: ['BBB'],
    destination_symbols: ['SPAXX**'],
    destination_type: 'cash',
    idle_start: '2024-04-02',
    idle_end: '2024-06-01',
    idle_days: 60,
    total_proceeds: 10000,
    total_redeployed: 0,
    leftover_cash: 10000,
    confidence_score: 0.4999,
    confidence_factors: { timing: 0.2, amount_match: 0.5, idle_duration: 0.3, cleanliness: 1 },
    rationale: 'Sold BBB and held the proceeds in cash',
    legs: [{ transaction_id: 21, order_date: '2024-04-02', symbol: 'BBB', action_type: 'SELL', quantity: -100, price: 100, amount: 10000, amount_attributed: 10000 }],
  },
  {
    account_id: 'Z12345678',
    source_symbols: ['VTI'],
    destination_symbols: ['AAA', 'DDD'],
    destination_type: 'security',
    idle_start: '2024-05-10',
    idle_end: '2024-05-13',
    idle_days: 3,
    total_proceeds: 5000,
    total_redeployed: 4000,
    leftover_cash: 1000,
    confidence_score: 0.75,
    confidence_factors: { timing: 1, amount_match: 0.8, idle_duration: 0.9, cleanliness: 1 },
    rationale: 'Sold VTI and bought AAA, DDD within 3 days',
    legs: [
      { transaction_id: 31, order_date: '2024-05-10', symbol: 'VTI', action_type: 'SELL', quantity: -20, price: 250, amount: 5000, amount_attributed: 5000 },
      { transaction_id: 32, order_date: '2024-05-13', symbol: 'AAA', action_type: 'BUY', quantity: 30, price: 100, amount: -3000, amount_attributed: 3000.004 },
      { transaction_id: 33, order_date: '2024-05-13', symbol: 'DDD', action_type: 'BUY', quantity: 10, price: 100, amount: -1000, amount_attributed: 1000 },
    ],
  },
];

function handlers(overrides = {}) {
  const state = { decisions: structuredClone(DECISIONS), priced: false };
  const refuseDemo = (fn) => (args) => {
    if (args?.source === 'Demo') throw DEMO_REFUSAL;
    return fn(args);
  };
  return emptyPortfolioHandlers({
    get_onboarding_state: () => ({ state: 'onboarded', step_export_done: true, step_import_done: true, step_structure_done: true }),
    list_account_aliases: () => [{ account_id: 'Z12345678', display_name: 'Rollover IRA' }],
    list_allocation_decisions: () => state.decisions,
    propose_allocation_decisions: () => structuredClone(PROPOSALS),
    get_counterfactual: ({ decisionId }) => {
      if (decisionId === 2) return CF_CASH;
      if (decisionId === 1) return state.priced ? CF_PRICED : CF_NEEDS_PRICE;
      return { ...CF_CASH, decision_id: decisionId };
    },
    refresh_decision_source_prices: () => ({
      symbols_attempted: ['BBB', 'VTI'],
      symbols_succeeded: ['BBB'],
      symbols_failed: [['VTI', 'The price service returned no prices for VTI']],
      completed_at: '2024-06-01T14:00:00+00:00',
    }),
    fetch_current_price: refuseDemo(({ symbol }) => {
      state.priced = true;
      return { symbol, as_of_date: '2024-05-31', price: 300 };
    }),
    delete_allocation_decision: refuseDemo(({ id }) => {
      state.decisions = state.decisions.filter((d) => d.id !== id);
      return null;
    }),
    dismiss_proposal: refuseDemo(() => 9),
    confirm_allocation_decision: refuseDemo(() => ({ id: 7, symbols: [] })),
    ...overrides,
  });
}

async function start(options, now = '2024-06-01T14:00:00Z') {
  const opened = await openPage(env.browser, options);
  await opened.page.clock.setFixedTime(new Date(now));
  await opened.page.goto(env.server.url);
  await opened.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  return opened;
}

const openTab = async (page) => {
  await page.getByRole('tab', { name: 'Decisions' }).click();
  await page.getByRole('heading', { name: 'Allocation Decisions' }).waitFor();
};
const row = (page, text) => page.locator('.wendle-ledger tbody tr', { hasText: text });
const subTab = (page, name) => page.locator('.wendle-subtab', { hasText: name });
const errorLine = (page) => page.locator('.wendle-decisions__error[role=alert]');
// The portfolio's Decisions tab after today's refresh, with the two proposals scanned.
async function startScanned(bridge) {
  const opened = await start({
    bridge,
    storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.parse('2024-06-01T13:00:00Z')) },
  });
  await openTab(opened.page);
  await opened.page.getByRole('button', { name: 'Scan transactions' }).click();
  await subTab(opened.page, 'Proposed (2)').waitFor();
  return opened;
}

describe('Decisions tab', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('ledger: load, daily refresh, figures, sort, price fetch and delete', async () => {
    const bridge = new MockBridge(handlers());
    const { context, page, log } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    const mark = bridge.calls.length;
    await openTab(page);

    // The first visit of the day: the list (no scan), both counterfactuals, then a refresh and a reload.
    await errorLine(page).filter({ hasText: 'Some prices failed to update: VTI (The price service returned no prices for VTI)' }).waitFor();
    const calls = bridge.calls.slice(mark).filter((c) => c.cmd.includes('decision') || c.cmd.includes('counterfactual'));
    assert.deepEqual(calls[0], { cmd: 'list_allocation_decisions', args: { status: null, source: 'Portfolio' } });
    assert.deepEqual(
      calls.slice(1, 3).map((c) => c.args.decisionId).sort(),
      [1, 2],
    );
    assert.equal(calls[3].cmd, 'refresh_decision_source_prices');
    assert.deepEqual(calls[3].args, { source: 'Portfolio' });
    assert.equal(bridge.callsOf('propose_allocation_decisions').length, 0);
    const stored = await page.evaluate(() => localStorage.getItem('wendle:decisionPricesUpdatedAt'));
    assert.equal(Number(stored), Date.parse('2024-06-01T14:00:00Z'));

    // Figures: the VTI decision needs a price, the cash trim is valued.
    await page.getByText('Prices updated: ', { exact: false }).waitFor();
    const vti = row(page, 'VTI → AAA');
    assert.match(await vti.innerText(), /Jan 2024–Mar 2024\s+VTI → AAA\s+Rollover IRA\s+52\s+—\s+—\s+—\s+Price needed/);
    assert.match(await row(page, 'BBB → Cash/MM').innerText(), /May 2024.*17\s+\$9,000\.00\s+\$8,000\.00\s+\+12\.50%\s+\+\$1,000\.00/s);
    const foot = await page.locator('.wendle-ledger__totals').innerText();
    assert.match(foot, /Totals\s+2 decisions \(excludes price-needed or unchecked\)\s+—\s+\$9,000\.00\s+\$8,000\.00\s+\+12\.50%\s+\+\$1,000\.00/);
    assert.equal(await subTab(page, 'Decisions').innerText(), 'Decisions (2)');
    assert.equal(await subTab(page, 'Dismissed').innerText(), 'Dismissed (1)');

    // Sort: dates ascending by default, "Actual" starts descending, then flips.
    const order = async () => (await page.locator('.wendle-ledger tbody tr').allInnerTexts()).map((t) => t.split('\t')[1]?.trim() ?? t);
    assert.match((await order())[0], /VTI/);
    await page.getByRole('button', { name: 'Actual' }).click();
    await page.getByRole('button', { name: 'Actual ▼' }).waitFor();
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('wendle:ledgerSort'))), { key: 'actual', dir: 'desc' });
    assert.match((await order())[0], /BBB/);

    // The decision card: fetch the missing price, after which the figures appear.
    await subTab(page, 'Decisions').click();
    const card = page.locator('.wendle-dcard', { hasText: 'VTI → AAA' });
    assert.match(await card.innerText(), /Price needed for: VTI/);
    assert.match(await card.innerText(), /Rotate VTI into AAA/);
    assert.doesNotMatch(await page.locator('.wendle-dcard', { hasText: 'BBB → Cash/MM' }).innerText(), /Decision #2/);
    const beforeFetch = bridge.calls.length;
    await card.getByRole('button', { name: 'Fetch VTI price' }).click();
    await card.getByText('−$400.00').waitFor();
    assert.deepEqual(bridge.callsOf('fetch_current_price').map((c) => c.args), [{ symbol: 'VTI', source: 'Portfolio' }]);
    // The fetch may have checked the splits of any decision: each confirmed one is read again, once.
    const afterFetch = bridge.calls.slice(beforeFetch).filter((c) => c.cmd === 'get_counterfactual');
    assert.deepEqual(afterFetch.map((c) => c.args.decisionId).sort(), [1, 2]);
    assert.match(await row(page, 'VTI → AAA').innerText(), /\$5,600\.00\s+\$6,000\.00\s+-6\.67%\s+−\$400\.00/);
    await card.getByRole('button', { name: 'View lineage' }).click();
    assert.match(await card.locator('.wendle-lineage').innerText(), /Sources\s+2024-01-10 VTI 20\.0000 sh @ \$250\.00 \$5000\.00 proceeds · \$5000\.00 attributed\s+Destinations\s+2024-03-02 AAA 50\.0000 sh @ \$100\.00 \$5000\.00 cost/);
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'decisions-tab.png'), fullPage: true });

    // Delete from the ledger.
    await row(page, 'BBB → Cash/MM').getByRole('button', { name: 'Delete' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete allocation decision?' });
    assert.match(await dialog.innerText(), /BBB → Cash\/MM • May 2024/);
    await dialog.getByRole('button', { name: 'Delete', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual(bridge.callsOf('delete_allocation_decision').map((c) => c.args), [{ id: 2, source: 'Portfolio' }]);
    await row(page, 'BBB → Cash/MM').waitFor({ state: 'detached' });

    // Leaving and coming back the same day does not refresh again.
    await page.getByRole('tab', { name: 'Portfolio' }).click();
    await openTab(page);
    await page.waitForLoadState('networkidle');
    assert.equal(bridge.callsOf('refresh_decision_source_prices').length, 1);
    assert.deepEqual(cspProblems(log), []);
    assert.deepEqual(log.pageErrors, []);
    await context.close();
  });

  test('a refresh from yesterday evening runs again today; a bad stored sort falls back to dates', async () => {
    const bridge = new MockBridge(handlers());
    const yesterday = String(new Date('2024-06-01T03:50:00Z').getTime()); // 23:50 in New York
    const { context, page } = await start(
      { bridge, storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': yesterday, 'wendle:ledgerSort': '{"key":"actual","dir":"up"}' } },
      '2024-06-01T04:10:00Z',
    );
    await openTab(page);
    await page.getByRole('button', { name: 'Date Range ▲' }).waitFor();
    await errorLine(page).waitFor();
    assert.equal(bridge.callsOf('refresh_decision_source_prices').length, 1);
    await context.close();
  });

  test('a decision whose sale brought no proceeds shows no verdict, on the card, in the ledger and in the Totals', async () => {
    // QPNY −2 @ 0.02 sold with a 4.95 commission: Amount 0.04 − 4.95 = −4.91.
    // An older backend judged it 4.91 against 2 × 0.02 = 0.04: +$4.87.
    const costly = decision(2, {
      destination_type: 'cash',
      idle_start: '2024-05-03',
      idle_end: '2024-05-20',
      legs: [leg(3, 'source', 'QPNY', -2, 0.02, -4.91, '2024-05-03')],
    });
    const bridge = new MockBridge(
      handlers({
        list_allocation_decisions: () => [costly, DECISIONS[1]],
        get_counterfactual: ({ decisionId }) =>
          decisionId === 2
            ? {
                ...CF_CASH,
                sources: [{ symbol: 'QPNY', current_price: 0.02, price_needed: false, counterfactual_value: 0.04 }],
                actual_value: 4.91,
                decision_delta: 4.87,
                decision_delta_percent: 12175,
                no_proceeds: true,
              }
            : CF_PRICED,
      }),
    );
    const { context, page } = await start({
      bridge,
      storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.parse('2024-06-01T13:00:00Z')) },
    });
    await openTab(page);
    await row(page, 'QPNY → Cash/MM').getByText('No proceeds to compare').waitFor();
    assert.doesNotMatch(await row(page, 'QPNY → Cash/MM').innerText(), /\$4\.87|12,175|12175/);
    // The Totals are the VTI decision's alone: $5,600 against $6,000.
    const foot = await page.locator('.wendle-ledger__totals').innerText();
    assert.match(foot, /Totals\s+2 decisions \(excludes price-needed or unchecked\)\s+—\s+\$5,600\.00\s+\$6,000\.00\s+-6\.67%\s+−\$400\.00/);
    await subTab(page, 'Decisions').click();
    const card = page.locator('.wendle-dcard', { hasText: 'QPNY → Cash/MM' });
    await card.getByText('No proceeds to compare').waitFor();
    assert.doesNotMatch(await card.innerText(), /\+\$4\.87|12175/);
    await context.close();
  });

  test('a decision whose splits are not yet checked shows no verdict; the tab asks them once a minute at most, and on "Check splits now"', async () => {
    // Today's refresh has run; the service answers for BBB's splits only at the second check.
    let checked = false;
    const bridge = new MockBridge(
      handlers({
        get_counterfactual: ({ decisionId }) =>
          decisionId === 1 ? CF_PRICED : checked ? CF_CASH : { ...CF_CASH, splits_unchecked_symbols: ['BBB'] },
        check_decision_splits: ({ symbols }) => {
          checked = bridge.callsOf('check_decision_splits').length > 1;
          return checked
            ? { symbols_answered: symbols, symbols_not_answered: [] }
            : { symbols_answered: [], symbols_not_answered: symbols.map((s) => [s, 'The price service answered 503 Service Unavailable']) };
        },
      }),
    );
    const { context, page } = await start({
      bridge,
      storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.parse('2024-06-01T13:00:00Z')) },
    });
    await openTab(page);
    // The tab's own check of what is unchecked: no refresh, no error line.
    const trim = row(page, 'BBB → Cash/MM');
    await trim.getByText('Splits not checked').waitFor();
    await eventually(() =>
      assert.deepEqual(
        bridge.callsOf('check_decision_splits').map((c) => c.args),
        [{ symbols: ['BBB'], source: 'Portfolio' }],
      ),
    );
    assert.equal(bridge.callsOf('refresh_decision_source_prices').length, 0);
    assert.equal(await errorLine(page).count(), 0);

    // No verdict: "—" and "Splits not checked" in its row, left out of the totals (VTI → AAA alone:
    // 5,600 − 6,000 = −400, −6.67 %).
    assert.match(await trim.innerText(), /May 2024.*17\s+—\s+—\s+—\s+Splits not checked/s);
    const foot = page.locator('.wendle-ledger__totals');
    assert.match(await foot.innerText(), /Totals\s+2 decisions \(excludes price-needed or unchecked\)\s+—\s+\$5,600\.00\s+\$6,000\.00\s+-6\.67%\s+−\$400\.00/);
    await subTab(page, 'Decisions').click();
    const card = page.locator('.wendle-dcard', { hasText: 'BBB → Cash/MM' });
    assert.equal(await card.locator('.wendle-dcard__big').innerText(), '—');
    assert.doesNotMatch(await card.innerText(), /vs held course/);
    // The sold symbol is unchecked: no held course; the cash kept is no price.
    assert.match(await card.innerText(), /Actual \$9,000\.00 • Held Course —/);
    const line = card.locator('.wendle-dcard__unchecked span');
    assert.equal(await line.innerText(), 'Splits not yet checked: BBB');
    assert.equal(await line.evaluate((el) => getComputedStyle(el).color), 'rgb(159, 125, 125)');

    // Another visit within the minute does not ask again.
    await page.getByRole('tab', { name: 'Portfolio' }).click();
    await openTab(page);
    await page.waitForLoadState('networkidle');
    assert.equal(bridge.callsOf('check_decision_splits').length, 1);

    // "Check splits now": answered, the verdict is shown.
    await card.getByRole('button', { name: 'Check splits now' }).click();
    await card.getByText('+$1,000.00').waitFor();
    assert.deepEqual(bridge.callsOf('check_decision_splits')[1].args, { symbols: ['BBB'], source: 'Portfolio' });
    assert.match(await row(page, 'BBB → Cash/MM').innerText(), /\$9,000\.00\s+\$8,000\.00\s+\+12\.50%\s+\+\$1,000\.00/);
    assert.equal(await card.locator('.wendle-dcard__unchecked').count(), 0);
    await context.close();
  });

  test('proposals: scan, dismiss all, confirm with an edited leg, restore', async () => {
    const bridge = new MockBridge(handlers());
    const { context, page, log } = await start({
      bridge,
      storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.parse('2024-06-01T13:00:00Z')) },
    });
    await openTab(page);
    await page.getByText('No proposals yet. Click', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    await subTab(page, 'Proposed (2)').waitFor();
    assert.deepEqual(bridge.callsOf('propose_allocation_decisions')[0].args, { accountId: null, lookbackDays: 365, source: 'Portfolio' });

    // Newest idle start first; the pill and the amount lines.
    const cards = page.locator('.wendle-pcard');
    assert.match(await cards.nth(0).innerText(), /^VTI → AAA \/ DDD\s+High\s+Rollover IRA\s+2024-05-10 → 2024-05-13 • 3 idle days\s+\$5,000 sold · \$4,000 redeployed \(80%\)\s+Sold: 20 VTI @ \$250\.00\s+Bought: 30 AAA @ \$100\.00 · 10 DDD @ \$100\.00/);
    assert.match(await cards.nth(1).innerText(), /BBB → Cash\/MM\s+Low[\s\S]*\$10,000 sold to cash\n/);
    assert.equal(await cards.nth(1).locator('.wendle-pill').getAttribute('title'), 'timing 0.20 • amount 0.50 • idle 0.30 • clean 1.00');

    // Dismiss all: declined sends nothing; accepted dismisses each with all its legs.
    // The accepted run is the follow-up: once its calls have landed, any call of the declined
    // one would stand before them, so exactly one call per proposal means it sent none.
    const questions = [];
    page.once('dialog', (d) => (questions.push(d.message()), d.dismiss()));
    await page.getByRole('button', { name: 'Dismiss all' }).click();
    page.once('dialog', (d) => (questions.push(d.message()), d.accept()));
    await page.getByRole('button', { name: 'Dismiss all' }).click();
    await page.getByText('No proposals yet. Click', { exact: false }).waitFor();
    assert.equal(questions.length, 2);
    assert.equal(bridge.callsOf('dismiss_proposal').length, 2);
    assert.equal(questions[1], "Dismiss all 2 proposals?\n\nThey'll move to the Dismissed sub-tab where you can review or restore individual ones later.");
    const dismissed = bridge.callsOf('dismiss_proposal').map((c) => c.args.input);
    assert.deepEqual(dismissed.map((i) => [i.name, i.legs]).sort(), [
      ['BBB → Cash/MM, 2024-04', [{ transaction_id: 21, role: 'source', amount_attributed: 10000 }]],
      [
        'VTI → AAA/DDD, 2024-05',
        [
          { transaction_id: 31, role: 'source', amount_attributed: 5000 },
          { transaction_id: 32, role: 'destination', amount_attributed: 3000.004 },
          { transaction_id: 33, role: 'destination', amount_attributed: 1000 },
        ],
      ],
    ]);
    assert.equal(dismissed[0].notes, null);

    // Rescan and confirm the redeployment after clearing one attributed field.
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    await subTab(page, 'Proposed (2)').waitFor();
    await page.screenshot({ path: join(SCREENSHOT_DIR, 'decisions-review.png'), fullPage: true });
    await cards.nth(0).getByRole('button', { name: 'Confirm' }).click();
    const form = page.getByRole('dialog', { name: 'Confirm allocation decision' });
    assert.match(await form.innerText(), /VTI → AAA \/ DDD • 3 idle days/);
    assert.match(await form.innerText(), /Destinations \(buys\) — attributed \$4000\.00/);
    await form.getByLabel('Attributed AAA 2024-05-13').fill('');
    await form.getByText('Destinations (buys) — attributed $1000.00').waitFor();
    await form.getByLabel('Notes').fill('Rebalanced');
    await form.getByRole('button', { name: 'Confirm decision' }).click();
    await form.waitFor({ state: 'detached' });
    const input = bridge.callsOf('confirm_allocation_decision')[0].args.input;
    assert.deepEqual(input, {
      account_id: 'Z12345678',
      name: 'VTI → AAA/DDD, 2024-05',
      notes: 'Rebalanced',
      idle_start: '2024-05-10',
      idle_end: '2024-05-13',
      confidence_score: 0.75,
      confidence_factors_json: JSON.stringify(PROPOSALS[1].confidence_factors),
      destination_type: 'security',
      legs: [
        { transaction_id: 31, role: 'source', amount_attributed: 5000 },
        { transaction_id: 32, role: 'destination', amount_attributed: 0 },
        { transaction_id: 33, role: 'destination', amount_attributed: 1000 },
      ],
    });
    await page.locator('.wendle-subtab--active', { hasText: 'Decisions' }).waitFor();
    // Every confirmed decision's figures are read again, once each, the new one's too.
    const afterConfirm = bridge.calls.slice(bridge.calls.findIndex((c) => c.cmd === 'confirm_allocation_decision'));
    assert.deepEqual(afterConfirm.filter((c) => c.cmd === 'get_counterfactual').map((c) => c.args.decisionId).sort(), [1, 2, 7]);
    assert.deepEqual(bridge.callsOf('get_counterfactual').at(-1).args, { decisionId: 7, source: 'Portfolio' });
    assert.equal(await subTab(page, 'Proposed').innerText(), 'Proposed (1)');

    // Restore a dismissal.
    await subTab(page, 'Dismissed').click();
    const faded = page.locator('.wendle-pcard--faded');
    assert.match(await faded.innerText(), /CCC → Cash\/MM\s+2024-04-01 · dismissed/);
    await faded.getByRole('button', { name: 'Restore' }).click();
    await page.getByText('No dismissed proposals.').waitFor();
    assert.deepEqual(bridge.callsOf('delete_allocation_decision').at(-1).args, { id: 3, source: 'Portfolio' });
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });

  test('a trim whose cash line cannot be told is "Cash/MM" in the form and in what "Dismiss" stores', async () => {
    // Two accounts, each with a cash line; neither is named by the trim's account or its label.
    const cashLine = (symbol, account) => ({
      symbol,
      description: 'MONEY MARKET',
      category: null,
      totalValue: 1000,
      totalQuantity: 1000,
      totalGainLoss: 0,
      gainLossPercent: 0,
      rows: [{ account, currentValue: 1000, quantity: '', lastPrice: '', purchasePrice: '', gainLoss: '', gainLossPercent: '', costBasis: '' }],
    });
    const bridge = new MockBridge(handlers({ get_portfolio_data: () => [cashLine('QMMXX**', 'Individual'), cashLine('FDRXX**', 'Joint')] }));
    const { context, page } = await startScanned(bridge);
    const trim = page.locator('.wendle-pcard', { hasText: 'BBB → Cash/MM' });
    await trim.getByRole('button', { name: 'Confirm' }).click();
    const form = page.getByRole('dialog', { name: 'Confirm allocation decision' });
    assert.match(await form.innerText(), /BBB → Cash\/MM • 60 idle days/);
    assert.equal(await form.getByLabel('Name').inputValue(), 'BBB → Cash/MM, 2024-04');
    await form.getByRole('button', { name: 'Cancel' }).click();
    await form.waitFor({ state: 'detached' });
    await trim.getByRole('button', { name: 'Dismiss', exact: true }).click();
    await subTab(page, 'Proposed (1)').waitFor();
    assert.deepEqual(bridge.callsOf('dismiss_proposal').map((c) => c.args.input.name), ['BBB → Cash/MM, 2024-04']);
    await context.close();
  });

  test('a partly failed "Dismiss all" keeps only the proposals that were not dismissed', async () => {
    const bridge = new MockBridge(
      handlers({
        dismiss_proposal: ({ input }) => {
          if (input.legs[0].transaction_id === 21) throw 'database error: disk I/O error';
          return 9;
        },
      }),
    );
    const { context, page } = await startScanned(bridge);
    page.once('dialog', (d) => d.accept());
    await page.getByRole('button', { name: 'Dismiss all' }).click();
    await errorLine(page).filter({ hasText: 'database error: disk I/O error' }).waitFor();
    await subTab(page, 'Proposed (1)').waitFor();
    assert.match(await page.locator('.wendle-pcard').innerText(), /^BBB → Cash\/MM/);
    await context.close();
  });

  test('on the demo source a refused write shows its text in the error line', async () => {
    const bridge = new MockBridge(handlers());
    const { context, page } = await start({ bridge, storage: { 'wendle:decisionPricesUpdatedAt': String(Date.parse('2024-06-01T13:00:00Z')) } });
    await openTab(page);
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    await page.locator('.wendle-pcard').first().getByRole('button', { name: 'Dismiss', exact: true }).click();
    await errorLine(page).filter({ hasText: DEMO_REFUSAL }).waitFor();
    assert.equal(await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).count(), 0);
    assert.equal(await subTab(page, 'Proposed').innerText(), 'Proposed (2)');
    await context.close();
  });
});

// ---- against the real backend -------------------------------------------------

const missing = env.built ? harnessMissing() : 'dist/ is not built';

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,50,$110.00,"$5,500.00",+$500.00,+10.00%,"$5,000.00"',
  'Z12345678,Individual,BBB,BBB TEST CORP,10,$40.00,$400.00,-$100.00,-20.00%,$500.00',
].join('\n');

const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;
const daysAgo = (n) => new Date(Date.now() - n * 86_400_000);

function historyCsv() {
  const sold = daysAgo(20);
  const bought = daysAgo(18);
  return [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(sold)},YOU SOLD BBB TEST CORP (BBB) (Cash),BBB,BBB TEST CORP,Cash,50,-100,,,,5000,,${mdy(sold)}`,
    `${mdy(bought)},YOU BOUGHT AAA TEST FUND (AAA) (Cash),AAA,AAA TEST FUND,Cash,100,50,,,,-5000,,${mdy(bought)}`,
  ].join('\n');
}

describe('Decisions against the real backend', { skip: missing ?? false }, () => {
  let chart;
  let harness;
  let session;
  let bridge;

  before(async () => {
    // The chart service knows no symbol: every price fetch fails, and no symbol has splits.
    chart = await startChartService();
    harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url] });
    bridge = new HttpBridge(harness.token);
    session = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
  });
  after(async () => {
    await session?.context.close();
    await harness?.stop();
    await chart?.close();
  });

  test('a scanned redeployment is confirmed and valued in the ledger', async () => {
    const { page, log } = session;
    await importAccountExports(page, harness, POSITIONS_CSV, historyCsv());
    await openTab(page);
    await page.getByText('No confirmed decisions yet. Use', { exact: false }).waitFor();

    await page.getByRole('button', { name: 'Scan transactions' }).click();
    const card = page.locator('.wendle-pcard', { hasText: 'BBB → AAA' });
    await card.waitFor();
    assert.match(await card.innerText(), /\$5,000 sold · \$5,000 redeployed \(100%\)/);
    await card.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('dialog', { name: 'Confirm allocation decision' }).getByRole('button', { name: 'Confirm decision' }).click();
    await page.locator('.wendle-subtab--active', { hasText: 'Decisions (1)' }).waitFor();

    // Actual: 50 AAA at 110; held course: 100 BBB at 40.
    const ledgerRow = row(page, 'BBB → AAA');
    await ledgerRow.getByText('+$1,500.00').waitFor();
    assert.match(await ledgerRow.innerText(), /2\s+\$5,500\.00\s+\$4,000\.00\s+\+37\.50%\s+\+\$1,500\.00/);

    // The price refresh gets no price: it reports the symbol and, having fetched nothing, leaves the
    // stored time as it was.
    const storedTime = () => page.evaluate(() => localStorage.getItem('wendle:decisionPricesUpdatedAt'));
    const before = await storedTime();
    await page.getByRole('button', { name: 'Refresh now' }).click();
    await errorLine(page).filter({ hasText: 'Some prices failed to update: BBB (' }).waitFor();
    assert.equal(await storedTime(), before);

    // The confirmed proposal is not proposed again; deleting it lets it come back.
    await subTab(page, 'Proposed').click();
    const scans = bridge.callsOf('propose_allocation_decisions').length;
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    await page.waitForFunction(() => !document.querySelector('.wendle-decisions__import button')?.disabled);
    assert.equal(bridge.callsOf('propose_allocation_decisions').length, scans + 1);
    await page.getByText('No proposals yet. Click', { exact: false }).waitFor();
    await ledgerRow.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('dialog', { name: 'Delete allocation decision?' }).getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByText('No confirmed decisions yet. Use', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    await subTab(page, 'Proposed (1)').waitFor();
    assert.deepEqual(cspProblems(log), []);
  });
});
