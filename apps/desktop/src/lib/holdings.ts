// Figures of the read-mostly tabs (Categories, Yields, Cash-like), computed from
// the loaded portfolio symbols and the cash-like list. Pure.
import { cashLikeSet, categoryIsBallast, categoryIsMoneyMarket, isBallast } from './ballast';
import type { PortfolioSymbol } from './types';

export const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function isUncategorized(category: string | null | undefined): boolean {
  return category == null || category.trim() === '' || category === 'Unknown';
}

/** Accounts that shelter tax: IRAs, 401(k)s and rollovers (case-sensitive). */
export function isTaxAdvantaged(account: string): boolean {
  return ['IRA', '401', 'Rollover'].some((w) => account.includes(w));
}

/** A row value that may arrive as a number or as text such as "$1,234.50". */
export function rowValue(v: unknown): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string') {
    const n = Number.parseFloat(v.replace(/[$,]/g, ''));
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/** part / total x 100 with one decimal; "0.0" when the total is 0. */
export function percentText(part: number, total: number): string {
  return total === 0 ? '0.0' : ((part / total) * 100).toFixed(1);
}

/** The head of a category text: what stands before the first " - ". */
export function categoryHead(category: string): string {
  const i = category.indexOf(' - ');
  return i < 0 ? category : category.slice(0, i);
}

/** What the Categories total counts: symbols ("9 symbols"), where the category cards count holdings (account rows). */
export const symbolCountText = (n: number) => `${n} symbol${n === 1 ? '' : 's'}`;

export interface CategoryCard {
  head: string;
  value: number;
  holdings: number;
}

export function categoryBreakdown(symbols: PortfolioSymbol[]): CategoryCard[] {
  const cards = new Map<string, CategoryCard>();
  for (const s of symbols) {
    if (isUncategorized(s.category)) continue;
    const head = categoryHead(s.category as string);
    const card = cards.get(head) ?? { head, value: 0, holdings: 0 };
    card.value += num(s.totalValue);
    card.holdings += s.rows?.length ?? 0;
    cards.set(head, card);
  }
  return [...cards.values()].sort((a, b) => b.value - a.value);
}

/**
 * Money for the summary cards: "$12.3M" from ten million, "$1.23M" from one
 * million, else whole dollars with grouping; a negative amount gets "-" in front.
 */
export function formatMoney(value: number): string {
  const v = num(value);
  const abs = Math.abs(v);
  let body: string;
  if (abs >= 10_000_000) body = `$${(abs / 1_000_000).toFixed(1)}M`;
  else if (abs >= 1_000_000) body = `$${(abs / 1_000_000).toFixed(2)}M`;
  else body = `$${Math.round(abs).toLocaleString('en-US')}`;
  return v < 0 ? `-${body}` : body;
}

/** The full form shown as the card's tooltip. */
export function formatMoneyFull(value: number): string {
  const v = Math.round(num(value));
  const body = `$${Math.abs(v).toLocaleString('en-US')}`;
  return v < 0 ? `-${body}` : body;
}

export interface BondType {
  type: 'Treasuries' | 'Municipal Bond' | 'Bond';
  value: number;
  symbols: string[];
}

export interface YieldFigures {
  yielding: PortfolioSymbol[];
  nonYielding: PortfolioSymbol[];
  annualIncome: number;
  yieldingValue: number;
  nonYieldingValue: number;
  total: number;
  yieldingPercent: number;
  nonYieldingPercent: number;
  weightedYield: number;
  totalYield: number;
  bonds: BondType[];
  bondPrincipal: number;
}

function bondType(category: string): BondType['type'] | null {
  if (category.includes('Treasuries')) return 'Treasuries';
  if (category.includes('Municipal')) return 'Municipal Bond';
  if (category.includes('Bond')) return 'Bond';
  return null;
}

