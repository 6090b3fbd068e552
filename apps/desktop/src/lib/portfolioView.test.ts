import { describe, expect, it } from 'vitest';
import {
  filterSymbols,
  flagPlacement,
  hitMarker,
  lastYearWindow,
  markerFlagText,
  shortMonthDay,
  signedDollars,
  sleeveChanges,
  sortSymbols,
  tradeMarkers,
} from './portfolioView';
import type { PortfolioSymbol } from './types';

const sym = (symbol: string, totalValue: number, accounts: string[], description = '') =>
  ({ symbol, description, totalValue, totalGainLoss: 0, gainLossPercent: 0, rows: accounts.map((account) => ({ account })) }) as unknown as PortfolioSymbol;

describe('holdings list', () => {
  const list = [sym('BBB', 10, ['Joint']), sym('AAA', 30, ['Roth IRA']), sym('CCC', 20, ['Individual'], 'Roth ira fund'), sym('NEW', 5, ['Joint'])];
  it('filters by symbol, description or account, ignoring case', () => {
    expect(filterSymbols(list, 'ira').map((s) => s.symbol)).toEqual(['AAA', 'CCC']);
    expect(filterSymbols(list, 'zzz')).toEqual([]);
  });
  it('sorts by the daily move with symbols without one last', () => {
    const deltas = {
      AAA: { pct: -1, dollarChange: -3, previousDate: '2024-03-05' },
      BBB: { pct: 2, dollarChange: 1, previousDate: '2024-03-05' },
      NEW: { status: 'NEW' as const, previousDate: '2024-03-05' },
    };
    expect(sortSymbols(list, 'daily', deltas).map((s) => s.symbol)).toEqual(['BBB', 'AAA', 'CCC', 'NEW']);
    expect(sortSymbols(list, 'symbol', {}).map((s) => s.symbol)).toEqual(['AAA', 'BBB', 'CCC', 'NEW']);
    expect(sortSymbols(list, 'value', {}).map((s) => s.symbol)).toEqual(['AAA', 'CCC', 'BBB', 'NEW']);
  });
  it('formats signed dollars and dates', () => {
    expect([signedDollars(950), signedDollars(-1234.4), signedDollars(0)]).toEqual(['+$950', '-$1,234', '+$0']);
    expect(shortMonthDay('2024-03-05')).toBe('Mar 5');
  });
  it('the trade window is the last 365 UTC days', () =>
    expect(lastYearWindow(new Date('2024-05-01T12:00:00Z'))).toEqual({ startDate: '2023-05-02', endDate: '2024-05-01' }));
});

describe('sleeve changes', () => {
  it('needs two points, orders by the size of the move and has no percent from 0', () => {
    const r = sleeveChanges(
      [
        { sleeveId: 'a', name: 'Core' },
        { sleeveId: 'b', name: 'Growth' },
        { sleeveId: 'c', name: 'One point' },
      ],
      {
        a: [
          { snapshotDate: '2024-03-01', totalValue: 1000 },
          { snapshotDate: '2024-03-05', totalValue: 1100 },
        ],
        b: [
          { snapshotDate: '2024-03-05', totalValue: 0 },
          { snapshotDate: '2024-03-06', totalValue: -500 },
        ],
        c: [{ snapshotDate: '2024-03-06', totalValue: 5 }],
      },
    );
    expect(r).toEqual([
      { sleeveId: 'b', name: 'Growth', dollarChange: -500, percentChange: null, previousDate: '2024-03-05' },
      { sleeveId: 'a', name: 'Core', dollarChange: 100, percentChange: 10, previousDate: '2024-03-01' },
    ]);
  });
});

describe('trade markers', () => {
  const t = (order_date: string, action_type: string, net_quantity: number | null, weighted_avg_price: number) => ({
    order_date,
    symbol: 'AAA',
    action_type,
    net_quantity,
    weighted_avg_price,
    num_orders: 1,
  });
  it('groups by date and side at the weighted price, only on chart dates', () => {
    const m = tradeMarkers(
      [t('2024-03-01', 'BUY', 10, 100), t('2024-03-01', 'BUY', 30, 200), t('2024-03-01', 'SELL', 5, 150), t('2024-03-02', 'BUY', 1, 1)],
      ['2024-03-01'],
    );
    expect(m).toEqual([
      { date: '2024-03-01', side: 'BUY', count: 2, quantity: 40, price: 175 },
      { date: '2024-03-01', side: 'SELL', count: 1, quantity: 5, price: 150 },
    ]);
    expect(m.map(markerFlagText)).toEqual(['BUY 2 txns', 'SELL 5.0 @ $150.00']);
    expect(tradeMarkers([t('2024-03-01', 'BUY', 5, 10), t('2024-03-01', 'BUY', -5, 12)], ['2024-03-01'])[0].price).toBe(10);
    // A quantity that is no number (null in the reply) is shown as such.
    expect(tradeMarkers([t('2024-03-01', 'SELL', null, 0)], ['2024-03-01']).map(markerFlagText)).toEqual(['SELL — @ $0.00']);
  });
  it('hits the nearest marker within 15 px and places flags inside the canvas', () => {
    const pts = [
      { x: 100, y: 100 },
      { x: 110, y: 100 },
    ];
    expect(hitMarker(pts, 108, 100)).toBe(1);
    expect(hitMarker(pts, 100, 120)).toBeNull();
    expect(flagPlacement(400, 200, 20, 800)).toEqual({ vertical: 'above', align: 'center' });
    expect(flagPlacement(750, 50, 20, 800)).toEqual({ vertical: 'below', align: 'right' });
    expect(flagPlacement(50, 200, 20, 800)).toEqual({ vertical: 'above', align: 'left' });
  });
});
