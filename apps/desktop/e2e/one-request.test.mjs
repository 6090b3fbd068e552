// Each action of the page sends each reading at most once, against the real
// backend: the start, the tab switches, the changes of source, the three
// imports, a write and a price refresh. Every call the page sends while one
// action settles is counted; a command sent twice with the same arguments is a
// repeat and fails the test.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { DialogQueue, HttpBridge } from './support/bridges.mjs';
import { SHIPPED_RESOURCES, harnessMissing, startHarness } from './support/harness.mjs';
import { confirmInput } from './support/decision-records.mjs';
import { eventually } from './support/eventually.mjs';
import { chartAnswer, startChartService } from './support/chart-service.mjs';

const DAY = 86_400_000;
const daysAgo = (n) => new Date(Date.now() - n * DAY);
const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;

const HEADER =
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total';
const positions = (aaaPrice, cash) =>
  [
    HEADER,
    `Z12345678,Individual,AAA,AAA TEST FUND,100,$${aaaPrice}.00,"$${aaaPrice * 100}.00",+$${aaaPrice * 100 - 10000}.00,+0.00%,"$10,000.00"`,
    'Z12345678,Individual,BBB,BBB TEST CORP,10,$40.00,$400.00,-$100.00,-20.00%,$500.00',
    `Z12345678,Individual,QMMXX**,HELD IN MONEY MARKET,,,"$${cash}.00",,,`,
  ].join('\n');

// A sale of BBB whose proceeds bought AAA two days later: one proposal to confirm.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(20))},YOU SOLD BBB TEST CORP (BBB) (Cash),BBB,BBB TEST CORP,Cash,50,-60,,,,3000,,${mdy(daysAgo(20))}`,
    `${mdy(daysAgo(18))},YOU BOUGHT AAA TEST FUND (AAA) (Cash),AAA,AAA TEST FUND,Cash,100,30,,,,-3000,,${mdy(daysAgo(18))}`,
  ].join('\n');

const YIELDS_CSV = ['Symbol,Description,Value,ticker,12-month yield,30-day SEC yield', 'AAA,AAA TEST FUND,"$11,000.00",AAA,1.50%,1.40%'].join('\n');

/** Runs one action, waits until its replies have landed and nothing more is sent, and answers its calls. */
async function callsOfAction(bridge, page, action, settled) {
  const mark = bridge.calls.length;
  await action();
  await settled();
  await page.waitForLoadState('networkidle');
  await eventually(async () => assert.deepEqual(await page.evaluate(() => window.__wendleTestPendingCalls()), []));
  return bridge.calls.slice(mark);
}

/**
 * Waits until the page has no reply outstanding and sent nothing between two looks: what a
 * screen sends by itself on being shown (its split check, and the figures read again after
 * its answer) is then done before the action counted.
 */
async function quiet(bridge, page) {
  let seen = -1;
  await eventually(async () => {
    const sent = bridge.calls.length;
    const pending = await page.evaluate(() => window.__wendleTestPendingCalls());
    const still = sent !== seen || pending.length > 0;
    seen = sent;
    assert.ok(!still, `still sending: ${pending.join(', ')}`);
  });
}

function assertNoRepeat(name, calls, { mayBeSilent = false } = {}) {
  const seen = new Map();
  for (const c of calls) {
    const key = `${c.cmd} ${JSON.stringify(c.args)}`;
    seen.set(key, (seen.get(key) ?? 0) + 1);
  }
  const repeats = [...seen].filter(([, n]) => n > 1).map(([k, n]) => `${k} ×${n}`);
  assert.deepEqual(repeats, [], `${name}: ${calls.length} calls`);
  if (!mayBeSilent) assert.ok(calls.length > 0, `${name} sent nothing`);
}

const shipped = existsSync(join(SHIPPED_RESOURCES, 'resources', 'demo.db'));

