// The Portfolio tab's per-symbol caches: price history, aggregated trades and the
// trades of the last 365 days. Held by the frame (portfolio domain); emptied on a
// change of data source and after imports.
import type { AggregatedTrade, SymbolPricePoint, TransactionDetailDto } from './types';

export type { SymbolPricePoint, TransactionDetailDto } from './types';

export interface SymbolCaches {
  prices: Record<string, SymbolPricePoint[]>;
  trades: Record<string, AggregatedTrade[]>;
  transactions: Record<string, TransactionDetailDto[]>;
}

export const EMPTY_SYMBOL_CACHES: SymbolCaches = { prices: {}, trades: {}, transactions: {} };

export type SymbolCachesUpdate = (update: (c: SymbolCaches) => SymbolCaches) => void;

/** The cache with one symbol's entry of one map set. */
export function withEntry<K extends keyof SymbolCaches>(
  c: SymbolCaches,
  map: K,
  symbol: string,
  value: SymbolCaches[K][string],
): SymbolCaches {
  return { ...c, [map]: { ...c[map], [symbol]: value } };
}
