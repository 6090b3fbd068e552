// The in-market / ballast split of the page's symbols, by the rule the stored
// snapshots follow, so every screen shows one split of one day. Pure.
import type { PortfolioSymbol } from './types';

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

// Matched in a category's reading, so each has one blank between its words;
// "treasuries" does not contain "treasury".
const BALLAST_WORDS = ['money market', 'bond', 'treasury', 'treasuries', 'fixed income', 'cash'];

// A run of blanks (the Unicode White_Space characters), "-" and "_".
const BLANKS = /[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000_-]+/g;

/**
 * A category as the keywords read it: lower-cased, every run of blanks, "-"
 * and "_" one blank ("Money-Market", "money_market" and "Money - Market" read
 * "money market"), as the stored snapshots read it.
 */
export function categoryReading(category: string | null | undefined): string {
  return (category ?? '').toLowerCase().replace(BLANKS, ' ');
}

/** The category names a cash-like holding. */
export function categoryIsBallast(category: string | null | undefined): boolean {
  const c = categoryReading(category);
  return BALLAST_WORDS.some((w) => c.includes(w));
}

/** A money-market category: what the living-expense total counts. */
export function categoryIsMoneyMarket(category: string | null | undefined): boolean {
  return categoryReading(category).includes('money market');
}

/** The user's cash-like list as the page matches it: upper-cased. */
export function cashLikeSet(list: string[]): Set<string> {
  return new Set(list.map((s) => s.toUpperCase()));
}

/** Ballast: a symbol on the user's cash-like list (any case) or of a ballast category. */
export function isBallast(s: Pick<PortfolioSymbol, 'symbol' | 'category'>, cashLike: Set<string>): boolean {
  return cashLike.has(s.symbol.toUpperCase()) || categoryIsBallast(s.category);
}

export interface BallastSplit {
  inMarket: PortfolioSymbol[];
  ballast: PortfolioSymbol[];
  inMarketTotal: number;
  ballastTotal: number;
  total: number;
}

const byValueDesc = (a: PortfolioSymbol, b: PortfolioSymbol) => num(b.totalValue) - num(a.totalValue);

/** Both sides, each largest value first, with their totals (a missing value counts 0). */
export function splitBallast(symbols: PortfolioSymbol[], cashLike: string[]): BallastSplit {
  const listed = cashLikeSet(cashLike);
  const inMarket: PortfolioSymbol[] = [];
  const ballast: PortfolioSymbol[] = [];
  for (const s of symbols) (isBallast(s, listed) ? ballast : inMarket).push(s);
  inMarket.sort(byValueDesc);
  ballast.sort(byValueDesc);
  const sum = (l: PortfolioSymbol[]) => l.reduce((a, s) => a + num(s.totalValue), 0);
  const inMarketTotal = sum(inMarket);
  const ballastTotal = sum(ballast);
  return { inMarket, ballast, inMarketTotal, ballastTotal, total: inMarketTotal + ballastTotal };
}
