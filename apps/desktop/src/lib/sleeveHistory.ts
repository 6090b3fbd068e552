// The page-wide cache of per-sleeve histories: four maps keyed by sleeve id.
// A sleeve counts as cached when it has value points.
import { list, type Invoke } from './replies';
import type { SleevePerformancePoint, SleeveSymbolValuePoint, SleeveTransactionDto, SleeveValuePoint } from './types';

export interface SleeveHistoryCache {
  values: Record<string, SleeveValuePoint[]>;
  trades: Record<string, SleeveTransactionDto[]>;
  performance: Record<string, SleevePerformancePoint[]>;
  symbols: Record<string, SleeveSymbolValuePoint[]>;
}

export interface SleeveHistory {
  values: SleeveValuePoint[];
  trades: SleeveTransactionDto[];
  performance: SleevePerformancePoint[];
  symbols: SleeveSymbolValuePoint[];
}

export const EMPTY_CACHE: SleeveHistoryCache = { values: {}, trades: {}, performance: {}, symbols: {} };

export const isCached = (cache: SleeveHistoryCache, id: string) => Object.hasOwn(cache.values, id);

/** The four requests of one sleeve at once; fails as a whole when any fails. */
export async function fetchSleeveHistory(invoke: Invoke, sleeveId: string): Promise<SleeveHistory> {
  const [values, trades, performance, symbols] = await Promise.all([
    invoke('get_sleeve_value_history', { sleeveId }),
    invoke('get_sleeve_transactions', { sleeveId }),
    invoke('get_sleeve_performance_history', { sleeveId }),
    invoke('get_sleeve_symbol_history', { sleeveId }),
  ]);
  return {
    values: list(values),
    trades: list(trades),
    performance: list(performance),
    symbols: list(symbols),
  };
}

/** The cache with the fetched sleeves' four lists set; other entries stay. */
export function mergeHistories(cache: SleeveHistoryCache, fetched: [string, SleeveHistory][]): SleeveHistoryCache {
  if (fetched.length === 0) return cache;
  const next = {
    values: { ...cache.values },
    trades: { ...cache.trades },
    performance: { ...cache.performance },
    symbols: { ...cache.symbols },
  };
  for (const [id, h] of fetched) {
    next.values[id] = h.values;
    next.trades[id] = h.trades;
    next.performance[id] = h.performance;
    next.symbols[id] = h.symbols;
  }
  return next;
}

/** Drops the value points, trades and per-symbol points of the ids; performance points stay until refetched. */
export function invalidateHistories(cache: SleeveHistoryCache, ids: string[]): SleeveHistoryCache {
  if (!ids.some((id) => isCached(cache, id) || Object.hasOwn(cache.trades, id) || Object.hasOwn(cache.symbols, id))) {
    return cache;
  }
  const drop = <T>(m: Record<string, T>) => {
    const out = { ...m };
    for (const id of ids) delete out[id];
    return out;
  };
  return { values: drop(cache.values), trades: drop(cache.trades), performance: cache.performance, symbols: drop(cache.symbols) };
}

/** Drops all four entries of the ids: a sleeve without symbols has no history to show, not even its last return. */
export function forgetHistories(cache: SleeveHistoryCache, ids: string[]): SleeveHistoryCache {
  const maps = [cache.values, cache.trades, cache.performance, cache.symbols];
  if (!ids.some((id) => maps.some((m) => Object.hasOwn(m, id)))) return cache;
  const drop = <T>(m: Record<string, T>) => {
    const out = { ...m };
    for (const id of ids) delete out[id];
    return out;
  };
  return { values: drop(cache.values), trades: drop(cache.trades), performance: drop(cache.performance), symbols: drop(cache.symbols) };
}

/** What a change of data source or an import leaves: the performance points only. */
export const clearedHistories = (cache: SleeveHistoryCache): SleeveHistoryCache => ({
  values: {},
  trades: {},
  performance: cache.performance,
  symbols: {},
});
