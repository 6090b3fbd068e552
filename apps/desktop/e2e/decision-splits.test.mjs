// A decision card in a real browser shows how many shares a sold symbol's
// shares became through the splits since the sale, and only for a symbol
// that split; the ledger's figures are the split-adjusted values the
// backend answers. Against the real backend, a confirmation shows the
// split-adjusted figures at once.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems, openPage } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { leg } from './support/decision-records.mjs';
import { HttpBridge, MockBridge, emptyPortfolioHandlers } from './support/bridges.mjs';
import { chartAnswer, startChartService } from './support/chart-service.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { importAccountExports } from './support/imported-portfolio.mjs';

const env = shareBuiltPage();


// 10 NVX sold at $650 and 4 KQZ at $100 on 2021-06-01, the $6,900 kept in
// cash; NVX split 4:1 and 10:1 since, KQZ never.
const DECISION = {
  id: 1,
  account_id: 'Z12345678',
  name: null,
  notes: null,
  status: 'confirmed',
  destination_type: 'cash',
  idle_start: '2021-06-01',
  idle_end: '2021-06-01',
  confidence_score: 0.8,
  confidence_factors_json: '{}',
  created_at: '2024-07-01T10:00:00+00:00',
  confirmed_at: '2024-07-01T10:00:00+00:00',
  updated_at: null,
  legs: [leg(1, 'source', 'NVX', -10, 650, 6500, '2021-06-01'), leg(2, 'source', 'KQZ', -4, 100, 400, '2021-06-01')],
};
// NVX: 10 × 40 × 22.84 = 9,136; KQZ: 4 × 1 × 91 = 364; held course 9,500.
// Actual 6,900: 6,900 − 9,500 = −2,600, −27.37 %.
const COUNTERFACTUAL = {
  decision_id: 1,
  destination_type: 'cash',
  sources: [
    { symbol: 'KQZ', attributed_shares: 4, split_factor: 1, attributed_capital: 400, current_price: 91, price_needed: false, counterfactual_value: 364 },
    { symbol: 'NVX', attributed_shares: 10, split_factor: 40, attributed_capital: 6500, current_price: 22.84, price_needed: false, counterfactual_value: 9136 },
  ],
  actual_value: 6900,
  decision_delta: -2600,
  decision_delta_percent: -27.36842105263158,
  price_needed_symbols: [],
  days_open: 1126,
};

describe('Decision card after splits', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('names the factor of a sold symbol that split, and only of that one', async () => {
    const bridge = new MockBridge(
      emptyPortfolioHandlers({
        get_onboarding_state: () => ({ state: 'onboarded', step_export_done: true, step_import_done: true, step_structure_done: true }),
        list_allocation_decisions: () => [DECISION],
        get_counterfactual: () => COUNTERFACTUAL,
        refresh_decision_source_prices: () => ({
          symbols_attempted: ['KQZ', 'NVX'],
          symbols_succeeded: ['KQZ', 'NVX'],
          symbols_failed: [],
          completed_at: '2024-07-01T14:00:00+00:00',
        }),
      }),
    );
    const { context, page, log } = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page.goto(env.server.url);
    await page.getByRole('tab', { name: 'Decisions' }).click();
    await page.getByRole('heading', { name: 'Allocation Decisions' }).waitFor();

    const totals = page.locator('.wendle-ledger__totals');
    await totals.getByText('$9,500.00').waitFor();
    assert.match(await totals.innerText(), /\$6,900\.00\s+\$9,500\.00\s+-27\.37%\s+−\$2,600\.00/);

    await page.locator('.wendle-subtab', { hasText: 'Decisions' }).click();
    const card = page.locator('.wendle-dcard', { hasText: 'NVX, KQZ → Cash/MM' });
    await card.waitFor();
    const lines = await card.locator('.wendle-dcard__splits').allInnerTexts();
    assert.deepEqual(lines, ['NVX 10 sh sold · ×40 after splits']);
    assert.match(await card.innerText(), /Actual \$6,900\.00 • Held Course \$9,500\.00/);
    assert.deepEqual(cspProblems(log), []);
    assert.deepEqual(log.pageErrors, []);
    await context.close();
  });
});

