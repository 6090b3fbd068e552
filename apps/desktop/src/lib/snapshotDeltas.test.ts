import { describe, expect, it } from 'vitest';
import { headerDelta, snapshotDeltas } from './snapshotDeltas';
import type { PortfolioSnapshotDto, SnapshotHoldingDto } from './types';

const snap = (id: number, date: string, total: number): PortfolioSnapshotDto => ({
  snapshot_id: id,
  snapshot_date: date,
  total_value: total,
  in_market_value: total,
  ballast_value: 0,
  num_holdings: 1,
});
const holding = (symbol: string, totalValue: number, quantity: number | null, currentPrice: number | null): SnapshotHoldingDto => ({
  symbol,
  totalValue,
  quantity,
  currentPrice,
  gainLossDollar: null,
  gainLossPercent: null,
  category: null,
  accountPositions: 1,
});

describe('headerDelta', () => {
  it('needs two snapshots', () => expect(headerDelta([snap(1, '2024-03-05', 100)])).toBeNull());
  it('compares the two newest', () =>
    expect(headerDelta([snap(3, '2024-03-06', 101_000), snap(2, '2024-03-05', 100_000), snap(1, '2024-03-01', 5)])).toEqual({
      previousDate: '2024-03-05',
      dollarChange: 1000,
      percentChange: 1,
    }));
  it('has no percent over an empty previous total', () =>
    expect(headerDelta([snap(2, '2024-03-06', 50), snap(1, '2024-03-05', 0)])?.percentChange).toBeNull());
});

describe('snapshotDeltas', () => {
  const previous = [
    holding('AAA', 1000, 10, 100),
    holding('BBB', 500, 5, 0),
    holding('CCC', 0, 0, 0),
    holding('DDD', 200, null, null),
  ];
  const newest = [
    holding('AAA', 1320, 12, 110),
    holding('BBB', 600, 5, 120),
    holding('CCC', 40, 1, 40),
    holding('DDD', 250, 2, null),
    holding('MMKT**', 75, 75, 1),
  ];
  const got = snapshotDeltas(newest, previous, '2024-03-05');
  const cases: { symbol: string; want: unknown }[] = [
    { symbol: 'AAA', want: { pct: 10, dollarChange: 120, previousDate: '2024-03-05' } },
    { symbol: 'BBB', want: { pct: 20, dollarChange: 100, previousDate: '2024-03-05' } },
    { symbol: 'CCC', want: undefined },
    { symbol: 'DDD', want: { pct: 25, dollarChange: 50, previousDate: '2024-03-05' } },
    { symbol: 'MMKT**', want: { status: 'NEW', previousDate: '2024-03-05' } },
  ];
  for (const c of cases) it(c.symbol, () => expect(got[c.symbol]).toEqual(c.want));
});
