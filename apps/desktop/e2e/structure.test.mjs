// The Structure tab in a real browser: sleeves by intent, sleeves as flows and
// categories, with drag and drop. The main paths run against the real backend
// (wendle-harness); the demo guard, the flow tooltip and the chip gestures run
// against a fake command table.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { MockBridge, emptyPortfolioHandlers, DEMO_REFUSAL } from './support/bridges.mjs';
import { DIST_DIR, SCREENSHOT_DIR, harnessMissing } from './support/harness.mjs';
import { openImportedPortfolio } from './support/imported-portfolio.mjs';
import { serveDist } from './support/static-server.mjs';
import { eventually } from './support/eventually.mjs';
import { isPainted } from './support/canvas.mjs';
import { drag } from './support/chip-drag.mjs';
import { recordBanner } from './support/banner.mjs';

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,10,$100.00,"$1,000.00",+$100.00,+11.11%,$900.00',
  'Z12345678,Individual,BBB,BBB TEST CORP,4,$50.00,$200.00,-$20.00,-9.09%,$220.00',
  'Z12345678,Individual,MMKT**,HELD IN MONEY MARKET,,,$250.00,,,',
].join('\n');

const chipOf = (page, symbol) => page.locator(`[data-chip="${symbol}"]`).first();
const structureTab = async (page) => {
  await page.getByRole('tab', { name: 'Structure' }).click();
  await page.getByRole('heading', { name: 'Structure' }).waitFor();
};

