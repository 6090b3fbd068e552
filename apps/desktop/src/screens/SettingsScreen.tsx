import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Modal } from '../components/Modal';
import { useFrame } from '../frame/frame';
import { errorText } from '../lib/errors';
import { TEXT_SIZES, textSizeLabel, type TextSize } from '../lib/preferences';
import {
  benchmarkPanelText,
  dialogPaths,
  enrichmentMessage,
  messageColor,
  transactionImportMessage,
  transactionSummaryLine,
  yieldsImportMessage,
  yieldsStatsLine,
  type MessageSection,
} from '../lib/settingsText';
import type {
  BenchmarkDataStatus,
  CreatedSnapshot,
  EnrichmentSummary,
  ImportTransactionSummary,
  SnapshotsSummaryDto,
} from '../lib/types';

interface ActionState<S> {
  busy: boolean;
  message: string;
  summary?: S | null;
}

const idle = { busy: false, message: '' };
const CSV_FILTER = [{ name: 'CSV Files', extensions: ['csv'] }];

function Message({ text, section }: { text: string; section: MessageSection }) {
  if (!text) return null;
  return (
    <p className="wendle-settings__message" style={{ color: messageColor(text, section) }}>
      {text}
    </p>
  );
}

function Summary({ children }: { children: ReactNode }) {
  return <p className="wendle-settings__summary">{children}</p>;
}

/**
 * One action's state behind its button and message line: at rest with a text
 * (a cancelled dialog, a result with its summary) or busy with a progress text.
 * `ready` opens each press: the demo write guard (unless `unguarded`), then in
 * the web preview the action's fixed `desktopOnly` text. `fail` ends a refused
 * or failed write: the demo refusal opens the read-only notice and empties the
 * line; anything else shows the action's failure text.
 */
function useAction<S = never>(desktopOnly: string, { unguarded = false } = {}) {
  const frame = useFrame();
  const [state, setState] = useState<ActionState<S>>(idle);
  return {
    ...state,
    ready: () => {
      if (!unguarded && frame.refuseDemoWrite()) return false;
      if (frame.isDesktop) return true;
      setState({ busy: false, message: desktopOnly });
      return false;
    },
    show: (message: string, summary?: S | null) => setState({ busy: false, message, summary }),
    start: (message: string) => setState({ busy: true, message }),
    fail: (err: unknown, text: string) => {
      if (frame.classifyError(err)) {
        setState(idle);
        frame.showReadOnlyNotice('demo_readonly');
      } else {
        setState({ busy: false, message: text });
      }
    },
  };
}

