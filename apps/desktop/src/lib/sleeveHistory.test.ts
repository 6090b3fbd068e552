import { expect, test } from 'vitest';
import { clearedHistories, forgetHistories, invalidateHistories, isCached, mergeHistories, type SleeveHistory } from './sleeveHistory';

const h = (v: number): SleeveHistory => ({
  values: [{ snapshotDate: '2025-01-01', totalValue: v }],
  trades: [],
  performance: [{ snapshotDate: '2025-01-01', totalValue: v, totalCostBasis: v, gainLossPercent: 0, isApproximate: false }],
  symbols: [],
});

test('merge, invalidate and clear keep the performance points', () => {
  let c = mergeHistories({ values: {}, trades: {}, performance: {}, symbols: {} }, [
    ['s1', h(1)],
    ['s2', h(2)],
  ]);
  expect(isCached(c, 's1') && isCached(c, 's2')).toBe(true);
  c = invalidateHistories(c, ['s1']);
  expect(isCached(c, 's1')).toBe(false);
  expect(isCached(c, 's2')).toBe(true);
  expect(c.performance.s1).toHaveLength(1);
  c = clearedHistories(c);
  expect(Object.keys(c.values)).toEqual([]);
  expect(Object.keys(c.performance)).toEqual(['s1', 's2']);
});

test('forgetting a sleeve drops all four entries, performance points included; others stay', () => {
  const c = mergeHistories({ values: {}, trades: {}, performance: {}, symbols: {} }, [
    ['s1', h(1)],
    ['s2', h(2)],
  ]);
  const f = forgetHistories(invalidateHistories(c, ['s1']), ['s1']);
  for (const m of [f.values, f.trades, f.performance, f.symbols]) expect(Object.keys(m)).toEqual(['s2']);
  expect(forgetHistories(f, ['s1'])).toBe(f);
});
