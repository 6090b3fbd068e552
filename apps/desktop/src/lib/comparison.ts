// How the portfolio changed between two snapshots: gainers, capital declines,
// opened or grown positions, reduced positions and quantity jumps that look like
// stock splits. Pure: the performance load hands over the two holdings lists.
import { splitBallast } from './ballast';
import { gainBasis, snapshotCostBasis, symbolGain } from './cashLine';
import type { PortfolioSnapshotDto, PortfolioSymbol, SnapshotHoldingDto } from './types';

export interface Gainer {
  symbol: string;
  dollarChange: number;
  percentChange: number;
}
export interface Decline {
  symbol: string;
  dollarImpact: number;
  percentChange: number;
}
export interface Addition {
  symbol: string;
  value: number;
}
export interface Reduction {
  symbol: string;
  previousValue: number;
}
export interface SplitRow {
  snapshotDate: string;
  symbol: string;
  oldQuantity: number;
  newQuantity: number;
  currentPrice: number;
  currentValue: number;
}
export type ComparisonMode = 'basis-adjusted' | 'snapshot';

export interface Comparison {
  gainers: Gainer[];
  declines: Decline[];
  additions: Addition[];
  reductions: Reduction[];
  splits: SplitRow[];
  mode: ComparisonMode;
}

export const EMPTY_COMPARISON: Comparison = {
  gainers: [],
  declines: [],
  additions: [],
  reductions: [],
  splits: [],
  mode: 'snapshot',
};

const num = (v: number | null | undefined): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

/** The change of the unrealised gain, relative to the larger of the two cost bases. */
export function basisAdjustedChange(a: { startValue: number; startGain: number; endValue: number; endGain: number }): {
  dollar: number;
  percent: number | null;
  basis: number;
} {
  const dollar = a.endGain - a.startGain;
  const basis = Math.max(a.startValue - a.startGain, a.endValue - a.endGain);
  return { dollar, percent: basis > 0 ? (dollar / basis) * 100 : null, basis };
}

// Quantity ratio and the price ratio a clean split would give. The thirds are
// rounded constants; the relative tolerances absorb the difference.
const SPLIT_CANDIDATES: { ratio: number; price: number }[] = [
  { ratio: 2, price: 0.5 },
  { ratio: 3, price: 0.333 },
  { ratio: 4, price: 0.25 },
  { ratio: 5, price: 0.2 },
  { ratio: 1.5, price: 0.667 },
  { ratio: 0.5, price: 2 },
  { ratio: 0.333, price: 3 },
  { ratio: 0.25, price: 4 },
  { ratio: 0.2, price: 5 },
];

/** True when the quantity jumped by a split ratio while the price moved inversely and the value held. */
export function detectSplit(a: SnapshotHoldingDto, b: SnapshotHoldingDto): boolean {
  const qA = num(a.quantity);
  const qB = num(b.quantity);
  const pA = num(a.currentPrice);
  const pB = num(b.currentPrice);
  if (qA === 0 || qB === 0 || pA === 0 || pB === 0) return false;
  const r = qB / qA;
  const p = pB / pA;
  const v = (qB * pB - qA * pA) / (qA * pA);
  return SPLIT_CANDIDATES.some(
    (c) => Math.abs(r - c.ratio) / c.ratio < 0.01 && Math.abs(p - c.price) / c.price < 0.1 && Math.abs(v) < 0.1,
  );
}

/** A snapshot holding's gain under the cash rule; `known` when it counts (a stored gain not 0, or a cash line at value). */
function holdingGain(h: SnapshotHoldingDto): { gain: number; known: boolean; atValue: boolean } {
  const g = gainBasis({ symbol: h.symbol, value: h.totalValue, costBasis: snapshotCostBasis(h), gain: h.gainLossDollar });
  return { gain: g.gain, known: g.atValue || g.gain !== 0, atValue: g.atValue };
}

const priced = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v) && v !== 0;
/** A price that is there, 0 included: only a missing one falls back to value ÷ quantity. */
const present = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

