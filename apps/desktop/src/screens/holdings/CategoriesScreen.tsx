import { useMemo } from 'react';
import { WindowSpacer, useWindowedRows } from '../../components/WindowedRows';
import { splitBallast } from '../../lib/ballast';
import { categoryBreakdown, num, percentText, symbolCountText } from '../../lib/holdings';
import { useFrame } from '../../frame/frame';
import type { PortfolioSymbol } from '../../lib/types';
import '../../styles/holdings.css';

const whole = (v: number) => `$${Math.round(v).toLocaleString('en-US')}`;

export function CategoriesScreen() {
  const { symbols, cashLike } = useFrame().portfolio;
  const split = useMemo(() => splitBallast(symbols, cashLike), [symbols, cashLike]);
  const cards = useMemo(() => categoryBreakdown(symbols), [symbols]);
  return (
    <div className="wendle-screen">
      <h2 className="wendle-section__title">Categories</h2>
      <div className="wendle-cards wendle-cards--3">
        <div className="wendle-card">
          <div className="wendle-card__label">Total</div>
          <div className="wendle-card__value numeric">{whole(split.total)}</div>
          <div className="wendle-card__sub">{symbolCountText(symbols.length)}</div>
        </div>
        <div className="wendle-card">
          <div className="wendle-card__label">In Market</div>
          <div className="wendle-card__value numeric">{whole(split.inMarketTotal)}</div>
          <div className="wendle-card__sub">{percentText(split.inMarketTotal, split.total)}% of total</div>
        </div>
        <div className="wendle-card">
          <div className="wendle-card__label">Ballast</div>
          <div className="wendle-card__value numeric">{whole(split.ballastTotal)}</div>
          <div className="wendle-card__sub">{percentText(split.ballastTotal, split.total)}% of total</div>
        </div>
      </div>

      <h3>Category Breakdown</h3>
      <div className="wendle-catgrid">
        {cards.map((c) => (
          <div key={c.head} className="wendle-card">
            <div className="wendle-medium">{c.head}</div>
            <div className="wendle-card__value numeric">{whole(c.value)}</div>
            <div className="wendle-card__sub">{c.holdings} holdings</div>
          </div>
        ))}
      </div>

      <HoldingsTable title={`In Market Holdings (${split.inMarket.length})`} rows={split.inMarket} />
      <HoldingsTable title={`Ballast Holdings (${split.ballast.length})`} rows={split.ballast} />
    </div>
  );
}

function HoldingsTable({ title, rows }: { title: string; rows: PortfolioSymbol[] }) {
  const drawn = useWindowedRows<HTMLTableSectionElement>(rows.length, { estimate: 34, keyOf: (i) => rows[i].symbol });
  return (
    <section className="wendle-panel">
      <h3>{title}</h3>
      <table className="wendle-table">
        <thead>
          <tr>
            <th>Symbol</th>
            <th>Description</th>
            <th className="numeric">Value</th>
          </tr>
        </thead>
        <tbody ref={drawn.listRef}>
          {drawn.windowed && <WindowSpacer height={drawn.padTop} columns={3} />}
          {rows.slice(drawn.start, drawn.end).map((s) => (
            <tr key={s.symbol}>
              <td>{s.symbol}</td>
              <td>{s.description}</td>
              <td className="numeric">{whole(num(s.totalValue))}</td>
            </tr>
          ))}
          {drawn.windowed && <WindowSpacer height={drawn.padBottom} columns={3} />}
        </tbody>
      </table>
    </section>
  );
}
