// Texts and fields that must fit what they show, against the real backend at
// every text size: the Flow view's sleeve tags hold their whole names, the
// sleeve chart's y axis never shows two ticks alike, the data-source menu's
// items keep one line, and the category rename field keeps its own width.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cspProblems } from './support/browser.mjs';
import { harnessMissing } from './support/harness.mjs';
import { openImportedPortfolio } from './support/imported-portfolio.mjs';
import { eventually } from './support/eventually.mjs';

// AAA alone makes High-Conviction worth $22,500 in both snapshots: a flat line,
// whose axis the chart spreads over a few hundred dollars around it.
const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,150,$150.00,"$22,500.00",+$2500.00,+12.50%,"$20,000.00"',
  'Z12345678,Individual,BBB,BBB TEST CORP,100,$50.00,"$5,000.00",+$0.00,+0.00%,"$5,000.00"',
].join('\n');

const HC = 'High-Conviction Positions';
const CORE = 'Core Market Exposure';
const SIZES = [
  { label: 'Compact', factor: 0.875 },
  { label: 'Standard', factor: 1 },
  { label: 'Comfortable', factor: 1.125 },
];
const s = (x, f) => Math.round(x * f * 10) / 10;

describe('layout fit against the real backend', { skip: harnessMissing() ?? false }, () => {
  let portfolio;
  const page = () => portfolio.session.page;
  const callOn = (p, cmd, args) => p.evaluate(([c, a]) => window.__WENDLE_BRIDGE__.invoke(c, a), [cmd, args]);
  const textSize = async (label) => {
    await page().getByRole('button', { name: 'Settings', exact: true }).click();
    await page().getByRole('button', { name: label, exact: true }).click();
    await page().getByText(`Text size set to ${label}.`).waitFor();
  };
  const structure = async (view) => {
    await page().getByRole('tab', { name: 'Structure' }).click();
    await page().getByRole('button', { name: view }).click();
  };

  before(async () => {
    portfolio = await openImportedPortfolio(POSITIONS_CSV, {
      // The first import brings the starter sleeves; two of them get a symbol, AAA a category.
      beforeReload: async (p) => {
        const ids = Object.fromEntries((await callOn(p, 'get_sleeves', { source: 'Portfolio' })).map((x) => [x.name, x.sleeveId]));
        await callOn(p, 'add_symbol_to_sleeve', { sleeveId: ids[HC], symbol: 'AAA', source: 'Portfolio' });
        await callOn(p, 'add_symbol_to_sleeve', { sleeveId: ids[CORE], symbol: 'BBB', source: 'Portfolio' });
        await callOn(p, 'update_symbol_category', { symbol: 'AAA', newCategory: 'Stock - Tech' });
      },
    });
  });
  after(async () => {
    await portfolio?.close();
  });

  test('a Flow sleeve tag is its drawn name plus s(6) on each side, in a shipped weight of JetBrains Mono', async () => {
    const shipped = await page().evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.family.replace(/['"]/g, '') === 'JetBrains Mono').map((f) => f.weight).sort();
    });
    assert.deepEqual(shipped, ['500', '600']);
    for (const size of SIZES) {
      await textSize(size.label);
      await structure('Sleeves (Flow)');
      const tag = page().locator(`svg.wendle-flow__svg g.wendle-flow__tag:has(text:text-is("${HC}"))`);
      await tag.waitFor();
      await eventually(async () => {
        const m = await tag.evaluate((g) => {
          const plain = ({ x, y, width, height }) => ({ x, y, width, height });
          const rect = plain(g.querySelector('rect').getBBox());
          const text = g.querySelector('text');
          const box = plain(text.getBBox());
          return { rect, box, drawn: text.getComputedTextLength(), weight: getComputedStyle(text).fontWeight };
        });
        const pad = s(6, size.factor);
        assert.equal(m.weight, '600', size.label);
        assert.ok(Math.abs(m.rect.width - (m.drawn + 2 * pad)) < 0.5, `${size.label}: tag ${m.rect.width} px for a ${m.drawn} px name`);
        assert.ok(m.box.x >= m.rect.x && m.box.x + m.box.width <= m.rect.x + m.rect.width + 0.5, `${size.label}: the name stays inside its tag`);
      });
      assert.ok(await page().evaluate(() => document.fonts.check('600 11px "JetBrains Mono"')), 'the tag font is loaded');
    }
    await textSize('Standard');
  });

  test('the sleeve chart labels no two y-axis ticks alike', async () => {
    await structure('Sleeves (Intent)');
    const group = page().locator(`[data-sleeve="${HC}"]`);
    await group.waitFor();
    if ((await group.locator('canvas[data-sleeve-chart]').count()) === 0) await group.locator('tr').first().click();
    const id = await group.locator('canvas[data-sleeve-chart]').getAttribute('data-sleeve-chart');
    const ticks = await eventually(() =>
      page().evaluate((key) => {
        const chart = window.__wendleCharts?.[key];
        if (!chart) throw new Error('no sleeve chart yet');
        return chart.scales.y.ticks.map((t) => t.label);
      }, `sleeve-chart-${id}`),
    );
    assert.ok(ticks.length >= 3, `ticks: ${ticks}`);
    assert.equal(new Set(ticks).size, ticks.length, `ticks: ${ticks.join(', ')}`);
    for (const t of ticks) assert.match(t, /^\$\d+\.\dk$/, 'one decimal more than "$22k"');
  });

  test('the data-source menu items keep one line on either source, at every text size', async () => {
    const oneLine = (item) =>
      item.evaluate((el) => {
        // The boxes of its words: on one line they all share a band of height.
        const rects = [];
        const walk = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
        for (let n = walk.nextNode(); n; n = walk.nextNode()) {
          const range = document.createRange();
          range.selectNodeContents(n);
          rects.push(...[...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0));
        }
        return Math.max(...rects.map((r) => r.top)) < Math.min(...rects.map((r) => r.bottom));
      });
    for (const source of ['My Portfolio', 'Demo Portfolio']) {
      for (const size of SIZES) {
        await textSize(size.label);
        const switcher = page().locator('.wendle-source__button');
        if (!(await switcher.innerText()).startsWith(source)) {
          await switcher.click();
          await page().getByRole('menuitem', { name: source }).click();
          await page().locator('.wendle-source__button', { hasText: source }).waitFor();
        }
        await switcher.click();
        for (const item of await page().getByRole('menuitem').all())
          assert.ok(await oneLine(item), `${source}, ${size.label}: "${await item.textContent()}" wraps`);
        await page().keyboard.press('Escape');
        await page().getByRole('menu').waitFor({ state: 'detached' });
      }
    }
    await page().locator('.wendle-source__button').click();
    await page().getByRole('menuitem', { name: 'My Portfolio' }).click();
    await textSize('Standard');
  });

  test('the category rename field is 200 px wide; other fields keep the full width of their place', async () => {
    await structure('Categories (Classification)');
    const row = page().locator('[data-category="Tech"]');
    await row.waitFor();
    if ((await row.locator('.wendle-categories__expander').innerText()) === '▶') await row.click();
    await row.locator('.wendle-categories__name').click();
    const field = page().getByRole('textbox', { name: 'Rename Tech' });
    assert.equal(await field.evaluate((el) => getComputedStyle(el).width), '200px');
    await field.press('Escape');

    await structure('Sleeves (Intent)');
    await page().locator(`[data-sleeve="${HC}"] .wendle-sleeves__name`).click();
    const dialog = page().getByRole('dialog', { name: 'Edit Sleeve' });
    const name = dialog.locator('input').first();
    const [own, room] = await name.evaluate((el) => {
      const parent = el.parentElement;
      const cs = getComputedStyle(parent);
      return [el.getBoundingClientRect().width, parent.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)];
    });
    assert.ok(Math.abs(own - room) < 0.5, `the sleeve name field is ${own} px of ${room} px`);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(portfolio.session.log), []);
    assert.deepEqual(portfolio.session.log.pageErrors, []);
  });
});
