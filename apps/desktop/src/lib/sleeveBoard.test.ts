import { describe, expect, test } from 'vitest';
import { combinedChange, gainStack, holdingsOf, periodChange, periodStart, share1, unsleevedItems } from './sleeveBoard';
import type { PortfolioSymbol, SleevePerformancePoint } from './types';

const sym = (symbol: string, totalValue: number, totalGainLoss = 0, totalCostBasis = 0): PortfolioSymbol =>
  ({ symbol, description: null, category: 'ETF - Growth', totalValue, totalGainLoss, totalCostBasis, gainLossPercent: 0, totalQuantity: 1, rows: [] }) as PortfolioSymbol;
const pt = (snapshotDate: string, totalValue: number, totalCostBasis: number, isApproximate = false): SleevePerformancePoint => ({
  snapshotDate,
  totalValue,
  totalCostBasis,
  gainLossPercent: null,
  isApproximate,
});

describe('periodStart', () => {
  const now = new Date('2025-03-15T12:00:00Z');
  test.each([
    ['all', null],
    ['ytd', '2025-01-01'],
    ['1M', '2025-02-13'],
    ['3M', '2024-12-14'],
    ['6M', '2024-09-14'],
  ] as const)('%s', (w, expected) => expect(periodStart(w, now)).toBe(expected));
});

describe('periodChange', () => {
  const now = new Date('2025-03-15T12:00:00Z');
  const cases: { name: string; points: SleevePerformancePoint[]; window: 'all' | 'ytd'; want: ReturnType<typeof periodChange> }[] = [
    { name: 'one point', points: [pt('2025-01-02', 100, 90)], window: 'all', want: null },
    {
      name: 'gain change over the larger basis',
      points: [pt('2024-06-01', 1000, 900), pt('2024-12-01', 1500, 1300, true), pt('2025-03-01', 1600, 1400)],
      window: 'all',
      want: { dollar: 100, basis: 1400, percent: (100 / 1400) * 100, isApproximate: true },
    },
    {
      name: 'window keeps fewer than two points',
      points: [pt('2024-06-01', 1000, 900), pt('2025-01-02', 1100, 900)],
      window: 'ytd',
      want: null,
    },
    {
      name: 'window drops the approximate early point',
      points: [pt('2024-06-01', 1000, 900, true), pt('2025-01-02', 1100, 1000), pt('2025-03-01', 1000, 1000)],
      window: 'ytd',
      want: { dollar: -100, basis: 1000, percent: -10, isApproximate: false },
    },
    {
      name: 'no basis gives a null percent',
      points: [pt('2025-01-02', 0, 0), pt('2025-03-01', 0, 0)],
      window: 'all',
      want: { dollar: 0, basis: 0, percent: null, isApproximate: false },
    },
  ];
  test.each(cases)('$name', ({ points, window, want }) => {
    const got = periodChange(points, window, now);
    if (want === null) expect(got).toBeNull();
    else expect(got).toEqual({ ...want, percent: want.percent === null ? null : expect.closeTo(want.percent, 9) });
  });

  test('combined change sums the sleeves that have a percent', () => {
    const a = { dollar: 100, basis: 1000, percent: 10, isApproximate: false };
    const b = { dollar: -50, basis: 500, percent: -10, isApproximate: true };
    const none = { dollar: 5, basis: 0, percent: null, isApproximate: true };
    expect(combinedChange([a, b, none, null])).toEqual({ dollar: 50, basis: 1500, percent: (50 / 1500) * 100, isApproximate: true });
    expect(combinedChange([none, null])).toBeNull();
  });
});

describe('holdings and pools', () => {
  const symbols = [sym('AAA', 1000, 100, 900), sym('BBB', 200, -20, 220), sym('CCC', 50)];
  test('a listed symbol the portfolio no longer holds counts nowhere', () => {
    const held = holdingsOf({ symbols: ['AAA', 'GONE'] }, symbols);
    expect(held.map((h) => h.symbol)).toEqual(['AAA']);
  });
  test('gain stack and the unsleeved pool', () => {
    expect(gainStack([symbols[0], symbols[1]])).toEqual({ gain: 80, basis: 1120, percent: (80 / 1120) * 100 });
    expect(gainStack([symbols[2]]).percent).toBe(0);
    expect(unsleevedItems(symbols, [{ symbols: ['BBB'] }]).map((i) => [i.symbol, i.value])).toEqual([
      ['AAA', 1000],
      ['CCC', 50],
    ]);
    expect(share1(50, 0)).toBe('0.0');
    expect(share1(25, 200)).toBe('12.5');
  });
});