export function yieldFigures(symbols: PortfolioSymbol[]): YieldFigures {
  const yielding = symbols
    .filter((s) => num(s.yield_12_month_trailing) > 0)
    .sort((a, b) => num(b.estimatedAnnualIncome_high) - num(a.estimatedAnnualIncome_high));
  const nonYielding = symbols
    .filter((s) => num(s.yield_12_month_trailing) === 0)
    .sort((a, b) => a.symbol.localeCompare(b.symbol));
  const sum = (l: PortfolioSymbol[], f: (s: PortfolioSymbol) => number) => l.reduce((a, s) => a + f(s), 0);
  const annualIncome = sum(yielding, (s) => num(s.estimatedAnnualIncome_high));
  const yieldingValue = sum(yielding, (s) => num(s.totalValue));
  const nonYieldingValue = sum(nonYielding, (s) => num(s.totalValue));
  const total = sum(symbols, (s) => num(s.totalValue));

  const bondMap = new Map<BondType['type'], BondType>();
  for (const s of symbols) {
    const t = bondType(s.category ?? '');
    if (!t) continue;
    const b = bondMap.get(t) ?? { type: t, value: 0, symbols: [] };
    b.value += num(s.totalValue);
    b.symbols.push(s.symbol);
    bondMap.set(t, b);
  }
  const bonds = [...bondMap.values()].sort((a, b) => b.value - a.value);

  return {
    yielding,
    nonYielding,
    annualIncome,
    yieldingValue,
    nonYieldingValue,
    total,
    yieldingPercent: total === 0 ? 0 : (yieldingValue / total) * 100,
    nonYieldingPercent: total === 0 ? 0 : (nonYieldingValue / total) * 100,
    weightedYield: yieldingValue === 0 ? 0 : (annualIncome / yieldingValue) * 100,
    totalYield: total === 0 ? 0 : (annualIncome / total) * 100,
    bonds,
    bondPrincipal: bonds.reduce((a, b) => a + b.value, 0),
  };
}

/**
 * The price a Yields row shows: the one its value was exported at, value ÷
 * quantity, so that price, shares and value agree and the table sums to the
 * snapshot; a later price fetch moves the market price, not the value. Without
 * a quantity, the stored market price (or none).
 */
export function exportedPrice(s: PortfolioSymbol): number | null {
  const quantity = num(s.totalQuantity) > 0 ? num(s.totalQuantity) : num(s.number_of_shares);
  if (quantity > 0 && typeof s.totalValue === 'number' && Number.isFinite(s.totalValue)) return s.totalValue / quantity;
  return typeof s.current_price === 'number' && Number.isFinite(s.current_price) ? s.current_price : null;
}

export type YieldSortKey = 'symbol' | 'yield' | 'value' | 'income';

export function sortYieldRows(symbols: PortfolioSymbol[], key: YieldSortKey, dir: 'asc' | 'desc'): PortfolioSymbol[] {
  const value = (s: PortfolioSymbol): number =>
    key === 'yield' ? num(s.yield_12_month_trailing) : key === 'value' ? num(s.totalValue) : num(s.estimatedAnnualIncome_high);
  const cmp = (a: PortfolioSymbol, b: PortfolioSymbol) =>
    key === 'symbol' ? a.symbol.localeCompare(b.symbol) : value(a) - value(b);
  return [...symbols].sort((a, b) => (dir === 'asc' ? cmp(a, b) : cmp(b, a)));
}

/** The next sort after a click on a header: the active one flips, another starts ascending for symbols, else descending. */
export function nextYieldSort(
  current: { key: YieldSortKey; dir: 'asc' | 'desc' },
  clicked: YieldSortKey,
): { key: YieldSortKey; dir: 'asc' | 'desc' } {
  if (current.key === clicked) return { key: clicked, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key: clicked, dir: clicked === 'symbol' ? 'asc' : 'desc' };
}

/** The text an edit input starts with: the stored value with two decimals, or empty. */
export function editStartText(v: unknown): string {
  return typeof v === 'number' && Number.isFinite(v) ? v.toFixed(2) : '';
}

/**
 * What an edited input means: unchanged (send nothing), null (empty), a number,
 * or invalid text.
 */
