// Performance, Settings, Decisions and the holdings tables against the real
// backend, on a portfolio filled through imports: what the screens state about
// the stored data, and what the forms store.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { DialogQueue, HttpBridge } from './support/bridges.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';

const HEADER =
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total';
const positions = (aaaPrice) =>
  [
    HEADER,
    `Z12345678,Individual,AAA,AAA TEST FUND,50,$${aaaPrice}.00,"$${(50 * aaaPrice).toLocaleString('en-US')}.00",+$500.00,+10.00%,"$5,000.00"`,
    'Z12345678,Individual,BBB,BBB BOND FUND,10,$40.00,$400.00,-$100.00,-20.00%,$500.00',
  ].join('\n');

const DAY = 86_400_000;
const ymd = (d) => d.toISOString().slice(0, 10);
const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;
const daysAgo = (n) => new Date(Date.now() - n * DAY);

// A sale of a symbol the portfolio no longer holds (so it has no price), redeployed into AAA
// before the positions file of 20 days ago, whose price of AAA is then one since the decision.
const historyCsv = () =>
  [
    '',
    'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
    `${mdy(daysAgo(30))},YOU SOLD QQQX TEST CORP (QQQX) (Cash),QQQX,QQQX TEST CORP,Cash,50,-60,,,,3000,,${mdy(daysAgo(30))}`,
    `${mdy(daysAgo(28))},YOU BOUGHT AAA TEST FUND (AAA) (Cash),AAA,AAA TEST FUND,Cash,100,30,,,,-3000,,${mdy(daysAgo(28))}`,
  ].join('\n');

