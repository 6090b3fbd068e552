// The Decisions tab's price refresh against the real backend: the refresh time
// is stored only when some price arrived, so a visit with nothing to refresh,
// or a day whose refresh fetched nothing, leaves the next visit to try again;
// on the demo source the refresh is blocked like the page's other writes, and
// the demo keeps a refresh time of its own. Prices come from a chart service
// made in the test that answers only the symbols it is told to.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { SHIPPED_RESOURCES, harnessMissing, startHarness } from './support/harness.mjs';
import { confirmInput } from './support/decision-records.mjs';
import { eventually } from './support/eventually.mjs';
import { chartAnswer, startChartService } from './support/chart-service.mjs';

const KEY = 'wendle:decisionPricesUpdatedAt';
const DAY = 86_400_000;
const daysAgo = (n) => new Date(Date.now() - n * DAY);
const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,100,$110.00,"$11,000.00",+$1000.00,+10.00%,"$10,000.00"',
  'Z12345678,Individual,BBB,BBB TEST CORP,10,$40.00,$400.00,-$100.00,-20.00%,$500.00',
  'Z12345678,Individual,CCC,CCC TEST TRUST,10,$20.00,$200.00,+$0.00,+0.00%,$200.00',
].join('\n');

// Two sales on one day, redeployed two days later: the refresh asks for BBB and CCC.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(20))},YOU SOLD BBB TEST CORP (BBB) (Cash),BBB,BBB TEST CORP,Cash,50,-60,,,,3000,,${mdy(daysAgo(20))}`,
    `${mdy(daysAgo(20))},YOU SOLD CCC TEST TRUST (CCC) (Cash),CCC,CCC TEST TRUST,Cash,20,-100,,,,2000,,${mdy(daysAgo(20))}`,
    `${mdy(daysAgo(18))},YOU BOUGHT AAA TEST FUND (AAA) (Cash),AAA,AAA TEST FUND,Cash,100,50,,,,-5000,,${mdy(daysAgo(18))}`,
  ].join('\n');

/**
 * A chart service on a loopback port: daily closes for the symbols in `answered`, 404 for the others. Its
 * close is of five days ago, before New York's last close: no answer holds the newest close, so every
 * refresh asks again.
 */
async function startAnsweringService() {
  const answered = new Set();
  const service = await startChartService((symbol) =>
    answered.has(symbol) ? { status: 200, body: chartAnswer(symbol, [[Math.floor(daysAgo(5).getTime() / 1000), 41.5]]) } : null,
  );
  return { ...service, answered };
}

const errorLine = (page) => page.locator('.wendle-decisions__error[role=alert]');
const openTab = async (page) => {
  await page.getByRole('tab', { name: 'Decisions' }).click();
  await page.getByRole('heading', { name: 'Allocation Decisions' }).waitFor();
};
const stored = (page) => page.evaluate((k) => localStorage.getItem(k), KEY);

