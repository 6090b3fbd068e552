import { describe, expect, it } from 'vitest';
import { gainBasis, snapshotCostBasis, symbolGain } from './cashLine';
import { compareSnapshots, topAllTimeGainers } from './comparison';
import { sleeveChanges, sortSymbols } from './portfolioView';
import { gainStack } from './sleeveBoard';
import { snapshotDeltas } from './snapshotDeltas';
import type { PortfolioSymbol, SnapshotHoldingDto } from './types';

describe('gainBasis', () => {
  const cases: { name: string; line: Parameters<typeof gainBasis>[0]; basis: number; gain: number }[] = [
    { name: 'a cash line without basis counts at its value', line: { symbol: 'QMMXX**', value: 16940, costBasis: null, gain: null }, basis: 16940, gain: 0 },
    { name: 'a cash line with basis 0 likewise, whatever gain it carries', line: { symbol: 'SPAXX**', value: 500, costBasis: 0, gain: 500 }, basis: 500, gain: 0 },
    { name: 'a cash line with a basis keeps its figures', line: { symbol: 'SPAXX**', value: 1010, costBasis: 1000, gain: 10 }, basis: 1000, gain: 10 },
    { name: 'a security without basis keeps its figures', line: { symbol: 'VTI', value: 1000, costBasis: null, gain: 40 }, basis: 0, gain: 40 },
    { name: 'a symbol ending in one star is no cash line', line: { symbol: 'ABC*', value: 200, costBasis: 0, gain: 200 }, basis: 0, gain: 200 },
  ];
  for (const c of cases) it(c.name, () => expect(gainBasis(c.line)).toMatchObject({ basis: c.basis, gain: c.gain }));

  it('reads a snapshot holding without gain, or with gain 0, as having no basis', () => {
    expect(snapshotCostBasis({ totalValue: 100, gainLossDollar: null })).toBeNull();
    expect(snapshotCostBasis({ totalValue: 100, gainLossDollar: 0 })).toBeNull();
    expect(snapshotCostBasis({ totalValue: 100, gainLossDollar: 40 })).toBe(60);
  });
});

const sym = (symbol: string, value: number, costBasis: number, gain: number, pct = costBasis > 0 ? (gain / costBasis) * 100 : 0): PortfolioSymbol => ({
  symbol,
  description: symbol,
  category: null,
  totalValue: value,
  totalQuantity: 0,
  totalCostBasis: costBasis,
  totalGainLoss: gain,
  gainLossPercent: pct,
  rows: [],
});

describe('gain figures of the current symbols', () => {
  // VTI: basis 1,000, gain 100; SPAXX**: 10,000 of cash, no basis, and a stray gain.
  const holdings = [sym('VTI', 1100, 1000, 100), sym('SPAXX**', 10000, 0, 10000, 0)];

  it('the board gain column counts the cash line at its value', () => {
    // 100 / (1,000 + 10,000) = 0.909 %, where the cash line left out gave 100 / 1,000 = 10 %.
    const g = gainStack(holdings);
    expect(g.gain).toBe(100);
    expect(g.basis).toBe(11000);
    expect(g.percent.toFixed(2)).toBe('0.91');
    expect(gainStack([holdings[0]]).percent.toFixed(2)).toBe('10.00');
  });

  it('a cash line is no all-time gainer and sorts as a zero gain', () => {
    const top = topAllTimeGainers(holdings);
    expect(top.byDollar.map((g) => g.symbol)).toEqual(['VTI']);
    expect(symbolGain(holdings[1])).toEqual({ gain: 0, percent: 0, basis: 10000 });
    expect(sortSymbols(holdings, 'gainDollar', {}).map((s) => s.symbol)).toEqual(['VTI', 'SPAXX**']);
  });
});

const snap = (symbol: string, totalValue: number, gainLossDollar: number | null, quantity: number | null = null, currentPrice: number | null = null): SnapshotHoldingDto => ({
  symbol,
  totalValue,
  gainLossDollar,
  gainLossPercent: null,
  quantity,
  currentPrice,
  category: null,
  accountPositions: 1,
});

