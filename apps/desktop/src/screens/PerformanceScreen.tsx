import { useEffect, useMemo, useState } from 'react';
import { useFrame } from '../frame/frame';
import type { PerformanceApi } from '../frame/usePerformance';
import { topAllTimeGainers, type AllTimeGainer } from '../lib/comparison';
import { PERIODS, emptyPeriodText, loadedDateRange, type Period, type VisibleLines } from '../lib/performanceSeries';
import { ChangesPanel, DietzPanel, ExternalFlows } from './performance/FlowPanel';
import { PerformanceChart } from './performance/PerformanceChart';
import '../styles/performance.css';

const GAIN = '#22c55e';
const LOSS = '#ef4444';
const whole = (v: number) => Math.round(v).toLocaleString('en-US');
const upTo2 = (v: number) => v.toLocaleString(undefined, { maximumFractionDigits: 2 });

const LINE_BOXES: { key: keyof VisibleLines; label: string; colour: string; title?: string }[] = [
  { key: 'total', label: 'Total Value', colour: '#0F172A' },
  {
    key: 'flowAdjusted',
    label: 'Flow-Adjusted',
    colour: '#7C3AED',
    title: 'Total value with deposits/withdrawals filtered out — the honest comparison to S&P 500',
  },
  { key: 'inMarket', label: 'In-Market', colour: '#F97316' },
  { key: 'ballast', label: 'Ballast', colour: '#16A34A' },
  { key: 'sp500', label: 'S&P 500 ', colour: '#3B82F6' },
];

