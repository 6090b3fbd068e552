// The Performance tab's figures: the chart's daily labels, the series drawn on
// them (with the flow-adjusted line and the scaled S&P 500), the what-if
// preview of the Modified Dietz panel, and their text formats. Pure.
import { DEFAULT_PERFORMANCE_LINES, type PerformanceLines } from './preferences';
import type { BenchmarkPrice, CashFlowDto, DietzResponse, PortfolioChangesDto } from './performanceTypes';
import type { PortfolioSnapshotDto } from './types';

export type Period = '7' | '30' | '182' | '365' | 'all';

export const PERIODS: { value: Period; label: string }[] = [
  { value: '7', label: '7 Days' },
  { value: '30', label: '30 Days' },
  { value: '182', label: '6 Months' },
  { value: '365', label: '1 Year' },
  { value: 'all', label: 'All Time' },
];

/** What the tab says when the chosen period holds no snapshot ("No snapshot in the last 7 days."). */
export function emptyPeriodText(p: Period): string {
  const label = PERIODS.find((x) => x.value === p)?.label ?? '';
  return p === 'all' ? 'No snapshot stored yet.' : `No snapshot in the last ${label.toLowerCase()}.`;
}

export const periodDays = (p: Period): number | null => (p === 'all' ? null : Number(p));

/** Which lines the chart draws (the stored preference). */
export type VisibleLines = PerformanceLines;
export const DEFAULT_VISIBLE_LINES: VisibleLines = DEFAULT_PERFORMANCE_LINES;

const pad = (n: number) => String(n).padStart(2, '0');

/** A local calendar date as year-month-day. */
/** The dates of the oldest and the newest loaded snapshot (the loaded window, not all time), or null. */
export function loadedDateRange(snapshots: PortfolioSnapshotDto[]): { from: string; to: string } | null {
  if (snapshots.length === 0) return null;
  const dates = snapshots.map((s) => s.snapshot_date).sort();
  return { from: dates[0], to: dates[dates.length - 1] };
}

export function localYmd(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function parseYmd(ymd: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(ymd);
  return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
}

/**
 * Every calendar date from the first label to tomorrow, inclusive. The first is
 * the oldest snapshot's date for "all", else the local date N x 24 hours ago.
 * Steps by calendar day, so a daylight-saving change neither repeats nor skips a date.
 */
export function chartLabels(period: Period, oldestSnapshotDate: string | null, now: Date): string[] {
  const tomorrow = new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1);
  let first: Date | null;
  if (period === 'all') first = oldestSnapshotDate ? parseYmd(oldestSnapshotDate) : null;
  else {
    const back = new Date(now.getTime() - Number(period) * 86_400_000);
    first = new Date(back.getFullYear(), back.getMonth(), back.getDate());
  }
  if (!first) return [];
  const labels: string[] = [];
  for (let d = first; d <= tomorrow; d = new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1)) {
    labels.push(localYmd(d));
    if (labels.length > 20_000) break;
  }
  return labels;
}

export const isIncluded = (f: CashFlowDto) => f.included_in_performance !== false && f.included_in_performance !== 0;

export const signedFlow = (f: CashFlowDto) => (f.flow_type === 'withdrawal' ? -Math.abs(f.amount) : Math.abs(f.amount));

/**
 * The total value with external flows taken out, per snapshot (oldest first):
 * each snapshot minus the running sum of the included flows dated after the
 * first snapshot and on or before its own date.
 */
export function flowAdjustedValues(snapshotsOldestFirst: PortfolioSnapshotDto[], flows: CashFlowDto[]): number[] {
  const included = flows.filter(isIncluded).sort((a, b) => a.effective_date.localeCompare(b.effective_date));
  const out: number[] = [];
  let running = 0;
  snapshotsOldestFirst.forEach((s, i) => {
    if (i > 0) {
      const after = snapshotsOldestFirst[i - 1].snapshot_date;
      for (const f of included) if (f.effective_date > after && f.effective_date <= s.snapshot_date) running += signedFlow(f);
    }
    out.push(s.total_value - running);
  });
  return out;
}

/** Portfolio and index bases: the first label with both a snapshot and a close; 1 and 1 without one. */
export function benchmarkBases(
  labels: string[],
  byDate: Map<string, PortfolioSnapshotDto>,
  closes: Map<string, number>,
): { portfolio: number; index: number } {
  for (const l of labels) {
    const s = byDate.get(l);
    const c = closes.get(l);
    if (s && c !== undefined) return { portfolio: s.total_value || 1, index: c || 1 };
  }
  return { portfolio: 1, index: 1 };
}

export interface Series {
  key: keyof VisibleLines;
  label: string;
  color: string;
  width: number;
  fill: boolean;
  dash: number[] | null;
  data: (number | null)[];
}

