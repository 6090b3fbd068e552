import { describe, expect, test } from 'vitest';
import {
  buildSleeveChart,
  formatQuantity,
  formatTradePrice,
  percentTooltipLines,
  tradeTooltipLines,
  yTick,
  yTickLabels,
} from './sleeveChart';
import type { SleevePerformancePoint, SleeveTransactionDto } from './types';

const dates = ['2024-03-05', '2024-04-01', '2024-05-01'];
const values = (vs: number[]) => vs.map((totalValue, i) => ({ snapshotDate: dates[i], totalValue }));
const perf = (approx: boolean[], pct = [1, 2, 3]): SleevePerformancePoint[] =>
  approx.map((isApproximate, i) => ({ snapshotDate: dates[i], totalValue: 0, totalCostBasis: 900 + i, gainLossPercent: pct[i], isApproximate }));
const trade = (order_date: string, symbol: string, action_type: string, net_quantity = 10, weighted_avg_price = 50): SleeveTransactionDto => ({
  order_date,
  symbol,
  action_type,
  net_quantity,
  weighted_avg_price,
  num_orders: 1,
});
const build = (over: Partial<Parameters<typeof buildSleeveChart>[0]>) =>
  buildSleeveChart({ mode: 'value', name: 'Core', values: values([100, 110, 120]), trades: [], performance: [], symbolPoints: [], ...over });

describe('sleeve chart series', () => {
  test('a sleeve at 0 throughout draws a value chart but no change chart', () => {
    expect(build({ values: values([0, 0, 0]) })).not.toBeNull();
    expect(build({ mode: 'change', values: values([0, 0, 0]) })).toBeNull();
  });

  test('change is measured from the first value above 0', () => {
    const m = build({ mode: 'change', values: values([0, 200, 250]) })!;
    expect(m.main).toEqual([null, 0, 25]);
    expect(percentTooltipLines(m, 2)).toEqual(['+25.00% (+$50)', 'Value: $250', 'Since Apr 1, 2024']);
  });

  test.each([
    ['joined at the first exact point', [true, false, false], [[1, 2, null], [null, 2, 3]]],
    ['all approximate: all dashed', [true, true, true], [[1, 2, 3], [null, null, null]]],
  ])('return mode split: %s', (_n, approx, want) => {
    const m = build({ mode: 'return', performance: perf(approx) })!;
    expect(m.series.map((s) => s.data)).toEqual(want);
    expect(m.series[0].style.dash).toEqual([4, 4]);
  });

  test('return mode needs two performance points', () => {
    expect(build({ mode: 'return', performance: perf([false]) })).toBeNull();
  });

  test('value mode adds the three largest symbols by their latest value', () => {
    const pts = [
      ['A', 50, 10],
      ['B', 40, 40],
      ['C', 30, 30],
      ['D', 99, 5],
    ].flatMap(([symbol, first, last]) => [
      { snapshotDate: dates[0], symbol: symbol as string, totalValue: first as number },
      { snapshotDate: dates[2], symbol: symbol as string, totalValue: last as number },
    ]);
    const m = build({ symbolPoints: pts })!;
    expect(m.series.map((s) => s.label)).toEqual(['Core', 'B', 'C', 'A']);
    expect(m.series[1].data).toEqual([40, null, 40]);
  });

  test('trade markers group by date and side; trades off the labels get none', () => {
    const m = build({
      trades: [
        trade(dates[1], 'AAA', 'BUY'),
        trade(dates[1], 'BBB', 'BUY'),
        trade(dates[2], 'AAA', 'BUY'),
        trade(dates[2], 'AAA', 'SELL', -5, 1500),
        trade('2024-04-15', 'CCC', 'BUY'),
      ],
    })!;
    expect(m.markers).toEqual([
      { index: 1, buy: true, count: 2, y: 110 },
      { index: 2, buy: true, count: 1, y: 120 },
      { index: 2, buy: false, count: 1, y: 120 },
    ]);
    expect(tradeTooltipLines(m, 2)).toEqual(['─────────', 'BUY AAA 10.0 @ $50', 'SELL AAA -5.0 @ $1.5k']);
    expect(tradeTooltipLines(m, 0)).toEqual([]);
  });
});

test.each([
  [0, '0'],
  [150.4, '150'],
  [-12.34, '-12.3'],
  [0.456, '0.46'],
  [null, '—'], // a day's quantities that sum to no number
])('quantity %s -> %s', (q, want) => expect(formatQuantity(q)).toBe(want));

test('prices and axis labels', () => {
  expect([formatTradePrice(999.6), formatTradePrice(1250)]).toEqual(['$1000', '$1.3k']);
  expect([yTick(2_500_000, 'value'), yTick(12_345, 'value'), yTick(500, 'value')]).toEqual(['$2.5M', '$12k', '$500']);
  expect([yTick(4.6, 'change'), yTick(0, 'return'), yTick(-3.2, 'return')]).toEqual(['+5%', '0%', '-3%']);
});

test.each([
  ['distinct ticks keep their form', [21_000, 22_000, 23_000], 'value', ['$21k', '$22k', '$23k']],
  ['ticks that would read alike get a decimal', [22_000, 22_200, 22_400, 22_600, 22_800, 23_000], 'value', ['$22.0k', '$22.2k', '$22.4k', '$22.6k', '$22.8k', '$23.0k']],
  ['in millions too', [1_000_000, 1_020_000, 1_040_000], 'value', ['$1.00M', '$1.02M', '$1.04M']],
  ['percent ticks', [0, 0.5, 1, 1.5], 'change', ['0.0%', '+0.5%', '+1.0%', '+1.5%']],
  ['below 1000 the value itself', [940, 960, 980], 'value', ['$940', '$960', '$980']],
] as const)('y axis: %s', (_name, values, mode, want) => expect(yTickLabels([...values], mode)).toEqual(want));
