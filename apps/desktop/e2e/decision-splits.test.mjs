// A decision card in a real browser shows how many shares a sold symbol's
// shares became through the splits since the sale, and only for a symbol
// that split; the ledger's figures are the split-adjusted values the
// backend answers.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems, openPage } from './support/browser.mjs';
import { useBuiltPage } from './support/built-page.mjs';
import { leg } from './support/decision-records.mjs';
import { MockBridge, emptyPortfolioHandlers } from './support/bridges.mjs';

const env = useBuiltPage();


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