describe('Structure against the real backend', { skip: harnessMissing() ?? false }, () => {
  let portfolio;
  let bridge;
  let banner;
  const page = () => portfolio.session.page;
  // The banner stands above the board and leaves on its timer, moving the board
  // up: a click or a drag aimed before it leaves can land on another row. An
  // earlier message's timer can also take the next message away unseen.
  const bannerGone = () => banner.settled();

  before(async () => {
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
    portfolio = await openImportedPortfolio(POSITIONS_CSV);
    ({ bridge, banner } = portfolio);
  });
  after(async () => {
    await portfolio?.close();
  });

  test('deleting every sleeve leaves the empty state; sleeves are created from it', async () => {
    await structureTab(page());
    // A first import brings a starter set of sleeves: delete them, without confirmation.
    const deletes = page().getByRole('button', { name: /^Delete sleeve / });
    await deletes.first().waitFor();
    while ((await deletes.count()) > 0) {
      const n = await deletes.count();
      await deletes.first().click();
      await eventually(async () => assert.equal(await deletes.count(), n - 1));
    }
    await page().getByText('No sleeves yet').waitFor();
    await page().getByText('Drag symbols into sleeves to assign capital intent. Ctrl+Click to multi-select.').waitFor();
    await page().getByRole('button', { name: '+ Create Your First Sleeve' }).click();
    const dialog = page().getByRole('dialog', { name: 'Create Sleeve' });
    await dialog.getByPlaceholder('e.g., Core Market Exposure').fill('Core');
    await dialog.getByPlaceholder('e.g., Foundational broad equity exposure').fill('Broad equity');
    await dialog.getByRole('button', { name: 'Create Sleeve' }).click();
    await page().locator('[data-sleeve="Core"]').waitFor();
    const args = bridge.callsOf('create_sleeve')[0].args;
    assert.match(args.sleeveId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual({ ...args, sleeveId: undefined }, { sleeveId: undefined, name: 'Core', role: 'Broad equity', notesMarkdown: null, source: 'Portfolio' });

    const createNamed = async (name) => {
      await page().getByRole('button', { name: '+ New sleeve' }).click();
      await dialog.getByPlaceholder('e.g., Core Market Exposure').fill(name);
      await dialog.getByRole('button', { name: 'Create Sleeve' }).click();
    };
    await createNamed('Income');
    await page().locator('[data-sleeve="Income"]').waitFor();
    await createNamed('Core');
    await banner.shown("✗ A sleeve named 'Core' already exists.");
    assert.equal(await page().getByRole('dialog', { name: 'Create Sleeve' }).count(), 1);
    await bannerGone();
    await page().getByRole('button', { name: 'Cancel' }).click();
  });

  test('dragging chips assigns them; a multi-selection moves in selection order', async () => {
    await bannerGone();
    await drag(page(), chipOf(page(), 'AAA'), page().locator('[data-sleeve="Core"]'));
    await banner.shown('✓ Added AAA to Core');
    assert.deepEqual(bridge.callsOf('add_symbol_to_sleeve').at(-1).args.symbol, 'AAA');

    // The drop opens Core, whose chart then grows the board: let both settle before the next drag.
    await page().locator('[data-sleeve="Core"] canvas[data-sleeve-chart]').waitFor();
    await bannerGone();
    const incomeBefore = bridge.callsOf('add_symbol_to_sleeve').length;
    await chipOf(page(), 'MMKT**').click({ modifiers: ['Control'] });
    await chipOf(page(), 'BBB').click({ modifiers: ['Control'] });
    assert.equal(bridge.callsOf('add_symbol_to_sleeve').length, incomeBefore, 'a modifier click sends nothing');
    await drag(page(), chipOf(page(), 'BBB'), page().locator('[data-sleeve="Income"]'));
    await banner.shown('✓ Moved 2 symbols to sleeve');
    assert.deepEqual(
      bridge.callsOf('add_symbol_to_sleeve').slice(incomeBefore).map((c) => c.args.symbol),
      ['MMKT**', 'BBB'],
    );
    await page().getByText('All symbols are sleeved.').waitFor();
  });

  test('an expanded sleeve draws its history; the totals row sums the sleeves', async () => {
    const core = page().locator('[data-sleeve="Core"]');
    if ((await core.locator('canvas').count()) === 0 && (await core.getByText('▶').count()) > 0) {
      await core.locator('tr').first().click();
    }
    const chart = core.locator('canvas[data-sleeve-chart]');
    await chart.waitFor();
    const footer = await page().locator('.wendle-sleeves__total').innerText();
    assert.match(footer, /Total Sleeved\s+\$1,450\s/);
    assert.match(footer, /100\.0%/);
    await eventually(async () => assert.ok(await isPainted(chart), 'the sleeve chart is drawn'));
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'structure-sleeves.png'), fullPage: true });
  });

  test('the edit dialog sends the texts as they stand; an empty name is refused by the backend', async () => {
    await bannerGone();
    await page().locator('[data-sleeve="Core"] .wendle-sleeves__role').click();
    const dialog = page().getByRole('dialog', { name: 'Edit Sleeve' });
    const role = dialog.getByPlaceholder('e.g. Broad Equity Exposure');
    assert.ok(await role.evaluate((el) => el === document.activeElement), 'the clicked field takes the focus');
    await role.fill('');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await eventually(() => assert.equal(bridge.callsOf('update_sleeve').length, 1));
    assert.deepEqual(bridge.callsOf('update_sleeve')[0].args, {
      sleeveId: bridge.callsOf('update_sleeve')[0].args.sleeveId,
      name: 'Core',
      role: '',
      notesMarkdown: '',
      source: 'Portfolio',
    });
    // The reply has landed once the board drops the emptied role; only then is the next edit made.
    await page().locator('[data-sleeve="Core"] .wendle-sleeves__role').waitFor({ state: 'detached' });
    await page().locator('[data-sleeve="Core"] .wendle-sleeves__name').click();
    await dialog.locator('input').first().fill('');
    await dialog.getByRole('button', { name: 'Save' }).click();
    assert.equal(await dialog.count(), 0, 'the dialog closes before the reply');
    await eventually(() => assert.equal(bridge.callsOf('update_sleeve').length, 2));
    assert.equal(bridge.callsOf('update_sleeve')[1].args.name, '');
    await banner.shown('✗ Sleeve name cannot be empty.');
  });

  test('the flow view draws a column per snapshot', async () => {
    await page().getByRole('button', { name: 'Sleeves (Flow)' }).click();
    await page().locator('[data-bar="1:Core"]').waitFor();
    assert.equal(await page().locator('[data-bar^="0:"]').count(), 2);
    await page().getByText('Sampled snapshots. Hover between columns for period attribution.').waitFor();
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'structure-flow.png'), fullPage: true });
  });

  test('categories: create one, drop a symbol on it, and it is filed there', async () => {
    await bannerGone();
    await page().getByRole('button', { name: 'Categories (Classification)' }).click();
    await page().getByText('Drag symbols between categories to recategorize. Ctrl+Click to multi-select.').waitFor();
    await page().getByRole('button', { name: '+ New category' }).click();
    await page().getByPlaceholder('e.g., Infrastructure, AI Platforms').fill('Growth');
    await page().keyboard.press('Enter');
    await banner.shown("Created category 'Growth'. Drag symbols here to populate it.");
    await bannerGone();
    await drag(page(), chipOf(page(), 'AAA'), page().locator('[data-category="Growth"]'));
    await banner.shown('✓ Moved AAA to Growth');
    const call = bridge.callsOf('update_symbol_category').at(-1);
    assert.deepEqual(call.args, { symbol: 'AAA', newCategory: 'Growth' }, 'a category drop is sent without a source');
    await page().locator('[data-type="Growth::Unclassified"] [data-chip="AAA"]').waitFor();
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'structure-categories.png'), fullPage: true });
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(portfolio.session.log), []);
    assert.deepEqual(portfolio.session.log.pageErrors, []);
  });
});

