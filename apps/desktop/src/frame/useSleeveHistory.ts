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
import type { Invoke } from '../lib/replies';
import type { Sleeve } from '../lib/types';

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
  // The sleeves being fetched, with the sleeve list each fetch started for: the
  // three loaders often want the same sleeve in one action (a new list, the
  // open tab, an expanded sleeve), and it is fetched once for that list.
  const inFlight = useRef(new Map<string, Sleeve[]>());
  const fetching = (id: string) => inFlight.current.get(id) === sleevesRef.current;

  /** One sleeve's fetch, unless one for the current list is on its way (then null). */
  const fetchOne = (id: string): Promise<SleeveHistory> | null => {
    if (fetching(id)) return null;
    const startedWith = sleevesRef.current;
    inFlight.current.set(id, startedWith);
    const done = () => {
      if (inFlight.current.get(id) === startedWith) inFlight.current.delete(id);
    };
    const reply = fetchSleeveHistory(invokeRef.current, id);
    reply.then(done, done);
    return reply;
  };

  // Fetches the sleeves together; keeps the results only while the sleeve list is the one it started with.
  const fetchAll = async (ids: string[]) => {
    const startedWith = sleevesRef.current;
    const started = ids.map((id) => [id, fetchOne(id)] as const).filter((x): x is readonly [string, Promise<SleeveHistory>] => x[1] !== null);
    if (started.length === 0) return;
    const settled = await Promise.allSettled(started.map(([, reply]) => reply));
    if (sleevesRef.current !== startedWith) return;
    const ok: [string, SleeveHistory][] = [];
    settled.forEach((r, i) => {
      if (r.status === 'fulfilled') ok.push([started[i][0], r.value]);
    });
    if (ok.length > 0) setCache((c) => mergeHistories(c, ok));
  };

  const withSymbols = () => sleevesRef.current.filter((s) => (s.symbols ?? []).length > 0);

  // New sleeves, and those whose histories were dropped: every sleeve that lists symbols and is not cached.
  useEffect(() => {
    if (!isDesktop || sleeves.length === 0) return;
    const ids = withSymbols()
      .filter((s) => !isCached(cacheRef.current, s.sleeveId))
      .map((s) => s.sleeveId);
    if (ids.length > 0) void fetchAll(ids);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fetchAll is new each render; isDesktop is fixed for the page's life
  }, [sleeves, cache.values]);

  // The open Structure tab always shows fresh histories: once per visit (and per new list while open).
  useEffect(() => {
    if (!isDesktop || !structureOpen || sleeves.length === 0) return;
    const ids = withSymbols().map((s) => s.sleeveId);
    if (ids.length > 0) void fetchAll(ids);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fetchAll is new each render and reads the latest state when called
  }, [structureOpen, sleeves, isDesktop, source]);

  // Expanded sleeves not cached (one whose fetch failed is tried again here), one after the other; a newer run stops this one.
  useEffect(() => {
    const run = ++expandedRun.current;
    if (!isDesktop) return;
    const ids = Object.keys(expanded).filter((id) => expanded[id] && !isCached(cacheRef.current, id) && !fetching(id));
    if (ids.length === 0) return;
    void (async () => {
      for (const id of ids) {
        if (expandedRun.current !== run) return;
        const sleeve = sleevesRef.current.find((s) => s.sleeveId === id);
        if (!sleeve || (sleeve.symbols ?? []).length === 0) continue;
        const reply = fetchOne(id);
        if (!reply) continue;
        try {
          const h = await reply;
          if (expandedRun.current !== run) return;
          setCache((c) => mergeHistories(c, [[id, h]]));
        } catch (err) {
          console.error(`Failed to load sleeve data for ${id}:`, err);
        }
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- fetchOne is new each render; isDesktop is fixed for the page's life
  }, [expanded, sleeves, cache.values]);

  return {
    cache,
    invalidate: (ids) => setCache((c) => invalidateHistories(c, ids)),
    forget: (ids) => setCache((c) => forgetHistories(c, ids)),
    clear: () => setCache((c) => clearedHistories(c)),
  };
}
