// Texts the Settings screen builds from command replies, and the colour rule of
// its message lines.
import { formatWholeDollars } from './format';
import type { BenchmarkDataStatus, EnrichmentSummary, ImportTransactionSummary } from './types';

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function transactionImportMessage(s: ImportTransactionSummary): string {
  let text = `Imported ${s.total_transactions_imported} transactions`;
  if (s.flows_imported > 0) {
    text += ` + ${s.flows_imported} ${plural(s.flows_imported, 'external flow', 'external flows')}`;
  }
  return text;
}

export function transactionSummaryLine(s: ImportTransactionSummary): string {
  const accounts = s.accounts_processed?.length ?? 0;
  const symbols = s.symbols_found?.length ?? 0;
  let text = `✓ Imported ${s.total_transactions_imported} transactions`;
  if (s.duplicates_skipped > 0) text += ` (${s.duplicates_skipped} duplicates skipped)`;
  if (accounts > 0) text += ` from ${accounts} ${plural(accounts, 'account', 'accounts')}`;
  if (symbols > 0) text += ` | ${symbols} ${plural(symbols, 'symbol', 'symbols')}`;
  if (s.flows_imported > 0) {
    text += ` | ${s.flows_imported} ${plural(s.flows_imported, 'external flow', 'external flows')}`;
  }
  if (s.flows_duplicates_skipped > 0) {
    const n = s.flows_duplicates_skipped;
    text += ` (${n} ${plural(n, 'flow dupe', 'flow dupes')} skipped)`;
  }
  return text;
}

export function yieldsImportMessage(s: EnrichmentSummary): string {
  return `Updated ${s.market_data_updated + s.market_data_inserted} symbols with yields`;
}

export function yieldsStatsLine(s: EnrichmentSummary): string {
  return `✓ Updated ${s.market_data_updated} symbols, inserted ${s.market_data_inserted} new records`;
}

/** The counts, then what the new categories moved across today's split, each way that is not $0. */
export function enrichmentMessage(s: EnrichmentSummary): string {
  const counts =
    `Updated ${s.categories_updated} categories, inserted ${s.market_data_inserted} market data, ` +
    `updated ${s.market_data_updated} existing records`;
  const moves = [
    [s.moved_to_in_market, 'from ballast to in-market'],
    [s.moved_to_ballast, 'from in-market to ballast'],
  ] as const;
  const moved = moves.filter(([amount]) => Math.round(amount ?? 0) !== 0).map(([amount, way]) => `${formatWholeDollars(amount)} moved ${way}`);
  return moved.length === 0 ? counts : `${counts}; ${moved.join(', ')}`;
}

export function benchmarkPanelText(s: BenchmarkDataStatus): string {
  return `✓ Fetched ${s.record_count} S&P 500 daily prices (${s.earliest_date} to ${s.latest_date})`;
}

/**
 * The three imports and the benchmark write in dark text, the other sections in
 * green; any failure is red. The snapshot and benchmark sections spell their
 * failures "Failed", the others "failed".
 */
export type MessageSection = 'import' | 'benchmark' | 'snapshot' | 'other';

export const MESSAGE_RED = '#c53030';
export const MESSAGE_DARK = '#2d3748';
export const MESSAGE_GREEN = '#22863a';

export function messageColor(text: string, section: MessageSection): string {
  const failureWord = section === 'snapshot' || section === 'benchmark' ? 'Failed' : 'failed';
  if (text.includes(failureWord)) return MESSAGE_RED;
  return section === 'import' || section === 'benchmark' ? MESSAGE_DARK : MESSAGE_GREEN;
}

/** A dialog answer as a list of paths: null or nothing chosen gives an empty list. */
export function dialogPaths(answer: string | string[] | null | undefined): string[] {
  if (answer === null || answer === undefined) return [];
  return Array.isArray(answer) ? answer : [answer];
}