export function buildPerformanceSeries(input: {
  snapshotsNewestFirst: PortfolioSnapshotDto[];
  period: Period;
  visible: VisibleLines;
  benchmark: BenchmarkPrice[];
  flows: CashFlowDto[];
  now: Date;
}): { labels: string[]; series: Series[] } {
  const snaps = [...input.snapshotsNewestFirst].reverse();
  const labels = chartLabels(input.period, snaps[0]?.snapshot_date ?? null, input.now);
  const byDate = new Map(snaps.map((s) => [s.snapshot_date, s]));
  const at = (f: (s: PortfolioSnapshotDto) => number) => labels.map((l) => (byDate.has(l) ? f(byDate.get(l)!) : null));
  const series: Series[] = [];
  const v = input.visible;
  if (v.total) series.push({ key: 'total', label: 'Total Value', color: '#0F172A', width: 4, fill: true, dash: null, data: at((s) => s.total_value) });
  if (v.flowAdjusted) {
    const adjusted = flowAdjustedValues(snaps, input.flows);
    const byDateAdj = new Map(snaps.map((s, i) => [s.snapshot_date, adjusted[i]]));
    series.push({
      key: 'flowAdjusted',
      label: 'Flow-Adjusted Value',
      color: '#7C3AED',
      width: 3,
      fill: false,
      dash: null,
      data: labels.map((l) => byDateAdj.get(l) ?? null),
    });
  }
  if (v.inMarket) series.push({ key: 'inMarket', label: 'In-Market Value', color: '#F97316', width: 4, fill: false, dash: null, data: at((s) => s.in_market_value) });
  if (v.ballast) series.push({ key: 'ballast', label: 'Ballast Value', color: '#16A34A', width: 4, fill: false, dash: null, data: at((s) => s.ballast_value) });
  if (v.sp500 && input.benchmark.length > 0) {
    const closes = new Map(input.benchmark.map((b) => [b.price_date, b.close_price]));
    const base = benchmarkBases(labels, byDate, closes);
    series.push({
      key: 'sp500',
      label: 'S&P 500',
      color: '#3B82F6',
      width: 3,
      fill: false,
      dash: [5, 5],
      data: labels.map((l) => (closes.has(l) ? (closes.get(l)! / base.index) * base.portfolio : null)),
    });
  }
  return { labels, series };
}

/** The y axis: "$1.25M", "$12.50k", "$500". */
export function yAxisLabel(v: number): string {
  if (Math.abs(v) >= 1_000_000) return `$${(v / 1_000_000).toFixed(2)}M`;
  if (Math.abs(v) >= 1000) return `$${(v / 1000).toFixed(2)}k`;
  return `$${v}`;
}

/** "$" and the amount with grouping, no decimals; a negative amount's minus follows the "$". */
export function dollarsAfterSign(v: number): string {
  return `$${Math.round(v).toLocaleString('en-US')}`;
}

// ---- the what-if preview of the Modified Dietz panel -------------------------

/** The slider's bounds: R - 5 and R + 5, rounded to two decimals. */
export function sliderBounds(r: number): { min: number; max: number } {
  const round2 = (x: number) => Math.round(x * 100) / 100;
  return { min: round2(r - 5), max: round2(r + 5) };
}

/**
 * The capital the return was earned on: gain ÷ (R ÷ 100) while R is not 0;
 * at R = 0 the fallback applies (the oldest total for the change cards, 0 for the gain card).
 */
export function capitalBase(dietz: DietzResponse, fallback: number): number {
  const r = dietz.dietz_return_pct;
  return Math.abs(r) > 0.000001 ? dietz.gain_ex_flows / (r / 100) : fallback;
}

export function whatIfGain(base: number, whatIf: number): number {
  return (base * whatIf) / 100;
}

/** The Total Change card's preview: the change with the actual gain swapped for the what-if gain. */
export function previewChange(
  changes: PortfolioChangesDto,
  dietz: DietzResponse,
  whatIf: number,
): { change: number; percent: number | null } {
  const oldest = changes.oldest_snapshot?.total_value ?? 0;
  const base = capitalBase(dietz, oldest || 0);
  const change = changes.total_change - dietz.gain_ex_flows + whatIfGain(base, whatIf);
  return { change, percent: oldest ? (change / oldest) * 100 : null };
}

/** The amount sent for a manual flow: withdrawals negative, deposits positive; null when it cannot be saved. */
export function manualFlowAmount(date: string, amountText: string, flowType: string): number | null {
  const amount = Number.parseFloat(amountText);
  if (!date || !Number.isFinite(amount) || amount === 0) return null;
  return flowType === 'withdrawal' ? -Math.abs(amount) : Math.abs(amount);
}

/** The changes cards read these: a chosen snapshot's changes, else the load's, else the current ones. */
export function displayedChanges(
  chosen: number | null,
  loadChanges: PortfolioChangesDto | null,
  currentChanges: PortfolioChangesDto | null,
): PortfolioChangesDto | null {
  if (chosen !== null) return currentChanges;
  return loadChanges ?? currentChanges;
}
