import { useMemo, useRef, useState } from 'react';
import { WindowSpacer, useWindowedRows } from '../../components/WindowedRows';
import { useFrame } from '../../frame/frame';
import { cashLikeCandidates, cashLikeRows, formatMoney, formatMoneyFull, incomeRange } from '../../lib/holdings';
import '../../styles/holdings.css';

const whole = (v: number) => `$${Math.round(v).toLocaleString('en-US')}`;

export function CashLikeScreen() {
  const frame = useFrame();
  const { symbols, cashLike, setCashLike } = frame.portfolio;
  const { rows, totals } = useMemo(() => cashLikeRows(symbols, cashLike), [symbols, cashLike]);
  const drawn = useWindowedRows<HTMLTableSectionElement>(rows.length, { estimate: 38, keyOf: (i) => rows[i].symbol });
  const [pickerOpen, setPickerOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [highlight, setHighlight] = useState(0);
  const searchRef = useRef<HTMLInputElement>(null);
  const candidates = useMemo(
    () => cashLikeCandidates(symbols, rows.map((r) => r.symbol), search),
    [symbols, rows, search],
  );

  const togglePicker = () => {
    setPickerOpen((o) => !o);
    setSearch('');
    setHighlight(0);
    window.setTimeout(() => searchRef.current?.focus(), 50);
  };

  // The list lives in the portfolio database; on the demo source these writes are refused.
  const send = async (cmd: 'add_cashlike_inclusion' | 'remove_cashlike_inclusion', symbol: string) => {
    if (frame.refuseDemoWrite()) return false;
    try {
      const reply = await frame.invokeDirect(cmd, { symbol });
      setCashLike(Array.isArray(reply) ? (reply as string[]) : []);
      return true;
    } catch (err) {
      console.error(`${cmd} failed`, err);
      if (frame.classifyError(err)) frame.showReadOnlyNotice('demo_readonly');
      return false;
    }
  };

  const add = async (symbol: string) => {
    if (await send('add_cashlike_inclusion', symbol)) {
      setPickerOpen(false);
      setSearch('');
    }
  };

  const onKey = (e: React.KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape') setPickerOpen(false);
    else if (e.key === 'ArrowDown') {
      e.preventDefault();
      setHighlight((h) => Math.min(h + 1, Math.max(candidates.length - 1, 0)));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((h) => Math.max(h - 1, 0));
    } else if (e.key === 'Enter' && candidates[highlight]) {
      e.preventDefault();
      void add(candidates[highlight].symbol);
    }
  };

  const card = (label: string, value: number) => (
    <div className="wendle-card" key={label}>
      <div className="wendle-card__label">{label}</div>
      <div className="wendle-card__value numeric" title={formatMoneyFull(value)}>
        {formatMoney(value)}
      </div>
    </div>
  );

  return (
    <div className="wendle-screen">
      <h2 className="wendle-section__title">Cash-like Assets</h2>
      <div className="wendle-cards wendle-cards--4">
        {card('Taxable Dry Powder', totals.taxable)}
        {card('Tax-Advantaged Liquid', totals.taxAdvantaged)}
        {card('Total Cash-Like Assets', totals.total)}
        {card('Tax-Free Muni (VTEB)', totals.municipal)}
        {card('Living Expense Ready', totals.livingExpense)}
        <div className="wendle-card">
          <div className="wendle-card__label">Weighted Yield Range</div>
          <div className="wendle-card__value numeric">
            {totals.yield12.toFixed(2)}% - {totals.yield30.toFixed(2)}%
          </div>
          <div className="wendle-card__sub">(12M - 30D SEC)</div>
        </div>
        <div className="wendle-card">
          <div className="wendle-card__label">Annual Income Range</div>
          <div className="wendle-card__value numeric">{incomeRange(totals.income12, totals.income30, formatMoney).text}</div>
          <div className="wendle-card__sub">{incomeRange(totals.income12, totals.income30, formatMoney).ends}</div>
        </div>
      </div>

      <section className="wendle-panel">
        <div className="wendle-perf-heading wendle-cashlike__heading">
          <h3>Cash-Like Assets Breakdown</h3>
          <span className="wendle-controls__spacer" />
          <div className="wendle-picker">
            <button type="button" className="wendle-btn wendle-btn--secondary wendle-btn--sm" onClick={togglePicker}>
              + Add Asset
            </button>
            {pickerOpen && (
              <div className="wendle-picker__menu">
                <input
                  ref={searchRef}
                  className="wendle-input"
                  placeholder="Search symbols..."
                  value={search}
                  onChange={(e) => {
                    setSearch(e.target.value);
                    setHighlight(0);
                  }}
                  onKeyDown={onKey}
                />
                <ul className="wendle-picker__list" role="listbox">
                  {candidates.length === 0 ? (
                    <li className="wendle-muted">No symbols found</li>
                  ) : (
                    candidates.map((c, i) => (
                      <li
                        key={c.symbol}
                        role="option"
                        aria-selected={i === highlight}
                        className={i === highlight ? 'wendle-picker__item--on' : undefined}
                        onClick={() => void add(c.symbol)}
                      >
                        <strong>{c.symbol}</strong> <span className="wendle-muted">{c.description}</span>
                      </li>
                    ))
                  )}
                </ul>
              </div>
            )}
          </div>
        </div>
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
                    <button type="button" className="wendle-flow__delete" title="Remove from cash-like" onClick={() => void send('remove_cashlike_inclusion', r.symbol)}>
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
      </section>
    </div>
  );
}
