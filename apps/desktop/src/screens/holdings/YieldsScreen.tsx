import { useLayoutEffect, useMemo, useRef, useState } from 'react';
import { WindowSpacer, useWindowedRows } from '../../components/WindowedRows';
import { useFrame } from '../../frame/frame';
import {
  editStartText,
  exportedPrice,
  formatMoney,
  formatMoneyFull,
  nextYieldSort,
  num,
  readEdit,
  sortYieldRows,
  yieldFigures,
  type YieldSortKey,
} from '../../lib/holdings';
import '../../styles/holdings.css';

const upTo2 = (v: number) => v.toLocaleString('en-US', { maximumFractionDigits: 2 });
const priceText = (v: number | null) => (v === null ? '—' : `$${upTo2(v)}`);

function MoneyCard({ label, value, children }: { label: string; value: number; children?: React.ReactNode }) {
  return (
    <div className="wendle-card">
      <div className="wendle-card__label">{label}</div>
      <div className="wendle-card__value numeric" title={formatMoneyFull(value)}>
        {formatMoney(value)}
      </div>
      {children}
    </div>
  );
}

function TextCard({ label, value, children }: { label: string; value: string; children?: React.ReactNode }) {
  return (
    <div className="wendle-card">
      <div className="wendle-card__label">{label}</div>
      <div className="wendle-card__value numeric">{value}</div>
      {children}
    </div>
  );
}

