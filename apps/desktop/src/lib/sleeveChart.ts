// What the chart inside an expanded sleeve draws: its series by chart mode, the
// trade markers, the tooltip lines and the axis labels. Drawing itself is in
// screens/structure/SleeveChart.tsx.
import type { ChartMode } from './sleeveBoard';
import type { SleevePerformancePoint, SleeveSymbolValuePoint, SleeveTransactionDto, SleeveValuePoint } from './types';

export interface SeriesStyle {
  color: string;
  width: number;
  pointRadius: number;
  hoverRadius: number;
  dash?: number[];
  spanGaps: boolean;
}

export interface Series {
  label: string;
  data: (number | null)[];
  style: SeriesStyle;
}

export interface TradeMarker {
  index: number;
  y: number;
  buy: boolean;
  count: number;
}

export interface SleeveChartModel {
  mode: ChartMode;
  labels: string[];
  series: Series[];
  /** The plotted main series (gain percent, change percent or value by mode). */
  main: (number | null)[];
  values: number[];
  basePoint: { index: number; value: number; date: string } | null;
  costBasis: (number | null)[];
  markers: TradeMarker[];
  tradesByDate: Map<string, SleeveTransactionDto[]>;
  zeroLine: boolean;
}

const MAIN: SeriesStyle = { color: '#334155', width: 2, pointRadius: 2, hoverRadius: 5, spanGaps: true };
const FAINT: SeriesStyle = {
  color: 'rgba(51, 65, 85, 0.35)',
  width: 2,
  pointRadius: 1,
  hoverRadius: 4,
  dash: [4, 4],
  spanGaps: false,
};
const CONTEXT_COLORS = ['#94A3B8', '#78716C', '#6B7280'];

/** "Mar 5, 2024" for "2024-03-05". */
export function baseDateText(ymd: string): string {
  const [y, m, d] = ymd.split('-').map(Number);
  return new Date(y, m - 1, d).toLocaleDateString('en-US', { month: 'short', day: 'numeric', year: 'numeric' });
}

export function buildSleeveChart(input: {
  mode: ChartMode;
  name: string | undefined;
  values: SleeveValuePoint[];
  trades: SleeveTransactionDto[];
  performance: SleevePerformancePoint[];
  symbolPoints: SleeveSymbolValuePoint[];
}): SleeveChartModel | null {
  const { mode, values: points, trades, performance, symbolPoints } = input;
  if (points.length < 2) return null;
  if (mode === 'return' && performance.length < 2) return null;
  const name = input.name ?? 'Sleeve Value';
  const labels = points.map((p) => p.snapshotDate);
  const values = points.map((p) => p.totalValue ?? 0);
  const perf = new Map(performance.map((p) => [p.snapshotDate, p]));
  const costBasis = labels.map((d) => perf.get(d)?.totalCostBasis ?? null);

  const baseIndex = values.findIndex((v) => v > 0);
  const basePoint = baseIndex < 0 ? null : { index: baseIndex, value: values[baseIndex], date: baseDateText(labels[baseIndex]) };
  if (mode === 'change' && !basePoint) return null;

  let series: Series[];
  let main: (number | null)[];
  if (mode === 'value') {
    main = values;
    series = [{ label: name, data: values, style: MAIN }, ...contextLines(labels, symbolPoints)];
  } else if (mode === 'change') {
    const b = basePoint!;
    main = values.map((v, i) => (i < b.index ? null : ((v - b.value) / b.value) * 100));
    series = [{ label: name, data: main, style: { ...MAIN, spanGaps: false } }];
  } else {
    main = labels.map((d) => perf.get(d)?.gainLossPercent ?? null);
    const q = labels.findIndex((d) => {
      const p = perf.get(d);
      return !!p && !p.isApproximate && p.gainLossPercent !== null && p.gainLossPercent !== undefined;
    });
    const upTo = q < 0 ? labels.length - 1 : q;
    series = [
      { label: name, data: main.map((v, i) => (i <= upTo ? v : null)), style: FAINT },
      { label: name, data: main.map((v, i) => (q >= 0 && i >= q ? v : null)), style: { ...MAIN, spanGaps: false } },
    ];
  }

  const tradesByDate = new Map<string, SleeveTransactionDto[]>();
  for (const t of trades) {
    const list = tradesByDate.get(t.order_date) ?? [];
    list.push(t);
    tradesByDate.set(t.order_date, list);
  }
  const labelIndex = new Map(labels.map((d, i) => [d, i]));
  const groups = new Map<string, { index: number; buy: boolean; count: number }>();
  for (const t of trades) {
    const index = labelIndex.get(t.order_date);
    if (index === undefined) continue;
    const key = `${t.order_date}|${t.action_type}`;
    const g = groups.get(key);
    if (g) g.count += 1;
    else groups.set(key, { index, buy: t.action_type === 'BUY', count: 1 });
  }
  const markers: TradeMarker[] = [];
  for (const g of groups.values()) {
    const y = main[g.index];
    if (y !== null && y !== undefined && Number.isFinite(y)) markers.push({ ...g, y });
  }

  return { mode, labels, series, main, values, basePoint, costBasis, markers, tradesByDate, zeroLine: mode !== 'value' };
}

