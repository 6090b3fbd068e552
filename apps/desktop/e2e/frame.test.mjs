// The frame, onboarding and Settings in a real browser, against the built page
// served with the desktop's content security policy. The backend is replaced by
// a fake command table where a state is hard to produce for real: the web
// preview (no bridge), refusals, failures and slow replies.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, cspProblems } from './support/browser.mjs';
import { shareBuiltPage } from './support/built-page.mjs';
import { DialogQueue, MockBridge, emptyPortfolioHandlers, DEMO_REFUSAL } from './support/bridges.mjs';
import { eventually } from './support/eventually.mjs';

const env = shareBuiltPage();

async function start(options = {}) {
  const opened = await openPage(env.browser, options);
  await opened.page.goto(env.server.url);
  await opened.page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  return opened;
}

const body = (page) => page.locator('body').innerText();
const storage = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

describe('web preview and frame', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('without a bridge the page is a web preview of the demo', async () => {
    const { context, page, log } = await start();
    await eventually(async () => {
      const text = await body(page);
      for (const t of [
        'Sovereign Allocator Dashboard. Know what you own. Structure compounds.',
        'Demo Portfolio',
        'Demo · Read Only',
        '3 symbols',
        '5 accounts',
      ]) {
        assert.ok(text.includes(t), `missing "${t}"`);
      }
    });
    assert.equal(await page.title(), 'WENDLE // Terminal');
    const tabs = await page.getByRole('tab').allInnerTexts();
    assert.deepEqual(tabs, ['Portfolio', 'Structure', 'Performance', 'Decisions', 'Categories', 'Yields', 'Cash-like']);
    assert.equal(await storage(page, 'wendle_data_source'), 'Demo');
    await eventually(() => assert.ok(log.console.some((l) => l.includes('failed to load account aliases'))));
    assert.ok(!log.console.some((l) => l.includes('health_check failed')));

    const fontsOk = await page.evaluate(async () => {
      await document.fonts.ready;
      await Promise.all([document.fonts.load('600 12px "JetBrains Mono"'), document.fonts.load('700 12px Inter')]);
      return document.fonts.check('600 12px "JetBrains Mono"') && document.fonts.check('700 12px Inter');
    });
    assert.ok(fontsOk, 'web fonts did not load');

    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('button', { name: 'Create Backup' }).click();
    await page.getByText('Desktop build required for backup.').waitFor();
    await page.getByRole('button', { name: 'Select & Import CSVs' }).click();
    await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
    await page.getByRole('button', { name: 'Close' }).click();
    assert.equal(await page.getByRole('dialog').count(), 0);

    assert.deepEqual(cspProblems(log), []);
    assert.deepEqual(log.pageErrors, []);
    await context.close();
  });

  test('stored preferences are validated, and a broken storage falls back to the defaults', async () => {
    const cases = [
      { storage: { wendle_data_source: 'portfolio', wendle_text_size: 'large' }, label: 'Demo Portfolio', px: '16px', stored: 'standard' },
      { storage: { wendle_data_source: 'Portfolio', wendle_text_size: 'compact' }, label: 'My Portfolio', px: '14px', stored: 'compact' },
    ];
    for (const c of cases) {
      const { context, page } = await start({ storage: c.storage });
      await page.getByRole('button', { name: c.label }).waitFor();
      const px = await page.evaluate(() => document.documentElement.style.getPropertyValue('--base-font-size'));
      assert.equal(px, c.px);
      assert.equal(await storage(page, 'wendle_text_size'), c.stored);
      await context.close();
    }

    // A web view whose local storage throws on every access still starts, on the defaults.
    const { context, page, log } = await openPage(env.browser);
    await page.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', {
        get() {
          throw new DOMException('The operation is insecure.', 'SecurityError');
        },
      });
    });
    await page.goto(env.server.url);
    await page.getByRole('button', { name: 'Demo Portfolio' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--base-font-size')), '16px');
    assert.deepEqual(log.pageErrors, []);
    await context.close();
  });

  test('choosing a text size scales the page and confirms for two seconds', async () => {
    const { context, page } = await start();
    await page.clock.install();
    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByRole('button', { name: 'Comfortable' }).click();
    await page.getByText('Text size set to Comfortable.').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--base-font-size')), '18px');
    assert.equal(await storage(page, 'wendle_text_size'), 'comfortable');
    await page.clock.runFor(2100);
    await page.getByText('Text size set to Comfortable.').waitFor({ state: 'detached' });
    await context.close();
  });
});

