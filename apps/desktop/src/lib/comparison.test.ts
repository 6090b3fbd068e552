import { describe, expect, it } from 'vitest';
import { basisAdjustedChange, compareSnapshots, detectSplit, liveTotals, topAllTimeGainers, withLiveTotals } from './comparison';
import type { PortfolioSnapshotDto, PortfolioSymbol, SnapshotHoldingDto } from './types';

const h = (
  symbol: string,
  quantity: number | null,
  currentPrice: number | null,
  extra: Partial<SnapshotHoldingDto> = {},
): SnapshotHoldingDto => ({
  symbol,
  quantity,
  currentPrice,
  totalValue: extra.totalValue ?? (quantity ?? 0) * (currentPrice ?? 0),
  gainLossDollar: null,
  gainLossPercent: null,
  category: null,
  accountPositions: 1,
  ...extra,
});

describe('detectSplit', () => {
  const cases: { name: string; a: SnapshotHoldingDto; b: SnapshotHoldingDto; split: boolean }[] = [
    { name: '2-for-1 with a 1% value move', a: h('AAA', 100, 200), b: h('AAA', 200, 101), split: true },
    { name: 'price ratio 0.45 is outside 10%', a: h('AAA', 100, 200), b: h('AAA', 200, 90), split: false },
    { name: '1-for-3 reverse', a: h('AAA', 300, 10), b: h('AAA', 100, 30), split: true },
    { name: '3-for-2', a: h('AAA', 100, 30), b: h('AAA', 150, 20), split: true },
    { name: 'a missing price is no split', a: h('AAA', 100, null), b: h('AAA', 200, 100), split: false },
    { name: 'an ordinary purchase', a: h('AAA', 100, 50), b: h('AAA', 130, 51), split: false },
  ];
  for (const c of cases) it(c.name, () => expect(detectSplit(c.a, c.b)).toBe(c.split));
});

describe('basisAdjustedChange', () => {
  it('measures the gain change against the larger basis', () =>
    expect(basisAdjustedChange({ startValue: 1000, startGain: 100, endValue: 1600, endGain: 200 })).toEqual({
      dollar: 100,
      percent: expect.closeTo(100 / 14, 9),
      basis: 1400,
    }));
  it('has no percent without a basis', () =>
    expect(basisAdjustedChange({ startValue: 0, startGain: 0, endValue: 0, endGain: 50 }).percent).toBeNull());
});