describe('one request per reading per action', { skip: harnessMissing() ?? false }, () => {
  let chart;
  let harness;
  let browser;
  let session;
  let bridge;
  const dialogs = new DialogQueue();
  const files = {};
  const page = () => session.page;

  before(async () => {
    // A chart service that answers every symbol with one close.
    chart = await startChartService((symbol) => ({ status: 200, body: chartAnswer(symbol, [[Math.floor(daysAgo(1) / 1000), 41.5]]) }));
    harness = await startHarness({ extraArgs: ['--chart-base-url', chart.url], resourceDir: shipped ? SHIPPED_RESOURCES : undefined });
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token, dialogs);
    // Today's refresh is done: the tab opens without one, and "Refresh now" is the refresh counted.
    session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio', 'wendle:decisionPricesUpdatedAt': String(Date.now()) } });
    const write = (name, text, back) => {
      const path = join(harness.dirs.files, name);
      writeFileSync(path, text);
      if (back !== undefined) utimesSync(path, daysAgo(back), daysAgo(back));
      return path;
    };
    files.older = write('Portfolio_Positions_Older.csv', positions(100, 2000), 30);
    files.newer = write('Portfolio_Positions_Newer.csv', positions(110, 16940), 0);
    files.history = write('History_for_Account_Z12345678.csv', historyCsv());
    files.yields = write('yields.csv', YIELDS_CSV);
    await page().goto(harness.url);
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    await page().evaluate(async ({ older, history }) => {
      const invoke = window.__WENDLE_BRIDGE__.invoke;
      await invoke('import_fidelity_csvs', { csvPaths: [older] });
      await invoke('create_snapshot', { snapshotDate: null, source: 'Portfolio' });
      await invoke('import_transaction_csvs', { csvPaths: [history] });
      const sleeveId = crypto.randomUUID();
      await invoke('create_sleeve', { sleeveId, name: 'Core', role: null, notesMarkdown: null, source: 'Portfolio' });
      for (const symbol of ['AAA', 'QMMXX**']) await invoke('add_symbol_to_sleeve', { sleeveId, symbol, source: 'Portfolio' });
    }, files);
    const proposals = await page().evaluate(() =>
      window.__WENDLE_BRIDGE__.invoke('propose_allocation_decisions', { accountId: null, lookbackDays: 365, source: 'Portfolio' }),
    );
    for (const p of proposals) {
      // As the page confirms: the confirmation, then the check of the symbols it names.
      await page().evaluate(async (input) => {
        const invoke = window.__WENDLE_BRIDGE__.invoke;
        const { symbols } = await invoke('confirm_allocation_decision', { input, source: 'Portfolio' });
        await invoke('check_decision_splits', { symbols, source: 'Portfolio' });
      }, confirmInput(p, 'BBB → AAA'));
    }
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
    await chart?.close();
  });

  const callsOf = (action, settled) => callsOfAction(bridge, page(), action, settled);

  const tab = (name) => page().getByRole('tab', { name });
  const chooseSource = async (label) => {
    await page().locator('.wendle-source__button, [aria-haspopup]').first().click();
    await page().getByRole('menuitem', { name: new RegExp(`^${label}`) }).click();
  };

  test('the start', async () => {
    const calls = await callsOf(
      () => page().reload(),
      () => page().getByText('Holdings overview').waitFor(),
    );
    assertNoRepeat('start', calls);
    assert.equal(calls.filter((c) => c.cmd === 'get_portfolio_data').length, 1);
  });

  test('each tab switch', async () => {
    const visits = [
      ['Structure', () => page().locator('[data-sleeve="Core"]').waitFor()],
      ['Performance', () => page().getByText('PERFORMANCE OVER TIME').waitFor()],
      ['Decisions', () => page().locator('.wendle-ledger tbody tr').first().waitFor()],
      ['Portfolio', () => page().getByText('Holdings overview').waitFor()],
    ];
    // The Portfolio tab reads nothing of its own.
    for (const [name, shown] of visits) {
      assertNoRepeat(`tab ${name}`, await callsOf(() => tab(name).click(), shown), { mayBeSilent: name === 'Portfolio' });
    }
  });

  test('each change of source, on the Structure tab with its sleeve open and on the Performance tab', async () => {
    await tab('Structure').click();
    const core = page().locator('[data-sleeve="Core"] .wendle-sleeves__header');
    await core.click();
    await page().locator('[data-sleeve="Core"] canvas').waitFor();
    for (const [name, shown] of [
      ['Demo Portfolio', () => page().getByText('Demo · Read Only').waitFor()],
      ['My Portfolio', () => page().locator('[data-sleeve="Core"] canvas').waitFor()],
    ]) {
      assertNoRepeat(`Structure, switch to ${name}`, await callsOf(() => chooseSource(name), shown));
    }
    await tab('Performance').click();
    await page().getByText('PERFORMANCE OVER TIME').waitFor();
    await page().waitForLoadState('networkidle');
    for (const [name, shown] of [
      ['Demo Portfolio', () => page().getByText('Demo · Read Only').waitFor()],
      ['My Portfolio', () => page().getByText('PERFORMANCE OVER TIME').waitFor()],
    ]) {
      const calls = await callsOf(() => chooseSource(name), shown);
      assertNoRepeat(`Performance, switch to ${name}`, calls);
      if (name === 'My Portfolio') assert.ok(calls.some((c) => c.cmd === 'get_modified_dietz'), 'the open tab reloaded');
    }
  });

  test('each import', async () => {
    await tab('Portfolio').click();
    await page().getByRole('button', { name: 'Settings' }).click();
    const imports = [
      ['positions', files.newer, 'Select & Import CSVs', /Imported \d+ symbols/],
      ['transactions', files.history, 'Select & Import Transaction CSVs', /Imported \d+ transactions/],
      ['yields', files.yields, 'Select & Import Yields CSV', /Updated \d+ symbols/],
    ];
    for (const [name, file, button, done] of imports) {
      dialogs.push(name === 'yields' ? file : [file]);
      const calls = await callsOf(
        () => page().getByRole('button', { name: button }).click(),
        () => page().getByText(done).first().waitFor(),
      );
      assertNoRepeat(`${name} import`, calls);
      assert.equal(calls.filter((c) => c.cmd === 'get_portfolio_data').length, 1, `${name} import reads the portfolio once`);
    }
  });

  test('a write: a PE edit on the Yields tab', async () => {
    await tab('Yields').click();
    const pe = page().getByLabel('PE(TTM) AAA');
    await pe.fill('21.5');
    const calls = await callsOf(
      () => pe.blur(),
      () => eventually(async () => assert.ok(bridge.callsOf('update_market_data_fields').length > 0)),
    );
    assertNoRepeat('PE edit', calls);
  });

  test('a refresh: "Refresh now" on the Decisions tab', async () => {
    await tab('Decisions').click();
    await page().locator('.wendle-ledger tbody tr').first().waitFor();
    await quiet(bridge, page());
    const before = await page().evaluate(() => localStorage.getItem('wendle:decisionPricesUpdatedAt'));
    const calls = await callsOf(
      () => page().getByRole('button', { name: 'Refresh now' }).click(),
      () => eventually(async () => assert.notEqual(await page().evaluate(() => localStorage.getItem('wendle:decisionPricesUpdatedAt')), before)),
    );
    assertNoRepeat('refresh', calls);
    assert.equal(calls.filter((c) => c.cmd === 'list_allocation_decisions').length, 0, 'a refresh changes prices, not the list');
    assert.ok(calls.some((c) => c.cmd === 'get_counterfactual'), 'the figures are read again');
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
  });
});

// A portfolio without data: the Performance tab shows the no-data-yet panel,
// and its "View Demo" opens the tab on the demo, which loads once.
describe('one request per reading on leaving the no-data-yet panel', { skip: harnessMissing() ?? false }, () => {
  let harness;
  let browser;
  let session;
  let bridge;

  before(async () => {
    harness = await startHarness({ resourceDir: shipped ? SHIPPED_RESOURCES : undefined });
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token, new DialogQueue());
    session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    await session.page.goto(harness.url);
    await session.page.getByRole('tab', { name: 'Performance' }).click();
    await session.page.getByRole('button', { name: 'View Demo' }).waitFor();
    await session.page.waitForLoadState('networkidle');
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('"View Demo" on the Performance tab', async () => {
    const page = session.page;
    const calls = await callsOfAction(
      bridge,
      page,
      () => page.getByRole('button', { name: 'View Demo' }).click(),
      () => page.getByText('PERFORMANCE OVER TIME').waitFor(),
    );
    assertNoRepeat('View Demo', calls);
    assert.equal(calls.filter((c) => c.cmd === 'get_modified_dietz').length, 1, 'the tab loads once');
    assert.deepEqual(session.log.pageErrors, []);
  });
});
