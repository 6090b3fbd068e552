// Figures of the Sleeves (Intent) board: holdings and gains per sleeve, the
// unsleeved pool, and the cost-basis return over a chosen window.
import { symbolGain } from './cashLine';
import { basisAdjustedChange } from './comparison';
import type { PortfolioSymbol, Sleeve, SleevePerformancePoint } from './types';

export type ReturnWindow = 'ytd' | '1M' | '3M' | '6M' | 'all';
export type ChartMode = 'value' | 'change' | 'return';

export const RETURN_WINDOWS: { id: ReturnWindow; label: string }[] = [
  { id: 'ytd', label: 'YTD' },
  { id: '1M', label: '1M' },
  { id: '3M', label: '3M' },
  { id: '6M', label: '6M' },
  { id: 'all', label: 'Since 11/21' },
];

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The portfolio symbols the sleeve lists (symbols it lists but the portfolio no longer holds drop out). */
export function holdingsOf(sleeve: Pick<Sleeve, 'symbols'>, symbols: PortfolioSymbol[]): PortfolioSymbol[] {
  const listed = new Set(sleeve.symbols ?? []);
  return symbols.filter((s) => listed.has(s.symbol));
}

export interface PoolItem {
  symbol: string;
  value: number;
  category: string | null;
}

/** Every portfolio symbol no sleeve lists, largest value first. */
export function unsleevedItems(symbols: PortfolioSymbol[], sleeves: Pick<Sleeve, 'symbols'>[]): PoolItem[] {
  const sleeved = new Set(sleeves.flatMap((s) => s.symbols ?? []));
  return symbols
    .filter((s) => !sleeved.has(s.symbol))
    .map((s) => ({ symbol: s.symbol, value: num(s.totalValue), category: s.category ?? null }))
    .sort((a, b) => b.value - a.value);
}

export interface GainStack {
  gain: number;
  basis: number;
  percent: number;
}

/** Sum of the gains and cost bases (a cash line without basis counts at its value); percent 0 when the basis is not above 0. */
export function gainStack(holdings: PortfolioSymbol[]): GainStack {
  let gain = 0;
  let basis = 0;
  for (const h of holdings) {
    const g = symbolGain(h);
    gain += g.gain;
    basis += g.basis;
  }
  return { gain, basis, percent: basis > 0 ? (gain / basis) * 100 : 0 };
}

/** The holdings of all sleeves together, each symbol once. */
export function allSleevedHoldings(sleeves: Pick<Sleeve, 'symbols'>[], symbols: PortfolioSymbol[]): PortfolioSymbol[] {
  const listed = new Set(sleeves.flatMap((s) => s.symbols ?? []));
  return symbols.filter((s) => listed.has(s.symbol));
}

const ymdUtc = (d: Date) => d.toISOString().slice(0, 10);
const DAY_MS = 86_400_000;
const WINDOW_DAYS: Record<string, number> = { '1M': 30, '3M': 91, '6M': 182 };

/** The first date a window keeps, or null for no lower bound. */
export function periodStart(window: ReturnWindow, now: Date): string | null {
  if (window === 'all') return null;
  if (window === 'ytd') return `${now.getFullYear()}-01-01`;
  return ymdUtc(new Date(now.getTime() - WINDOW_DAYS[window] * DAY_MS));
}

export interface PeriodChange {
  dollar: number;
  percent: number | null;
  basis: number;
  isApproximate: boolean;
}

/** The change of the unrealised gain between the first and last point of the window, or null. */
export function periodChange(
  points: SleevePerformancePoint[] | undefined,
  window: ReturnWindow,
  now: Date,
): PeriodChange | null {
  if (!points || points.length < 2) return null;
  const start = periodStart(window, now);
  const kept = start === null ? points : points.filter((p) => p.snapshotDate >= start);
  if (kept.length < 2) return null;
  const f = kept[0];
  const l = kept[kept.length - 1];
  const change = basisAdjustedChange({
    startValue: num(f.totalValue),
    startGain: num(f.totalValue) - num(f.totalCostBasis),
    endValue: num(l.totalValue),
    endGain: num(l.totalValue) - num(l.totalCostBasis),
  });
  return { ...change, isApproximate: kept.some((p) => p.isApproximate) };
}

/** The cost-basis return of several sleeves together: sums over those with a percent; null when none or no basis. */
export function combinedChange(changes: (PeriodChange | null)[]): PeriodChange | null {
  const withPercent = changes.filter((c): c is PeriodChange => !!c && c.percent !== null);
  if (withPercent.length === 0) return null;
  const dollar = withPercent.reduce((a, c) => a + c.dollar, 0);
  const basis = withPercent.reduce((a, c) => a + c.basis, 0);
  if (!(basis > 0)) return null;
  return { dollar, basis, percent: (dollar / basis) * 100, isApproximate: withPercent.some((c) => c.isApproximate) };
}

// ---- text -----------------------------------------------------------------

/** "$" and the amount in the user's locale with at most two decimals. */
export function money2(value: number): string {
  return `$${num(value).toLocaleString(undefined, { maximumFractionDigits: 2 })}`;
}

/** "$" and the absolute amount without decimals. */
export function absWhole(value: number): string {
  return `$${Math.abs(Math.round(num(value))).toLocaleString(undefined, { maximumFractionDigits: 0 })}`;
}

export const arrow = (nonNegative: boolean) => (nonNegative ? '▲' : '▼');
export const signedPct2 = (p: number) => `${p >= 0 ? '+' : ''}${p.toFixed(2)}%`;

/** Share in percent with one decimal; "0.0" when the whole is not above 0. */
export function share1(part: number, whole: number): string {
  return whole > 0 ? ((num(part) / whole) * 100).toFixed(1) : '0.0';
}

/** The small tag of a category: the text after its last " - " (the whole text when there is none). */
export function categoryTag(category: string): string {
  const i = category.lastIndexOf(' - ');
  return i < 0 ? category : category.slice(i + 3);
}

/** "<n> acct" with "s" unless n is exactly 1. */
export const accountsText = (n: number | undefined) => `${num(n)} acct${num(n) === 1 ? '' : 's'}`;

/** A version-4 UUID in lower-case hyphenated text; works outside secure contexts too. */
export function newUuid(): string {
  const c = globalThis.crypto;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toLowerCase();
  const b = new Uint8Array(16);
  c.getRandomValues(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const h = Array.from(b, (x) => x.toString(16).padStart(2, '0')).join('');
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}
