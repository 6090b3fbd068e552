// The shipped demo database (build/bin/resources/demo.db, made by the build from
// the synthetic exports) behind the real backend: its decisions carry their idle
// dates, its benchmark is no periodic curve; screenshots of Structure,
// Performance and Decisions. Also the Portfolio list on an empty demo.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { SCREENSHOT_DIR, SHIPPED_RESOURCES, harnessMissing, startHarness } from './support/harness.mjs';

const shippedMissing = existsSync(join(SHIPPED_RESOURCES, 'resources', 'demo.db')) ? null : `no demo.db under ${SHIPPED_RESOURCES}`;

describe('the shipped demo source', { skip: harnessMissing() ?? shippedMissing ?? false }, () => {
  let harness;
  let browser;
  let session;
  const page = () => session.page;
  const call = (cmd, args = {}) => page().evaluate(([c, a]) => window.__WENDLE_BRIDGE__.invoke(c, a), [cmd, { ...args, source: 'Demo' }]);
  const tab = async (name) => page().getByRole('tab', { name }).click();

  before(async () => {
    harness = await startHarness({ resourceDir: SHIPPED_RESOURCES, extraArgs: ['--chart-base-url', 'http://127.0.0.1:1'] });
    browser = await launchBrowser();
    session = await openPage(browser, { bridge: new HttpBridge(harness.token), storage: { wendle_data_source: 'Demo' } });
    await page().goto(harness.url);
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('Structure', async () => {
    await tab('Structure');
    await page().locator('[data-sleeve="Core Market Exposure"] canvas[data-sleeve-chart]').waitFor();
    await page().locator('.wendle-sleeves__total').waitFor();
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'demo-structure.png'), fullPage: true });
  });

  test('Performance: the S&P 500 series is a random walk with drift, not a periodic curve', async () => {
    const prices = await call('get_benchmark_data_cmd', { indexSymbol: '^GSPC' });
    assert.ok(prices.length > 250, `${prices.length} closes`);
    const closes = prices.map((p) => p.close_price);
    const steps = closes.slice(1).map((c, i) => Math.log(c / closes[i]));
    const mean = steps.reduce((a, b) => a + b, 0) / steps.length;
    const lag = (k) => {
      let num = 0;
      let den = 0;
      for (let i = 0; i < steps.length; i++) {
        den += (steps[i] - mean) ** 2;
        if (i + k < steps.length) num += (steps[i] - mean) * (steps[i + k] - mean);
      }
      return num / den;
    };
    // A sampled sine has steps that follow each other closely; a walk's steps do not.
    for (const k of [1, 2, 5]) assert.ok(Math.abs(lag(k)) < 0.3, `step autocorrelation at lag ${k}: ${lag(k)}`);
    assert.ok(closes.at(-1) > closes[0], 'the walk drifts upward');

    await tab('Performance');
    await page().getByText('PERFORMANCE OVER TIME').waitFor();
    await page().locator('canvas').first().waitFor();
    assert.equal(await page().getByText('(No data)').count(), 0, 'the S&P 500 line has prices');
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'demo-performance.png'), fullPage: true });
  });

  test('Decisions: every demo decision has its idle dates and its verdict, in the ledger and on the cards', async () => {
    const stored = await call('list_allocation_decisions', { status: null });
    assert.ok(stored.length >= 4);
    for (const d of stored) {
      assert.match(d.idle_start ?? '', /^\d{4}-\d{2}-\d{2}$/, `${d.name}: idle_start`);
      assert.match(d.idle_end ?? '', /^\d{4}-\d{2}-\d{2}$/, `${d.name}: idle_end`);
      const sold = d.legs.filter((l) => l.role === 'source').map((l) => l.order_date);
      assert.ok(sold.includes(d.idle_start), `${d.name}: the idle time starts with the sale`);
      assert.ok(d.idle_end >= d.idle_start);
    }
    await tab('Decisions');
    const rows = page().locator('.wendle-ledger tbody tr');
    await rows.first().waitFor();
    for (const r of await rows.all()) {
      const cells = await r.locator('td').allInnerTexts();
      assert.match(cells[0], /^[A-Z][a-z]{2} \d{4}/, `date range: ${cells[0]}`);
      assert.match(cells[2], /^\d+$/, `idle days: ${cells[2]}`);
      // Every demo decision has its verdict: a signed delta, not a missing piece.
      assert.match(cells[6], /^[+\u2212]\$[\d,]+\.\d{2}$/, `verdict of ${cells[1]}: ${cells[6]}`);
    }
    await page().getByRole('button', { name: /^Decisions/ }).click();
    const dateLines = page().locator('.wendle-dcard').getByText(/^\d{4}-\d{2}-\d{2} → \d{4}-\d{2}-\d{2}/);
    await dateLines.first().waitFor();
    assert.equal(await dateLines.count(), await page().locator('.wendle-dcard').count());
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'demo-decisions.png'), fullPage: true });
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
  });
});

describe('an empty demo source', { skip: harnessMissing() ?? false }, () => {
  let harness;
  let browser;
  before(async () => {
    harness = await startHarness();
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('the Portfolio list says that no holdings match when the content shows without symbols', async () => {
    const { page } = await openPage(browser, { bridge: new HttpBridge(harness.token), storage: { wendle_data_source: 'Demo' } });
    await page.goto(harness.url);
    await page.getByText('Holdings overview').waitFor();
    await page.getByText('No holdings match that filter (yet).').waitFor();
  });
});
