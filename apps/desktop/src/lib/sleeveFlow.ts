// The Sleeves (Flow) diagram: sampled snapshot columns, one bar per sleeve and
// column, bands between a sleeve's bars, and the attribution of each period's
// change (net buys, net sells, money-market cash flow, market impact).
import { sankey } from 'd3-sankey';
import type { SleeveHistoryCache } from './sleeveHistory';
import type { Sleeve, SleeveSymbolValuePoint, SleeveTransactionDto, SleeveValuePoint } from './types';

export const SAMPLE_THRESHOLD = 8;
export const SAMPLED_COLUMNS = 10;
export const MARGIN = { top: 28, right: 140, bottom: 52, left: 80 };
export const CHART_HEIGHT = 700;
export const BAR_WIDTH = 5;
export const MIN_GAP = 38;
export const PALETTE = [
  '#0F172A',
  '#F97316',
  '#64748b',
  '#1e3a5f',
  '#ea580c',
  '#94a3b8',
  '#334155',
  '#fb923c',
  '#475569',
  '#c2410c',
];
export const FALLBACK_COLOR = '#94a3b8';
export const LIGHT_COLORS = ['#F97316', '#ea580c', '#fb923c', '#94a3b8', '#c2410c'];
export const MONEY_MARKET = ['SPAXX', 'FDRXX', 'VMFXX', 'SWVXX', 'VUSXX'];

export const isMoneyMarket = (symbol: string) => MONEY_MARKET.includes(symbol.replace(/\*+$/, '').toUpperCase());

/** Scale of text and marks by text size. */
export const TEXT_FACTOR = { compact: 0.875, standard: 1, comfortable: 1.125 } as const;
export const scaled = (x: number, factor: number) => Math.round(x * factor * 10) / 10;

/** The column dates: all of them up to eight, else ten spread evenly (first and last always kept). */
export function sampleDates(dates: string[]): string[] {
  const n = dates.length;
  if (n <= SAMPLE_THRESHOLD) return [...dates];
  const out: string[] = [];
  for (let i = 0; i < SAMPLED_COLUMNS; i++) {
    const d = dates[Math.floor((i * (n - 1)) / (SAMPLED_COLUMNS - 1) + 0.5)];
    if (out[out.length - 1] !== d) out.push(d);
  }
  return out;
}

type FlowSleeve = Pick<Sleeve, 'sleeveId' | 'name' | 'totalValue'>;

/** Sleeve names by value, largest first (ties keep list order). */
export function sleeveOrder(sleeves: FlowSleeve[]): string[] {
  return sleeves
    .map((s, i) => ({ name: s.name, v: s.totalValue ?? 0, i }))
    .sort((a, b) => b.v - a.v || a.i - b.i)
    .map((s) => s.name);
}

export function colourMap(order: string[]): Record<string, string> {
  const m: Record<string, string> = {};
  order.forEach((name, rank) => (m[name] = PALETTE[rank % PALETTE.length]));
  return m;
}

export interface FlowNode {
  id: string;
  name: string;
  colIdx: number;
  date: string;
  value: number;
  x0: number;
  x1: number;
  y0: number;
  y1: number;
}

export interface FlowLink {
  source: string;
  target: string;
  value: number;
  sleeveName: string;
}

export interface Interval {
  intervalIdx: number;
  x: number;
  width: number;
  zones: Record<string, { y0: number; y1: number }>;
}

/** The buys, the sells and the market impact are null when a trade's quantity is no number. */
export interface Attribution {
  startValue: number;
  endValue: number;
  netBuys: number | null;
  netSells: number | null;
  cashFlow: number;
  marketImpact: number | null;
  isNew?: boolean;
}

// A sum with a part that is no number is none either.
const plus = (a: number | null, b: number | null) => (a === null || b === null ? null : a + b);

