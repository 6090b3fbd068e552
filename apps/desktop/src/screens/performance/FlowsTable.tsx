// The flows the Modified Dietz result counted, each with its "Included" box
// and its delete button.
import { WindowSpacer, useWindowedRows } from '../../components/WindowedRows';
import { isIncluded } from '../../lib/performanceSeries';
import type { CashFlowDto } from '../../lib/performanceTypes';
import { GREEN, RED } from './figureText';

export function FlowsTable({ flows, onToggle, onRemove }: { flows: CashFlowDto[]; onToggle(f: CashFlowDto): void; onRemove(f: CashFlowDto): void }) {
  const rows = useWindowedRows<HTMLTableSectionElement>(flows.length, { estimate: 38, keyOf: (i) => String(flows[i].id) });
  return (
    <div className="wendle-perf-panel">
      <table className="wendle-table">
        <thead>
          <tr>
            {['Date', 'Type', 'Amount', 'Description', 'Account', 'Source', 'Included', ''].map((h, i) => (
              <th key={i}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody ref={rows.listRef}>
          {rows.windowed && <WindowSpacer height={rows.padTop} columns={8} />}
          {flows.slice(rows.start, rows.end).map((f) => {
            const included = isIncluded(f);
            return (
              <tr key={f.id} className={included ? undefined : 'wendle-flow--excluded'}>
                <td>{f.effective_date}</td>
                <td>
                  <span className={`wendle-flowtype wendle-flowtype--${f.flow_type === 'deposit' ? 'in' : 'out'}`}>{f.flow_type}</span>
                  {f.status === 'processing' && <em className="wendle-flow__processing"> processing</em>}
                </td>
                <td className="numeric" style={{ fontWeight: 700, color: f.amount >= 0 ? GREEN : RED }}>
                  {f.amount >= 0 ? '+' : ''}${Math.abs(f.amount).toLocaleString('en-US', { maximumFractionDigits: 2 })}
                </td>
                <td className="wendle-flow__desc">{f.description || '—'}</td>
                <td>{f.account_id || '—'}</td>
                <td>{f.source}</td>
                <td>
                  <input type="checkbox" aria-label="Included" checked={included} onChange={() => onToggle(f)} />
                </td>
                <td>
                  <button type="button" className="wendle-flow__delete" title="Delete flow" onClick={() => onRemove(f)}>
                    x
                  </button>
                </td>
              </tr>
            );
          })}
          {rows.windowed && <WindowSpacer height={rows.padBottom} columns={8} />}
        </tbody>
      </table>
    </div>
  );
}
