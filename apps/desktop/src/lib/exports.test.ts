import { describe, expect, it } from 'vitest';
import { buildPortfolioCsv, csvCell, gainNumber } from './exports';
import type { PortfolioSymbol } from './types';

const sym = (symbol: string, description: string | null, gains: (string | null)[], totalValue: number) =>
  ({
    symbol,
    description,
    category: 'ETF - US',
    totalValue,
    rows: gains.map((g, i) => ({ account: `Acct ${i + 1}`, gainLoss: g })),
  }) as unknown as PortfolioSymbol;

describe('CSV export', () => {
  it('encodes cells', () => {
    const cases: [unknown, string][] = [
      ['plain', 'plain'],
      ['A, B', '"A, B"'],
      ['say "hi"', '"say ""hi"""'],
      ['two\nlines', '"two\nlines"'],
      [null, ''],
    ];
    for (const [v, want] of cases) expect(csvCell(v)).toBe(want);
  });
  it('reads gain texts, with unreadable ones as 0', () => {
    const cases: [string | null, number][] = [
      ['+$1,234.50', 1234.5],
      ['-$20.00', -20],
      ['--', 0],
      ['n/a', 0],
      [null, 0],
    ];
    for (const [t, want] of cases) expect(gainNumber(t)).toBe(want);
  });
  it('writes one line per symbol with summed gains and no final line break', () => {
    const csv = buildPortfolioCsv([
      sym('AAA', 'AAA FUND, CLASS A', ['+$100.00', '--'], 12345.6),
      sym('BBB', null, ['-$200.00', '-$34.50'], 200),
    ]);
    expect(csv).toBe(
      [
        'Symbol,Description,Category,Accounts,Gain/Loss,Value',
        'AAA,"AAA FUND, CLASS A",ETF - US,"Acct 1, Acct 2",+$100.00,"$12,345.60"',
        'BBB,,ETF - US,"Acct 1, Acct 2",-$234.50,$200.00',
      ].join('\n'),
    );
  });
  it('an empty portfolio is the header alone', () => expect(buildPortfolioCsv([])).toBe('Symbol,Description,Category,Accounts,Gain/Loss,Value'));
});
