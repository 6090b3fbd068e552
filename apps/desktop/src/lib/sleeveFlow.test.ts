import { describe, expect, test } from 'vitest';
import {
  CHART_HEIGHT,
  MARGIN,
  MIN_GAP,
  attributeSleeve,
  buildFlow,
  changeMoney,
  compactSigned,
  isMoneyMarket,
  longMoney,
  marketImpactText,
  sampleDates,
  shortMoney,
} from './sleeveFlow';
import type { SleeveHistoryCache } from './sleeveHistory';

const days = (n: number) => Array.from({ length: n }, (_, i) => `2024-01-${String(i + 1).padStart(2, '0')}`);

describe('sampling', () => {
  test.each([
    [11, [0, 1, 2, 3, 4, 6, 7, 8, 9, 10]],
    [8, [0, 1, 2, 3, 4, 5, 6, 7]],
    [9, [0, 1, 2, 3, 4, 5, 6, 7, 8]],
    [2, [0, 1]],
  ])('%i dates', (n, idx) => {
    const d = days(n);
    expect(sampleDates(d)).toEqual(idx.map((i) => d[i]));
  });
});

describe('period attribution', () => {
  test('a sale whose proceeds stay in the money market is no market impact', () => {
    const values = [
      { snapshotDate: '2024-01-01', totalValue: 50_000 },
      { snapshotDate: '2024-02-01', totalValue: 50_000 },
    ];
    const trades = [
      { order_date: '2024-01-15', symbol: 'BBB', action_type: 'SELL', net_quantity: -100, weighted_avg_price: 100, num_orders: 1 },
      { order_date: '2024-01-01', symbol: 'BBB', action_type: 'BUY', net_quantity: 5, weighted_avg_price: 100, num_orders: 1 },
    ];
    const symbols = [
      { snapshotDate: '2024-01-01', symbol: 'SPAXX**', totalValue: 1000 },
      { snapshotDate: '2024-02-01', symbol: 'SPAXX**', totalValue: 11_000 },
      { snapshotDate: '2024-02-01', symbol: 'BBB', totalValue: 39_000 },
    ];
    const a = attributeSleeve(values, trades, symbols, '2024-01-01', '2024-02-01');
    expect(a).toEqual({ startValue: 50_000, endValue: 50_000, netBuys: 0, netSells: 10_000, cashFlow: 10_000, marketImpact: 0, isNew: false });
    expect(`-${compactSigned(a.netSells ?? NaN).replace(/^\+/, '')}`).toBe('-10k');
    expect(compactSigned(a.cashFlow)).toBe('+10k');
  });

  test('a sleeve appearing in the period is new and its impact is an amount', () => {
    const a = attributeSleeve([{ snapshotDate: '2024-02-01', totalValue: 2500 }], [], [], '2024-01-01', '2024-02-01');
    expect(a.isNew).toBe(true);
    expect(marketImpactText(a)).toBe('+2.5k');
    expect(marketImpactText({ ...a, startValue: 1000, marketImpact: -25 })).toBe('-2.5%');
    // A sale whose quantity is no number (null in the reply): its amount, the
    // sells and the impact are unknown.
    const unknown = attributeSleeve(
      [{ snapshotDate: '2024-02-01', totalValue: 2500 }],
      [{ order_date: '2024-01-15', symbol: 'BBB', action_type: 'SELL', net_quantity: null, weighted_avg_price: 0, num_orders: 2 }],
      [],
      '2024-01-01',
      '2024-02-01',
    );
    expect([unknown.netBuys, unknown.netSells, marketImpactText(unknown)]).toEqual([0, null, '—']);
    expect(isMoneyMarket('spaxx*')).toBe(true);
    expect(isMoneyMarket('SPAX')).toBe(false);
  });
});

test.each([
  [compactSigned, 0, '0'],
  [compactSigned, -1_234_567, '-1.23M'],
  [compactSigned, 12_345, '+12k'],
  [compactSigned, 1234, '+1.2k'],
  [compactSigned, -999.6, '-1000'],
  [shortMoney, 1_500_000, '$1.50M'],
  [shortMoney, 12_600, '$13k'],
  [shortMoney, 999, '$999'],
  [longMoney, -12_345.6, '$12,346'],
  [changeMoney, -12_600, '-$13k'],
  [changeMoney, 0, '+$0'],
] as const)('%o(%s) = %s', (fmt, v, want) => expect(fmt(v)).toBe(want));

describe('layout', () => {
  const cache = (): SleeveHistoryCache => {
    const d = days(4);
    return {
      values: {
        big: d.map((snapshotDate, i) => ({ snapshotDate, totalValue: 10_000 + i * 1000 })),
        // Only in the last two columns: the layout still has four columns.
        late: d.slice(2).map((snapshotDate) => ({ snapshotDate, totalValue: 4000 })),
        small: [{ snapshotDate: d[0], totalValue: 2000 }, { snapshotDate: d[1], totalValue: 0 }],
      },
      trades: {},
      performance: {},
      symbols: {},
    };
  };
  const sleeves = [
    { sleeveId: 'small', name: 'Small', totalValue: 1 },
    { sleeveId: 'late', name: 'Late', totalValue: 4000 },
    { sleeveId: 'big', name: 'Big', totalValue: 13_000 },
  ];

  test('bars sit in their date column, in sleeve order, apart and inside the plot', () => {
    const m = buildFlow(sleeves, cache(), 1000)!;
    expect(m.order).toEqual(['Big', 'Late', 'Small']);
    const xs = [0, 1, 2, 3].map((c) => m.nodes.find((n) => n.colIdx === c)!.x0);
    expect(xs[0]).toBeCloseTo(MARGIN.left);
    expect(xs[3] + 5).toBeCloseTo(1000 - MARGIN.right);
    expect(xs[2] - xs[1]).toBeCloseTo(xs[1] - xs[0]);
    const scale = new Set<number>();
    for (let c = 0; c < 4; c++) {
      const col = m.nodes.filter((n) => n.colIdx === c);
      expect(col.map((n) => n.name)).toEqual(m.order.filter((o) => col.some((n) => n.name === o)));
      for (let i = 1; i < col.length; i++) expect(col[i].y0 - col[i - 1].y1).toBeGreaterThanOrEqual(MIN_GAP - 1e-6);
      for (const n of col) {
        expect(n.y0).toBeGreaterThanOrEqual(MARGIN.top - 1e-6);
        expect(n.y1).toBeLessThanOrEqual(CHART_HEIGHT - MARGIN.bottom + 1e-6);
        scale.add(Math.round(((n.y1 - n.y0) / n.value) * 1e6));
      }
    }
    expect(scale.size).toBe(1);
    // Small has a bar only in the first column: no band from it.
    expect(m.links.map((l) => l.source)).toEqual(['0:Big', '1:Big', '2:Big', '2:Late']);
    expect(m.shares[0]).toEqual({ Big: (10_000 / 12_000) * 100, Small: (2000 / 12_000) * 100 });
  });

  test('nothing to draw with fewer than two dates', () => {
    expect(buildFlow([sleeves[2]], { values: { big: [{ snapshotDate: '2024-01-01', totalValue: 5 }] }, trades: {}, performance: {}, symbols: {} }, 900)).toBeNull();
  });
});
