// Dismissed proposals against the real backend (wendle-harness --http): after
// "Dismiss all" a rescan lists nothing, also after the program starts again,
// whose back-fill leaves the dismissed redeployments 'security' and the trims
// 'cash'; restoring the trim that shares its sale with a dismissed
// redeployment brings back exactly that trim.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage } from './support/browser.mjs';
import { HttpBridge } from './support/bridges.mjs';
import { harnessMissing, startHarness } from './support/harness.mjs';
import { eventually } from './support/eventually.mjs';

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,30,$100.00,"$3,000.00",$0.00,0.00%,"$3,000.00"',
].join('\n');

const NOW = Date.now();
const dayBack = (n) => new Date(NOW - n * 86_400_000);
const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;
const yearMonth = (n) => dayBack(n).toISOString().slice(0, 7);
const trade = (days, side, symbol, price, quantity) => {
  const d = mdy(dayBack(days));
  const amount = -price * quantity;
  return `${d},YOU ${side} ${symbol} TEST (${symbol}) (Cash),${symbol},${symbol} TEST,Cash,${price},${quantity},,,,${amount},,${d}`;
};
// BBB's sale is 60 % redeployed into AAA (a redeployment and a trim of the
// rest), CCC's is kept in cash (a trim), DDD's goes wholly into EEE.
const HISTORY_CSV = [
  '',
  'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
  trade(40, 'SOLD', 'BBB', 50, -100),
  trade(38, 'BOUGHT', 'AAA', 100, 30),
  trade(20, 'SOLD', 'CCC', 100, -20),
  trade(10, 'SOLD', 'DDD', 100, -10),
  trade(8, 'BOUGHT', 'EEE', 100, 10),
].join('\n');

const subTab = (page, name) => page.locator('.wendle-subtab', { hasText: name });
const cards = (page) => page.locator('.wendle-pcard');

describe('dismissed proposals stay dismissed', { skip: harnessMissing() ?? false }, () => {
  let harness;
  let browser;

  before(async () => {
    // Price fetches go to a closed loopback port, so they fail at once.
    harness = await startHarness({ extraArgs: ['--chart-base-url', 'http://127.0.0.1:1'] });
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  const openDecisions = async () => {
    const bridge = new HttpBridge(harness.token);
    const session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    await session.page.goto(harness.url);
    await session.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    return { ...session, bridge };
  };
  const showDecisions = async (page) => {
    await page.getByRole('tab', { name: 'Decisions' }).click();
    await page.getByRole('heading', { name: 'Allocation Decisions' }).waitFor();
  };
  // "Scan transactions", waiting until its reply is shown.
  const scan = async ({ page, bridge }) => {
    const before = bridge.callsOf('propose_allocation_decisions').length;
    await page.getByRole('button', { name: 'Scan transactions' }).click();
    await eventually(async () => assert.equal(bridge.callsOf('propose_allocation_decisions').length, before + 1));
    await page.getByRole('button', { name: 'Scan transactions', disabled: false }).waitFor();
  };
  const storedTypes = (page) =>
    page.evaluate(async () => {
      const listed = await window.__WENDLE_BRIDGE__.invoke('list_allocation_decisions', { status: null, source: 'Portfolio' });
      return listed.map((d) => `${d.name}: ${d.status} ${d.destination_type}`).sort();
    });

  test('Dismiss all, rescan, restart, restore one trim', async () => {
    let session = await openDecisions();
    const positions = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
    const history = join(harness.dirs.files, 'History_for_Account_Z12345678.csv');
    writeFileSync(positions, POSITIONS_CSV);
    writeFileSync(history, HISTORY_CSV);
    await session.page.evaluate(async ([p, h]) => {
      await window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [p] });
      await window.__WENDLE_BRIDGE__.invoke('import_transaction_csvs', { csvPaths: [h] });
    }, [positions, history]);
    await session.page.reload();
    await showDecisions(session.page);

    await scan(session);
    await subTab(session.page, 'Proposed (4)').waitFor();
    session.page.once('dialog', (d) => d.accept());
    await session.page.getByRole('button', { name: 'Dismiss all' }).click();
    await subTab(session.page, 'Dismissed (4)').waitFor();
    await scan(session);
    assert.equal(await subTab(session.page, 'Proposed').innerText(), 'Proposed');
    assert.equal(await cards(session.page).count(), 0);
    await session.context.close();

    await harness.stop({ keepFiles: true });
    harness = await startHarness({ restartOf: harness.dirs, extraArgs: ['--chart-base-url', 'http://127.0.0.1:1'] });
    session = await openDecisions();
    assert.deepEqual(await storedTypes(session.page), [
      `BBB → AAA, ${yearMonth(40)}: dismissed security`,
      `BBB → Cash/MM, ${yearMonth(40)}: dismissed cash`,
      `CCC → Cash/MM, ${yearMonth(20)}: dismissed cash`,
      `DDD → EEE, ${yearMonth(10)}: dismissed security`,
    ]);
    await showDecisions(session.page);
    await scan(session);
    assert.equal(await subTab(session.page, 'Proposed').innerText(), 'Proposed');

    await subTab(session.page, 'Dismissed (4)').click();
    // A dismissed redeployment names the destinations it stored.
    await session.page.locator('.wendle-pcard--faded', { hasText: 'DDD → EEE' }).waitFor();
    const trim = session.page.locator('.wendle-pcard--faded', { hasText: 'BBB → Cash/MM' });
    await trim.getByRole('button', { name: 'Restore' }).click();
    await subTab(session.page, 'Dismissed (3)').waitFor();
    await subTab(session.page, 'Proposed').click();
    await scan(session);
    await subTab(session.page, 'Proposed (1)').waitFor();
    assert.equal(await cards(session.page).count(), 1);
    assert.match(await cards(session.page).first().innerText(), /^BBB → Cash\/MM/);
    await session.context.close();
  });
});
