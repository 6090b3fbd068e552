// Settings' "Import Data": the positions, transaction and yields imports.
import { useFrame } from '../../frame/frame';
import { failureText } from '../../lib/errors';
import {
  dialogPaths,
  transactionImportMessage,
  transactionSummaryLine,
  yieldsImportMessage,
  yieldsStatsLine,
} from '../../lib/settingsText';
import type { EnrichmentSummary, ImportTransactionSummary } from '../../lib/types';
import { CSV_FILTER, Message, Summary, useAction } from './useAction';

/** `onShowGuide` opens the transaction export guide, which the screen shows over the page. */
export function ImportSection({ onShowGuide }: { onShowGuide: () => void }) {
  const frame = useFrame();
  const { upload } = frame.onboarding;
  const txn = useAction<ImportTransactionSummary>('Desktop build required for transaction import.');
  const yields = useAction<EnrichmentSummary>('Desktop build required for yields import.');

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
      const summary = await frame.invokeDirect('import_transaction_csvs', { csvPaths: paths });
      txn.show(transactionImportMessage(summary), summary);
      // The import may bring accounts the labels section has not seen yet.
      await frame.loadAccountAliases();
      await frame.loadPortfolio();
      await frame.loadPerformanceData();
      frame.clearImportCaches();
    } catch (err) {
      txn.fail(err, failureText('Transaction import failed', err));
    }
  };

  const importYields = async () => {
    if (!yields.ready()) return;
    const [path] = dialogPaths(await frame.openDialog({ multiple: false, filters: CSV_FILTER }));
    if (!path) return yields.show('No CSV file selected.');
    yields.start('Importing yields…');
    try {
      const stats = await frame.invokeDirect('import_yields_from_csv', { yieldsCsvPath: path });
      yields.show(yieldsImportMessage(stats), stats);
      await frame.loadPortfolio();
      await frame.loadPerformanceData();
    } catch (err) {
      yields.fail(err, failureText('Yields import failed', err));
    }
  };

  return (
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
          <button type="button" className="wendle-link" onClick={onShowGuide}>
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
  );
}
