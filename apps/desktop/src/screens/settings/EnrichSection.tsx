// Settings' "Enrich with Categories & Market Data" from a lookup CSV.
import { useFrame } from '../../frame/frame';
import { failureText } from '../../lib/errors';
import { dialogPaths, enrichmentMessage } from '../../lib/settingsText';
import type { EnrichmentSummary } from '../../lib/types';
import { Message, useAction } from './useAction';

export function EnrichSection() {
  const frame = useFrame();
  const enrich = useAction<EnrichmentSummary>('Desktop build required for enrichment.');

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
      const stats = await frame.invokeDirect('enrich_portfolio_with_categories', {
        lookupCsvPath: file,
      });
      enrich.show(enrichmentMessage(stats), stats);
      await frame.loadPortfolio();
    } catch (err) {
      enrich.fail(err, failureText('Enrichment failed', err));
    }
  };

  return (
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
  );
}
