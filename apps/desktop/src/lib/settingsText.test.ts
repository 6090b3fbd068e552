import { describe, expect, it } from 'vitest';
import {
  MESSAGE_DARK,
  MESSAGE_GREEN,
  MESSAGE_RED,
  dialogPaths,
  enrichmentMessage,
  messageColor,
  transactionImportMessage,
  transactionSummaryLine,
  type MessageSection,
} from './settingsText';
import type { EnrichmentSummary, ImportTransactionSummary } from './types';

const summary = (over: Partial<ImportTransactionSummary>): ImportTransactionSummary => ({
  total_transactions_imported: 0,
  duplicates_skipped: 0,
  accounts_processed: [],
  symbols_found: [],
  import_date: '2024-05-01',
  flows_imported: 0,
  flows_duplicates_skipped: 0,
  ...over,
});

describe('transaction import texts', () => {
  const cases: { over: Partial<ImportTransactionSummary>; line: string; message: string }[] = [
    {
      over: { total_transactions_imported: 12, accounts_processed: ['Z12345678'], symbols_found: ['AAA', 'BBB', 'CCC'], flows_imported: 2 },
      line: '✓ Imported 12 transactions from 1 account | 3 symbols | 2 external flows',
      message: 'Imported 12 transactions + 2 external flows',
    },
    { over: {}, line: '✓ Imported 0 transactions', message: 'Imported 0 transactions' },
    {
      over: {
        total_transactions_imported: 3,
        duplicates_skipped: 4,
        accounts_processed: ['Z1', 'Z2'],
        symbols_found: ['AAA'],
        flows_imported: 1,
        flows_duplicates_skipped: 1,
      },
      line: '✓ Imported 3 transactions (4 duplicates skipped) from 2 accounts | 1 symbol | 1 external flow (1 flow dupe skipped)',
      message: 'Imported 3 transactions + 1 external flow',
    },
    {
      over: { total_transactions_imported: 1, flows_duplicates_skipped: 5 },
      line: '✓ Imported 1 transactions (5 flow dupes skipped)',
      message: 'Imported 1 transactions',
    },
  ];
  for (const c of cases) {
    it(c.line, () => {
      expect(transactionSummaryLine(summary(c.over))).toBe(c.line);
      expect(transactionImportMessage(summary(c.over))).toBe(c.message);
    });
  }
});

describe('message colours', () => {
  const cases: { text: string; section: MessageSection; want: string }[] = [
    { text: 'CSV import failed.', section: 'import', want: MESSAGE_RED },
    { text: 'Imported 3 symbols', section: 'import', want: MESSAGE_DARK },
    { text: 'Database backed up to: /tmp/x.db', section: 'other', want: MESSAGE_GREEN },
    { text: 'Backup failed: io error: denied', section: 'other', want: MESSAGE_RED },
    { text: 'Failed to create snapshot: boom', section: 'snapshot', want: MESSAGE_RED },
    { text: 'snapshot failed quietly', section: 'snapshot', want: MESSAGE_GREEN },
    { text: 'Failed to fetch benchmark data: offline', section: 'benchmark', want: MESSAGE_RED },
    { text: 'Fetching S&P 500 data...', section: 'benchmark', want: MESSAGE_DARK },
  ];
  for (const c of cases) it(`${c.section}: ${c.text}`, () => expect(messageColor(c.text, c.section)).toBe(c.want));
});

describe('dialogPaths', () => {
  const cases: { answer: string | string[] | null | undefined; want: string[] }[] = [
    { answer: null, want: [] },
    { answer: undefined, want: [] },
    { answer: [], want: [] },
    { answer: '/t/a.csv', want: ['/t/a.csv'] },
    { answer: ['/t/a.csv', '/t/b.csv'], want: ['/t/a.csv', '/t/b.csv'] },
  ];
  for (const c of cases) it(JSON.stringify(c.answer), () => expect(dialogPaths(c.answer)).toEqual(c.want));
});

describe('the enrichment message', () => {
  const counts = 'Updated 7 categories, inserted 0 market data, updated 0 existing records';
  const stats = (moved_to_in_market: number, moved_to_ballast: number): EnrichmentSummary => ({
    categories_updated: 7,
    market_data_inserted: 0,
    market_data_updated: 0,
    skipped: 0,
    moved_to_in_market,
    moved_to_ballast,
  });
  const cases: { toInMarket: number; toBallast: number; want: string }[] = [
    { toInMarket: 0, toBallast: 0, want: counts },
    // A bond fund of 10,000 renamed to a category no keyword names.
    { toInMarket: 10_000, toBallast: 0, want: `${counts}; $10,000 moved from ballast to in-market` },
    { toInMarket: 0, toBallast: 2_500.4, want: `${counts}; $2,500 moved from in-market to ballast` },
    { toInMarket: 1_000, toBallast: 36_000, want: `${counts}; $1,000 moved from ballast to in-market, $36,000 moved from in-market to ballast` },
    // Less than half a dollar is no move worth saying.
    { toInMarket: 0.4, toBallast: 0, want: counts },
  ];
  for (const c of cases) it(c.want, () => expect(enrichmentMessage(stats(c.toInMarket, c.toBallast))).toBe(c.want));
});