export function YieldsScreen() {
  const frame = useFrame();
  const { symbols } = frame.portfolio;
  const [sort, setSort] = useState<{ key: YieldSortKey; dir: 'asc' | 'desc' }>({ key: 'yield', dir: 'desc' });
  const f = useMemo(() => yieldFigures(symbols), [symbols]);
  const rows = useMemo(() => sortYieldRows(symbols, sort.key, sort.dir), [symbols, sort]);
  const drawn = useWindowedRows<HTMLTableSectionElement>(rows.length, { estimate: 46, keyOf: (i) => rows[i].symbol });

  const header = (key: YieldSortKey, label: string, numeric = false) => (
    <th className={numeric ? 'wendle-sortable numeric' : 'wendle-sortable'} onClick={() => setSort((s) => nextYieldSort(s, key))}>
      {label}
      {sort.key === key ? (sort.dir === 'asc' ? ' ↑' : ' ↓') : ''}
    </th>
  );

  // A manual correction of one field; the stored value stays when the input is emptied.
  const edit = async (symbol: string, field: 'trailing_pe' | 'yield', text: string, startText: string) => {
    if (!frame.isDesktop) return;
    const read = readEdit(text, startText);
    if (read.kind === 'unchanged') return;
    const name = field === 'yield' ? 'trailing_yield' : 'trailing_pe';
    if (read.kind === 'invalid') {
      console.error(`Invalid number for ${name}: ${text}`);
      return;
    }
    if (frame.refuseDemoWrite()) return;
    const update =
      field === 'yield'
        ? { symbol, trailing_yield: read.value, yield_30_day_sec: read.value }
        : { symbol, trailing_pe: read.value };
    try {
      const reply = await frame.invokeDirect('update_market_data_fields', { updates: [update] });
      console.info(reply.message);
      await frame.loadPortfolio();
    } catch (err) {
      frame.showFailure(`Could not update ${symbol}'s ${field === 'yield' ? 'yield' : 'P/E'}`, err);
    }
  };

  return (
    <div className="wendle-screen">
      <h2 className="wendle-section__title">Yields</h2>
      <div className="wendle-cards wendle-cards--4">
        <MoneyCard label="Annual Income" value={f.annualIncome}>
          <div className="wendle-card__sub">Based on available yield data</div>
        </MoneyCard>
        <MoneyCard label="Yielding Assets" value={f.yieldingValue}>
          <div className="wendle-card__sub">{f.yieldingPercent.toFixed(1)}% of portfolio</div>
        </MoneyCard>
        <TextCard label="Weighted Yield" value={`${f.weightedYield.toFixed(2)}%`}>
          <div className="wendle-card__sub">Based on yielding assets only</div>
        </TextCard>
        <TextCard label="Yielding Symbols" value={String(f.yielding.length)}>
          <div className="wendle-card__sub">Out of {symbols.length} total symbols</div>
        </TextCard>
      </div>
      <div className="wendle-cards wendle-cards--4">
        <MoneyCard label="Total Assets" value={f.total}>
          <div className="wendle-card__sub">Complete portfolio value</div>
        </MoneyCard>
        <TextCard label="Non-Yielding" value={String(f.nonYielding.length)}>
          <div className="wendle-card__sub">
            {formatMoney(f.nonYieldingValue)} ({f.nonYieldingPercent.toFixed(1)}%)
          </div>
          {f.nonYielding.length > 0 && <div className="wendle-card__sub">{f.nonYielding.map((s) => s.symbol).join(', ')}</div>}
        </TextCard>
        <TextCard label="Total Yield" value={`${f.totalYield.toFixed(2)}%`}>
          <div className="wendle-card__sub">Across entire portfolio</div>
        </TextCard>
        <MoneyCard label="Bond Principal" value={f.bondPrincipal}>
          {f.bonds.map((b) => (
            <div key={b.type} className="wendle-card__sub">
              {b.type}: {b.symbols.join(', ')} (${Math.round(b.value).toLocaleString('en-US')})
            </div>
          ))}
          <div className="wendle-card__sub">Treasury principal can appreciate with Fed rate decreases</div>
        </MoneyCard>
      </div>

      <section className="wendle-panel">
        <table className="wendle-table wendle-yields">
          <thead>
            <tr>
              {header('symbol', 'Symbol')}
              <th className="numeric">Shares</th>
              <th className="numeric">Price</th>
              <th>PE(TTM)</th>
              {header('yield', '12M Yield')}
              {header('value', 'Value', true)}
              {header('income', 'Annual Income', true)}
            </tr>
          </thead>
          <tbody ref={drawn.listRef}>
            {drawn.windowed && <WindowSpacer height={drawn.padTop} columns={7} />}
            {rows.length === 0 ? (
              <tr>
                <td colSpan={7}>No assets found in your portfolio.</td>
              </tr>
            ) : (
              rows.slice(drawn.start, drawn.end).map((s) => (
                <tr key={s.symbol}>
                  <td title={String((s.rows?.[0] as { description?: string } | undefined)?.description ?? '')}>{s.symbol}</td>
                  <td className="numeric">{typeof s.number_of_shares === 'number' ? upTo2(s.number_of_shares) : '—'}</td>
                  <td className="numeric">{priceText(exportedPrice(s))}</td>
                  <td>
                    <EditField label={`PE(TTM) ${s.symbol}`} value={s.trailing_pe} onCommit={(t, start) => void edit(s.symbol, 'trailing_pe', t, start)} />
                  </td>
                  <td>
                    <EditField
                      label={`12M Yield ${s.symbol}`}
                      value={s.yield_12_month_trailing}
                      onCommit={(t, start) => void edit(s.symbol, 'yield', t, start)}
                    />
                  </td>
                  <td className="numeric">${upTo2(num(s.totalValue))}</td>
                  <td className="numeric">
                    {typeof s.estimatedAnnualIncome_high === 'number' ? `$${upTo2(s.estimatedAnnualIncome_high)}` : '$0.00'}
                  </td>
                </tr>
              ))
            )}
            {drawn.windowed && <WindowSpacer height={drawn.padBottom} columns={7} />}
          </tbody>
        </table>
        <p className="wendle-muted">
          <strong>Note:</strong> Income estimates are based on 12-month trailing yields and current portfolio values. Actual income may
          vary based on reinvestment, market conditions, and distribution schedules.
        </p>
      </section>
    </div>
  );
}

/** A number field that starts with the stored value and reports its text when it loses focus. */
function EditField({ label, value, onCommit }: { label: string; value: unknown; onCommit: (text: string, startText: string) => void }) {
  const start = editStartText(value);
  const [text, setText] = useState(start);
  const [shownStart, setShownStart] = useState(start);
  if (start !== shownStart) {
    setShownStart(start);
    setText(start);
  }
  // A field scrolled out of a long table while it is being edited loses no edit:
  // it reports its text as a blur would.
  const input = useRef<HTMLInputElement>(null);
  const latest = useRef({ onCommit, start });
  latest.current = { onCommit, start };
  useLayoutEffect(
    () => () => {
      const el = input.current;
      if (el && document.activeElement === el) latest.current.onCommit(el.value, latest.current.start);
    },
    [],
  );
  return (
    <input
      ref={input}
      className="wendle-input wendle-yields__input"
      type="number"
      step="0.01"
      placeholder="—"
      aria-label={label}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={(e) => onCommit(e.target.value, start)}
    />
  );
}