// ---- fake command table ---------------------------------------------------------

const sleeve = (sleeveId, name, symbols, totalValue) => ({
  sleeveId,
  name,
  role: null,
  notesMarkdown: null,
  displayOrder: 0,
  symbolCount: symbols.length,
  totalValue,
  totalCostBasis: 0,
  percentOfPortfolio: 50,
  symbols,
  createdAt: '',
  updatedAt: '',
});
const holding = (symbol, totalValue, category = null) => ({
  symbol,
  description: `${symbol} TEST`,
  category,
  totalValue,
  totalQuantity: 1,
  totalCostBasis: totalValue,
  totalGainLoss: 0,
  gainLossPercent: 0,
  numAccounts: 1,
  rows: [{ account: 'Individual', currentValue: totalValue }],
});
const D = ['2024-01-02', '2024-02-01'];
const histories = {
  s1: {
    values: [{ snapshotDate: D[0], totalValue: 50_000 }, { snapshotDate: D[1], totalValue: 50_000 }],
    trades: [{ order_date: '2024-01-15', symbol: 'BBB', action_type: 'SELL', net_quantity: -100, weighted_avg_price: 100, num_orders: 1 }],
    symbols: [
      { snapshotDate: D[0], symbol: 'SPAXX**', totalValue: 1000 },
      { snapshotDate: D[1], symbol: 'SPAXX**', totalValue: 11_000 },
    ],
  },
  s2: { values: [{ snapshotDate: D[0], totalValue: 20_000 }, { snapshotDate: D[1], totalValue: 22_000 }], trades: [], symbols: [] },
};
const fakeHandlers = (overrides = {}) =>
  emptyPortfolioHandlers({
    get_onboarding_state: () => ({ state: 'onboarded', step_export_done: true, step_import_done: true, step_structure_done: true }),
    get_portfolio_data: () => [holding('BBB', 39_000), holding('SPAXX**', 11_000), holding('CCC', 22_000), holding('DDD', 500)],
    get_sleeves: () => [sleeve('s1', 'Core', ['BBB', 'SPAXX**'], 50_000), sleeve('s2', 'Income', ['CCC'], 22_000)],
    get_sleeve_value_history: ({ sleeveId }) => histories[sleeveId].values,
    get_sleeve_transactions: ({ sleeveId }) => histories[sleeveId].trades,
    get_sleeve_symbol_history: ({ sleeveId }) => histories[sleeveId].symbols,
    get_sleeve_performance_history: ({ sleeveId }) =>
      histories[sleeveId].values.map((v) => ({ ...v, totalCostBasis: v.totalValue, gainLossPercent: 0, isApproximate: false })),
    add_symbol_to_sleeve: (args) => {
      if (args.source === 'Demo') throw DEMO_REFUSAL;
      return null;
    },
    ...overrides,
  });