describe('screens against the real backend', { skip: harnessMissing() ?? false }, () => {
  let harness;
  let browser;
  let session;
  let bridge;
  const dialogs = new DialogQueue();
  const page = () => session.page;
  const call = (cmd, args = {}) => page().evaluate(([c, a]) => window.__WENDLE_BRIDGE__.invoke(c, a), [cmd, { ...args, source: 'Portfolio' }]);
  const tab = async (name) => page().getByRole('tab', { name }).click();

  before(async () => {
    // Price fetches go to a closed loopback port, so they fail at once.
    harness = await startHarness({ extraArgs: ['--chart-base-url', 'http://127.0.0.1:1'] });
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token, dialogs);
    session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    // Three snapshots: 60 and 20 days back (dated by the files' times) and today.
    const files = [
      [60, positions(100)],
      [20, positions(104)],
    ].map(([days, text], i) => {
      const f = join(harness.dirs.files, `Portfolio_Positions_${i}.csv`);
      writeFileSync(f, text);
      utimesSync(f, daysAgo(days), daysAgo(days));
      return f;
    });
    await page().goto(harness.url);
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    await page().evaluate(async (list) => {
      for (const p of list) await window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [p] });
      await window.__WENDLE_BRIDGE__.invoke('create_snapshot', { snapshotDate: null, source: 'Portfolio' });
    }, files);
    await page().reload();
    await page().getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  test('Performance names the dates of the loaded window, not of all time', async () => {
    await tab('Performance');
    const showing = page().locator('.wendle-perf-showing');
    const [d60, d20, today] = [ymd(daysAgo(60)), ymd(daysAgo(20)), ymd(new Date())];
    await eventually(async () => assert.equal(await showing.innerText(), `Showing 3 snapshots from ${d60} to ${today}`));
    await page().locator('select').filter({ hasText: '30 Days' }).selectOption('30');
    await eventually(async () => assert.equal(await showing.innerText(), `Showing 2 snapshots from ${d20} to ${today}`));
    await page().getByText(`From ${d20} to ${today}`, { exact: true }).waitFor();
    await page().locator('select').filter({ hasText: 'All Time' }).selectOption('all');
    await eventually(async () => assert.equal(await showing.innerText(), `Showing 3 snapshots from ${d60} to ${today}`));
  });

  test('the manual flow form starts afresh at every opening; the stored rows are the ones typed', async () => {
    const flows = page().locator('.wendle-perf-section', { hasText: 'External Flows (Deposits/Withdrawals)' });
    const form = flows.locator('.wendle-flowform');
    const fields = () => ({
      date: form.locator('input[type="date"]'),
      type: form.locator('select'),
      amount: form.getByPlaceholder('10000'),
      description: form.getByPlaceholder('Optional note'),
    });
    const expectFresh = async () => {
      const f = fields();
      assert.equal(await f.date.inputValue(), ymd(new Date()));
      assert.equal(await f.type.inputValue(), 'deposit');
      assert.equal(await f.amount.inputValue(), '');
      assert.equal(await f.description.inputValue(), '');
    };
    await flows.getByRole('button', { name: 'Add Manual Flow' }).click();
    await expectFresh();
    let f = fields();
    await f.date.fill(ymd(daysAgo(5)));
    await f.type.selectOption('withdrawal');
    await f.amount.fill('2000');
    await f.description.fill('Rent');
    await form.getByRole('button', { name: 'Save' }).click();
    await form.waitFor({ state: 'detached' });

    await flows.getByRole('button', { name: 'Add Manual Flow' }).click();
    await expectFresh();
    f = fields();
    await f.amount.fill('500');
    await form.getByRole('button', { name: 'Save' }).click();
    await form.waitFor({ state: 'detached' });

    const stored = (await call('list_cash_flows', { startDate: null, endDate: null }))
      .filter((r) => r.source === 'manual')
      .map((r) => ({ date: r.effective_date, amount: r.amount, type: r.flow_type, description: r.description ?? null }))
      .sort((a, b) => a.date.localeCompare(b.date));
    assert.deepEqual(stored, [
      { date: ymd(daysAgo(5)), amount: -2000, type: 'withdrawal', description: 'Rent' },
      { date: ymd(new Date()), amount: 500, type: 'deposit', description: null },
    ]);

    // The Amount column: "+" only for 0 or more, never a minus sign, the colour tells the direction.
    const amounts = flows.locator('tbody tr td:nth-child(3)');
    await eventually(async () => assert.deepEqual((await amounts.allInnerTexts()).sort(), ['$2,000', '+$500']));
    const colours = await amounts.evaluateAll((cells) => cells.map((c) => [c.innerText, getComputedStyle(c).color]));
    for (const [text, colour] of colours) assert.equal(colour, text.startsWith('+') ? 'rgb(21, 128, 61)' : 'rgb(220, 38, 38)');
  });

  test('a transaction import lists its accounts under Account Labels at once', async () => {
    await page().getByRole('button', { name: 'Settings', exact: true }).click();
    await page().getByText('No account IDs yet', { exact: false }).waitFor();
    const history = join(harness.dirs.files, 'History_for_Account_Z98765432.csv');
    writeFileSync(history, historyCsv());
    dialogs.push([history]);
    await page().getByRole('button', { name: 'Select & Import Transaction CSVs' }).click();
    await page().getByText('✓ Imported 2 transactions', { exact: false }).waitFor();
    const labels = page().locator('section, div').filter({ has: page().getByRole('heading', { name: 'Account Labels' }) }).last();
    await labels.getByRole('cell', { name: 'Z98765432' }).waitFor();
    assert.equal(await page().getByText('No account IDs yet', { exact: false }).count(), 0);
    const stored = await call('list_account_id_summary');
    assert.deepEqual(stored.map((s) => s.account_id), ['Z98765432']);
  });

  test('a decision whose sold symbol needs a price shows "—" for Held Course on the card and for both in the ledger; its Actual waits for the bought symbol\'s splits', async () => {
    await tab('Decisions');
    await page().getByRole('button', { name: 'Scan transactions' }).click();
    const proposal = page().locator('.wendle-pcard', { hasText: 'QQQX → AAA' });
    await proposal.waitFor();
    await proposal.getByRole('button', { name: 'Confirm' }).click();
    await page().getByRole('dialog', { name: 'Confirm allocation decision' }).getByRole('button', { name: 'Confirm decision' }).click();
    await page().locator('.wendle-subtab--active', { hasText: 'Decisions (1)' }).waitFor();
    const [decision] = (await call('list_allocation_decisions', { status: null })).filter((d) => d.status === 'confirmed');
    const cf = await call('get_counterfactual', { decisionId: decision.id });
    assert.deepEqual(cf.price_needed_symbols, ['QQQX'], 'the backend needs a price for the sold symbol');

    const row = page().locator('.wendle-ledger tbody tr', { hasText: 'QQQX → AAA' });
    const cells = await row.locator('td').allInnerTexts();
    assert.deepEqual([cells[3], cells[4], cells[6]], ['—', '—', 'Price needed']);
    assert.equal(typeof cf.actual_value, 'number', 'the backend knows the actual value');
    const actual = `$${cf.actual_value.toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
    const card = page().locator('.wendle-dcard', { hasText: 'QQQX → AAA' });
    // No chart service here: AAA's splits stay unchecked, so the card shows no figure that rests on them.
    assert.deepEqual(cf.splits_unchecked_symbols, ['AAA', 'QQQX']);
    await card.getByText('Actual — • Held Course —', { exact: false }).waitFor();
    assert.doesNotMatch(await card.innerText(), new RegExp(actual.replace(/[$.]/g, '\\$&')));
    assert.doesNotMatch(await card.innerText(), /\$0\.00/);
  });

  test('numeric headers of Yields and Cash-like align like their figures; the search placeholder fits at Comfortable', async () => {
    const alignOf = (name) => page().locator('th', { hasText: name }).first().evaluate((th) => getComputedStyle(th).textAlign);
    await tab('Yields');
    for (const h of ['Shares', 'Price', 'Value', 'Annual Income']) assert.equal(await alignOf(h), 'right', h);
    assert.equal(await alignOf('Symbol'), 'left');
    await tab('Cash-like');
    for (const h of ['Taxable', 'Tax-Adv', 'Yield 12M', 'Yield 30D', 'Annual Income']) assert.equal(await alignOf(h), 'right', h);
    assert.equal(await alignOf('Description'), 'left');

    await page().getByRole('button', { name: 'Settings', exact: true }).click();
    await page().getByRole('button', { name: 'Comfortable' }).click();
    await tab('Portfolio');
    const search = page().getByPlaceholder('Search by symbol, account...');
    const fit = await search.evaluate((el) => {
      const cs = getComputedStyle(el);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = `${cs.fontStyle} ${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`;
      const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      return { text: ctx.measureText(el.placeholder).width, room };
    });
    // Room for the text and the search field's clear button.
    assert.ok(fit.text + 16 <= fit.room, `placeholder ${fit.text} px in ${fit.room} px`);
    await page().getByRole('button', { name: 'Settings', exact: true }).click();
    await page().getByRole('button', { name: 'Standard' }).click();
  });

  test('no content-security-policy violation and no page error', () => {
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
  });
});
