// The Performance tab's lists from the comparison of two snapshots: the top
// gainers and capital declines, the changed positions and the possible splits.
import type { PerformanceApi } from '../../frame/usePerformance';
import type { Comparison } from '../../lib/comparison';
import { GAIN, LOSS, upTo2, whole } from './figureText';

/** "TOP GAINERS & LOSERS": gainers in the chosen order, and the declines; nothing when both are empty. */
export function GainersAndLosers({ perf }: { perf: PerformanceApi }) {
  const cmp = perf.comparison;
  if (cmp.gainers.length === 0 && cmp.declines.length === 0) return null;
  const gainers = [...cmp.gainers].sort((a, b) =>
    perf.gainerSort === 'percent' ? b.percentChange - a.percentChange : b.dollarChange - a.dollarChange,
  );
  return (
    <>
      <h3 className="wendle-perf-title">TOP GAINERS &amp; LOSERS</h3>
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
        {cmp.declines.length > 0 && <Declines cmp={cmp} />}
      </div>
    </>
  );
}

function Declines({ cmp }: { cmp: Comparison }) {
  return (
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

/** One column of "Changed Positions This Period": a symbol and a value per row, the first ten; `empty` stands in a row of its own when there are none. */
function SymbolValuePanel(props: {
  title: string;
  valueHeading: string;
  rows: { symbol: string; value: number }[];
  color: string;
  empty?: string;
}) {
  const { title, valueHeading, rows, color, empty } = props;
  return (
    <div className="wendle-perf-panel">
      <h4>{title}</h4>
      <table className="wendle-table">
        <thead>
          <tr>
            <th>Symbol</th>
            <th>{valueHeading}</th>
          </tr>
        </thead>
        <tbody>
          {rows.length === 0 && empty !== undefined ? (
            <tr>
              <td colSpan={2} style={{ textAlign: 'center' }}>
                {empty}
              </td>
            </tr>
          ) : (
            rows.slice(0, 10).map((r) => (
              <tr key={r.symbol}>
                <td>{r.symbol}</td>
                <td className="numeric" style={{ color }}>
                  ${whole(r.value)}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
    </div>
  );
}

/** "Changed Positions This Period": the first ten additions and reductions; nothing when both are empty. */
export function ChangedPositions({ cmp }: { cmp: Comparison }) {
  if (cmp.additions.length === 0 && cmp.reductions.length === 0) return null;
  return (
    <>
      <h3 className="wendle-perf-title">Changed Positions This Period</h3>
      <div className="wendle-columns">
        {cmp.additions.length > 0 && (
          <SymbolValuePanel title="New Positions" valueHeading="Value" rows={cmp.additions} color="#059669" />
        )}
        <SymbolValuePanel
          title="Decreased Positions"
          valueHeading="Value Sold"
          rows={cmp.reductions.map((r) => ({ symbol: r.symbol, value: r.previousValue }))}
          color={LOSS}
          empty="None this period"
        />
      </div>
    </>
  );
}

/** "Potential Split Detected"; nothing without a split. */
export function PossibleSplits({ cmp }: { cmp: Comparison }) {
  if (cmp.splits.length === 0) return null;
  return (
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
  );
}
