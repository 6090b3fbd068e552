// The six preferences the page keeps in the web view's local storage, each read
// and written behind a guard: a storage that is disabled or throws (private mode,
// a locked-down web view) yields the default instead of breaking the start.
import type { DataSource } from './types';

export const KEY_DATA_SOURCE = 'wendle_data_source';
export const KEY_TEXT_SIZE = 'wendle_text_size';
export const KEY_LEDGER_SORT = 'wendle:ledgerSort';
export const KEY_DECISION_PRICES_UPDATED_AT = 'wendle:decisionPricesUpdatedAt';
/** The demo's own refresh time: each source's decision prices are refreshed apart. */
export const KEY_DEMO_DECISION_PRICES_UPDATED_AT = 'wendle:demoDecisionPricesUpdatedAt';
export const KEY_PERFORMANCE_VISIBLE_LINES = 'wendle:performanceVisibleLines';

export type TextSize = 'compact' | 'standard' | 'comfortable';
export const TEXT_SIZES: readonly TextSize[] = ['compact', 'standard', 'comfortable'];
export const TEXT_SIZE_PX: Record<TextSize, number> = { compact: 14, standard: 16, comfortable: 18 };

/** Something shaped like `localStorage`; a getter so that even reaching it may throw. */
export type StorageSource = () => Pick<Storage, 'getItem' | 'setItem'>;

export const browserStorage: StorageSource = () => window.localStorage;

export function readRaw(storage: StorageSource, key: string): string | null {
  try {
    return storage().getItem(key);
  } catch {
    return null;
  }
}

export function writeRaw(storage: StorageSource, key: string, value: string): void {
  try {
    storage().setItem(key, value);
  } catch {
    // A storage that refuses writes only costs the preference, never the page.
  }
}

/** The key under which a source keeps the time of its last decision-price refresh. */
export function decisionPricesKey(source: DataSource): string {
  return source === 'Demo' ? KEY_DEMO_DECISION_PRICES_UPDATED_AT : KEY_DECISION_PRICES_UPDATED_AT;
}

export function parseDataSource(stored: string | null): DataSource {
  return stored === 'Portfolio' ? 'Portfolio' : 'Demo';
}

export function parseTextSize(stored: string | null): TextSize {
  return (TEXT_SIZES as readonly (string | null)[]).includes(stored) ? (stored as TextSize) : 'standard';
}

export function readDataSource(storage: StorageSource = browserStorage): DataSource {
  return parseDataSource(readRaw(storage, KEY_DATA_SOURCE));
}

export function readTextSize(storage: StorageSource = browserStorage): TextSize {
  return parseTextSize(readRaw(storage, KEY_TEXT_SIZE));
}

export function textSizeLabel(size: TextSize): string {
  return size.charAt(0).toUpperCase() + size.slice(1);
}

export interface LedgerSort {
  key: string;
  dir: 'asc' | 'desc';
}
export const DEFAULT_LEDGER_SORT: LedgerSort = { key: 'dateRange', dir: 'asc' };

export function parseLedgerSort(stored: string | null): LedgerSort {
  try {
    const v: unknown = stored === null ? null : JSON.parse(stored);
    if (isPlainObject(v) && typeof v.key === 'string' && (v.dir === 'asc' || v.dir === 'desc')) {
      return { key: v.key, dir: v.dir };
    }
  } catch {
    // unparsable: the default stands
  }
  return { ...DEFAULT_LEDGER_SORT };
}

export type PerformanceLines = Record<'total' | 'flowAdjusted' | 'inMarket' | 'ballast' | 'sp500', boolean>;
export const DEFAULT_PERFORMANCE_LINES: PerformanceLines = {
  total: true,
  flowAdjusted: false,
  inMarket: false,
  ballast: false,
  sp500: true,
};

export function parsePerformanceLines(stored: string | null): PerformanceLines {
  try {
    const v: unknown = stored === null ? null : JSON.parse(stored);
    if (isPlainObject(v)) return { ...DEFAULT_PERFORMANCE_LINES, ...v } as PerformanceLines;
  } catch {
    // unparsable: the default stands
  }
  return { ...DEFAULT_PERFORMANCE_LINES };
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}
