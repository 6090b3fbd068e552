// What the Portfolio tab derives from the loaded symbols: the filter, the sort,
// the sleeve changes, the trade markers of the price chart and the text formats.
import { countsValueAsBasis, symbolGain } from './cashLine';
import type { SnapshotDelta } from './snapshotDeltas';
import type { AggregatedTrade, PortfolioSymbol, SleeveSymbolValuePoint, SleeveValuePoint } from './types';

export type { AggregatedTrade } from './types';

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export type SortKey = 'value' | 'gainDollar' | 'gainPercent' | 'daily' | 'symbol';

export const SORT_BUTTONS: { key: SortKey; label: string }[] = [
  { key: 'value', label: 'Value' },
  { key: 'gainDollar', label: '$ Gain' },
  { key: 'gainPercent', label: '% Gain' },
  { key: 'daily', label: '% Daily' },
  { key: 'symbol', label: 'A-Z' },
];

/** A symbol stays when the search is in its symbol, description or any row's account, ignoring case. */
export function filterSymbols(symbols: PortfolioSymbol[], search: string): PortfolioSymbol[] {
  const q = search.toLowerCase();
  if (!q) return symbols;
  return symbols.filter(
    (s) =>
      s.symbol.toLowerCase().includes(q) ||
      (s.description ?? '').toLowerCase().includes(q) ||
      (s.rows ?? []).some((r) => (r.account ?? '').toLowerCase().includes(q)),
  );
}

export function sortSymbols(symbols: PortfolioSymbol[], key: SortKey, deltas: Record<string, SnapshotDelta>): PortfolioSymbol[] {
  const list = [...symbols];
  switch (key) {
    case 'value':
      return list.sort((a, b) => num(b.totalValue) - num(a.totalValue));
    case 'gainDollar':
      return list.sort((a, b) => symbolGain(b).gain - symbolGain(a).gain);
    case 'gainPercent':
      return list.sort((a, b) => symbolGain(b).percent - symbolGain(a).percent);
    case 'symbol':
      return list.sort((a, b) => a.symbol.localeCompare(b.symbol));
    case 'daily': {
      const pct = (s: PortfolioSymbol): number | null => {
        const d = deltas[s.symbol];
        return d && 'pct' in d ? d.pct : null;
      };
      return list.sort((a, b) => {
        const pa = pct(a);
        const pb = pct(b);
        if (pa === null && pb === null) return 0;
        if (pa === null) return 1;
        if (pb === null) return -1;
        return pb - pa;
      });
    }
  }
}

/** "+$950", "-$1,234": the sign before "$", grouping, no decimals. */
export function signedDollars(v: number): string {
  const r = Math.round(num(v));
  return `${r < 0 ? '-' : '+'}$${Math.abs(r).toLocaleString('en-US')}`;
}

/** "+1.25%", "-0.50%". */
export function signedPercent(v: number): string {
  return `${v < 0 ? '-' : '+'}${Math.abs(v).toFixed(2)}%`;
}

/** A year-month-day date as short month and day, en-US ("Mar 5"), read as a local calendar date. */
export function shortMonthDay(ymd: string): string {
  const [y, m, d] = ymd.split('-').map(Number);
  if (!y || !m || !d) return ymd;
  return new Date(y, m - 1, d).toLocaleDateString('en-US', { month: 'short', day: 'numeric' });
}

/** "$" with up to two decimals and grouping. */
export function dollarsUpTo2(v: number): string {
  const n = num(v);
  const body = Math.abs(n).toLocaleString('en-US', { maximumFractionDigits: 2 });
  return n < 0 ? `-$${body}` : `$${body}`;
}

export function sharesText(v: number): string {
  return `${num(v).toLocaleString('en-US', { maximumFractionDigits: 2 })} sh`;
}

/** Colour class of a snapshot delta: green above +0.1 %, red below -0.1 %, neutral between. */
export function deltaTone(pct: number): 'up' | 'down' | 'flat' {
  return pct > 0.1 ? 'up' : pct < -0.1 ? 'down' : 'flat';
}

export interface SleeveChange {
  sleeveId: string;
  name: string;
  dollarChange: number;
  percentChange: number | null;
  previousDate: string;
}

/**
 * Sleeves with two or more value points, by the size of their last move,
 * largest first. A cash line without cost basis (`costBasisOf` gives its
 * current one) makes no change: its value is its basis, so the dollars paid in
 * or parked there are taken out of the move (the per-symbol points tell them).
 */