const impactOf = (a: Omit<Attribution, 'marketImpact' | 'isNew'>) =>
  a.netBuys === null || a.netSells === null ? null : a.endValue - a.startValue - a.netBuys + a.netSells - a.cashFlow;

export interface IntervalSummary {
  dateA: string;
  dateB: string;
  sleeves: Record<string, Attribution>;
  portfolio: Attribution;
}

export interface FlowModel {
  dates: string[];
  order: string[];
  colours: Record<string, string>;
  nodes: FlowNode[];
  links: FlowLink[];
  shares: Record<number, Record<string, number>>;
  intervals: Interval[];
  summaries: IntervalSummary[];
}

const valueAt = (points: SleeveValuePoint[] | undefined, date: string) =>
  points?.find((p) => p.snapshotDate === date)?.totalValue ?? 0;

/** The diagram, or null when there is nothing to draw (fewer than two dates, or no bar). */
export function buildFlow(sleeves: FlowSleeve[], cache: SleeveHistoryCache, width: number): FlowModel | null {
  const all = new Set<string>();
  for (const s of sleeves) for (const p of cache.values[s.sleeveId] ?? []) all.add(p.snapshotDate);
  const allDates = [...all].sort();
  if (allDates.length < 2) return null;
  const dates = sampleDates(allDates);
  const order = sleeveOrder(sleeves);
  const byName = new Map(sleeves.map((s) => [s.name, s]));

  const bars: Omit<FlowNode, 'x0' | 'x1' | 'y0' | 'y1'>[] = [];
  dates.forEach((date, colIdx) => {
    for (const name of order) {
      const value = valueAt(cache.values[byName.get(name)!.sleeveId], date);
      if (value > 0) bars.push({ id: `${colIdx}:${name}`, name, colIdx, date, value });
    }
  });
  if (bars.length === 0) return null;
  const ids = new Set(bars.map((b) => b.id));
  const links: FlowLink[] = [];
  for (let c = 0; c + 1 < dates.length; c++) {
    for (const name of order) {
      const a = `${c}:${name}`;
      const b = `${c + 1}:${name}`;
      if (ids.has(a) && ids.has(b)) links.push({ source: a, target: b, value: bars.find((x) => x.id === a)!.value, sleeveName: name });
    }
  }

  const nodes = layout(bars, links, dates.length, order, width);
  const byId = new Map(nodes.map((n) => [n.id, n]));

  const shares: Record<number, Record<string, number>> = {};
  dates.forEach((_, c) => {
    const col = nodes.filter((n) => n.colIdx === c);
    const sum = col.reduce((a, n) => a + n.value, 0);
    shares[c] = {};
    for (const n of col) shares[c][n.name] = sum > 0 ? (n.value / sum) * 100 : 0;
  });

  const intervals: Interval[] = [];
  const summaries: IntervalSummary[] = [];
  for (let c = 0; c + 1 < dates.length; c++) {
    const left = nodes.filter((n) => n.colIdx === c);
    const right = nodes.filter((n) => n.colIdx === c + 1);
    if (left.length === 0 || right.length === 0) continue;
    const x = Math.max(...left.map((n) => n.x1));
    const zones: Interval['zones'] = {};
    for (const name of order) {
      const a = byId.get(`${c}:${name}`);
      const b = byId.get(`${c + 1}:${name}`);
      if (a && b) zones[name] = { y0: Math.min(a.y0, b.y0), y1: Math.max(a.y1, b.y1) };
    }
    intervals.push({ intervalIdx: c, x, width: Math.min(...right.map((n) => n.x0)) - x, zones });
    summaries[c] = attribute(sleeves, cache, dates[c], dates[c + 1]);
  }
  return { dates, order, colours: colourMap(order), nodes, links, shares, intervals, summaries };
}

interface LayoutNode {
  id: string;
  colIdx: number;
  rank: number;
  fixedValue: number;
}

