// The Cash-like tab's table: one row per cash-like symbol with its badges and,
// for a symbol the user included, the button that takes it off the list; the
// totals last.
import { WindowSpacer, useWindowedRows } from '../../components/WindowedRows';
import { incomeRange, type CashLikeRow, type CashLikeTotals } from '../../lib/holdings';

const whole = (v: number) => `$${Math.round(v).toLocaleString('en-US')}`;

export function CashLikeTable({ rows, totals, onRemove }: { rows: CashLikeRow[]; totals: CashLikeTotals; onRemove(symbol: string): void }) {
  const drawn = useWindowedRows<HTMLTableSectionElement>(rows.length, { estimate: 38, keyOf: (i) => rows[i].symbol });
  return (
    <table className="wendle-table">
      <thead>
        <tr>
          {['Symbol', 'Description', 'Taxable', 'Tax-Adv', 'Total', 'Yield 12M', 'Yield 30D', 'Annual Income', ''].map((h, i) => (
            <th key={i} className={i >= 2 && i <= 7 ? 'numeric' : undefined}>
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody ref={drawn.listRef}>
        {drawn.windowed && <WindowSpacer height={drawn.padTop} columns={9} />}
        {rows.slice(drawn.start, drawn.end).map((r) => (
          <tr key={r.symbol}>
            <td>
              {r.symbol}
              {r.keywordMatch && <span className="wendle-tag">Auto</span>}
              {r.userIncluded && <span className="wendle-tag wendle-tag--included">Included</span>}
            </td>
            <td>{r.description}</td>
            <td className="numeric">{whole(r.taxable)}</td>
            <td className="numeric">{whole(r.taxAdvantaged)}</td>
            <td className="numeric">{whole(r.total)}</td>
            <td className="numeric">{r.yield12.toFixed(2)}%</td>
            <td className="numeric">{r.yield30.toFixed(2)}%</td>
            <td className="numeric">{incomeRange(r.income12, r.income30, whole).text}</td>
            <td>
              {r.userIncluded && (
                <button type="button" className="wendle-flow__delete" title="Remove from cash-like" onClick={() => onRemove(r.symbol)}>
                  ×
                </button>
              )}
            </td>
          </tr>
        ))}
        {drawn.windowed && <WindowSpacer height={drawn.padBottom} columns={9} />}
        <tr className="wendle-total-row">
          <td colSpan={2}>TOTAL</td>
          <td className="numeric">{whole(totals.taxable)}</td>
          <td className="numeric">{whole(totals.taxAdvantaged)}</td>
          <td className="numeric">{whole(totals.total)}</td>
          <td className="numeric">{totals.yield12.toFixed(2)}%</td>
          <td className="numeric">{totals.yield30.toFixed(2)}%</td>
          <td className="numeric">{incomeRange(totals.income12, totals.income30, whole).text}</td>
          <td />
        </tr>
      </tbody>
    </table>
  );
}