/** Older holdings, newer holdings, and the newer snapshot's date for the split rows. */
export function compareSnapshots(
  older: SnapshotHoldingDto[],
  newer: SnapshotHoldingDto[],
  newerDate = '',
): Comparison {
  const O = new Map(older.map((h) => [h.symbol, h]));
  const N = new Map(newer.map((h) => [h.symbol, h]));

  // 1. First-pass gainers over the older snapshot's symbols.
  let gainers: Gainer[] = [];
  for (const o of older) {
    const oldValue = num(o.totalValue);
    const newValue = num(N.get(o.symbol)?.totalValue);
    const dollarChange = newValue - oldValue;
    if (dollarChange > 0) {
      gainers.push({ symbol: o.symbol, dollarChange, percentChange: oldValue > 0 ? (dollarChange / oldValue) * 100 : 0 });
    }
  }

  // 2. Splits.
  const splits: SplitRow[] = [];
  for (const n of newer) {
    const o = O.get(n.symbol);
    if (!o || !priced(o.currentPrice) || !priced(n.currentPrice)) continue;
    if (detectSplit(o, n)) {
      splits.push({
        snapshotDate: newerDate,
        symbol: n.symbol,
        oldQuantity: num(o.quantity),
        newQuantity: num(n.quantity),
        currentPrice: num(n.currentPrice),
        currentValue: num(n.totalValue),
      });
    }
  }
  const splitSymbols = new Set(splits.map((s) => s.symbol));

  // 3. Capital declines, leaving out split symbols.
  const declines: Decline[] = [];
  for (const n of newer) {
    const o = O.get(n.symbol);
    if (!o || splitSymbols.has(n.symbol)) continue;
    const og = holdingGain(o);
    const ng = holdingGain(n);
    const oldGain = og.gain;
    const newGain = ng.gain;
    if (og.known && ng.known) {
      const impact = newGain - oldGain;
      if (impact < 0) {
        const basis = Math.max(num(o.totalValue) - oldGain, num(n.totalValue) - newGain);
        declines.push({ symbol: n.symbol, dollarImpact: impact, percentChange: basis > 0 ? (impact / basis) * 100 : 0 });
      }
    } else if (priced(o.currentPrice) && priced(n.currentPrice)) {
      const move = n.currentPrice - o.currentPrice;
      if (move < 0) {
        declines.push({ symbol: n.symbol, dollarImpact: num(n.quantity) * move, percentChange: (move / o.currentPrice) * 100 });
      }
    }
  }
  const keptDeclines = declines
    .filter((d) => d.dollarImpact < -100)
    .sort((a, b) => a.dollarImpact - b.dollarImpact)
    .slice(0, 10);

  // 4. Additions.
  const additions: Addition[] = [];
  for (const n of newer) {
    const newQty = num(n.quantity);
    const added = newQty - num(O.get(n.symbol)?.quantity);
    if (added <= 0) continue;
    const price = present(n.currentPrice) ? n.currentPrice : newQty !== 0 && num(n.totalValue) !== 0 ? num(n.totalValue) / newQty : 0;
    additions.push({ symbol: n.symbol, value: added * price });
  }
  additions.sort((a, b) => b.value - a.value);

  // 5. Reductions. Without an old price the old per-share value stands in for it.
  const reductions: Reduction[] = [];
  for (const o of older) {
    const oldQty = num(o.quantity);
    const reduced = oldQty - num(N.get(o.symbol)?.quantity);
    if (reduced <= 0) continue;
    const price = present(o.currentPrice) ? o.currentPrice : oldQty !== 0 ? num(o.totalValue) / oldQty : 0;
    reductions.push({ symbol: o.symbol, previousValue: reduced * price });
  }
  reductions.sort((a, b) => b.previousValue - a.previousValue);

  // 6. Basis adjustment of the gainers held in both with a known gain.
  let mode: ComparisonMode = 'snapshot';
  gainers = gainers.map((g) => {
    const o = O.get(g.symbol);
    const n = N.get(g.symbol);
    if (!o || !n) return g;
    const og = holdingGain(o);
    const ng = holdingGain(n);
    if (!og.known || !ng.known) return g;
    // A cash line at value changes no gain; only the other lines tell the list's mode.
    if (!og.atValue && !ng.atValue) mode = 'basis-adjusted';
    const adj = basisAdjustedChange({
      startValue: num(o.totalValue),
      startGain: og.gain,
      endValue: num(n.totalValue),
      endGain: ng.gain,
    });
    return { symbol: g.symbol, dollarChange: adj.dollar, percentChange: adj.percent ?? 0 };
  });

  // 7. Final gainers.
  const keptGainers = gainers
    .filter((g) => g.dollarChange > 100)
    .sort((a, b) => b.dollarChange - a.dollarChange)
    .slice(0, 10);

  return { gainers: keptGainers, declines: keptDeclines, additions, reductions, splits, mode };
}

export interface AllTimeGainer {
  symbol: string;
  costBasis: number;
  gainDollar: number;
  gainPercent: number;
}

/** The five best gainers of the current portfolio, by dollars and by percent. */
export function topAllTimeGainers(symbols: PortfolioSymbol[]): { byDollar: AllTimeGainer[]; byPercent: AllTimeGainer[] } {
  const rows = symbols
    .map((s) => ({ s, g: symbolGain(s) }))
    .filter(({ s, g }) => g.gain > 0 && num(s.totalCostBasis as number | undefined) > 0)
    .map(({ s, g }) => ({
      symbol: s.symbol,
      costBasis: num(s.totalCostBasis as number | undefined),
      gainDollar: g.gain,
      gainPercent: g.percent,
    }));
  return {
    byDollar: [...rows].sort((a, b) => b.gainDollar - a.gainDollar).slice(0, 5),
    byPercent: [...rows].sort((a, b) => b.gainPercent - a.gainPercent).slice(0, 5),
  };
}

/** Live totals of the loaded symbols, split by the ballast rule every screen uses. */
export function liveTotals(symbols: PortfolioSymbol[], cashLike: string[]): { total: number; inMarket: number; ballast: number } {
  const split = splitBallast(symbols, cashLike);
  return { total: split.total, inMarket: split.inMarketTotal, ballast: split.ballastTotal };
}

/**
 * The page's copy of the history with today's snapshot carrying the live totals:
 * only when the newest snapshot is dated today (UTC) and the summary has a `to_date`.
 */
export function withLiveTotals(
  history: PortfolioSnapshotDto[],
  summaryToDate: string | null | undefined,
  todayUtc: string,
  live: { total: number; inMarket: number; ballast: number },
): PortfolioSnapshotDto[] {
  if (history.length === 0 || !summaryToDate || history[0].snapshot_date !== todayUtc) return history;
  const [newest, ...rest] = history;
  return [{ ...newest, total_value: live.total, in_market_value: live.inMarket, ballast_value: live.ballast }, ...rest];
}