/**
 * Bars in fixed columns, in the sleeve order within a column, at least MIN_GAP
 * apart, on one vertical scale. A chain of zero-height anchors (one per column,
 * below the bars) makes the layout use every column even when no sleeve spans
 * them all; the plot is extended by one gap so the anchors cost no height.
 */
function layout(
  bars: Omit<FlowNode, 'x0' | 'x1' | 'y0' | 'y1'>[],
  links: FlowLink[],
  columns: number,
  order: string[],
  width: number,
): FlowNode[] {
  const rank = new Map(order.map((n, i) => [n, i]));
  const nodes: LayoutNode[] = bars.map((b) => ({ id: b.id, colIdx: b.colIdx, rank: rank.get(b.name)!, fixedValue: b.value }));
  const anchorLinks: { source: string; target: string; value: number }[] = [];
  for (let c = 0; c < columns; c++) {
    nodes.push({ id: `__anchor__${c}`, colIdx: c, rank: order.length, fixedValue: 0 });
    if (c > 0) anchorLinks.push({ source: `__anchor__${c - 1}`, target: `__anchor__${c}`, value: 0 });
  }
  const plotBottom = CHART_HEIGHT - MARGIN.bottom;
  const graph = sankey<LayoutNode, { value: number }>()
    .nodeId((n) => n.id)
    .nodeWidth(BAR_WIDTH)
    .nodePadding(MIN_GAP)
    .nodeAlign((n) => n.colIdx)
    .nodeSort((a, b) => a.rank - b.rank)
    .extent([
      [MARGIN.left, MARGIN.top],
      [Math.max(MARGIN.left + BAR_WIDTH + 1, width - MARGIN.right), plotBottom + MIN_GAP],
    ])({
      nodes: nodes.map((n) => ({ ...n })),
      links: [...links.map((l) => ({ source: l.source, target: l.target, value: l.value })), ...anchorLinks],
    });
  const placed = new Map(graph.nodes.map((n) => [n.id, n]));
  return bars.map((b) => {
    const n = placed.get(b.id)!;
    return { ...b, x0: n.x0 ?? 0, x1: n.x1 ?? 0, y0: n.y0 ?? 0, y1: n.y1 ?? 0 };
  });
}

/** The change of every sleeve and of the portfolio between dates A and B, from the full histories. */
export function attribute(sleeves: FlowSleeve[], cache: SleeveHistoryCache, dateA: string, dateB: string): IntervalSummary {
  const out: Record<string, Attribution> = {};
  const total: Attribution = { startValue: 0, endValue: 0, netBuys: 0, netSells: 0, cashFlow: 0, marketImpact: 0 };
  for (const s of sleeves) {
    const a = attributeSleeve(cache.values[s.sleeveId], cache.trades[s.sleeveId], cache.symbols[s.sleeveId], dateA, dateB);
    out[s.name] = a;
    total.startValue += a.startValue;
    total.endValue += a.endValue;
    total.netBuys = plus(total.netBuys, a.netBuys);
    total.netSells = plus(total.netSells, a.netSells);
    total.cashFlow += a.cashFlow;
  }
  total.marketImpact = impactOf(total);
  return { dateA, dateB, sleeves: out, portfolio: total };
}

// The money-market value per snapshot date of one sleeve's per-symbol points,
// summed once per reply: every interval of the diagram asks for it.
const moneyMarketSums = new WeakMap<SleeveSymbolValuePoint[], Map<string, number>>();
function moneyMarketByDate(points: SleeveSymbolValuePoint[] | undefined): Map<string, number> {
  if (!points) return new Map();
  let sums = moneyMarketSums.get(points);
  if (!sums) {
    sums = new Map();
    for (const p of points) if (isMoneyMarket(p.symbol)) sums.set(p.snapshotDate, (sums.get(p.snapshotDate) ?? 0) + (p.totalValue ?? 0));
    moneyMarketSums.set(points, sums);
  }
  return sums;
}