// ---- against the real backend -------------------------------------------------

const DAY = 86_400_000;
const daysAgo = (n) => new Date(Date.now() - n * DAY);
const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;
const unix = (d) => Math.floor(d.getTime() / 1000);

// Held: 20 QXRT at 132 (after its 2:1 of 185 days ago) and 50 QVTI at 200.4612.
const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,QXRT,QXRT TEST CORP,20,$132.00,"$2,640.00","+$1,390.00",+111.20%,"$1,250.00"',
  'Z12345678,Individual,QVTI,QVTI TEST FUND,50,$200.4612,"$10,023.06","+$5,023.06",+100.46%,"$5,000.00"',
].join('\n');

// 40 QXRT sold at 125 for 5,000, which bought 50 QVTI at 100 two days later.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(280))},YOU SOLD QXRT TEST CORP (QXRT) (Cash),QXRT,QXRT TEST CORP,Cash,125,-40,,,,5000,,${mdy(daysAgo(280))}`,
    `${mdy(daysAgo(278))},YOU BOUGHT QVTI TEST FUND (QVTI) (Cash),QVTI,QVTI TEST FUND,Cash,100,50,,,,-5000,,${mdy(daysAgo(278))}`,
  ].join('\n');

describe('Confirming a decision against the real backend', { skip: (env.built ? harnessMissing() : 'dist/ is not built') ?? false }, () => {
  let chart;
  let harness;
  let session;
  let bridge;

  before(async () => {
    const yesterday = [[unix(daysAgo(1)), 131]];
    chart = await startChartService((symbol) => {
      if (symbol === 'QXRT') return { status: 200, body: chartAnswer(symbol, yesterday, [[unix(daysAgo(185)), 2, 1]]) };
      if (symbol === 'QVTI') return { status: 200, body: chartAnswer(symbol, [[unix(daysAgo(1)), 200.4612]]) };
      return null;
    });
    harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url] });
    bridge = new HttpBridge(harness.token);
    // Today's price refresh has run: the tab opens without one.
    session = await openPage(env.browser, { bridge, storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.now()) } });
  });
  after(async () => {
    await session?.context.close();
    await harness?.stop();
    await chart?.close();
  });

  test('the held course is split-adjusted right after "Confirm decision"', async () => {
    const { page, log } = session;
    await importAccountExports(page, harness, POSITIONS_CSV, historyCsv());
    await page.getByRole('tab', { name: 'Decisions' }).click();
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    const proposal = page.locator('.wendle-pcard', { hasText: 'QXRT → QVTI' });
    await proposal.getByRole('button', { name: 'Confirm' }).click();
    await page.getByRole('dialog', { name: 'Confirm allocation decision' }).getByRole('button', { name: 'Confirm decision' }).click();
    await page.locator('.wendle-subtab--active', { hasText: 'Decisions (1)' }).waitFor();

    // Held course 40 × 2 × 132 = 10,560; actual 50 × 200.4612 = 10,023.06; −536.94, −536.94 / 10,560 = −5.08 %.
    const row = page.locator('.wendle-ledger tbody tr', { hasText: 'QXRT → QVTI' });
    assert.match(await row.innerText(), /\$10,023\.06\s+\$10,560\.00\s+-5\.08%\s+−\$536\.94/);
    const card = page.locator('.wendle-dcard', { hasText: 'QXRT → QVTI' });
    assert.match(await card.innerText(), /−\$536\.94\s*-5\.08% vs held course\s+Actual \$10,023\.06 • Held Course \$10,560\.00/);
    assert.equal(await card.locator('.wendle-dcard__unchecked').count(), 0);
    // The confirmation asked both symbols for their splits; no refresh was sent.
    assert.deepEqual([...chart.requests].sort(), ['QVTI', 'QXRT']);
    assert.equal(bridge.callsOf('refresh_decision_source_prices').length, 0);
    assert.deepEqual(cspProblems(log), []);
    assert.deepEqual(log.pageErrors, []);
  });
});