export function sleeveChanges(
  sleeves: { sleeveId: string; name: string }[],
  valuePoints: Record<string, SleeveValuePoint[] | undefined>,
  symbolPoints: Record<string, SleeveSymbolValuePoint[] | undefined> = {},
  costBasisOf: (symbol: string) => number | null | undefined = () => null,
): SleeveChange[] {
  const out: SleeveChange[] = [];
  for (const s of sleeves) {
    const pts = valuePoints[s.sleeveId];
    if (!pts || pts.length < 2) continue;
    const last = pts[pts.length - 1];
    const prev = pts[pts.length - 2];
    const cashAt = (date: string) =>
      (symbolPoints[s.sleeveId] ?? [])
        .filter((p) => p.snapshotDate === date && countsValueAsBasis(p.symbol, costBasisOf(p.symbol)))
        .reduce((a, p) => a + num(p.totalValue), 0);
    const dollarChange =
      num(last.totalValue) - num(prev.totalValue) - (cashAt(last.snapshotDate) - cashAt(prev.snapshotDate));
    out.push({
      sleeveId: s.sleeveId,
      name: s.name,
      dollarChange,
      percentChange: num(prev.totalValue) > 0 ? (dollarChange / num(prev.totalValue)) * 100 : null,
      previousDate: prev.snapshotDate,
    });
  }
  return out.sort((a, b) => Math.abs(b.dollarChange) - Math.abs(a.dollarChange));
}

export interface TradeMarker {
  date: string;
  side: string;
  count: number;
  /** Null when a trade's quantity is no number. */
  quantity: number | null;
  price: number;
}

/** Trades grouped by order date and side, each group at its quantity-weighted average price. */
export function tradeMarkers(trades: AggregatedTrade[], chartDates: string[]): TradeMarker[] {
  const dates = new Set(chartDates);
  const groups = new Map<string, AggregatedTrade[]>();
  for (const t of trades) {
    const k = `${t.order_date}\u0000${t.action_type}`;
    const g = groups.get(k) ?? [];
    g.push(t);
    groups.set(k, g);
  }
  const out: TradeMarker[] = [];
  for (const g of groups.values()) {
    if (!dates.has(g[0].order_date)) continue;
    const known = g.every((t) => t.net_quantity !== null);
    const quantity = g.reduce((a, t) => a + num(t.net_quantity), 0);
    const weighted = g.reduce((a, t) => a + num(t.weighted_avg_price) * num(t.net_quantity), 0);
    out.push({
      date: g[0].order_date,
      side: g[0].action_type,
      count: g.length,
      quantity: known ? quantity : null,
      price: !known || quantity === 0 ? num(g[0].weighted_avg_price) : weighted / quantity,
    });
  }
  return out;
}

export function markerFlagText(m: TradeMarker): string {
  if (m.count > 1) return `${m.side} ${m.count} txns`;
  return `${m.side} ${m.quantity === null ? '—' : m.quantity.toFixed(1)} @ $${m.price.toFixed(2)}`;
}

export const FLAG_WIDTH = 200;

/** Where the flag stands: below the marker near the top of the plot, edge-aligned near the canvas sides. */
export function flagPlacement(
  x: number,
  y: number,
  plotTop: number,
  canvasWidth: number,
): { vertical: 'above' | 'below'; align: 'left' | 'right' | 'center' } {
  const vertical = y - plotTop < 40 ? 'below' : 'above';
  let align: 'left' | 'right' | 'center' = 'center';
  if (x + FLAG_WIDTH / 2 > canvasWidth - 8) align = 'right';
  else if (x - FLAG_WIDTH / 2 < 8) align = 'left';
  return { vertical, align };
}

/** The nearest marker within 15 px of the pointer, by index. */
export function hitMarker(points: { x: number; y: number }[], px: number, py: number): number | null {
  let best: number | null = null;
  let bestD = 15;
  points.forEach((p, i) => {
    const d = Math.hypot(p.x - px, p.y - py);
    if (d <= bestD) {
      bestD = d;
      best = i;
    }
  });
  return best;
}

export function transactionCountText(n: number): string {
  return n === 1 ? '1 transaction in last 365 days' : `${n} transactions in last 365 days`;
}

/** The trade window: today minus 365 days to today, as UTC dates. */
export function lastYearWindow(now: Date): { startDate: string; endDate: string } {
  const end = now.toISOString().slice(0, 10);
  const start = new Date(now.getTime() - 365 * 86_400_000).toISOString().slice(0, 10);
  return { startDate: start, endDate: end };
}