/** The three symbols with the largest latest values, as thin lines. */
function contextLines(labels: string[], points: SleeveSymbolValuePoint[]): Series[] {
  const bySymbol = new Map<string, Map<string, number>>();
  for (const p of points) {
    let m = bySymbol.get(p.symbol);
    if (!m) bySymbol.set(p.symbol, (m = new Map()));
    m.set(p.snapshotDate, p.totalValue ?? 0);
  }
  const latest = (m: Map<string, number>) => {
    for (let i = labels.length - 1; i >= 0; i--) if (m.has(labels[i])) return m.get(labels[i])!;
    return -Infinity;
  };
  return [...bySymbol.entries()]
    .map(([symbol, m]) => ({ symbol, m, last: latest(m) }))
    .filter((e) => e.last !== -Infinity)
    .sort((a, b) => b.last - a.last)
    .slice(0, 3)
    .map((e, i) => ({
      label: e.symbol,
      data: labels.map((d) => e.m.get(d) ?? null),
      style: { color: CONTEXT_COLORS[i], width: 1, pointRadius: 0, hoverRadius: 0, spanGaps: true },
    }));
}

// ---- text -----------------------------------------------------------------

const grouped = (v: number) => Math.round(v).toLocaleString('en-US');
const dollars = (v: number) => `$${grouped(v)}`;
const signedDollars = (v: number) => (v >= 0 ? `+$${grouped(v)}` : `-$${grouped(Math.abs(v))}`);
const signedPct = (p: number) => `${p >= 0 ? '+' : ''}${p.toFixed(2)}%`;

export function formatQuantity(q: number | null): string {
  if (q === null || !Number.isFinite(q)) return '—';
  if (q === 0) return '0';
  const a = Math.abs(q);
  return q.toFixed(a >= 100 ? 0 : a >= 1 ? 1 : 2);
}

export const formatTradePrice = (p: number) => (p >= 1000 ? `$${(p / 1000).toFixed(1)}k` : `$${p.toFixed(0)}`);

/** One y-axis label; `extra` decimals are added to the rounded forms. */
export function yTick(value: number, mode: ChartMode, extra = 0): string {
  if (mode !== 'value') return `${value > 0 ? '+' : ''}${extra ? value.toFixed(extra) : Math.round(value)}%`;
  if (value >= 1_000_000) return `$${(value / 1_000_000).toFixed(1 + extra)}M`;
  if (value >= 1000) return `$${(value / 1000).toFixed(extra)}k`;
  return `$${value}`;
}

/**
 * The labels of all ticks of the y axis: with one decimal more when the rounded
 * forms would show two ticks alike ("$23k, $23k, $22k").
 */
export function yTickLabels(values: number[], mode: ChartMode): string[] {
  const plain = values.map((v) => yTick(v, mode));
  if (new Set(plain).size === plain.length) return plain;
  return values.map((v) => yTick(v, mode, 1));
}

/** The tooltip's body lines at a label, in percent modes (value mode lists the series instead). */
export function percentTooltipLines(model: SleeveChartModel, index: number): string[] {
  const value = model.values[index];
  const lines: string[] = [];
  if (model.mode === 'change') {
    const pct = model.main[index];
    if (pct !== null && pct !== undefined) {
      lines.push(`${signedPct(pct)} (${signedDollars((value ?? 0) - (model.basePoint?.value ?? 0))})`);
      if (value !== undefined) lines.push(`Value: ${dollars(value)}`);
      lines.push(`Since ${model.basePoint?.date ?? ''}`);
    }
  } else if (model.mode === 'return') {
    const pct = model.main[index];
    if (pct !== null && pct !== undefined) {
      const basis = model.costBasis[index];
      lines.push(`${signedPct(pct)} (${signedDollars((value ?? 0) - (basis ?? 0))})`);
      if (basis !== null && basis !== undefined) lines.push(`Capital deployed: ${dollars(basis)}`);
      if (value !== undefined) lines.push(`Value: ${dollars(value)}`);
    }
  }
  return lines;
}

export const valueTooltipLine = (series: string, value: number) => `${series}: ${dollars(value)}`;

/** The trade lines after the body: a rule and one line per trade row of that date. */
export function tradeTooltipLines(model: SleeveChartModel, index: number): string[] {
  const rows = model.tradesByDate.get(model.labels[index]) ?? [];
  if (rows.length === 0) return [];
  return [
    '─────────',
    ...rows.map((t) => `${t.action_type} ${t.symbol} ${formatQuantity(t.net_quantity)} @ ${formatTradePrice(t.weighted_avg_price)}`),
  ];
}