describe('Structure with a fake backend', { skip: existsSync(join(DIST_DIR, 'index.html')) ? false : 'dist/ is not built' }, () => {
  let browser;
  let server;
  before(async () => {
    browser = await launchBrowser();
    server = await serveDist(DIST_DIR);
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function start(storage, overrides, beforeLoad = async () => {}) {
    const bridge = new MockBridge(fakeHandlers(overrides));
    const opened = await openPage(browser, { bridge, storage });
    await beforeLoad(opened.page);
    await opened.page.goto(server.url);
    await opened.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    await structureTab(opened.page);
    return { ...opened, bridge };
  }

  test('on the demo a drop opens the read-only notice and sends nothing; a plain click is no drag', async () => {
    const { context, page, bridge } = await start({ wendle_data_source: 'Demo' });
    // The demo opens its first sleeve by itself.
    await page.locator('[data-sleeve="Core"] [data-chip="BBB"]').waitFor();
    await page.locator('[data-sleeve="Core"] canvas[data-sleeve-chart]').waitFor();
    await chipOf(page, 'DDD').click();
    assert.equal(await page.getByRole('dialog').count(), 0);
    await drag(page, chipOf(page, 'DDD'), page.locator('[data-sleeve="Income"]'));
    await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
    assert.equal(bridge.callsOf('add_symbol_to_sleeve').length, 0);
    await context.close();
  });

  test('a group drop stops at its first refused move and says why, never that the group moved', async () => {
    const busy = 'core error: Another program is using the portfolio file; nothing was changed. Try again.';
    let banner;
    const { context, page, bridge } = await start(
      { wendle_data_source: 'Portfolio' },
      {
        get_portfolio_data: () => [holding('BBB', 39_000), holding('SPAXX**', 11_000), holding('CCC', 22_000), holding('DDD', 500), holding('EEE', 300)],
        add_symbol_to_sleeve: () => {
          throw busy;
        },
      },
      async (p) => (banner = await recordBanner(p)),
    );
    await chipOf(page, 'DDD').click({ modifiers: ['Control'] });
    await chipOf(page, 'EEE').click({ modifiers: ['Control'] });
    await drag(page, chipOf(page, 'EEE'), page.locator('[data-sleeve="Income"]'));
    await banner.shown('✗ Failed to add DDD to Income: Another program is using the portfolio file; nothing was changed. Try again.');
    assert.deepEqual(bridge.callsOf('add_symbol_to_sleeve').map((c) => c.args.symbol), ['DDD']);
    assert.deepEqual(banner.texts.filter((t) => t.startsWith('✓')), []);
    await context.close();
  });

  test('the interval tooltip attributes a sale kept in the money market', async () => {
    const { context, page, log } = await start({ wendle_data_source: 'Portfolio' });
    await page.getByRole('button', { name: 'Sleeves (Flow)' }).click();
    const zone = page.locator('[data-zone="0:Core"]');
    await zone.waitFor();
    await zone.hover();
    const tip = page.locator('.wendle-flow__tooltip--interval');
    await tip.waitFor();
    const text = await tip.innerText();
    for (const t of ['CORE', 'START', '$50,000', 'NET SELLS', '-10k', 'CASH FLOW', '+10k', 'MARKET IMPACT', '0.0%', 'END']) {
      assert.ok(text.includes(t), `missing "${t}" in ${text}`);
    }
    assert.ok(!text.includes('NET BUYS'));
    // Between the two sleeves' zones the interval is hovered for all sleeves.
    const z = await zone.boundingBox();
    await page.mouse.move(z.x + z.width / 2, z.y + z.height + 8);
    await eventually(async () => assert.ok((await tip.innerText()).includes('ALL SLEEVES')));
    assert.deepEqual(cspProblems(log), []);
    await context.close();
  });

  test('on macOS the multi-select hint names ⌘', async () => {
    const bridge = new MockBridge(fakeHandlers());
    const opened = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    await opened.page.addInitScript(() =>
      Object.defineProperty(navigator, 'platform', { get: () => 'MacIntel' }),
    );
    await opened.page.goto(server.url);
    await structureTab(opened.page);
    await opened.page.getByRole('button', { name: 'Categories (Classification)' }).click();
    await opened.page.getByText('Drag symbols between categories to recategorize. ⌘+Click to multi-select.').waitFor();
    await opened.context.close();
  });
});