export function attributeSleeve(
  values: SleeveValuePoint[] | undefined,
  trades: SleeveTransactionDto[] | undefined,
  symbolPoints: SleeveSymbolValuePoint[] | undefined,
  dateA: string,
  dateB: string,
): Attribution {
  const startValue = valueAt(values, dateA);
  const endValue = valueAt(values, dateB);
  let netBuys: number | null = 0;
  let netSells: number | null = 0;
  for (const t of trades ?? []) {
    if (!(t.order_date > dateA && t.order_date <= dateB)) continue;
    const amount = t.net_quantity === null ? null : Math.abs(t.net_quantity * (t.weighted_avg_price ?? 0));
    if (t.action_type === 'BUY') netBuys = plus(netBuys, amount);
    else if (t.action_type === 'SELL') netSells = plus(netSells, amount);
  }
  const mm = moneyMarketByDate(symbolPoints);
  const cashFlow = (mm.get(dateB) ?? 0) - (mm.get(dateA) ?? 0);
  const parts = { startValue, endValue, netBuys, netSells, cashFlow };
  return { ...parts, marketImpact: impactOf(parts), isNew: startValue === 0 && endValue > 0 };
}

// ---- formats --------------------------------------------------------------

export function shortMoney(v: number): string {
  if (v >= 1_000_000) return `$${(v / 1_000_000).toFixed(2)}M`;
  if (v >= 1000) return `$${(v / 1000).toFixed(0)}k`;
  return `$${v.toFixed(0)}`;
}

export function longMoney(v: number): string {
  const a = Math.abs(v);
  if (a >= 1_000_000) return `$${(a / 1_000_000).toFixed(2)}M`;
  if (a >= 1000) return `$${Math.round(a).toLocaleString()}`;
  return `$${a.toFixed(0)}`;
}

export function compactSigned(v: number): string {
  if (v === 0) return '0';
  const a = Math.abs(v);
  const body =
    a >= 1_000_000
      ? `${(a / 1_000_000).toFixed(2)}M`
      : a >= 10_000
        ? `${(a / 1000).toFixed(0)}k`
        : a >= 1000
          ? `${(a / 1000).toFixed(1)}k`
          : a.toFixed(0);
  return `${v > 0 ? '+' : '-'}${body}`;
}

/** The change since the first column in the right labels: "+$12k", "-$1.20M", "+$500". */
export function changeMoney(diff: number): string {
  const a = Math.abs(diff);
  const body = a >= 1_000_000 ? `${(a / 1_000_000).toFixed(2)}M` : a >= 1000 ? `${(a / 1000).toFixed(0)}k` : a.toFixed(0);
  return `${diff >= 0 ? '+' : '-'}$${body}`;
}

/** "Mar 5" for "2024-03-05", read as local midnight. */
export function shortDate(ymd: string): string {
  const [y, m, d] = ymd.split('-').map(Number);
  return new Date(y, m - 1, d).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

/** The market impact line: a percent of the start value, or the amount when the start is 0. */
export function marketImpactText(a: Attribution): string {
  if (a.marketImpact === null) return '—';
  if (a.startValue === 0) return compactSigned(a.marketImpact);
  const p = (a.marketImpact / a.startValue) * 100;
  return `${p > 0 ? '+' : ''}${p.toFixed(1)}%`;
}

/** Closed band shape from the source bar's right edge to the target bar's left edge. */
export function bandPath(s: Pick<FlowNode, 'x1' | 'y0' | 'y1'>, t: Pick<FlowNode, 'x0' | 'y0' | 'y1'>): string {
  const mx = (s.x1 + t.x0) / 2;
  return [
    `M${s.x1},${s.y0}`,
    `C${mx},${s.y0} ${mx},${t.y0} ${t.x0},${t.y0}`,
    `L${t.x0},${t.y1}`,
    `C${mx},${t.y1} ${mx},${s.y1} ${s.x1},${s.y1}`,
    'Z',
  ].join(' ');
}
