// The Structure tab against the real backend where the layout moves under a
// held chip, where a sleeve loses its last symbol, and where the charts must
// follow their frame or disappear: each checked on the page and, where it is
// about data, in what the backend stored.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems } from './support/browser.mjs';
import { harnessMissing } from './support/harness.mjs';
import { openImportedPortfolio } from './support/imported-portfolio.mjs';
import { isPainted } from './support/canvas.mjs';
import { eventually } from './support/eventually.mjs';
import { drag, moveOnto, pickUp } from './support/chip-drag.mjs';

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,10,$100.00,"$1,000.00",+$100.00,+11.11%,$900.00',
  'Z12345678,Individual,BBB,BBB TEST CORP,4,$50.00,$200.00,-$20.00,-9.09%,$220.00',
  'Z12345678,Individual,CCC,CCC TEST TRUST,20,$25.00,$500.00,+$50.00,+11.11%,$450.00',
  'Z12345678,Individual,DDD,DDD TEST ETF,5,$40.00,$200.00,+$10.00,+5.26%,$190.00',
  'Z12345678,Individual,EEE,EEE TEST REIT,8,$30.00,$240.00,+$40.00,+20.00%,$200.00',
].join('\n');

const HC = 'High-Conviction Positions';
const DEFENSE = 'Defense & Liquidity';