describe('snapshot comparison with a cash line', () => {
  // QMMXX** grows from 2,000 to 16,940 by deposits and sale proceeds: +14,940, +747 % by value.
  const older = [snap('QMMXX**', 2000, null), snap('VTI', 10000, 1000, 100, 100), snap('BND', 5000, 100, 50, 100)];
  const newer = [
    snap('QMMXX**', 16940, null),
    snap('VTI', 10500, 1500, 100, 105), // gain +500: a gainer
    snap('BND', 4800, -100, 50, 96), // gain -200: a decline
    snap('SPAXX**', 700, 0), // a new cash line
  ];
  const r = compareSnapshots(older, newer, '2024-05-01');

  it('leaves the cash line out of the gainers and the declines, the others as before', () => {
    expect(r.gainers).toEqual([{ symbol: 'VTI', dollarChange: 500, percentChange: expect.closeTo((500 / 9000) * 100, 9) }]);
    expect(r.declines.map((d) => [d.symbol, d.dollarImpact])).toEqual([['BND', -200]]);
    expect(r.mode).toBe('basis-adjusted');
  });

  it('still lists a new cash line among the new positions, with no gain', () => {
    // SPAXX** has no quantity in either snapshot, so it adds no shares; a new cash line with units does.
    const withUnits = compareSnapshots([], [snap('QMMXX**', 700, null, 700, 1)]);
    expect(withUnits.additions).toEqual([{ symbol: 'QMMXX**', value: 700 }]);
    expect(withUnits.gainers).toEqual([]);
  });

  it('a cash line alone does not make the list basis-adjusted', () => {
    const onlyCash = compareSnapshots([snap('QMMXX**', 2000, null)], [snap('QMMXX**', 16940, null)]);
    expect(onlyCash.gainers).toEqual([]);
    expect(onlyCash.mode).toBe('snapshot');
  });

  it('gives a cash line no daily change; a security without price keeps its value change', () => {
    const d = snapshotDeltas([snap('QMMXX**', 16940, null), snap('XYZ', 1200, 200)], [snap('QMMXX**', 2000, null), snap('XYZ', 1000, 0)], '2024-04-01');
    expect(d['QMMXX**']).toEqual({ pct: 0, dollarChange: 0, previousDate: '2024-04-01' });
    expect(d.XYZ).toEqual({ pct: 20, dollarChange: 200, previousDate: '2024-04-01' });
  });
});

describe('the leading sleeve', () => {
  const sleeves = [{ sleeveId: 's1', name: 'Defense & Liquidity' }, { sleeveId: 's2', name: 'Core' }];
  const values = {
    s1: [{ snapshotDate: '2024-04-01', totalValue: 7000 }, { snapshotDate: '2024-05-01', totalValue: 22040 }],
    s2: [{ snapshotDate: '2024-04-01', totalValue: 5000 }, { snapshotDate: '2024-05-01', totalValue: 5300 }],
  };
  // s1: BND 5,000 -> 5,040 and QMMXX** 2,000 -> 17,000 (deposits).
  const symbols = {
    s1: [
      { snapshotDate: '2024-04-01', symbol: 'BND', totalValue: 5000 },
      { snapshotDate: '2024-04-01', symbol: 'QMMXX**', totalValue: 2000 },
      { snapshotDate: '2024-05-01', symbol: 'BND', totalValue: 5040 },
      { snapshotDate: '2024-05-01', symbol: 'QMMXX**', totalValue: 17000 },
    ],
  };

  it('takes the cash line out of the move', () => {
    // s1: 22,040 - 7,000 - (17,000 - 2,000) = +40, 40 / 7,000 = 0.571 %; s2: +300 leads now.
    const c = sleeveChanges(sleeves, values, symbols, () => 0);
    expect(c.map((x) => [x.name, x.dollarChange])).toEqual([['Core', 300], ['Defense & Liquidity', 40]]);
    expect(c[1].percentChange?.toFixed(2)).toBe('0.57');
  });

  it('keeps the move of a cash line that has a cost basis', () => {
    // With a basis the line is an ordinary one: 22,040 - 7,000 = +15,040.
    const c = sleeveChanges(sleeves, values, symbols, (s) => (s === 'QMMXX**' ? 16000 : 0));
    expect(c[0]).toMatchObject({ name: 'Defense & Liquidity', dollarChange: 15040 });
  });
});