export function PerformanceScreen() {
  const frame = useFrame();
  const perf = frame.performance;
  const { symbols } = frame.portfolio;
  const [whatIf, setWhatIf] = useState<number | null>(null);

  // Opening the tab loads its data; a new period loads through the select, and
  // a new data source through the frame (also when the screen appears with it), each once.
  useEffect(() => {
    if (!frame.isDesktop || frame.sourceLoads) return;
    void perf.load();
    void perf.loadBenchmark();
  }, []);

  const top = useMemo(() => topAllTimeGainers(symbols), [symbols]);
  const { summary, snapshots, comparison: cmp } = perf;
  const range = loadedDateRange(snapshots);

  let body: React.ReactNode;
  if (perf.loading) body = <p>Loading performance data...</p>;
  else if (!summary || summary.total_snapshots === 0)
    body = (
      <div className="wendle-perf-panel">
        <p className="wendle-medium">No snapshot data yet</p>
        <p className="wendle-muted">Create your first snapshot from the Settings tab to start tracking performance.</p>
      </div>
    );
  else {
    const newest = snapshots[0];
    const noBenchmark = perf.benchmark.length === 0;
    const gainers = [...cmp.gainers].sort((a, b) =>
      perf.gainerSort === 'percent' ? b.percentChange - a.percentChange : b.dollarChange - a.dollarChange,
    );
    body = (
      <>
        {/* Without the chart its controls are gone too; a short period must not hide the way back. */}
        {snapshots.length < 2 && perf.period !== 'all' && (
          <div className="wendle-chartbar">
            <span className="wendle-controls__spacer" />
            <PeriodSelect perf={perf} />
          </div>
        )}
        {snapshots.length === 0 && <p className="wendle-muted">{emptyPeriodText(perf.period)}</p>}

        {newest && (
          <div className="wendle-cards wendle-cards--3">
            <div className="wendle-card wendle-card--amber">
              <div className="wendle-card__label">Total Value</div>
              <div className="wendle-card__value numeric">${whole(newest.total_value)}</div>
              <div className="wendle-card__sub">as of {summary.to_date}</div>
            </div>
            <SplitCard label="In-Market Value" tone="teal" value={newest.in_market_value} total={newest.total_value} />
            <SplitCard label="Ballast Value" tone="green" value={newest.ballast_value} total={newest.total_value} />
          </div>
        )}

        {(top.byDollar.length > 0 || top.byPercent.length > 0) && (
          <div className="wendle-columns">
            <GainerTable title="TOP 5 ALL-TIME GAINERS (BY $)" rows={top.byDollar} percentFirst={false} />
            <GainerTable title="TOP 5 ALL-TIME GAINERS (BY %)" rows={top.byPercent} percentFirst />
          </div>
        )}

        {snapshots.length === 1 && (
          <div className="wendle-perf-panel">
            <p>
              Snapshot captured for <mark>{summary.to_date}</mark>
            </p>
            <p className="wendle-muted">
              Upload another CSV on a different day to automatically record the next snapshot and see performance changes over time.
            </p>
          </div>
        )}

        {snapshots.length >= 2 && (
          <>
            <h3 className="wendle-perf-title">PERFORMANCE OVER TIME</h3>
            <div className="wendle-chartbar">
              {LINE_BOXES.map((b) => {
                const disabled = b.key === 'sp500' && noBenchmark;
                return (
                  <label key={b.key} title={b.title} style={{ color: disabled ? '#94A3B8' : b.colour }}>
                    <input
                      type="checkbox"
                      checked={perf.visible[b.key]}
                      disabled={disabled}
                      onChange={(e) => perf.setVisible({ ...perf.visible, [b.key]: e.target.checked })}
                    />
                    {b.label}
                    {b.key === 'sp500' && noBenchmark ? '(No data)' : ''}
                  </label>
                );
              })}
              <span className="wendle-controls__spacer" />
              <PeriodSelect perf={perf} />
            </div>
            <PerformanceChart snapshots={snapshots} period={perf.period} visible={perf.visible} benchmark={perf.benchmark} flows={perf.flows} />
            <ChangesPanel perf={perf} whatIf={whatIf} />
            <DietzPanel dietz={perf.dietz} whatIf={whatIf} onWhatIf={setWhatIf} />

            {(cmp.gainers.length > 0 || cmp.declines.length > 0) && <h3 className="wendle-perf-title">TOP GAINERS &amp; LOSERS</h3>}
            {(cmp.gainers.length > 0 || cmp.declines.length > 0) && (
              <div className="wendle-columns">
                {cmp.gainers.length > 0 && (
                  <div className="wendle-perf-panel">
                    <h4>
                      Top 10 Gainers{' '}
                      <span className={`wendle-mode wendle-mode--${cmp.mode === 'basis-adjusted' ? 'basis' : 'snapshot'}`}>
                        {cmp.mode === 'basis-adjusted' ? 'Basis-adjusted' : 'Snapshot-based'}
                      </span>
                    </h4>
                    <table className="wendle-table">
                      <thead>
                        <tr>
                          <th>Symbol</th>
                          <SortHeader label="Change " active={perf.gainerSort === 'dollar'} onClick={() => perf.setGainerSort('dollar')} />
                          <SortHeader label="% " active={perf.gainerSort === 'percent'} onClick={() => perf.setGainerSort('percent')} />
                        </tr>
                      </thead>
                      <tbody>
                        {gainers.map((g) => (
                          <tr key={g.symbol} style={{ color: GAIN, fontWeight: 700 }}>
                            <td>{g.symbol}</td>
                            <td className="numeric">+${whole(g.dollarChange)}</td>
                            <td className="numeric">+{g.percentChange.toFixed(1)}%</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                )}
                {cmp.declines.length > 0 && (
                  <div className="wendle-perf-panel">
                    <h4>
                      Top 10 Capital Declines
                      {cmp.mode === 'basis-adjusted' && <span className="wendle-mode wendle-mode--basis">Basis-adjusted</span>}
                    </h4>
                    <table className="wendle-table">
                      <thead>
                        <tr>
                          <th>Symbol</th>
                          <th>Change</th>
                          <th>%</th>
                        </tr>
                      </thead>
                      <tbody>
                        {cmp.declines.map((d) => (
                          <tr key={d.symbol} style={{ color: LOSS, fontWeight: 700 }}>
                            <td>{d.symbol}</td>
                            <td className="numeric">${whole(d.dollarImpact)}</td>
                            <td className="numeric">{d.percentChange.toFixed(1)}%</td>
                          </tr>
                        ))}
                      </tbody>
                    </table>
                  </div>
                )}
              </div>
            )}

            {(cmp.additions.length > 0 || cmp.reductions.length > 0) && (
              <>
                <h3 className="wendle-perf-title">Changed Positions This Period</h3>
                <div className="wendle-columns">
                  {cmp.additions.length > 0 && (
                    <div className="wendle-perf-panel">
                      <h4>New Positions</h4>
                      <table className="wendle-table">
                        <thead>
                          <tr>
                            <th>Symbol</th>
                            <th>Value</th>
                          </tr>
                        </thead>
                        <tbody>
                          {cmp.additions.slice(0, 10).map((a) => (
                            <tr key={a.symbol}>
                              <td>{a.symbol}</td>
                              <td className="numeric" style={{ color: '#059669' }}>
                                ${whole(a.value)}
                              </td>
                            </tr>
                          ))}
                        </tbody>
                      </table>
                    </div>
                  )}
                  <div className="wendle-perf-panel">
                    <h4>Decreased Positions</h4>
                    <table className="wendle-table">
                      <thead>
                        <tr>
                          <th>Symbol</th>
                          <th>Value Sold</th>
                        </tr>
                      </thead>
                      <tbody>
                        {cmp.reductions.length === 0 ? (
                          <tr>
                            <td colSpan={2} style={{ textAlign: 'center' }}>
                              None this period
                            </td>
                          </tr>
                        ) : (
                          cmp.reductions.slice(0, 10).map((r) => (
                            <tr key={r.symbol}>
                              <td>{r.symbol}</td>
                              <td className="numeric" style={{ color: LOSS }}>
                                ${whole(r.previousValue)}
                              </td>
                            </tr>
                          ))
                        )}
                      </tbody>
                    </table>
                  </div>
                </div>
              </>
            )}

            {cmp.splits.length > 0 && (
              <div className="wendle-perf-panel">
                <h3>Potential Split Detected</h3>
                <table className="wendle-table">
                  <thead>
                    <tr>
                      {['Date Split Detected', 'Symbol', 'Previous Qty', 'Current Qty', 'Current Price', 'Current Value'].map((h) => (
                        <th key={h}>{h}</th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {cmp.splits.map((s) => (
                      <tr key={s.symbol}>
                        <td>{s.snapshotDate}</td>
                        <td>{s.symbol}</td>
                        <td className="numeric">{upTo2(s.oldQuantity)}</td>
                        <td className="numeric">{upTo2(s.newQuantity)}</td>
                        <td className="numeric">${upTo2(s.currentPrice)}</td>
                        <td className="numeric">${upTo2(s.currentValue)}</td>
                      </tr>
                    ))}
                  </tbody>
                </table>
              </div>
            )}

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

  return (
    <div className="wendle-screen wendle-performance">
      <h2 className="wendle-section__title">Performance &amp; History</h2>
      {body}
    </div>
  );
}

function PeriodSelect({ perf }: { perf: PerformanceApi }) {
  return (
    <select
      className="wendle-input wendle-perf-select"
      aria-label="Period"
      value={perf.period}
      onChange={(e) => perf.choosePeriod(e.target.value as Period)}
    >
      {PERIODS.map((p) => (
        <option key={p.value} value={p.value}>
          {p.label}
        </option>
      ))}
    </select>
  );
}

function SplitCard({ label, tone, value, total }: { label: string; tone: string; value: number; total: number }) {
  return (
    <div className={`wendle-card wendle-card--${tone}`}>
      <div className="wendle-card__label">{label}</div>
      <div className="wendle-card__value numeric">${whole(value)}</div>
      <div className="wendle-card__sub">{total ? ((value / total) * 100).toFixed(1) : '0.0'}% of total</div>
    </div>
  );
}

function SortHeader({ label, active, onClick }: { label: string; active: boolean; onClick: () => void }) {
  return (
    <th className={`wendle-sortable${active ? ' wendle-sortable--active' : ''}`} onClick={onClick}>
      {label}
      {active ? '↓' : ''}
    </th>
  );
}

function GainerTable({ title, rows, percentFirst }: { title: string; rows: AllTimeGainer[]; percentFirst: boolean }) {
  const pct = (g: AllTimeGainer) => `+${g.gainPercent.toFixed(2)}%`;
  const usd = (g: AllTimeGainer) => `+$${whole(g.gainDollar)}`;
  return (
    <div className="wendle-perf-panel">
      <h4>{title}</h4>
      <table className="wendle-table">
        <thead>
          <tr>
            <th>Symbol</th>
            <th>Cost Basis</th>
            <th>{percentFirst ? 'Gain (%)' : 'Gain ($)'}</th>
            <th>{percentFirst ? 'Gain ($)' : 'Gain (%)'}</th>
          </tr>
        </thead>
        <tbody>
          {rows.map((g) => (
            <tr key={g.symbol}>
              <td>{g.symbol}</td>
              <td className="numeric">${whole(g.costBasis)}</td>
              <td className="numeric" style={{ color: GAIN, fontWeight: 700 }}>
                {percentFirst ? pct(g) : usd(g)}
              </td>
              <td className="numeric" style={{ color: GAIN, fontWeight: 700 }}>
                {percentFirst ? usd(g) : pct(g)}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
