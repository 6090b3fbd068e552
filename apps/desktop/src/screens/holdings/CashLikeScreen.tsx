import { useMemo } from 'react';
import { useFrame } from '../../frame/frame';
import { cashLikeRows, formatMoney, formatMoneyFull, incomeRange } from '../../lib/holdings';
import { CashLikePicker } from './CashLikePicker';
import { CashLikeTable } from './CashLikeTable';
import '../../styles/holdings.css';

export function CashLikeScreen() {
  const frame = useFrame();
  const { symbols, cashLike, setCashLike } = frame.portfolio;
  const { rows, totals } = useMemo(() => cashLikeRows(symbols, cashLike), [symbols, cashLike]);
  const taken = useMemo(() => rows.map((r) => r.symbol), [rows]);

  // The list lives in the portfolio database; on the demo source these writes are refused.
  const send = async (cmd: 'add_cashlike_inclusion' | 'remove_cashlike_inclusion', symbol: string) => {
    if (frame.refuseDemoWrite()) return false;
    try {
      const reply = await frame.invokeDirect(cmd, { symbol });
      setCashLike(Array.isArray(reply) ? (reply as string[]) : []);
      return true;
    } catch (err) {
      const action = cmd === 'add_cashlike_inclusion' ? `Could not add ${symbol} to` : `Could not remove ${symbol} from`;
      frame.showFailure(`${action} the cash-like list`, err);
      return false;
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
          <CashLikePicker symbols={symbols} taken={taken} onAdd={(symbol) => send('add_cashlike_inclusion', symbol)} />
        </div>
        <CashLikeTable rows={rows} totals={totals} onRemove={(symbol) => void send('remove_cashlike_inclusion', symbol)} />
      </section>
    </div>
  );
}