describe('compareSnapshots', () => {
  it('lists a split as an addition but not as a decline', () => {
    const r = compareSnapshots([h('AAA', 100, 200)], [h('AAA', 200, 101)], '2024-05-01');
    expect(r.splits).toEqual([
      { snapshotDate: '2024-05-01', symbol: 'AAA', oldQuantity: 100, newQuantity: 200, currentPrice: 101, currentValue: 20200 },
    ]);
    expect(r.declines).toEqual([]);
    expect(r.additions).toEqual([{ symbol: 'AAA', value: 100 * 101 }]);
  });

  it('drops a gain that only came from added money and marks the mode', () => {
    const older = [h('AAA', 10, 100, { totalValue: 1000, gainLossDollar: 200 })];
    const newer = [h('AAA', 15, 100, { totalValue: 1500, gainLossDollar: 200 })];
    const r = compareSnapshots(older, newer);
    expect(r.gainers).toEqual([]);
    expect(r.mode).toBe('basis-adjusted');
  });

  it('keeps snapshot-based gainers above 100, largest first, at most 10', () => {
    const older = Array.from({ length: 12 }, (_, i) => h(`S${i}`, 1, 1000));
    const newer = Array.from({ length: 12 }, (_, i) => h(`S${i}`, 1, 1000 + 50 * i));
    const r = compareSnapshots(older, newer);
    expect(r.mode).toBe('snapshot');
    expect(r.gainers.map((g) => g.symbol)).toEqual(['S11', 'S10', 'S9', 'S8', 'S7', 'S6', 'S5', 'S4', 'S3']);
    expect(r.gainers[0]).toEqual({ symbol: 'S11', dollarChange: 550, percentChange: expect.closeTo(55, 9) });
  });

  it('lists declines strictly below -100, by gain change or by price', () => {
    const older = [
      h('GGG', 10, 100, { gainLossDollar: 500 }),
      h('PPP', 10, 100),
      h('EDG', 10, 100),
    ];
    const newer = [
      h('GGG', 10, 70, { gainLossDollar: 200 }),
      h('PPP', 10, 89.999),
      h('EDG', 10, 90),
    ];
    const r = compareSnapshots(older, newer);
    expect(r.declines.map((d) => d.symbol)).toEqual(['GGG', 'PPP']);
    expect(r.declines[0].dollarImpact).toBe(-300);
    expect(r.declines[0].percentChange).toBeCloseTo((-300 / 500) * 100);
    expect(r.declines[1].percentChange).toBeCloseTo(-10.001);
  });

  it('lists a full sale among the reductions only, and prices it from the old value without a price', () => {
    const older = [h('SLD', 10, 50), h('NOP', 4, null, { totalValue: 400 })];
    const newer = [h('NOP', 1, null, { totalValue: 100 })];
    const r = compareSnapshots(older, newer);
    expect(r.gainers).toEqual([]);
    expect(r.declines).toEqual([]);
    expect(r.reductions).toEqual([
      { symbol: 'SLD', previousValue: 500 },
      { symbol: 'NOP', previousValue: 300 },
    ]);
  });

  it('values additions and reductions at a price of 0 as 0; only a missing price falls back to value ÷ quantity', () => {
    const older = [h('ZER', 10, 0, { totalValue: 500 }), h('MIS', 10, null, { totalValue: 500 })];
    const newer = [h('ZER', 4, 0, { totalValue: 200 }), h('MIS', 4, null, { totalValue: 200 }), h('NEW', 5, 0, { totalValue: 250 })];
    const r = compareSnapshots(older, newer);
    expect(r.reductions).toEqual([
      { symbol: 'MIS', previousValue: 300 },
      { symbol: 'ZER', previousValue: 0 },
    ]);
    expect(r.additions).toEqual([{ symbol: 'NEW', value: 0 }]);
  });
});

describe('top-5 all-time gainers', () => {
  const sym = (symbol: string, gain: number, pct: number, basis: number) =>
    ({ symbol, totalGainLoss: gain, gainLossPercent: pct, totalCostBasis: basis }) as unknown as PortfolioSymbol;
  it('orders by dollars and by percent and skips losses and missing bases', () => {
    const r = topAllTimeGainers([sym('AAA', 500, 5, 10000), sym('BBB', 100, 50, 200), sym('CCC', -5, -1, 100), sym('DDD', 50, 1, 0)]);
    expect(r.byDollar.map((g) => g.symbol)).toEqual(['AAA', 'BBB']);
    expect(r.byPercent.map((g) => g.symbol)).toEqual(['BBB', 'AAA']);
    expect(r.byDollar[0]).toEqual({ symbol: 'AAA', costBasis: 10000, gainDollar: 500, gainPercent: 5 });
  });
});

describe('live totals', () => {
  const sym = (symbol: string, category: string | null, totalValue: number) => ({ symbol, category, totalValue }) as PortfolioSymbol;
  it('splits by the ballast rule of the stored snapshots', () => {
    const t = liveTotals(
      [sym('AAA', 'ETF - US', 100), sym('MMKT', 'money market', 10), sym('TTT', 'Treasuries', 5), sym('zzz', null, 1)],
      ['ZZZ'],
    );
    // ballast: MMKT 10 + TTT 5 ("Treasuries") + zzz 1 (listed) = 16; in-market AAA 100; total 116
    expect(t).toEqual({ total: 116, inMarket: 100, ballast: 16 });
  });
  it('replaces only a snapshot dated today (UTC)', () => {
    const s = (date: string): PortfolioSnapshotDto => ({
      snapshot_id: 1,
      snapshot_date: date,
      total_value: 1,
      in_market_value: 1,
      ballast_value: 0,
      num_holdings: 1,
    });
    const live = { total: 9, inMarket: 7, ballast: 2 };
    expect(withLiveTotals([s('2024-05-01')], '2024-05-01', '2024-05-01', live)[0].total_value).toBe(9);
    expect(withLiveTotals([s('2024-04-30')], '2024-04-30', '2024-05-01', live)[0].total_value).toBe(1);
    expect(withLiveTotals([s('2024-05-01')], null, '2024-05-01', live)[0].total_value).toBe(1);
  });
});
