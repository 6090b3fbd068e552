// The short texts that used to mislead, each where its screen takes it from.
import { describe, expect, it } from 'vitest';
import { accountCashLine, chipAccountText, confirmSubtitle, defaultDecisionName, dismissInput, openConfirmForm } from './decisions';
import type { ProposedDecisionDto } from './decisionTypes';
import { exportedPrice, formatMoney, incomeRange, symbolCountText } from './holdings';
import { emptyPeriodText } from './performanceSeries';
import { signedDollars } from './portfolioView';
import type { PortfolioSymbol } from './types';

describe('texts', () => {
  const cases: { name: string; text: string; expected: string }[] = [
    { name: 'income range, 12M estimate the larger', text: incomeRange(695, 678, formatMoney).text, expected: '$678 - $695' },
    { name: 'its ends follow the order', text: incomeRange(695, 678, formatMoney).ends, expected: '(30D SEC - 12M)' },
    { name: 'income range, 12M the smaller', text: incomeRange(600, 678, formatMoney).text, expected: '$600 - $678' },
    { name: 'its ends as before', text: incomeRange(600, 678, formatMoney).ends, expected: '(12M - 30D SEC)' },
    { name: 'categories total counts symbols', text: symbolCountText(9), expected: '9 symbols' },
    { name: 'one symbol', text: symbolCountText(1), expected: '1 symbol' },
    { name: 'a negative gain excluding flows', text: signedDollars(-660.4), expected: '-$660' },
    { name: 'a positive one', text: signedDollars(1050), expected: '+$1,050' },
    { name: 'a week without snapshot', text: emptyPeriodText('7'), expected: 'No snapshot in the last 7 days.' },
    { name: 'half a year without snapshot', text: emptyPeriodText('182'), expected: 'No snapshot in the last 6 months.' },
    { name: 'chip of a lone account', text: chipAccountText('Q70001111', ['Q70001111', 'Z12345678']), expected: 'Q7000111' },
    { name: 'chip of two accounts alike at 8', text: chipAccountText('Q70001111', ['Q70001111', 'Q70001112']), expected: 'Q70001111' },
    { name: 'chip of a short id', text: chipAccountText('X1', ['X1', 'X2']), expected: 'X1' },
  ];
  for (const c of cases) it(c.name, () => expect(c.text).toBe(c.expected));
});

const holding = (symbol: string, accounts: string[]): PortfolioSymbol => ({
  symbol,
  description: symbol,
  category: null,
  totalValue: 100,
  totalQuantity: 1,
  totalGainLoss: 0,
  gainLossPercent: 0,
  rows: accounts.map((account) => ({ account, currentValue: 50, quantity: '', lastPrice: '', purchasePrice: '', gainLoss: '', gainLossPercent: '', costBasis: '' })),
});

describe('the cash line that names a dismissed trim', () => {
  const trim = { source_symbols: ['BBB'], destination_symbols: ['SPAXX**'], destination_type: 'cash', idle_start: '2024-04-02' } as ProposedDecisionDto;
  const cases: { name: string; symbols: PortfolioSymbol[]; aliases: Record<string, string>; line: string | null }[] = [
    { name: 'the only cash line the holdings have', symbols: [holding('QMMXX**', ['Individual']), holding('VTI', ['Individual'])], aliases: {}, line: 'QMMXX**' },
    {
      name: "the line of the account's own label",
      symbols: [holding('QMMXX**', ['Individual']), holding('FDRXX**', ['Rollover IRA'])],
      aliases: { Q70001111: 'Rollover IRA' },
      line: 'FDRXX**',
    },
    { name: 'the line of a row named by the account id', symbols: [holding('QMMXX**', ['Individual']), holding('FDRXX**', ['Q70001111'])], aliases: {}, line: 'FDRXX**' },
    { name: 'two lines and no way to tell', symbols: [holding('QMMXX**', ['Individual']), holding('FDRXX**', ['Joint'])], aliases: {}, line: null },
    {
      name: 'the account holds two lines itself',
      symbols: [holding('QMMXX**', ['Rollover IRA']), holding('FDRXX**', ['Rollover IRA'])],
      aliases: { Q70001111: 'Rollover IRA' },
      line: null,
    },
    { name: 'no cash line', symbols: [holding('VTI', ['Individual'])], aliases: {}, line: null },
  ];
  for (const c of cases) it(c.name, () => expect(accountCashLine('Q70001111', c.symbols, c.aliases)).toBe(c.line));

  it('names the trim after it, else "Cash/MM"; a redeployment keeps its destinations', () => {
    expect(defaultDecisionName(trim, 'QMMXX**')).toBe('BBB → QMMXX**, 2024-04');
    expect(defaultDecisionName(trim, null)).toBe('BBB → Cash/MM, 2024-04');
    expect(defaultDecisionName({ ...trim, destination_type: 'security', destination_symbols: ['AAA'] }, 'QMMXX**')).toBe('BBB → AAA, 2024-04');
  });
});

// One name for a trim wherever the review shows or stores it: the confirm
// form's line and Name field, and the name a dismissal stores.
describe('the name of a trim to cash', () => {
  const trim = {
    account_id: 'Q70001111',
    source_symbols: ['QTRM'],
    destination_symbols: ['SPAXX**'],
    destination_type: 'cash',
    idle_start: '2024-04-02',
    idle_days: 12,
    legs: [],
  } as unknown as ProposedDecisionDto;
  const cases: { name: string; symbols: PortfolioSymbol[]; aliases: Record<string, string>; to: string }[] = [
    { name: 'one account with its cash line', symbols: [holding('QMMXX**', ['Individual']), holding('VTI', ['Individual'])], aliases: {}, to: 'QMMXX**' },
    { name: 'two accounts, each with a cash line, no label', symbols: [holding('QMMXX**', ['Individual']), holding('FDRXX**', ['Joint'])], aliases: {}, to: 'Cash/MM' },
    {
      name: 'two accounts, the label names one',
      symbols: [holding('QMMXX**', ['Individual']), holding('FDRXX**', ['Rollover IRA'])],
      aliases: { Q70001111: 'Rollover IRA' },
      to: 'FDRXX**',
    },
    {
      name: 'two accounts, a label that names neither',
      symbols: [holding('QMMXX**', ['Individual']), holding('FDRXX**', ['Joint'])],
      aliases: { Q70001111: 'Rollover IRA' },
      to: 'Cash/MM',
    },
    { name: 'no cash line held', symbols: [holding('VTI', ['Individual'])], aliases: {}, to: 'Cash/MM' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const line = accountCashLine(trim.account_id, c.symbols, c.aliases);
      expect(confirmSubtitle(trim, line)).toBe(`QTRM → ${c.to} • 12 idle days`);
      expect(openConfirmForm(trim, 0, line).name).toBe(`QTRM → ${c.to}, 2024-04`);
      expect(dismissInput(trim, line).name).toBe(`QTRM → ${c.to}, 2024-04`);
    });
  }
});

describe('the Yields price', () => {
  const s = { ...holding('VTI', ['Individual']), totalValue: 18800, totalQuantity: 200, current_price: 93.5, number_of_shares: 200 };
  it('is the price the value was exported at', () => expect(exportedPrice(s)).toBe(94)); // 18,800 / 200
  it('is the market price without a quantity', () => expect(exportedPrice({ ...s, totalQuantity: 0, number_of_shares: null })).toBe(93.5));
});
