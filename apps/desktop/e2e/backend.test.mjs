// The page against the real backend: wendle-harness --http serves the built page
// with the desktop's content security policy and answers the commands over
// loopback. One harness and one browser page go through a first start in order;
// the open dialog is a stand-in that answers the paths each step chose.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { cspProblems, launchBrowser, openPage } from './support/browser.mjs';
import { DialogQueue, HttpBridge } from './support/bridges.mjs';
import { SCREENSHOT_DIR, harnessMissing, startHarness } from './support/harness.mjs';

const missing = harnessMissing();

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,AAA,AAA TEST FUND,10,$100.00,"$1,000.00",+$100.00,+11.11%,$900.00',
  'Z12345678,Individual,BBB,BBB TEST CORP,4,$50.00,$200.00,-$20.00,-9.09%,$220.00',
  'Z12345678,Individual,MMKT**,HELD IN MONEY MARKET,,,$250.00,,,',
  '',
  '"The data and information in this spreadsheet is provided to you solely for your use."',
].join('\n');

const HISTORY_CSV = [
  '',
  'Run Date,Action,Symbol,Description,Type,Price ($),Quantity,Commission ($),Fees ($),Accrued Interest ($),Amount ($),Cash Balance ($),Settlement Date',
  '04/01/2024,YOU BOUGHT AAA TEST FUND (AAA) (Cash),AAA,AAA TEST FUND,Cash,100,5,,,,-500,,04/02/2024',
  '04/15/2024,YOU SOLD BBB TEST CORP (BBB) (Cash),BBB,BBB TEST CORP,Cash,50,-2,,,,100,,04/16/2024',
].join('\n');