describe('decision price refresh against the real backend', { skip: harnessMissing() ?? false }, () => {
  let chart;
  let harness;
  let browser;
  let session;
  let bridge;
  const page = () => session.page;
  const refreshes = () => bridge.callsOf('refresh_decision_source_prices').length;
  const callRef = {};

  before(async () => {
    chart = await startAnsweringService();
    harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url] });
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token);
    session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    const positions = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
    const history = join(harness.dirs.files, 'History_for_Account_Z12345678.csv');
    writeFileSync(positions, POSITIONS_CSV);
    writeFileSync(history, historyCsv());
    await page().goto(harness.url);
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    const call = (cmd, args = {}) => page().evaluate(([c, a]) => window.__WENDLE_BRIDGE__.invoke(c, a), [cmd, args]);
    callRef.call = call;
    await call('import_fidelity_csvs', { csvPaths: [positions] });
    await call('import_transaction_csvs', { csvPaths: [history] });
    await page().reload();
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
    await chart?.close();
  });

  test('with nothing to refresh no time is stored, and decisions confirmed later that day are refreshed', async () => {
    await openTab(page());
    await page().getByText('No confirmed decisions yet. Use', { exact: false }).waitFor();
    await page().waitForLoadState('networkidle');
    assert.equal(refreshes(), 0, 'no confirmed decision: nothing to refresh');
    assert.equal(await stored(page()), null);

    // Decisions confirmed later the same day: the next visit refreshes them.
    const proposals = await callRef.call('propose_allocation_decisions', { accountId: null, lookbackDays: 365, source: 'Portfolio' });
    for (const p of proposals) await callRef.call('confirm_allocation_decision', { input: confirmInput(p, `${p.source_symbols.join('/')} → ${p.destination_symbols.join('/')}`), source: 'Portfolio' });
    await page().getByRole('tab', { name: 'Portfolio' }).click();
    await openTab(page());
    await errorLine(page()).filter({ hasText: 'Some prices failed to update: BBB (' }).waitFor();
    assert.equal(refreshes(), 1);
    assert.deepEqual(bridge.callsOf('refresh_decision_source_prices')[0].args, { source: 'Portfolio' });
    assert.equal(await stored(page()), null, 'a refresh that fetched nothing records nothing');

    // Nothing recorded, so the next visit of the day tries again; this time a price arrives.
    chart.answered.add('BBB');
    const start = Date.now();
    await page().getByRole('tab', { name: 'Portfolio' }).click();
    await openTab(page());
    await eventually(async () => assert.ok(Number(await stored(page())) >= start, 'the time of this refresh is stored'));
    assert.equal(refreshes(), 2);
    chart.answered.delete('BBB');
  });

  test('a refresh that fetched no price keeps the stored time, and the next visit tries again', async () => {
    const earlier = String(daysAgo(2).getTime());
    await page().evaluate(([k, v]) => localStorage.setItem(k, v), [KEY, earlier]);
    await page().reload();
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    const before = refreshes();

    // The first visit of the day refreshes by itself; no price arrives.
    await openTab(page());
    await errorLine(page()).filter({ hasText: 'Some prices failed to update: BBB (' }).waitFor();
    assert.match(await errorLine(page()).innerText(), /, CCC \(/);
    assert.equal(refreshes(), before + 1);
    assert.equal(await stored(page()), earlier);
    const shownTime = await page().evaluate((v) => new Date(Number(v)).toLocaleString(), earlier);
    await page().getByText(`Prices updated: ${shownTime}`).waitFor();

    // "Refresh now" fetching nothing changes nothing either.
    await page().getByRole('button', { name: 'Refresh now' }).click();
    await eventually(async () => assert.equal(refreshes(), before + 2));
    await errorLine(page()).filter({ hasText: 'Some prices failed to update: BBB (' }).waitFor();
    assert.equal(await stored(page()), earlier);

    // Since the day's refresh is not done, coming back to the tab tries again.
    await page().getByRole('tab', { name: 'Portfolio' }).click();
    await openTab(page());
    await eventually(async () => assert.equal(refreshes(), before + 3));
    await errorLine(page()).filter({ hasText: 'Some prices failed to update: BBB (' }).waitFor();
    assert.equal(await stored(page()), earlier);
  });

  test('a refresh that fetched some prices records its time and names the others', async () => {
    chart.answered.add('BBB');
    const start = Date.now();
    await page().getByRole('button', { name: 'Refresh now' }).click();
    await eventually(async () => assert.ok(Number(await stored(page())) >= start, 'the time of this refresh is stored'));
    await errorLine(page()).filter({ hasText: 'Some prices failed to update: CCC (' }).waitFor();
    assert.doesNotMatch(await errorLine(page()).innerText(), /BBB/);
    const shownTime = await page().evaluate((k) => new Date(Number(localStorage.getItem(k))).toLocaleString(), KEY);
    await page().getByText(`Prices updated: ${shownTime}`).waitFor();
    chart.answered.delete('BBB');
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
  });
});

const portfolioTime = String(Date.now());
const shippedMissing = existsSync(join(SHIPPED_RESOURCES, 'resources', 'demo.db')) ? null : `no demo.db under ${SHIPPED_RESOURCES}`;

describe('decision price refresh on the shipped demo source', { skip: harnessMissing() ?? shippedMissing ?? false }, () => {
  let harness;
  let browser;
  let session;
  let bridge;
  const page = () => session.page;

  before(async () => {
    // Price fetches go to a closed loopback port, so they fail at once.
    harness = await startHarness({ resourceDir: SHIPPED_RESOURCES, extraArgs: ['--chart-base-url', 'http://127.0.0.1:1'] });
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token);
    session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Demo', [KEY]: portfolioTime } });
    await page().goto(harness.url);
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('the demo is never refreshed: "Refresh now" and "Fetch <symbol> price" are refused like other writes', async () => {
    await openTab(page());
    await page().locator('.wendle-ledger tbody tr').first().waitFor();
    // The portfolio's refresh time is not the demo's.
    await page().getByText('Prices: not yet updated').waitFor();
    await page().waitForLoadState('networkidle');
    await page().getByRole('button', { name: 'Refresh now' }).click();
    const notice = page().getByRole('dialog', { name: 'Demo Portfolio is Read Only' });
    await notice.waitFor();
    await notice.getByRole('button', { name: 'Close' }).click();
    await page().locator('.wendle-subtab', { hasText: 'Decisions' }).click();
    const fetch = page().getByRole('button', { name: /^Fetch .+ price$/ });
    if ((await fetch.count()) > 0) {
      await fetch.first().click();
      await notice.waitFor();
      await notice.getByRole('button', { name: 'Close' }).click();
    }
    await page().waitForLoadState('networkidle');
    assert.equal(bridge.callsOf('refresh_decision_source_prices').length, 0);
    assert.equal(bridge.callsOf('fetch_current_price').length, 0);
    assert.equal(await page().evaluate(() => localStorage.getItem('wendle:demoDecisionPricesUpdatedAt')), null);
    assert.equal(await stored(page()), portfolioTime);
    await page().getByText('Prices: not yet updated').waitFor();
  });
});