describe('with a fake backend', { skip: env.built ? false : 'dist/ is not built' }, () => {
  test('start-up sends the direct commands without source and the loaders with it', async () => {
    const bridge = new MockBridge(emptyPortfolioHandlers());
    const { context, page } = await start({ bridge });
    await eventually(() => assert.equal(bridge.callsOf('list_categories').length, 1));
    assert.deepEqual(bridge.callsOf('health_check')[0].args, {});
    assert.deepEqual(bridge.callsOf('get_onboarding_state')[0].args, {});
    for (const cmd of ['list_account_aliases', 'list_account_id_summary', 'get_portfolio_data', 'get_sleeves', 'list_cashlike_inclusions', 'list_categories']) {
      assert.deepEqual(bridge.callsOf(cmd).map((c) => c.args), [{ source: 'Demo' }], cmd);
    }
    assert.deepEqual(bridge.callsOf('get_portfolio_history')[0].args, { days: null, source: 'Demo' });

    // Switching: the menu, the relabelled button, the reloads on the new source, no onboarding reload.
    await page.getByRole('button', { name: 'Demo Portfolio' }).click();
    const items = await page.getByRole('menuitem').allInnerTexts();
    assert.deepEqual(items.map((t) => t.replace(/\s+/g, ' ').trim()), ['✓ Demo Portfolio Read Only', 'My Portfolio']);
    await page.keyboard.press('Escape');
    await page.getByRole('menu').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Demo Portfolio' }).click();
    await page.getByRole('menuitem', { name: 'My Portfolio' }).click();
    await page.getByRole('button', { name: 'My Portfolio' }).waitFor();
    assert.equal(await page.getByText('Demo · Read Only').count(), 0);
    assert.equal(await storage(page, 'wendle_data_source'), 'Portfolio');
    await eventually(() => assert.equal(bridge.callsOf('get_sleeves').length, 2));
    assert.deepEqual(bridge.callsOf('get_sleeves')[1].args, { source: 'Portfolio' });
    assert.equal(bridge.callsOf('get_onboarding_state').length, 1);

    // Choosing the current source again sends nothing. The switch back to the demo is the
    // follow-up: once its reloads have landed, every call since then must be one of them.
    const before = bridge.calls.length;
    await page.getByRole('button', { name: 'My Portfolio' }).click();
    await page.getByRole('menuitem', { name: 'My Portfolio' }).click();
    await page.getByRole('button', { name: 'My Portfolio' }).click();
    await page.getByRole('menuitem', { name: 'Demo Portfolio' }).click();
    await eventually(() => assert.equal(bridge.callsOf('get_sleeves').length, 3));
    const since = bridge.calls.slice(before);
    assert.deepEqual(since.filter((c) => c.args.source !== 'Demo'), []);
    await context.close();
  });

  test('a failed onboarding load still shows the checklist and the no-data panels', async () => {
    const bridge = new MockBridge(
      emptyPortfolioHandlers({
        get_onboarding_state: () => {
          throw 'database error: no such table: onboarding_state';
        },
      }),
    );
    const { context, page, log } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page.getByText('First Steps').waitFor();
    assert.ok(log.console.some((l) => l.includes('get_onboarding_state failed')));
    assert.ok(await page.getByRole('button', { name: 'Start setup' }).isDisabled());
    await page.getByRole('tab', { name: 'Decisions' }).click();
    await page.getByText('Allocation Decisions show how your capital evolved.').waitFor();
    await page.getByText('Upload your Fidelity CSVs on the Portfolio tab to get started.').waitFor();
    await page.getByRole('button', { name: 'View Demo' }).click();
    await page.getByRole('button', { name: 'Demo Portfolio' }).waitFor();
    assert.equal(await page.getByText('Allocation Decisions show how your capital evolved.').count(), 0);
    await context.close();
  });

  test('a slow positions upload disables its button, then reloads and ends on My Portfolio', async () => {
    let release;
    const held = new Promise((r) => (release = r));
    let state = 'licensed_no_data';
    const dialogs = new DialogQueue();
    const bridge = new MockBridge(
      emptyPortfolioHandlers({
        get_onboarding_state: () => ({
          state,
          step_export_done: state !== 'licensed_no_data',
          step_import_done: state !== 'licensed_no_data',
          step_structure_done: false,
          last_import_at: null,
          completed_at: null,
        }),
        import_fidelity_csvs: async () => {
          await held;
          state = 'has_data';
          return { symbols: 12, holdings: 15, total_value: 1000, snapshot_created: true, snapshot_date: '2024-05-01' };
        },
      }),
      dialogs,
    );
    const { context, page } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    dialogs.push('/t/a.csv');
    await page.getByRole('button', { name: 'Upload CSVs' }).click();
    const busy = page.getByRole('button', { name: 'Importing…' });
    await busy.waitFor();
    assert.ok(await busy.isDisabled());
    assert.deepEqual(dialogs.requests[0], { multiple: true, filters: [{ name: 'CSV Files', extensions: ['csv'] }] });
    assert.deepEqual(bridge.callsOf('import_fidelity_csvs')[0].args, { csvPaths: ['/t/a.csv'] });

    const mark = bridge.calls.length;
    release();
    await page.getByText('2 of 3 done').waitFor();
    const after = bridge.names().slice(mark);
    const order = ['get_portfolio_data', 'get_portfolio_history', 'get_sleeves', 'get_onboarding_state'].map((c) => after.indexOf(c));
    assert.ok(order.every((i, k) => i >= 0 && (k === 0 || i > order[k - 1])), `reload order: ${after.join(', ')}`);
    await page.getByText('✓ Export positions').waitFor();
    await page.getByText('○ Configure structure').waitFor();

    await page.getByRole('button', { name: 'Settings' }).click();
    await page.getByText('✓ Imported 12 symbols, 15 holdings').waitFor();
    await context.close();
  });

  test('Settings actions report their outcome, and a demo refusal opens the notice', async () => {
    const dialogs = new DialogQueue();
    let aliases = [];
    const bridge = new MockBridge(
      emptyPortfolioHandlers({
        import_fidelity_csvs: () => {
          throw 'core error: csv parse error: bad header';
        },
        import_transaction_csvs: () => ({
          total_transactions_imported: 12,
          duplicates_skipped: 0,
          accounts_processed: ['Z12345678'],
          symbols_found: ['AAA', 'BBB', 'CCC'],
          import_date: '2024-05-01',
          flows_imported: 2,
          flows_duplicates_skipped: 0,
        }),
        reset_categories: () => {
          throw `core error: ${DEMO_REFUSAL}`;
        },
        create_snapshot: () => ({ snapshot_id: 7, snapshot_date: '2024-05-01', total_value: 1, in_market_value: 1, ballast_value: 0, holdings_count: 1 }),
        get_snapshots_summary: () => ({ total_snapshots: 7, from_date: '2024-01-01', to_date: '2024-05-01', current_snapshot: null }),
        fetch_benchmark_data_cmd: () => 'Fetched 250 prices',
        get_benchmark_status_cmd: () => ({ has_data: true, record_count: 250, earliest_date: '2023-05-01', latest_date: '2024-05-01' }),
        backup_database: (args) => `Database backed up to: ${args.backupPath ?? '/default'}/portfolio_backup.db`,
        list_account_aliases: () => aliases,
        list_account_id_summary: () => [{ account_id: 'Z12345678', txn_count: 12, most_recent_date: '2024-04-30', top_symbols: ['AAA', 'BBB'] }],
        set_account_alias: (args) => {
          aliases = [{ account_id: args.input.account_id, display_name: args.input.display_name, created_at: null, updated_at: null }];
          return null;
        },
      }),
      dialogs,
    );
    const { context, page } = await start({ bridge, storage: { wendle_data_source: 'Portfolio' } });
    await page.getByRole('button', { name: 'Settings' }).click();

    // Positions import: cancel, then a failure.
    await page.getByRole('button', { name: 'Select & Import CSVs' }).click();
    await page.getByText('No CSV files selected.').waitFor();
    dialogs.push(['/t/a.csv']);
    await page.getByRole('button', { name: 'Select & Import CSVs' }).click();
    const failed = page.getByText('CSV import failed: bad header');
    await failed.waitFor();
    assert.equal(await failed.evaluate((e) => getComputedStyle(e).color), 'rgb(197, 48, 48)');

    dialogs.push(['/t/History_for_Account_Z12345678.csv']);
    await page.getByRole('button', { name: 'Select & Import Transaction CSVs' }).click();
    await page.getByText('✓ Imported 12 transactions from 1 account | 3 symbols | 2 external flows').waitFor();
    await page.getByText('Imported 12 transactions + 2 external flows').waitFor();

    await page.getByRole('button', { name: 'Create Manual Snapshot' }).click();
    await page.getByText('✓ Snapshot created for 2024-05-01').waitFor();
    assert.ok((await body(page)).includes('Snapshots recorded: 7 | Last snapshot: 2024-05-01'));
    assert.deepEqual(bridge.callsOf('create_snapshot')[0].args, { snapshotDate: null, source: 'Portfolio' });

    await page.getByRole('button', { name: 'Fetch S&P 500 Benchmark Data' }).click();
    const panel = page.getByText('Fetched 250 S&P 500 daily prices (2023-05-01 to 2024-05-01)');
    await panel.waitFor();
    assert.equal((await panel.innerText()).split('✓').length - 1, 1);

    await page.getByRole('button', { name: 'Create Backup' }).click();
    await page.getByText('Database backed up to: /default/portfolio_backup.db').waitFor();
    assert.deepEqual(bridge.callsOf('backup_database')[0].args, {});
    dialogs.push('/t/backups');
    await page.getByRole('button', { name: 'Export Backup...' }).click();
    await page.getByText('Database backed up to: /t/backups/portfolio_backup.db').waitFor();
    assert.deepEqual(dialogs.requests.at(-1), { directory: true, title: 'Export backup to...' });

    await page.getByRole('button', { name: 'Restore from Backup' }).click();
    await page.getByText('No file selected.').waitFor();
    assert.equal(bridge.callsOf('restore_database').length, 0);

    await page.getByRole('button', { name: 'Reset All Categories' }).click();
    await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
    assert.equal(await page.getByText('Reset failed.').count(), 0);
    await page.getByRole('button', { name: 'Close' }).click();

    // Account labels: Save sends the trimmed text through the invoker; back to the saved text disables Save.
    const label = page.getByRole('textbox', { name: 'Label for Z12345678' });
    const save = page.getByRole('button', { name: 'Save' });
    assert.ok(await save.isDisabled());
    await label.fill('  Rollover IRA ');
    await save.click();
    await eventually(() =>
      assert.deepEqual(bridge.callsOf('set_account_alias')[0]?.args, {
        input: { account_id: 'Z12345678', display_name: 'Rollover IRA' },
        source: 'Portfolio',
      }));
    await page.getByRole('button', { name: 'Clear' }).waitFor();
    await label.fill('Rollover IRA!');
    assert.ok(!(await save.isDisabled()));
    await label.fill('Rollover IRA');
    assert.ok(await save.isDisabled());
    await context.close();
  });

  test('on the demo source the guarded writes open the notice and send nothing', async () => {
    const bridge = new MockBridge(emptyPortfolioHandlers());
    const { context, page } = await start({ bridge });
    await page.getByRole('button', { name: 'Settings' }).click();
    for (const name of ['Create Manual Snapshot', 'Reset All Categories', 'Restore from Backup', 'Select & Import Transaction CSVs']) {
      await page.getByRole('button', { name }).click();
      await page.getByRole('dialog', { name: 'Demo Portfolio is Read Only' }).waitFor();
      await page.getByRole('button', { name: 'Close' }).click();
    }
    for (const cmd of ['create_snapshot', 'reset_categories', 'restore_database', 'import_transaction_csvs']) {
      assert.equal(bridge.callsOf(cmd).length, 0, cmd);
    }
    // "Switch to My Portfolio" closes the notice and changes the source.
    await page.getByRole('button', { name: 'Reset All Categories' }).click();
    await page.getByRole('button', { name: 'Switch to My Portfolio' }).click();
    await page.getByRole('button', { name: 'My Portfolio' }).waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    await context.close();
  });
});