export function SettingsScreen() {
  const frame = useFrame();
  const { upload } = frame.onboarding;
  const { aliases, accountSummaries } = frame.portfolio;
  const { textSize } = frame;
  const txn = useAction<ImportTransactionSummary>('Desktop build required for transaction import.');
  const yields = useAction<EnrichmentSummary>('Desktop build required for yields import.');
  const snapshot = useAction('Desktop build required for snapshots.');
  const bench = useAction<BenchmarkDataStatus>('Desktop build required for benchmark data.');
  const backup = useAction('Desktop build required for backup.', { unguarded: true });
  const restore = useAction('Desktop build required for restore.');
  const reset = useAction('Desktop build required for reset.');
  const enrich = useAction<EnrichmentSummary>('Desktop build required for enrichment.');
  const [snapshotCount, setSnapshotCount] = useState<{ count: number | null; last: string | null }>({
    count: null,
    last: null,
  });
  const [edits, setEdits] = useState<Record<string, string>>({});
  const [guideOpen, setGuideOpen] = useState(false);
  const [sizeNote, setSizeNote] = useState('');
  const sizeTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(sizeTimer.current), []);

  const importPositions = () => {
    if (frame.refuseDemoWrite()) return;
    void frame.runPositionsUpload();
  };

  const importTransactions = async () => {
    if (!txn.ready()) return;
    const paths = dialogPaths(await frame.openDialog({ multiple: true, filters: CSV_FILTER }));
    if (paths.length === 0) return txn.show('No CSV files selected.');
    txn.start('Importing transactions…');
    try {
      const summary = await frame.invokeDirect<ImportTransactionSummary>('import_transaction_csvs', { csvPaths: paths });
      txn.show(transactionImportMessage(summary), summary);
      // The import may bring accounts the labels section has not seen yet.
      await frame.loadAccountAliases();
      await frame.loadPortfolio();
      await frame.loadPerformanceData();
      frame.clearImportCaches();
    } catch (err) {
      txn.fail(err, `Transaction import failed: ${errorText(err)}`);
    }
  };

  const importYields = async () => {
    if (!yields.ready()) return;
    const [path] = dialogPaths(await frame.openDialog({ multiple: false, filters: CSV_FILTER }));
    if (!path) return yields.show('No CSV file selected.');
    yields.start('Importing yields…');
    try {
      const stats = await frame.invokeDirect<EnrichmentSummary>('import_yields_from_csv', { yieldsCsvPath: path });
      yields.show(yieldsImportMessage(stats), stats);
      await frame.loadPortfolio();
      await frame.loadPerformanceData();
    } catch (err) {
      yields.fail(err, 'Yields import failed.');
    }
  };

  const saveLabel = async (accountId: string) => {
    try {
      await frame.invoke('set_account_alias', {
        input: { account_id: accountId, display_name: (edits[accountId] ?? '').trim() },
      });
      dropEdit(accountId);
      await frame.loadAccountAliases();
    } catch (err) {
      console.error('set_account_alias failed', err);
    }
  };

  const clearLabel = async (accountId: string) => {
    try {
      await frame.invoke('delete_account_alias', { accountId });
      dropEdit(accountId);
      await frame.loadAccountAliases();
    } catch (err) {
      console.error('delete_account_alias failed', err);
    }
  };

  const dropEdit = (accountId: string) =>
    setEdits((e) => {
      const next = { ...e };
      delete next[accountId];
      return next;
    });

  const createSnapshot = async () => {
    if (!snapshot.ready()) return;
    snapshot.start('Creating snapshot...');
    try {
      const created = await frame.invoke<CreatedSnapshot>('create_snapshot', { snapshotDate: null });
      const summary = await frame.invoke<SnapshotsSummaryDto>('get_snapshots_summary');
      snapshot.show(`✓ Snapshot created for ${created.snapshot_date}`);
      setSnapshotCount({ count: summary.total_snapshots, last: created.snapshot_date });
    } catch (err) {
      snapshot.fail(err, `Failed to create snapshot: ${errorText(err) || 'Unknown error'}`);
    }
  };

  const fetchBenchmark = async () => {
    if (!bench.ready()) return;
    bench.start('Fetching S&P 500 data...');
    try {
      const reply = await frame.invokeDirect('fetch_benchmark_data_cmd');
      console.info('fetch_benchmark_data_cmd:', reply);
      const status = await frame.invoke<BenchmarkDataStatus>('get_benchmark_status_cmd', { indexSymbol: '^GSPC' });
      bench.show(benchmarkPanelText(status), status);
    } catch (err) {
      bench.fail(err, `Failed to fetch benchmark data: ${errorText(err)}`);
    }
  };

  const runBackup = async (toFolder: boolean) => {
    if (!backup.ready()) return;
    let args: Record<string, unknown> = {};
    if (toFolder) {
      const [folder] = dialogPaths(await frame.openDialog({ directory: true, title: 'Export backup to...' }));
      if (!folder) return backup.show('');
      args = { backupPath: folder };
    }
    backup.start('Creating backup...');
    try {
      const text = await frame.invokeDirect<string>('backup_database', args);
      backup.show(String(text));
    } catch (err) {
      backup.show(`Backup failed: ${errorText(err)}`);
    }
  };

  const runRestore = async () => {
    if (!restore.ready()) return;
    const [file] = dialogPaths(
      await frame.openDialog({
        filters: [{ name: 'Database Backup', extensions: ['db'] }],
        title: 'Select backup file to restore',
      }),
    );
    if (!file) return restore.show('No file selected.');
    restore.start('Restoring database...');
    try {
      const text = await frame.invokeDirect<string>('restore_database', { backupFilePath: file });
      restore.show(String(text));
      await frame.loadPortfolio();
    } catch (err) {
      console.error('restore_database failed', err);
      restore.show('Restore failed.');
    }
  };

  const runReset = async () => {
    if (!reset.ready()) return;
    reset.start('Resetting categories...');
    try {
      const text = await frame.invokeDirect<string>('reset_categories');
      reset.show(String(text));
      await frame.loadPortfolio();
    } catch (err) {
      reset.fail(err, 'Reset failed.');
    }
  };

  const runEnrich = async () => {
    if (!enrich.ready()) return;
    const [file] = dialogPaths(
      await frame.openDialog({
        filters: [{ name: 'Lookup CSV', extensions: ['csv'] }],
        title: 'Select symbols_with_categories.csv',
      }),
    );
    if (!file) return enrich.show('No file selected.');
    enrich.start('Enriching categories...');
    try {
      const stats = await frame.invokeDirect<EnrichmentSummary>('enrich_portfolio_with_categories', {
        lookupCsvPath: file,
      });
      enrich.show(enrichmentMessage(stats), stats);
      await frame.loadPortfolio();
    } catch (err) {
      enrich.fail(err, 'Enrichment failed.');
    }
  };

  const chooseSize = (size: TextSize) => {
    frame.setTextSize(size);
    setSizeNote(`Text size set to ${textSizeLabel(size)}.`);
    window.clearTimeout(sizeTimer.current);
    sizeTimer.current = window.setTimeout(() => setSizeNote(''), 2000);
  };

  return (
    <div className="wendle-screen wendle-settings">
      <section className="wendle-panel">
        <h2 className="wendle-section__title">Import Data</h2>

        <div className="wendle-settings__action">
          <h3>Import Latest CSVs</h3>
          <p>Import CSV files from Fidelity to update your portfolio data and calculate gain/loss values.</p>
          <button type="button" className="wendle-btn wendle-btn--primary" disabled={upload.busy} onClick={importPositions}>
            {upload.busy ? 'Importing...' : 'Select & Import CSVs'}
          </button>
          {upload.summary ? (
            <Summary>
              ✓ Imported {upload.summary.symbols} symbols, {upload.summary.holdings} holdings
            </Summary>
          ) : (
            <Message text={upload.message} section="import" />
          )}
        </div>

        <div className="wendle-settings__action" id="import-transactions">
          <div className="wendle-settings__heading">
            <h3>Import Transaction History (Fidelity CSV)</h3>
            <button type="button" className="wendle-link" onClick={() => setGuideOpen(true)}>
              How to export from Fidelity
            </button>
          </div>
          <p>
            Used to compute flow-adjusted performance. Transactions refine gain attribution — snapshots are always
            authoritative.
          </p>
          <button type="button" className="wendle-btn wendle-btn--primary" disabled={txn.busy} onClick={importTransactions}>
            {txn.busy ? 'Importing...' : 'Select & Import Transaction CSVs'}
          </button>
          <Message text={txn.message} section="import" />
          {txn.summary && <Summary>{transactionSummaryLine(txn.summary)}</Summary>}
        </div>

        <div className="wendle-settings__action">
          <h3>Import Yields Data</h3>
          <p>Import yields CSV to populate dividend and interest income calculations for the Yields tab.</p>
          <button type="button" className="wendle-btn wendle-btn--primary" disabled={yields.busy} onClick={importYields}>
            {yields.busy ? 'Importing yields...' : 'Select & Import Yields CSV'}
          </button>
          {yields.summary ? (
            <Summary>{yieldsStatsLine(yields.summary)}</Summary>
          ) : (
            <Message text={yields.message} section="import" />
          )}
        </div>
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Account Labels</h2>
        <p>
          Fidelity's transaction CSVs only carry a raw account ID (e.g. <code>Z12345678</code>) — no human-readable
          name like the positions CSV does. Label each account once and every Decision row, Sankey hover, and future
          transaction view will show the friendly name.
        </p>
        {accountSummaries.length === 0 ? (
          <p className="wendle-muted">
            No account IDs yet — import transaction CSVs from the section above to see them here.
          </p>
        ) : (
          <table className="wendle-table">
            <thead>
              <tr>
                <th>Account ID</th>
                <th>Label</th>
                <th>Symbols seen</th>
                <th className="numeric">Txns</th>
                <th>Last txn</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {accountSummaries.map((a) => {
                const saved = aliases[a.account_id];
                const edit = edits[a.account_id];
                const canSave = edit !== undefined && edit !== (saved ?? '');
                return (
                  <tr key={a.account_id}>
                    <td className="wendle-mono">{a.account_id}</td>
                    <td>
                      <input
                        type="text"
                        className="wendle-input"
                        aria-label={`Label for ${a.account_id}`}
                        placeholder="e.g. Rollover IRA"
                        value={edit ?? saved ?? ''}
                        onChange={(e) => setEdits((m) => ({ ...m, [a.account_id]: e.target.value }))}
                      />
                    </td>
                    <td>{(a.top_symbols ?? []).slice(0, 5).join(', ')}</td>
                    <td className="numeric">{a.txn_count}</td>
                    <td>{a.most_recent_date ?? '—'}</td>
                    <td className="wendle-settings__row-actions">
                      <button
                        type="button"
                        className="wendle-btn wendle-btn--primary wendle-btn--sm"
                        disabled={!canSave}
                        onClick={() => void saveLabel(a.account_id)}
                      >
                        Save
                      </button>
                      {saved !== undefined && (
                        <button
                          type="button"
                          className="wendle-btn wendle-btn--ghost wendle-btn--sm"
                          onClick={() => void clearLabel(a.account_id)}
                        >
                          Clear
                        </button>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        )}
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Portfolio Snapshots</h2>
        <p>
          Create a manual snapshot of your portfolio to track its state at a specific point in time. Snapshots are
          automatically created when you import new CSV files.
        </p>
        <button type="button" className="wendle-btn wendle-btn--accent" disabled={snapshot.busy} onClick={createSnapshot}>
          {snapshot.busy ? 'Creating snapshot...' : 'Create Manual Snapshot'}
        </button>
        <Message text={snapshot.message} section="snapshot" />
        {snapshotCount.count !== null && snapshotCount.count > 0 && (
          <p>
            <strong>Snapshots recorded:</strong> {snapshotCount.count}
            {snapshotCount.last && ` | Last snapshot: ${snapshotCount.last}`}
          </p>
        )}
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Benchmark Data</h2>
        <h3>Fetch S&amp;P 500 Benchmark Data</h3>
        <p>
          Download S&amp;P 500 historical prices for the snapshot date range to enable performance comparison with your
          portfolio.
        </p>
        <button type="button" className="wendle-btn wendle-btn--primary" disabled={bench.busy} onClick={fetchBenchmark}>
          {bench.busy ? 'Fetching...' : 'Fetch S&P 500 Benchmark Data'}
        </button>
        {bench.summary ? (
          <p className="wendle-settings__panel-ok">{bench.message}</p>
        ) : (
          <Message text={bench.message} section="benchmark" />
        )}
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Database Backup &amp; Restore</h2>
        <div className="wendle-settings__action">
          <h3>Backup Database</h3>
          <p>Create a backup of your portfolio database. Saved to Application Support by default.</p>
          <div className="wendle-settings__buttons">
            <button type="button" className="wendle-btn wendle-btn--primary" disabled={backup.busy} onClick={() => void runBackup(false)}>
              {backup.busy ? 'Creating backup...' : 'Create Backup'}
            </button>
            <button type="button" className="wendle-btn wendle-btn--ghost" disabled={backup.busy} onClick={() => void runBackup(true)}>
              Export Backup...
            </button>
          </div>
          <Message text={backup.message} section="other" />
        </div>
        <div className="wendle-settings__action">
          <h3>Restore Database</h3>
          <p>Restore your database from a backup file. Your current database will be preserved as a safety backup.</p>
          <button type="button" className="wendle-btn wendle-btn--primary" disabled={restore.busy} onClick={runRestore}>
            {restore.busy ? 'Restoring...' : 'Restore from Backup'}
          </button>
          <Message text={restore.message} section="other" />
        </div>
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Reset Categories</h2>
        <p>
          Clear all existing categories from your database. Use this before re-running enrichment if categories were
          imported incorrectly.
        </p>
        <p className="wendle-settings__warning">
          <strong>Warning:</strong> This action removes all categories. You'll need to re-run enrichment after.
        </p>
        <button type="button" className="wendle-btn wendle-btn--accent" disabled={reset.busy} onClick={runReset}>
          {reset.busy ? 'Resetting...' : 'Reset All Categories'}
        </button>
        <Message text={reset.message} section="other" />
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Enrich with Categories &amp; Market Data</h2>
        <p>
          Import categories, dividend yields, and PE ratios from the lookup CSV. This enhances all tabs with enriched
          data.
        </p>
        <p className="wendle-settings__tip">
          <strong>Tip:</strong> Run this after importing Fidelity CSVs to populate categories and market data.
        </p>
        <button type="button" className="wendle-btn wendle-btn--primary" disabled={enrich.busy} onClick={runEnrich}>
          {enrich.busy ? 'Enriching...' : 'Enrich with Lookup CSV'}
        </button>
        <Message text={enrich.message} section="other" />
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">Appearance</h2>
        <h3>Text Size</h3>
        <div className="wendle-settings__buttons">
          {TEXT_SIZES.map((size) => (
            <button
              key={size}
              type="button"
              className={`wendle-btn wendle-btn--sm ${size === textSize ? 'wendle-btn--accent' : 'wendle-btn--secondary'}`}
              aria-pressed={size === textSize}
              onClick={() => chooseSize(size)}
            >
              {textSizeLabel(size)}
            </button>
          ))}
          {sizeNote && <span className="wendle-settings__size-note">{sizeNote}</span>}
        </div>
        <p className="wendle-muted">Scales body text across the app. Some controls remain fixed for layout stability.</p>
      </section>

      <section className="wendle-panel">
        <h2 className="wendle-section__title">About</h2>
        <p>
          <strong>WENDLE // Terminal</strong> - Swiss-precise portfolio management with neobrutalist clarity
        </p>
        <p className="wendle-muted">
          Built with C++20, SQLite, WebKitGTK and React for fast, secure portfolio analysis and tracking.
        </p>
      </section>

      {guideOpen && <TransactionGuide onClose={() => setGuideOpen(false)} />}
    </div>
  );
}

function TransactionGuide({ onClose }: { onClose: () => void }) {
  return (
    <Modal title="Export from Fidelity (CSV)" onDismiss={onClose}>
      <div className="wendle-guide__columns">
        <div>
          <h3>Required fields</h3>
          <ul>
            <li>Trade date</li>
            <li>Symbol</li>
            <li>BUY / SELL</li>
            <li>Quantity</li>
            <li>Price</li>
          </ul>
        </div>
        <div>
          <h3>Requirements</h3>
          <ul>
            <li>Cover the full period in Performance → "Changes since"</li>
            <li>Export each account separately</li>
          </ul>
        </div>
      </div>
      <p className="wendle-mono">
        Fidelity → Accounts &amp; Trade → Activity &amp; Orders → Set time period → Filter: Trades → Download CSV
      </p>
      <p>
        <em>
          Uploads are idempotent — re-uploading the same file won't double-count. Dividends are not required for
          flow-adjusted gains.
        </em>
      </p>
      <p className="wendle-medium">The export must include trades between your selected snapshot dates.</p>
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--primary" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
