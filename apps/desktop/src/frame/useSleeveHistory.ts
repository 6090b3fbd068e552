// The sleeve history cache and its three loaders. The frame owns it
// (the Portfolio tab, the Intent board and the Flow chart all read it).
import { useEffect, useRef, useState } from 'react';
import {
  EMPTY_CACHE,
  clearedHistories,
  fetchSleeveHistory,
  forgetHistories,
  invalidateHistories,
  isCached,
  mergeHistories,
  type SleeveHistory,
  type SleeveHistoryCache,
} from '../lib/sleeveHistory';
import type { Sleeve } from '../lib/types';

type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export interface SleeveHistoryState {
  cache: SleeveHistoryCache;
  invalidate(ids: string[]): void;
  /** Drops every entry of the ids, performance points included. */
  forget(ids: string[]): void;
  clear(): void;
}

export function useSleeveHistory({
  sleeves,
  isDesktop,
  source,
  structureOpen,
  expanded,
  invoke,
}: {
  sleeves: Sleeve[];
  isDesktop: boolean;
  source: string;
  structureOpen: boolean;
  expanded: Record<string, boolean>;
  invoke: Invoke;
}): SleeveHistoryState {
  const [cache, setCache] = useState<SleeveHistoryCache>(EMPTY_CACHE);
  const cacheRef = useRef(cache);
  cacheRef.current = cache;
  const sleevesRef = useRef(sleeves);
  sleevesRef.current = sleeves;
  const invokeRef = useRef(invoke);
  invokeRef.current = invoke;
  const expandedRun = useRef(0);

  // Fetches the sleeves together; keeps the results only while the sleeve list is the one it started with.
  const fetchAll = async (ids: string[]) => {
    const startedWith = sleevesRef.current;
    const settled = await Promise.allSettled(ids.map((id) => fetchSleeveHistory(invokeRef.current, id)));
    if (sleevesRef.current !== startedWith) return;
    const ok: [string, SleeveHistory][] = [];
    settled.forEach((r, i) => {
      if (r.status === 'fulfilled') ok.push([ids[i], r.value]);
    });
    if (ok.length > 0) setCache((c) => mergeHistories(c, ok));
  };

  const withSymbols = () => sleevesRef.current.filter((s) => (s.symbols ?? []).length > 0);

  // New sleeves: every sleeve that lists symbols and is not cached yet.
  useEffect(() => {
    if (!isDesktop || sleeves.length === 0) return;
    const ids = withSymbols()
      .filter((s) => !isCached(cacheRef.current, s.sleeveId))
      .map((s) => s.sleeveId);
    if (ids.length > 0) void fetchAll(ids);
  }, [sleeves]);

  // The open Structure tab always shows fresh histories.
  useEffect(() => {
    if (!isDesktop || !structureOpen || sleeves.length === 0) return;
    const ids = withSymbols().map((s) => s.sleeveId);
    if (ids.length > 0) void fetchAll(ids);
  }, [structureOpen, sleeves, isDesktop, source]);

  // Expanded sleeves, one after the other; a newer run stops this one.
  useEffect(() => {
    const run = ++expandedRun.current;
    if (!isDesktop) return;
    const ids = Object.keys(expanded).filter((id) => expanded[id] && !isCached(cacheRef.current, id));
    if (ids.length === 0) return;
    void (async () => {
      for (const id of ids) {
        if (expandedRun.current !== run) return;
        const sleeve = sleevesRef.current.find((s) => s.sleeveId === id);
        if (!sleeve || (sleeve.symbols ?? []).length === 0) continue;
        try {
          const h = await fetchSleeveHistory(invokeRef.current, id);
          if (expandedRun.current !== run) return;
          setCache((c) => mergeHistories(c, [[id, h]]));
        } catch (err) {
          console.error(`Failed to load sleeve data for ${id}:`, err);
        }
      }
    })();
  }, [expanded, sleeves, cache.values]);

  return {
    cache,
    invalidate: (ids) => setCache((c) => invalidateHistories(c, ids)),
    forget: (ids) => setCache((c) => forgetHistories(c, ids)),
    clear: () => setCache((c) => clearedHistories(c)),
  };
}
