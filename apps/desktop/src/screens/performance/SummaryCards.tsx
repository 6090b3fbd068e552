// The Performance tab's top: the newest snapshot's total and its split, and
// the best all-time gainers of the current portfolio.
import type { AllTimeGainer } from '../../lib/comparison';
import type { PortfolioSnapshotDto } from '../../lib/types';
import { GAIN, whole } from './figureText';

/** "Total Value", "In-Market Value" and "Ballast Value" of the newest snapshot. */
export function SummaryCards({ newest, toDate }: { newest: PortfolioSnapshotDto; toDate: string | null | undefined }) {
  return (
    <div className="wendle-cards wendle-cards--3">
      <div className="wendle-card wendle-card--amber">
        <div className="wendle-card__label">Total Value</div>
        <div className="wendle-card__value numeric">${whole(newest.total_value)}</div>
        <div className="wendle-card__sub">as of {toDate}</div>
      </div>
      <SplitCard label="In-Market Value" tone="teal" value={newest.in_market_value} total={newest.total_value} />
      <SplitCard label="Ballast Value" tone="green" value={newest.ballast_value} total={newest.total_value} />
    </div>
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

/** The two top-5 tables, by dollars and by percent; nothing when both are empty. */
export function AllTimeGainers({ byDollar, byPercent }: { byDollar: AllTimeGainer[]; byPercent: AllTimeGainer[] }) {
  if (byDollar.length === 0 && byPercent.length === 0) return null;
  return (
    <div className="wendle-columns">
      <GainerTable title="TOP 5 ALL-TIME GAINERS (BY $)" rows={byDollar} percentFirst={false} />
      <GainerTable title="TOP 5 ALL-TIME GAINERS (BY %)" rows={byPercent} percentFirst />
    </div>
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
