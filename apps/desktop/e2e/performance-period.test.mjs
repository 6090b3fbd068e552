// The Performance tab's period against the real backend, on eight snapshots of
// which only one falls in the last 30 days and none in the last 7: a period
// that loads fewer than two snapshots keeps its select, so the way back to
// "All Time" stays open; and the daily x-axis labels never overlap.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';

const HEADER =
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total';
const positions = (price) =>
  [HEADER, `Z12345678,Individual,AAA,AAA TEST FUND,100,$${price}.00,"$${(100 * price).toLocaleString('en-US')}.00",+$0.00,+0.00%,"$10,000.00"`].join('\n');

const DAY = 86_400_000;
const daysAgo = (n) => new Date(Date.now() - n * DAY);
const ymd = (d) => d.toISOString().slice(0, 10);
// Eight imports, each dated by its file's time; only the newest lies within 30 days, none within 7.
const AGES = [330, 280, 220, 160, 110, 70, 45, 12];

describe('Performance period against the real backend', { skip: harnessMissing() ?? false }, () => {
  let harness;
  let browser;
  let session;
  const page = () => session.page;
  const showing = () => page().locator('.wendle-perf-showing');
  const period = () => page().getByRole('combobox', { name: 'Period' });
  const notice = () => page().getByText('Snapshot captured for', { exact: false });
  const [oldest, newest] = [ymd(daysAgo(AGES[0])), ymd(daysAgo(AGES.at(-1)))];

  before(async () => {
    harness = await startHarness();
    browser = await launchBrowser();
    session = await openPage(browser, { bridge: new HttpBridge(harness.token), storage: { wendle_data_source: 'Portfolio' } });
    const files = AGES.map((age, i) => {
      const f = join(harness.dirs.files, `Portfolio_Positions_${i}.csv`);
      writeFileSync(f, positions(100 + i));
      utimesSync(f, daysAgo(age), daysAgo(age));
      return f;
    });
    await page().goto(harness.url);
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    await page().evaluate(async (list) => {
      for (const p of list) await window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [p] });
    }, files);
    await page().reload();
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    await page().getByRole('tab', { name: 'Performance' }).click();
    await eventually(async () => assert.equal(await showing().innerText(), `Showing 8 snapshots from ${oldest} to ${newest}`));
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('a period with fewer than two snapshots keeps the period select above what it shows', async () => {
    const cases = [
      { value: '30', label: '30 Days', notice: true, showing: `Showing 1 snapshot from ${newest} to ${newest}` },
      { value: '7', label: '7 Days', notice: false, showing: null },
    ];
    for (const c of cases) {
      await period().selectOption(c.value);
      const above = c.notice ? notice() : page().getByRole('heading', { name: 'Performance & History' });
      if (c.notice) await notice().waitFor();
      else await eventually(async () => assert.equal(await showing().count(), 0, c.label));
      assert.equal(await page().getByText('PERFORMANCE OVER TIME').count(), 0, `${c.label}: no chart`);
      if (c.showing) assert.equal(await showing().innerText(), c.showing);
      assert.equal(await period().inputValue(), c.value);
      const [select, other] = [await period().boundingBox(), await above.boundingBox()];
      assert.ok(c.notice ? select.y + select.height <= other.y : select.y >= other.y + other.height, `${c.label}: the select is placed above`);

      // The period outlives a change of tab, and the select still leads back.
      await page().getByRole('tab', { name: 'Portfolio' }).click();
      await page().getByRole('tab', { name: 'Performance' }).click();
      assert.equal(await period().inputValue(), c.value);
      await period().selectOption('all');
      await eventually(async () => assert.equal(await showing().innerText(), `Showing 8 snapshots from ${oldest} to ${newest}`, c.label));
      await page().getByText('PERFORMANCE OVER TIME').waitFor();
    }
  });

  test('at 1024×700 the daily x-axis labels are thinned so that none runs into the next, unrotated', async () => {
    // Less room than this between two labels reads as one run of digits; it also
    // leaves room for another engine's font to draw a label a little wider.
    const GAP = 8;
    await page().setViewportSize({ width: 1024, height: 700 });
    try {
      const boxes = async () =>
        page().evaluate(() => {
          const chart = window.__wendleCharts?.['performance-chart'];
          if (!chart || chart.width > 1024) throw new Error('chart not drawn at the new size');
          const x = chart.scales.x;
          const ctx = chart.ctx;
          return x.getLabelItems().map((item) => {
            ctx.save();
            ctx.font = item.font.string;
            const w = ctx.measureText(String(item.label)).width;
            ctx.restore();
            const [tx] = item.options.translation;
            const left = item.options.textAlign === 'center' ? tx - w / 2 : item.options.textAlign === 'right' ? tx - w : tx;
            return { label: item.label, left, right: left + w, rotation: item.options.rotation };
          });
        });
      let labels;
      await eventually(async () => {
        labels = await boxes();
        assert.ok(labels.length >= 2);
      });
      for (const l of labels) assert.ok(l.rotation === 0, `${l.label} is rotated`);
      for (let i = 1; i < labels.length; i++) {
        const [a, b] = [labels[i - 1], labels[i]];
        assert.ok(b.left - a.right >= GAP, `${a.label} ends at ${a.right.toFixed(1)}, ${b.label} starts at ${b.left.toFixed(1)}`);
      }
    } finally {
      await page().setViewportSize({ width: 1280, height: 1024 });
    }
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
  });
});
