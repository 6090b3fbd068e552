import { useEffect, useMemo, useState } from 'react';
import { useFrame } from '../frame/frame';
import type { PerformanceApi } from '../frame/usePerformance';
import { topAllTimeGainers } from '../lib/comparison';
import { emptyPeriodText, loadedDateRange } from '../lib/performanceSeries';
import type { PortfolioSymbol } from '../lib/types';
import { ChangedPositions, GainersAndLosers, PossibleSplits } from './performance/ComparisonLists';
import { ChangesPanel, DietzPanel, ExternalFlows } from './performance/FlowPanel';
import { PeriodBar, PeriodOnlyBar } from './performance/PeriodBar';
import { PerformanceChart } from './performance/PerformanceChart';
import { AllTimeGainers, SummaryCards } from './performance/SummaryCards';
import '../styles/performance.css';

export function PerformanceScreen() {
  const frame = useFrame();
  const perf = frame.performance;
  // The Dietz panel's what-if rate outlives a reload of the tab's data.
  const [whatIf, setWhatIf] = useState<number | null>(null);

  // Opening the tab loads its data; a new period loads through the select, and
  // a new data source through the frame (also when the screen appears with it), each once.
  useEffect(() => {
    if (!frame.isDesktop || frame.sourceLoads) return;
    void perf.load();
    void perf.loadBenchmark();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once when the tab opens; later loads come from the period select and the frame
  }, []);

  let body: React.ReactNode;
  if (perf.loading) body = <p>Loading performance data...</p>;
  else if (!perf.summary || perf.summary.total_snapshots === 0)
    body = (
      <div className="wendle-perf-panel">
        <p className="wendle-medium">No snapshot data yet</p>
        <p className="wendle-muted">Create your first snapshot from the Settings tab to start tracking performance.</p>
      </div>
    );
  else body = <History perf={perf} symbols={frame.portfolio.symbols} whatIf={whatIf} setWhatIf={setWhatIf} />;

  return (
    <div className="wendle-screen wendle-performance">
      <h2 className="wendle-section__title">Performance &amp; History</h2>
      {body}
    </div>
  );
}

/** The tab with snapshots loaded: the newest figures, and with two or more, the chart and the comparison. */
function History(p: { perf: PerformanceApi; symbols: PortfolioSymbol[]; whatIf: number | null; setWhatIf(v: number | null): void }) {
  const { perf, symbols, whatIf, setWhatIf } = p;
  const top = useMemo(() => topAllTimeGainers(symbols), [symbols]);
  const { summary, snapshots } = perf;
  const range = loadedDateRange(snapshots);
  const newest = snapshots[0];
  return (
    <>
      {/* Without the chart its controls are gone too; a short period must not hide the way back. */}
      {snapshots.length < 2 && perf.period !== 'all' && <PeriodOnlyBar perf={perf} />}
      {snapshots.length === 0 && <p className="wendle-muted">{emptyPeriodText(perf.period)}</p>}

      {newest && <SummaryCards newest={newest} toDate={summary?.to_date} />}
      <AllTimeGainers byDollar={top.byDollar} byPercent={top.byPercent} />

      {snapshots.length === 1 && (
        <div className="wendle-perf-panel">
          <p>
            Snapshot captured for <mark>{summary?.to_date}</mark>
          </p>
          <p className="wendle-muted">
            Upload another CSV on a different day to automatically record the next snapshot and see performance changes over time.
          </p>
        </div>
      )}

      {snapshots.length >= 2 && (
        <>
          <h3 className="wendle-perf-title">PERFORMANCE OVER TIME</h3>
          <PeriodBar perf={perf} />
          <PerformanceChart snapshots={snapshots} period={perf.period} visible={perf.visible} benchmark={perf.benchmark} flows={perf.flows} />
          <ChangesPanel perf={perf} whatIf={whatIf} />
          <DietzPanel dietz={perf.dietz} whatIf={whatIf} onWhatIf={setWhatIf} />
          <GainersAndLosers perf={perf} />
          <ChangedPositions cmp={perf.comparison} />
          <PossibleSplits cmp={perf.comparison} />
          <ExternalFlows perf={perf} />
        </>
      )}

      {range && (
        <p className="wendle-muted wendle-perf-showing">
          Showing {snapshots.length} snapshot{snapshots.length === 1 ? '' : 's'} from {range.from} to {range.to}
        </p>
      )}
    </>
  );
}
