import { describe, expect, it } from 'vitest';
import casesText from '../../../../tests/support/ballast_cases.json?raw';
import { cashLikeSet, isBallast, splitBallast } from './ballast';
import { cashLikeRows } from './holdings';
import { liveTotals } from './comparison';
import type { PortfolioSymbol } from './types';

interface SideCase {
  symbol: string;
  category: string | null;
  side: 'ballast' | 'in-market';
}
const shared = JSON.parse(casesText) as { cashLike: string[]; cases: SideCase[] };

const sym = (symbol: string, category: string | null, totalValue: number, account = 'Individual') =>
  ({ symbol, description: `${symbol} FUND`, category, totalValue, rows: [{ account, currentValue: totalValue }] }) as unknown as PortfolioSymbol;

describe('the ballast rule', () => {
  it('puts each shared case on the side the stored snapshots put it', () => {
    expect(shared.cases.length).toBeGreaterThanOrEqual(10);
    const listed = cashLikeSet(shared.cashLike);
    for (const c of shared.cases) expect(isBallast(c, listed) ? 'ballast' : 'in-market', `${c.symbol} ${c.category}`).toBe(c.side);
  });

  // One portfolio, three readers: Performance's live totals, the Categories
  // cards and the Cash-like tab all see the same ballast.
  //   ballast:   AGG 39,140 ("Treasuries - US Aggregate") + FDRXX 10,160 ("Money market") = 49,300
  //   in-market: VTI 92,200
  //   total:     92,200 + 49,300 = 141,500
  const portfolio = [sym('VTI', 'ETF - US Total Market', 92_200), sym('AGG', 'Treasuries - US Aggregate', 39_140), sym('FDRXX', 'Money market', 10_160)];
  it('gives every screen one split', () => {
    const split = splitBallast(portfolio, []);
    expect([split.inMarketTotal, split.ballastTotal, split.total]).toEqual([92_200, 49_300, 141_500]);
    expect(split.ballast.map((s) => s.symbol)).toEqual(['AGG', 'FDRXX']);
    expect(liveTotals(portfolio, [])).toEqual({ total: 141_500, inMarket: 92_200, ballast: 49_300 });
    const cash = cashLikeRows(portfolio, []);
    expect(cash.rows.map((r) => [r.symbol, r.keywordMatch])).toEqual([
      ['AGG', true],
      ['FDRXX', true],
    ]);
    expect(cash.totals.total).toBe(49_300);
    // Living expense: the money-market fund alone, whatever its case: 10,160.
    expect(cash.totals.livingExpense).toBe(10_160);
  });

  // A money-market fund however its category is spelt is "Auto" on the
  // Cash-like tab and ready for living expenses; a fixed-income fund is
  // ballast but not ready: 2,000 + 3,000 + 4,000 = 9,000 of 19,000.
  it('reads a category the same way however its words are joined', () => {
    const spelt = [
      sym('MMKT', 'Money-Market', 2_000),
      sym('MMKU', 'money_market', 3_000),
      sym('MMKV', 'Money - Market', 4_000),
      sym('QBND', 'Fixed Income', 10_000),
    ];
    const cash = cashLikeRows(spelt, []);
    expect(cash.rows.map((r) => [r.symbol, r.keywordMatch, r.livingExpense])).toEqual([
      ['QBND', true, false],
      ['MMKV', true, true],
      ['MMKU', true, true],
      ['MMKT', true, true],
    ]);
    expect([cash.totals.total, cash.totals.livingExpense]).toEqual([19_000, 9_000]);
  });
});