const chipOf = (page, symbol) => page.locator(`[data-chip="${symbol}"]`).first();
describe('Structure layout moves against the real backend', { skip: harnessMissing() ?? false }, () => {
  let portfolio;
  const page = () => portfolio.session.page;
  const callOn = (p, cmd, args = {}) => p.evaluate(([c, a]) => window.__WENDLE_BRIDGE__.invoke(c, a), [cmd, { ...args, source: 'Portfolio' }]);
  const call = (cmd, args) => callOn(page(), cmd, args);
  const storedSleeves = async () => Object.fromEntries((await call('get_sleeves')).map((s) => [s.name, s.symbols ?? []]));
  const storedCategory = async (symbol) => (await call('get_portfolio_data')).find((s) => s.symbol === symbol)?.category ?? null;
  const banner = () => page().locator('.wendle-structure .wendle-status');
  const shown = (text) => portfolio.banner.shown(text);
  const settled = () => portfolio.banner.settled();
  const sleeveGroup = (name) => page().locator(`[data-sleeve="${name}"]`);
  const sleeveHeader = (name) => sleeveGroup(name).locator('tr').first();

  before(async () => {
    portfolio = await openImportedPortfolio(POSITIONS_CSV, {
      // Tall enough that the board never scrolls: a scrolled window would clamp
      // its scroll position when the banner leaves, and hide the move.
      viewport: { width: 1280, height: 1700 },
      // The first import brings the three starter sleeves; give two of them a symbol.
      beforeReload: async (p) => {
        const ids = Object.fromEntries((await callOn(p, 'get_sleeves')).map((s) => [s.name, s.sleeveId]));
        await callOn(p, 'add_symbol_to_sleeve', { sleeveId: ids['Core Market Exposure'], symbol: 'AAA' });
      },
    });
    await page().getByRole('tab', { name: 'Structure' }).click();
    await sleeveGroup(HC).waitFor();
    await keepLayoutShifts();
  });
  // The desktop window's engine does not anchor the scroll position, so content
  // that leaves above the board moves the board; Chromium would hide that.
  const keepLayoutShifts = () => page().addStyleTag({ content: '* { overflow-anchor: none !important; }' });
  after(async () => {
    await portfolio?.close();
  });

  test('a chip held while the banner leaves drops on the sleeve under it at release, highlighted there', async () => {
    await drag(page(), chipOf(page(), 'CCC'), sleeveHeader(DEFENSE));
    await shown(`✓ Added CCC to ${DEFENSE}`);
    await settled();
    // A banner that stands long enough to take a chip over the board: the Markdown export's.
    await page().getByRole('button', { name: 'Categories (Classification)' }).click();
    await page().getByRole('button', { name: '⬇ Download as Markdown' }).click();
    await shown('✓ Category Summation exported as Markdown');
    await page().getByRole('button', { name: 'Sleeves (Intent)' }).click();
    await sleeveGroup(HC).waitFor();
    try {
      await pickUp(page(), chipOf(page(), 'EEE'));
      await moveOnto(page(), sleeveHeader(HC));
      const before = (await sleeveHeader(HC).boundingBox()).y;
      assert.equal(await banner().count(), 1, 'the banner still stands above the board while the chip is held');
      await banner().waitFor({ state: 'detached' });
      const after = (await sleeveHeader(HC).boundingBox()).y;
      assert.ok(before - after > 30, `the board moved up (${before} -> ${after})`);
      // Re-aim at the header where it stands now.
      await moveOnto(page(), sleeveHeader(HC));
      await eventually(async () => {
        assert.match(await sleeveGroup(HC).getAttribute('class'), /wendle-sleeves__group--over/);
        assert.doesNotMatch(await sleeveGroup(DEFENSE).getAttribute('class'), /--over/);
      });
    } finally {
      await page().mouse.up();
    }
    await shown(`✓ Added EEE to ${HC}`);
    const stored = await storedSleeves();
    assert.ok(stored[HC].includes('EEE'), `EEE is stored in ${HC}: ${JSON.stringify(stored)}`);
    assert.ok(!stored[DEFENSE].includes('EEE'));
  });

  test('a layout that moves under a still pointer is measured again at release', async () => {
    await settled();
    try {
      await pickUp(page(), chipOf(page(), 'DDD'));
      await moveOnto(page(), sleeveHeader(DEFENSE));
      await eventually(async () => assert.match(await sleeveGroup(DEFENSE).getAttribute('class'), /--over/));
      // Push the board down by the distance from Core's header to Defense's, without
      // moving the pointer: Core now sits under the chip.
      const shift = (await sleeveHeader(DEFENSE).boundingBox()).y - (await sleeveHeader('Core Market Exposure').boundingBox()).y;
      await page().evaluate((px) => {
        document.querySelector('.wendle-structure').style.paddingTop = `${px}px`;
      }, shift);
      await eventually(async () => assert.match(await sleeveGroup('Core Market Exposure').getAttribute('class'), /--over/));
    } finally {
      await page().mouse.up();
    }
    await shown('✓ Added DDD to Core Market Exposure');
    await page().evaluate(() => {
      document.querySelector('.wendle-structure').style.paddingTop = '';
    });
    assert.ok((await storedSleeves())['Core Market Exposure'].includes('DDD'));
  });

  test('a sleeve that loses its last symbol shows no return and leaves the total at once', async () => {
    const core = sleeveGroup('Core Market Exposure');
    const returnCell = core.locator('tr').first().locator('td').nth(6);
    const totalReturn = page().locator('.wendle-sleeves__total td').nth(6);
    await eventually(async () => assert.match(await returnCell.innerText(), /%/));
    assert.match(await totalReturn.innerText(), /%/);
    await settled();
    if ((await core.getByRole('button', { name: 'Remove AAA from sleeve' }).count()) === 0) await core.locator('tr').first().click();
    for (const s of (await storedSleeves())['Core Market Exposure']) {
      await core.getByRole('button', { name: `Remove ${s} from sleeve` }).click();
      await eventually(async () => assert.ok(!(await storedSleeves())['Core Market Exposure'].includes(s)));
    }
    await core.getByText('Drag symbols here to add them to this sleeve').waitFor();
    // No reload: the figure goes as soon as the sleeve is empty.
    await eventually(async () => assert.equal((await returnCell.innerText()).trim(), '—'));
    const others = await page().locator('.wendle-sleeves__header td:nth-child(7)').allInnerTexts();
    const expectTotal = others.some((t) => t.includes('%')) ? /%/ : /^—$/;
    assert.match((await totalReturn.innerText()).trim(), expectTotal);
    assert.deepEqual((await storedSleeves())['Core Market Exposure'], []);
  });

  test('the sleeve chart goes when the new mode has nothing to draw', async () => {
    // High-Conviction's performance history answers no point (as for a sleeve whose
    // cost basis is not known yet): a value chart, but no return chart.
    const hcId = (await call('get_sleeves')).find((s) => s.name === HC).sleeveId;
    if ((await storedSleeves())[HC].length === 0) await call('add_symbol_to_sleeve', { sleeveId: hcId, symbol: 'EEE' });
    await page().route('**/__ipc/get_sleeve_performance_history', (route) =>
      route.request().postDataJSON().sleeveId === hcId
        ? route.fulfill({ status: 200, contentType: 'application/json', body: '[]' })
        : route.continue(),
    );
    await page().reload();
    await keepLayoutShifts();
    await page().getByRole('tab', { name: 'Structure' }).click();
    const hc = sleeveGroup(HC);
    if ((await hc.locator('canvas[data-sleeve-chart]').count()) === 0) await sleeveHeader(HC).click();
    const canvas = hc.locator('canvas[data-sleeve-chart]');
    await canvas.waitFor();
    const painted = () => isPainted(canvas);
    await eventually(async () => assert.equal(await painted(), true, 'the value chart is drawn'));
    await page().getByRole('button', { name: 'Return', exact: true }).click();
    await eventually(async () => assert.equal(await painted(), false, 'no return chart, and the value chart is gone'));
    await page().getByRole('button', { name: 'Value', exact: true }).click();
    await eventually(async () => assert.equal(await painted(), true));
    await page().unroute('**/__ipc/get_sleeve_performance_history');
  });

  test('Edit Sleeve: the name is bold and the role italic; the board ✕ buttons stay inside the table', async () => {
    await page().locator(`[data-sleeve="${HC}"] .wendle-sleeves__name`).click();
    const dialog = page().getByRole('dialog', { name: 'Edit Sleeve' });
    const [name, role] = [dialog.locator('input').nth(0), dialog.locator('input').nth(1)];
    assert.equal(await name.evaluate((el) => getComputedStyle(el).fontWeight), '700');
    assert.equal(await role.evaluate((el) => getComputedStyle(el).fontStyle), 'italic');
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    const edge = await page()
      .locator('.wendle-sleeves__table')
      .evaluate((t) => t.getBoundingClientRect().right - parseFloat(getComputedStyle(t).borderRightWidth));
    const buttons = page().locator('.wendle-sleeves__table button[aria-label^="Delete sleeve"], .wendle-sleeves__table button[aria-label^="Remove "]');
    assert.ok((await buttons.count()) >= 4);
    for (const b of await buttons.all()) {
      const box = await b.boundingBox();
      assert.ok(box.x + box.width <= edge + 0.5, `button ends at ${box.x + box.width}, the border at ${edge}`);
    }
  });

  test('the flow chart follows its frame after an empty first render', async () => {
    // Hold the sleeve histories back so the view first shows an empty state.
    let release;
    const held = new Promise((r) => (release = r));
    await page().route('**/__ipc/get_sleeve_value_history', async (route) => {
      await held;
      await route.continue();
    });
    await page().reload();
    await keepLayoutShifts();
    await page().getByRole('tab', { name: 'Structure' }).click();
    await page().getByRole('button', { name: 'Sleeves (Flow)' }).click();
    await page().getByText('Not enough history').waitFor();
    release();
    const svg = page().locator('svg.wendle-flow__svg');
    await svg.waitFor();
    const widths = () => page().locator('.wendle-flow').evaluate((f) => [f.clientWidth, f.querySelector('svg').getBoundingClientRect().width]);
    await eventually(async () => {
      const [frame, chart] = await widths();
      assert.ok(frame !== 900 && Math.abs(frame - chart) < 1, `the chart is ${chart} px in a ${frame} px frame`);
    });
    const [wide] = await widths();
    await page().setViewportSize({ width: 1000, height: 1024 });
    await eventually(async () => {
      const [frame, chart] = await widths();
      assert.ok(frame < wide && Math.abs(frame - chart) < 1, `after the resize: ${chart} px in ${frame} px`);
    });
    await page().setViewportSize({ width: 1280, height: 1700 });
    await page().unroute('**/__ipc/get_sleeve_value_history');
  });

  test('categories: a chip held while the layout moves is filed under the category it is released on', async () => {
    await page().getByRole('button', { name: 'Categories (Classification)' }).click();
    const row = (name) => page().locator(`[data-category="${name}"]`).first();
    await row('Fixed Income').waitFor();
    await drag(page(), chipOf(page(), 'AAA'), row('U.S. Equity'));
    await shown('✓ Moved AAA to U.S. Equity');
    await settled();
    await page().getByRole('button', { name: '⬇ Download as Markdown' }).click();
    await shown('✓ Category Summation exported as Markdown');
    try {
      await pickUp(page(), chipOf(page(), 'BBB'));
      await moveOnto(page(), row('Fixed Income'));
      const before = (await row('Fixed Income').boundingBox()).y;
      assert.equal(await banner().count(), 1, 'the banner still stands while the chip is held');
      await banner().waitFor({ state: 'detached' });
      assert.ok(before - (await row('Fixed Income').boundingBox()).y > 30, 'the table moved up');
      await moveOnto(page(), row('Fixed Income'));
      await eventually(async () => assert.match(await row('Fixed Income').getAttribute('class'), /wendle-categories__main--over/));
    } finally {
      await page().mouse.up();
    }
    await shown('✓ Moved BBB to Fixed Income');
    assert.equal(await storedCategory('BBB'), 'Fixed Income');
    assert.equal(await storedCategory('AAA'), 'U.S. Equity');
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(portfolio.session.log), []);
    assert.deepEqual(portfolio.session.log.pageErrors, []);
  });
});
