// The Performance tab's state, held by the frame: the load for
// the chosen period (snapshots with today's live totals, the changes, the
// comparison lists, the Modified Dietz result and its flows), the benchmark
// prices, the snapshot choice, and the chart's stored line choice.
import { useMemo, useRef, useState } from 'react';
import { EMPTY_COMPARISON, liveTotals, withLiveTotals, type Comparison } from '../lib/comparison';
import { utcDate } from '../lib/exports';
import { periodDays, type Period, type VisibleLines } from '../lib/performanceSeries';
import type { BenchmarkPrice, CashFlowDto, DietzResponse, PortfolioChangesDto } from '../lib/performanceTypes';
import { browserStorage, KEY_PERFORMANCE_VISIBLE_LINES, parsePerformanceLines, readRaw, writeRaw } from '../lib/preferences';
import { list, type Invoke } from '../lib/replies';
import type { PortfolioSnapshotDto, PortfolioSymbol, SnapshotsSummaryDto } from '../lib/types';
import { readChosenComparison, readPeriodComparison } from './comparisonReads';

export interface PerformanceState {
  loading: boolean;
  snapshots: PortfolioSnapshotDto[];
  summary: SnapshotsSummaryDto | null;
  loadChanges: PortfolioChangesDto | null;
  currentChanges: PortfolioChangesDto | null;
  chosenSnapshot: number | null;
  comparison: Comparison;
  dietz: DietzResponse | null;
  flows: CashFlowDto[];
  benchmark: BenchmarkPrice[];
  period: Period;
  visible: VisibleLines;
  gainerSort: 'dollar' | 'percent';
}

export interface PerformanceApi extends PerformanceState {
  /** `read` sends the readings; an action whose other loaders read the same replies passes a shared one. */
  load(period?: Period, read?: Invoke): Promise<void>;
  loadBenchmark(): Promise<void>;
  /** Reloads the Modified Dietz result and its flows; a failure keeps the previous ones. */
  reloadDietz(): Promise<void>;
  choosePeriod(p: Period): void;
  chooseSnapshot(id: number | null): Promise<void>;
  setVisible(v: VisibleLines): void;
  setGainerSort(s: 'dollar' | 'percent'): void;
  clear(): void;
}

