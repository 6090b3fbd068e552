import { describe, expect, it } from 'vitest';
import {
  cashLikeCandidates,
  cashLikeRows,
  categoryBreakdown,
  formatMoney,
  isTaxAdvantaged,
  isUncategorized,
  nextYieldSort,
  percentText,
  readEdit,
  editStartText,
  yieldFigures,
} from './holdings';
import { splitBallast } from './ballast';
import type { PortfolioSymbol } from './types';

const sym = (symbol: string, category: string | null, totalValue: number, extra: Record<string, unknown> = {}) =>
  ({ symbol, description: `${symbol} FUND`, category, totalValue, rows: [{ account: 'Individual', currentValue: totalValue }], ...extra }) as unknown as PortfolioSymbol;

describe('formatMoney', () => {
  const cases: [number, string][] = [
    [0, '$0'],
    [999_999.4, '$999,999'],
    [1_000_000, '$1.00M'],
    [9_876_543, '$9.88M'],
    [12_345_678, '$12.3M'],
    [-1_500, '-$1,500'],
    [-2_500_000, '-$2.50M'],
  ];
  for (const [v, text] of cases) it(`${v} -> ${text}`, () => expect(formatMoney(v)).toBe(text));
});

describe('classification rules', () => {
  it('ballast is a category word in any case or a listed symbol', () => {
    const s = splitBallast(
      [
        sym('AAA', 'ETF - US Large Cap', 500),
        sym('MUNI', 'Municipal Bond', 300),
        sym('UST', 'US Treasuries', 200),
        sym('LOW', 'money market', 50),
        sym('xyz', 'Stock - Tech', 25),
      ],
      ['XYZ'],
    );
    expect(s.ballast.map((x) => x.symbol)).toEqual(['MUNI', 'UST', 'LOW', 'xyz']);
    expect(s.inMarket.map((x) => x.symbol)).toEqual(['AAA']);
    // in-market 500; ballast 300 + 200 + 50 + 25 = 575; total 1,075
    expect([s.inMarketTotal, s.ballastTotal, s.total]).toEqual([500, 575, 1075]);
  });
  it('tax-advantaged accounts', () => {
    const cases: [string, boolean][] = [
      ['Roth IRA', true],
      ['Rollover 401k', true],
      ['Joint Brokerage', false],
      ['roth ira', false],
    ];
    for (const [a, want] of cases) expect(isTaxAdvantaged(a), a).toBe(want);
  });
  it('uncategorized', () => {
    for (const [c, want] of [[null, true], ['  ', true], ['Unknown', true], [' Unknown', false], ['Bond', false]] as const)
      expect(isUncategorized(c), String(c)).toBe(want);
  });
  it('percent of a zero total is 0.0', () => {
    expect(percentText(5, 0)).toBe('0.0');
    expect(percentText(1, 3)).toBe('33.3');
  });
  it('category cards group by head and count account rows', () => {
    const two = { rows: [{ account: 'A', currentValue: 1 }, { account: 'B', currentValue: 1 }] };
    expect(
      categoryBreakdown([sym('A', 'US Large Cap - ETF', 100, two), sym('B', 'US Large Cap - Stock', 50), sym('C', 'Unknown', 999), sym('D', 'Bond', 10)]),
    ).toEqual([
      { head: 'US Large Cap', value: 150, holdings: 3 },
      { head: 'Bond', value: 10, holdings: 1 },
    ]);
  });
});

describe('yields', () => {
  it('computes income, shares of the portfolio and the bond breakdown', () => {
    const f = yieldFigures([
      sym('AAA', 'ETF - US', 6000, { yield_12_month_trailing: 2, estimatedAnnualIncome_high: 120 }),
      sym('MUNI', 'Municipal Bond', 3000, { yield_12_month_trailing: 3, estimatedAnnualIncome_high: 90 }),
      sym('UST', 'US Treasuries', 1000, { yield_12_month_trailing: 0 }),
    ]);
    expect(f.yielding.map((s) => s.symbol)).toEqual(['AAA', 'MUNI']);
    expect(f.nonYielding.map((s) => s.symbol)).toEqual(['UST']);
    expect(f.annualIncome).toBe(210);
    expect(f.yieldingPercent).toBeCloseTo(90);
    expect(f.weightedYield).toBeCloseTo((210 / 9000) * 100);
    expect(f.totalYield).toBeCloseTo(2.1);
    expect(f.bonds).toEqual([
      { type: 'Municipal Bond', value: 3000, symbols: ['MUNI'] },
      { type: 'Treasuries', value: 1000, symbols: ['UST'] },
    ]);
    expect(f.bondPrincipal).toBe(4000);
  });
  it('an empty portfolio has zero shares, not NaN', () => {
    const f = yieldFigures([]);
    expect([f.yieldingPercent, f.weightedYield, f.totalYield]).toEqual([0, 0, 0]);
  });
  it('header clicks flip the active column or start a new one', () => {
    expect(nextYieldSort({ key: 'yield', dir: 'desc' }, 'yield')).toEqual({ key: 'yield', dir: 'asc' });
    expect(nextYieldSort({ key: 'yield', dir: 'desc' }, 'symbol')).toEqual({ key: 'symbol', dir: 'asc' });
    expect(nextYieldSort({ key: 'symbol', dir: 'asc' }, 'value')).toEqual({ key: 'value', dir: 'desc' });
  });
  it('edits send only a changed, readable text', () => {
    const start = editStartText(3.1);
    expect(start).toBe('3.10');
    expect(editStartText(null)).toBe('');
    expect(readEdit('3.10', start)).toEqual({ kind: 'unchanged' });
    expect(readEdit('4.5', start)).toEqual({ kind: 'value', value: 4.5 });
    expect(readEdit('', start)).toEqual({ kind: 'value', value: null });
    expect(readEdit('abc', start)).toEqual({ kind: 'invalid' });
  });
});

describe('cash-like', () => {
  const rows = [
    { account: 'Roth IRA', currentValue: '$1,000.00' },
    { account: 'Joint Brokerage', currentValue: 500 },
  ];
  const symbols = [
    sym('MUNI', 'Municipal Bond', 1500, { rows, yield_12_month_trailing: 3, yield_30_day_sec: 4, estimatedAnnualIncome_low: 45, estimatedAnnualIncome_high: 60 }),
    sym('SPAXX', 'Cash - Money Market', 500, { yield_12_month_trailing: 5, yield_30_day_sec: 5 }),
    sym('AAA', 'ETF - US', 9000),
  ];
  it('splits rows by tax treatment and weights the yields by value', () => {
    const { rows: r, totals } = cashLikeRows(symbols, ['SPAXX']);
    expect(r.map((x) => [x.symbol, x.taxable, x.taxAdvantaged, x.keywordMatch, x.userIncluded])).toEqual([
      ['MUNI', 500, 1000, true, false],
      ['SPAXX', 500, 0, true, true],
    ]);
    expect(totals.municipal).toBe(1500);
    expect(totals.livingExpense).toBe(500);
    expect(totals.yield12).toBeCloseTo((3 * 1500 + 5 * 500) / 2000);
    expect(totals.yield30).toBeCloseTo((4 * 1500 + 5 * 500) / 2000);
  });
  it('the picker offers what is not cash-like yet, matching symbol or description', () => {
    expect(cashLikeCandidates(symbols, ['MUNI', 'SPAXX'], 'aa').map((s) => s.symbol)).toEqual(['AAA']);
    expect(cashLikeCandidates(symbols, ['MUNI', 'SPAXX', 'AAA'], '')).toEqual([]);
  });
});
