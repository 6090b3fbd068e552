// The Performance tab's state, held by the frame: the load for
// the chosen period (snapshots with today's live totals, the changes, the
// comparison lists, the Modified Dietz result and its flows), the benchmark
// prices, the snapshot choice, and the chart's stored line choice.
import { useMemo, useRef, useState } from 'react';
import { compareSnapshots, EMPTY_COMPARISON, liveTotals, withLiveTotals, type Comparison } from '../lib/comparison';
import { utcDate } from '../lib/exports';
import { periodDays, type BenchmarkPrice, type CashFlowDto, type DietzResponse, type Period, type PortfolioChangesDto, type VisibleLines } from '../lib/performanceSeries';
import { browserStorage, KEY_PERFORMANCE_VISIBLE_LINES, parsePerformanceLines, readRaw, writeRaw } from '../lib/preferences';
import { list, type Invoke } from '../lib/replies';
import type { PortfolioSnapshotDto, PortfolioSymbol, SnapshotsSummaryDto } from '../lib/types';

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
  const [dietz, setDietz] = useState<DietzResponse | null>(null);
  const [flows, setFlows] = useState<CashFlowDto[]>([]);
  const [benchmark, setBenchmark] = useState<BenchmarkPrice[]>([]);
  const [period, setPeriod] = useState<Period>('all');
  const [visible, setVisibleState] = useState<VisibleLines>(() => parsePerformanceLines(readRaw(browserStorage, KEY_PERFORMANCE_VISIBLE_LINES)));
  const [gainerSort, setGainerSort] = useState<'dollar' | 'percent'>('dollar');

  // The loaders read the latest period at call time.
  const periodRef = useRef(period);
  periodRef.current = period;
  const snapshots = useMemo(
    () => withLiveTotals(history, summary?.to_date, utcDate(), liveTotals(symbols, cashLike)),
    [history, summary, symbols, cashLike],
  );

  const clearDietz = () => {
    setDietz(null);
    setFlows([]);
  };

  const applyDietz = (d: DietzResponse) => {
    setDietz(d);
    setFlows(list<CashFlowDto>(d.flows));
  };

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
      const snaps = list<PortfolioSnapshotDto>(await read('get_portfolio_history', { days }));
      const sum = await read('get_snapshots_summary');
      if (snaps.length >= 2) {
        const changes = await read('get_portfolio_changes', { days });
        const oldest = snaps[snaps.length - 1];
        const newest = snaps[0];
        const older = await read('get_snapshot_holdings', { snapshotId: oldest.snapshot_id });
        const newer = await read('get_snapshot_holdings', { snapshotId: newest.snapshot_id });
        setSnapshots(snaps);
        setSummary(sum ?? null);
        setLoadChanges(changes);
        setCurrentChanges(changes);
        setComparison(compareSnapshots(older?.holdings ?? [], newer?.holdings ?? [], newest.snapshot_date));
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
      setBenchmark(list<BenchmarkPrice>(await invoke('get_benchmark_data_cmd', { indexSymbol: '^GSPC' })));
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
    const newest = history[0];
    try {
      const chosen = await invoke('get_snapshot_holdings', { snapshotId: id });
      const latest = await invoke('get_snapshot_holdings', { snapshotId: newest.snapshot_id });
      const changes = await invoke('get_portfolio_changes_by_id', {
        oldSnapshotId: id,
        newSnapshotId: newest.snapshot_id,
      });
      setCurrentChanges(changes);
      setComparison(compareSnapshots(chosen?.holdings ?? [], latest?.holdings ?? [], newest.snapshot_date));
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

  const setVisible = (v: VisibleLines) => {
    setVisibleState(v);
    writeRaw(browserStorage, KEY_PERFORMANCE_VISIBLE_LINES, JSON.stringify(v));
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