export function usePerformance(invoke: Invoke, isDesktop: boolean, symbols: PortfolioSymbol[], cashLike: string[]): PerformanceApi {
  const [loading, setLoading] = useState(false);
  // The stored snapshots of the period, newest first; the page's copy with
  // today's live totals is derived from them and the loaded portfolio symbols.
  const [history, setSnapshots] = useState<PortfolioSnapshotDto[]>([]);
  const [summary, setSummary] = useState<SnapshotsSummaryDto | null>(null);
  const [loadChanges, setLoadChanges] = useState<PortfolioChangesDto | null>(null);
  const [currentChanges, setCurrentChanges] = useState<PortfolioChangesDto | null>(null);
  const [chosenSnapshot, setChosenSnapshot] = useState<number | null>(null);
  const [comparison, setComparison] = useState<Comparison>(EMPTY_COMPARISON);
  const { dietz, flows, applyDietz, clearDietz } = useDietz();
  const [benchmark, setBenchmark] = useState<BenchmarkPrice[]>([]);
  const [period, setPeriod] = useState<Period>('all');
  const [visible, setVisible] = useChartLines();
  const [gainerSort, setGainerSort] = useState<'dollar' | 'percent'>('dollar');

  // The loaders read the latest period at call time.
  const periodRef = useRef(period);
  periodRef.current = period;
  const snapshots = useMemo(
    () => withLiveTotals(history, summary?.to_date, utcDate(), liveTotals(symbols, cashLike)),
    [history, summary, symbols, cashLike],
  );

  // The live totals come from the portfolio symbols the frame loads, so the load
  // itself reads no portfolio: an import that reloads both reads it once.
  const load = async (p: Period = periodRef.current, read: Invoke = invoke) => {
    if (!isDesktop) {
      setLoading(false);
      return;
    }
    setLoading(true);
    const days = periodDays(p);
    try {
      const snaps = list(await read('get_portfolio_history', { days }));
      const sum = await read('get_snapshots_summary');
      if (snaps.length >= 2) {
        const { changes, comparison } = await readPeriodComparison(read, snaps, days);
        setSnapshots(snaps);
        setSummary(sum ?? null);
        setLoadChanges(changes);
        setCurrentChanges(changes);
        setComparison(comparison);
        try {
          applyDietz(await read('get_modified_dietz', { days }));
        } catch (err) {
          console.error('Dietz not available:', err);
          clearDietz();
        }
      } else {
        setSnapshots(snaps);
        setSummary(sum ?? null);
        if (snaps.length === 1) {
          setLoadChanges(null);
          setCurrentChanges(null);
          setComparison(EMPTY_COMPARISON);
          clearDietz();
        }
      }
    } catch (err) {
      console.error('loadPerformanceData failed', err);
      setSnapshots([]);
      setSummary(null);
      setCurrentChanges(null);
      setComparison((c) => ({ ...EMPTY_COMPARISON, splits: c.splits }));
      clearDietz();
    } finally {
      setLoading(false);
    }
  };

  const loadBenchmark = async () => {
    if (!isDesktop) {
      setBenchmark([]);
      return;
    }
    try {
      setBenchmark(list(await invoke('get_benchmark_data_cmd', { indexSymbol: '^GSPC' })));
    } catch (err) {
      console.error('Failed to load benchmark data:', err);
      setBenchmark([]);
    }
  };

  const reloadDietz = async () => {
    try {
      applyDietz(await invoke('get_modified_dietz', { days: periodDays(periodRef.current) }));
    } catch (err) {
      console.error('Dietz not available:', err);
    }
  };

  const chooseSnapshot = async (id: number | null) => {
    setChosenSnapshot(id);
    if (id === null || history.length < 2) return;
    try {
      const { changes, comparison } = await readChosenComparison(invoke, id, history[0]);
      setCurrentChanges(changes);
      setComparison(comparison);
    } catch (err) {
      console.error('Failed to recalculate performance on dropdown change:', err);
    }
  };

  // The one load of a new period (the tab loads on its own only when opened).
  const choosePeriod = (p: Period) => {
    periodRef.current = p;
    setPeriod(p);
    void load(p);
  };

  const clear = () => {
    setSnapshots([]);
    setSummary(null);
    setLoadChanges(null);
    setCurrentChanges(null);
    setChosenSnapshot(null);
    setComparison(EMPTY_COMPARISON);
    clearDietz();
    setBenchmark([]);
  };

  return {
    loading,
    snapshots,
    summary,
    loadChanges,
    currentChanges,
    chosenSnapshot,
    comparison,
    dietz,
    flows,
    benchmark,
    period,
    visible,
    gainerSort,
    load,
    loadBenchmark,
    reloadDietz,
    choosePeriod,
    chooseSnapshot,
    setVisible,
    setGainerSort,
    clear,
  };
}

/** The chart's line choice, kept in the browser's storage. */
function useChartLines(): [VisibleLines, (v: VisibleLines) => void] {
  const [visible, setVisibleState] = useState<VisibleLines>(() => parsePerformanceLines(readRaw(browserStorage, KEY_PERFORMANCE_VISIBLE_LINES)));
  const setVisible = (v: VisibleLines) => {
    setVisibleState(v);
    writeRaw(browserStorage, KEY_PERFORMANCE_VISIBLE_LINES, JSON.stringify(v));
  };
  return [visible, setVisible];
}

/** The Modified Dietz result and the cash flows it counted. */
function useDietz() {
  const [dietz, setDietz] = useState<DietzResponse | null>(null);
  const [flows, setFlows] = useState<CashFlowDto[]>([]);
  return {
    dietz,
    flows,
    applyDietz: (d: DietzResponse) => {
      setDietz(d);
      setFlows(list(d.flows));
    },
    clearDietz: () => {
      setDietz(null);
      setFlows([]);
    },
  };
}