describe('first start against the real backend', { skip: missing ?? false }, () => {
  let harness;
  let browser;
  let session;
  const dialogs = new DialogQueue();
  let bridge;

  before(async () => {
    harness = await startHarness();
    browser = await launchBrowser();
    bridge = new HttpBridge(harness.token, dialogs);
    session = await openPage(browser, { bridge });
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
  });
  after(async () => {
    await browser?.close();
    await harness?.stop();
  });

  const page = () => session.page;
  const settings = async () => {
    await page().getByRole('button', { name: 'Settings' }).click();
    await page().getByRole('heading', { name: 'Import Data' }).waitFor();
  };

  test('the first start shows the demo source with its read-only marks', async () => {
    await page().goto(harness.url);
    await page().getByRole('button', { name: 'Demo Portfolio' }).waitFor();
    await page().getByText('Demo · Read Only').waitFor();
    assert.equal(await page().evaluate(() => localStorage.getItem('wendle_data_source')), 'Demo');
    assert.equal(await page().getByText('First Steps').count(), 0);
    await page().waitForLoadState('networkidle');
    assert.ok(!session.log.console.some((l) => l.includes('health_check failed')));
  });

  test('switching to My Portfolio shows the onboarding checklist', async () => {
    await page().getByRole('button', { name: 'Demo Portfolio' }).click();
    await page().getByRole('menuitem', { name: 'My Portfolio' }).click();
    await page().getByRole('heading', { name: 'First Steps' }).waitFor();
    for (const t of ['Export positions from Fidelity', 'Upload CSVs to WENDLE', 'Configure categories & sleeves']) {
      await page().getByText(t).waitFor();
    }
    assert.ok(await page().getByRole('button', { name: 'Start setup' }).isDisabled());
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'onboarding-checklist.png'), fullPage: true });
  });

  test('a refused positions upload shows its reason on the checklist and imports nothing', async () => {
    // The download with its "Current Value" column deleted (a user tidying the sheet).
    const tidied = [
      'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
      'Z12345678,Individual,AAA,AAA TEST FUND,10,$100.00,+$100.00,+11.11%,$900.00',
      'Z12345678,Individual,MMKT**,HELD IN MONEY MARKET,,,,,',
    ];
    const csv = join(harness.dirs.files, 'Portfolio_Positions_Tidied.csv');
    writeFileSync(csv, tidied.join('\n'));
    dialogs.push([csv]);
    await page().getByRole('button', { name: 'Upload CSVs' }).click();
    const reason = page().getByText(
      'CSV import failed: Portfolio_Positions_Tidied.csv: no "Current Value" column; this positions export cannot be read. ' +
        'A column may have been deleted: import the file as it was downloaded.',
    );
    await reason.waitFor();
    assert.equal(await reason.evaluate((e) => getComputedStyle(e).color), 'rgb(197, 48, 48)');
    assert.ok(!(await page().locator('body').innerText()).includes(harness.dirs.files));
    await page().getByRole('heading', { name: 'First Steps' }).waitFor();
    const holdings = await page().evaluate(() => window.__WENDLE_BRIDGE__.invoke('get_portfolio_data', {}));
    assert.deepEqual(holdings, []);
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'onboarding-refused-upload.png'), fullPage: true });
  });

  test('a positions upload through the dialog imports it and reloads on My Portfolio', async () => {
    const csv = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
    writeFileSync(csv, POSITIONS_CSV);
    dialogs.push([csv]);
    await page().getByRole('button', { name: 'Upload CSVs' }).click();
    await page().getByText('3 symbols across 1 accounts').waitFor();
    await page().locator('.wendle-holding__symbol', { hasText: 'AAA' }).waitFor();
    assert.deepEqual(bridge.callsOf('import_fidelity_csvs').at(-1).args, { csvPaths: [csv] });
    await page().getByText(/[0-3] of 3 done/).waitFor();
    assert.equal(await page().evaluate(() => localStorage.getItem('wendle_data_source')), 'Portfolio');
  });

  test('Settings: transaction history import and account labels', async () => {
    const history = join(harness.dirs.files, 'History_for_Account_Z12345678.csv');
    writeFileSync(history, HISTORY_CSV);
    await settings();
    dialogs.push([history]);
    await page().getByRole('button', { name: 'Select & Import Transaction CSVs' }).click();
    await page().getByText(/✓ Imported 2 transactions from 1 account \| 2 symbols/).waitFor();

    // The account list is read at start and on a change of source: reload the page to see it.
    await page().reload();
    await settings();
    const label = page().getByRole('textbox', { name: 'Label for Z12345678' });
    await label.fill('Rollover IRA');
    await page().getByRole('button', { name: 'Save' }).click();
    await page().getByRole('button', { name: 'Clear' }).waitFor();
    const stored = await page().evaluate(() => window.__WENDLE_BRIDGE__.invoke('list_account_aliases', {}));
    assert.deepEqual(stored.map((a) => [a.account_id, a.display_name]), [['Z12345678', 'Rollover IRA']]);
  });

  test('Settings: files the imports cannot read are refused, and the holdings stay', async () => {
    await settings();
    // A positions export chosen in the transaction import: its name gives an
    // account, but it is no account history.
    const positions = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
    dialogs.push([positions]);
    await page().getByRole('button', { name: 'Select & Import Transaction CSVs' }).click();
    await page()
      .getByText(
        'Transaction import failed: Portfolio_Positions_Z12345678.csv: no "Run Date" column; this is not an account-history export',
      )
      .waitFor();
    assert.equal(await page().getByText(/Imported 0 transactions/).count(), 0);

    // A positions export saved in Windows-1252 fails the upload instead of losing its account.
    const saved = join(harness.dirs.files, 'Portfolio_Positions_Cafe.csv');
    writeFileSync(saved, Buffer.from(`${POSITIONS_CSV}\nCaf\xe9 Fund,CCC,CCC TEST,1,$1.00,$1.00,,,\n`, 'latin1'));
    dialogs.push([saved]);
    await page().getByRole('button', { name: 'Select & Import CSVs' }).click();
    await page()
      .getByText('CSV import failed: Portfolio_Positions_Cafe.csv: line 7 is not UTF-8 text; save the file as UTF-8 or download it again')
      .waitFor();
    const holdings = await page().evaluate(() => window.__WENDLE_BRIDGE__.invoke('get_portfolio_data', {}));
    assert.ok(!JSON.stringify(holdings).includes('CCC'));
  });

  test('Settings: backup to a folder, restore from it, reset categories', async () => {
    const folder = join(harness.dirs.root, 'backups');
    mkdirSync(folder);
    dialogs.push(folder);
    await page().getByRole('button', { name: 'Export Backup...' }).click();
    await page().getByText(`Database backed up to: ${folder}`, { exact: false }).waitFor();
    const backups = readdirSync(folder).filter((f) => f.endsWith('.db'));
    assert.equal(backups.length, 1);

    dialogs.push(join(folder, backups[0]));
    await page().getByRole('button', { name: 'Restore from Backup' }).click();
    await page().getByText('Database restored successfully. Previous database backed up to: ', { exact: false }).waitFor();

    await page().getByRole('button', { name: 'Reset All Categories' }).click();
    await page().getByRole('button', { name: 'Reset All Categories' }).waitFor({ state: 'visible' });
    await page().waitForFunction(() => !document.body.innerText.includes('Resetting categories...'));
    assert.equal(await page().getByText('Reset failed.').count(), 0);
    assert.equal(bridge.callsOf('reset_categories').length, 1);
    assert.deepEqual(bridge.callsOf('reset_categories')[0].args, {});
    await page().screenshot({ path: join(SCREENSHOT_DIR, 'settings.png'), fullPage: true });
  });

  test('a write on the demo source opens the read-only notice and sends nothing', async () => {
    await page().getByRole('button', { name: 'My Portfolio' }).click();
    await page().getByRole('menuitem', { name: /Demo Portfolio/ }).click();
    await page().getByText('Demo · Read Only').waitFor();
    const sent = bridge.callsOf('create_snapshot').length;
    await page().getByRole('button', { name: 'Create Manual Snapshot' }).click();
    await page().getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
    await page().getByRole('button', { name: 'Close' }).click();
    assert.equal(bridge.callsOf('create_snapshot').length, sent);
  });

  test('no content-security-policy violation and no page error along the way', () => {
    assert.deepEqual(cspProblems(session.log), []);
    assert.deepEqual(session.log.pageErrors, []);
    assert.ok(existsSync(join(SCREENSHOT_DIR, 'settings.png')));
  });
});
