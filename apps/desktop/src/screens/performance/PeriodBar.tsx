// The Performance tab's chart bar: a checkbox per chart line and the period
// select, and the select alone for a period too short for a chart.
import type { PerformanceApi } from '../../frame/usePerformance';
import { PERIODS, type Period, type VisibleLines } from '../../lib/performanceSeries';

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

/** The line checkboxes (S&P 500 disabled without benchmark data) and the period select. */
export function PeriodBar({ perf }: { perf: PerformanceApi }) {
  const noBenchmark = perf.benchmark.length === 0;
  return (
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
  );
}

/** The bar without a chart: the select alone, so a short period never hides the way back. */
export function PeriodOnlyBar({ perf }: { perf: PerformanceApi }) {
  return (
    <div className="wendle-chartbar">
      <span className="wendle-controls__spacer" />
      <PeriodSelect perf={perf} />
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
