// The Portfolio tab's per-symbol caches: price history, aggregated trades and the
// trades of the last 365 days. Held by the frame (portfolio domain); emptied on a
// change of data source and after imports.
import type { AggregatedTrade } from './portfolioView';

export interface SymbolPricePoint {
  snapshotDate: string;
  currentPrice: number | null;
}

export interface TransactionDetailDto {
  order_date: string;
  settlement_date: string | null;
  symbol: string;
  action_type: string;
  quantity: number;
  price: number;
  amount: number;
  [key: string]: unknown;
}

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