export function readEdit(text: string, startText: string): { kind: 'unchanged' } | { kind: 'value'; value: number | null } | { kind: 'invalid' } {
  if (text === startText) return { kind: 'unchanged' };
  const t = text.trim();
  if (t === '') return { kind: 'value', value: null };
  const n = Number(t);
  return Number.isFinite(n) ? { kind: 'value', value: n } : { kind: 'invalid' };
}

export interface CashLikeRow {
  symbol: string;
  description: string;
  taxable: number;
  taxAdvantaged: number;
  total: number;
  yield12: number;
  yield30: number;
  income12: number;
  income30: number;
  municipal: boolean;
  keywordMatch: boolean;
  userIncluded: boolean;
  livingExpense: boolean;
}

export interface CashLikeTotals {
  taxable: number;
  taxAdvantaged: number;
  total: number;
  municipal: number;
  livingExpense: number;
  income12: number;
  income30: number;
  yield12: number;
  yield30: number;
}

export function cashLikeRows(symbols: PortfolioSymbol[], cashLike: string[]): { rows: CashLikeRow[]; totals: CashLikeTotals } {
  const listed = cashLikeSet(cashLike);
  const rows: CashLikeRow[] = symbols
    .filter((s) => isBallast(s, listed))
    .map((s) => {
      let taxable = 0;
      let taxAdvantaged = 0;
      for (const r of s.rows ?? []) {
        const v = rowValue(r.currentValue);
        if (isTaxAdvantaged(r.account ?? '')) taxAdvantaged += v;
        else taxable += v;
      }
      const category = s.category ?? '';
      return {
        symbol: s.symbol,
        description: s.description ?? '',
        taxable,
        taxAdvantaged,
        total: num(s.totalValue),
        yield12: num(s.yield_12_month_trailing),
        yield30: num(s.yield_30_day_sec),
        income12: num(s.estimatedAnnualIncome_low),
        income30: num(s.estimatedAnnualIncome_high),
        municipal: category.includes('Municipal'),
        keywordMatch: categoryIsBallast(category),
        userIncluded: listed.has(s.symbol.toUpperCase()),
        livingExpense: categoryIsMoneyMarket(category),
      };
    })
    .sort((a, b) => b.total - a.total);
  const sum = (f: (r: CashLikeRow) => number) => rows.reduce((a, r) => a + f(r), 0);
  const total = sum((r) => r.total);
  return {
    rows,
    totals: {
      taxable: sum((r) => r.taxable),
      taxAdvantaged: sum((r) => r.taxAdvantaged),
      total,
      municipal: sum((r) => (r.municipal ? r.total : 0)),
      livingExpense: sum((r) => (r.livingExpense ? r.total : 0)),
      income12: sum((r) => r.income12),
      income30: sum((r) => r.income30),
      yield12: total === 0 ? 0 : sum((r) => r.yield12 * r.total) / total,
      yield30: total === 0 ? 0 : sum((r) => r.yield30 * r.total) / total,
    },
  };
}

/**
 * An income range as "<low> - <high>", the low figure first, with which
 * estimate stands at each end ("(12M - 30D SEC)" or "(30D SEC - 12M)").
 */
export function incomeRange(income12: number, income30: number, format: (v: number) => string): { text: string; ends: string } {
  const twelveLow = num(income12) <= num(income30);
  const [low, high] = twelveLow ? [income12, income30] : [income30, income12];
  return { text: `${format(low)} - ${format(high)}`, ends: twelveLow ? '(12M - 30D SEC)' : '(30D SEC - 12M)' };
}

/** Symbols the picker offers: not yet cash-like, matching the search in symbol or description, by symbol. */
export function cashLikeCandidates(symbols: PortfolioSymbol[], cashLikeSymbols: string[], search: string): PortfolioSymbol[] {
  const taken = new Set(cashLikeSymbols.map((s) => s.toUpperCase()));
  const q = search.toUpperCase();
  return symbols
    .filter((s) => !taken.has(s.symbol.toUpperCase()))
    .filter((s) => s.symbol.toUpperCase().includes(q) || (s.description ?? '').toUpperCase().includes(q))
    .sort((a, b) => a.symbol.localeCompare(b.symbol));
}
