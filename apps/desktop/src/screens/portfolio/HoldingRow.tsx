import { useState } from 'react';
import { symbolGain } from '../../lib/cashLine';
import { useFrame } from '../../frame/frame';
import { dollarsUpTo2, deltaTone, sharesText, shortMonthDay, lastYearWindow, transactionCountText } from '../../lib/portfolioView';
import type { SnapshotDelta } from '../../lib/snapshotDeltas';
import { withEntry, type SymbolCaches, type SymbolCachesUpdate, type TransactionDetailDto } from '../../lib/symbolCaches';
import type { PortfolioSymbol } from '../../lib/types';
import { PriceChart } from './PriceChart';

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function DeltaBlock({ delta }: { delta: SnapshotDelta | undefined }) {
  if (!delta) return <span className="wendle-delta" />;
  if ('status' in delta) return <span className="wendle-delta wendle-delta--new">NEW</span>;
  const tone = deltaTone(delta.pct);
  return (
    <span className={`wendle-delta wendle-delta--${tone} numeric`}>
      {delta.pct >= 0 ? '▲' : '▼'} {delta.pct >= 0 ? '+' : '-'}
      {Math.abs(delta.pct).toFixed(2)}% (${Math.round(Math.abs(delta.dollarChange)).toLocaleString('en-US')}) vs{' '}
      {shortMonthDay(delta.previousDate)}
    </span>
  );
}

const gainClass = (text: string | null | undefined) =>
  text?.startsWith('+') ? 'gain-positive' : text?.startsWith('-') ? 'gain-negative' : undefined;

interface Props {
  symbol: PortfolioSymbol;
  delta: SnapshotDelta | undefined;
  expanded: boolean;
  onToggle: () => void;
  tradesOpen: boolean;
  onToggleTrades: () => void;
  caches: SymbolCaches;
  onCaches: SymbolCachesUpdate;
}

export function HoldingRow(p: Props) {
  const s = p.symbol;
  const { gain, percent: gainPct } = symbolGain(s);
  return (
    <div className={`wendle-holding${p.expanded ? ' wendle-holding--open' : ''}`}>
      <div className="wendle-holding__line" role="button" tabIndex={0} onClick={p.onToggle} onKeyDown={(e) => e.key === 'Enter' && p.onToggle()}>
        <span className="wendle-holding__caret">{p.expanded ? '▼' : '▶'}</span>
        <span className="wendle-holding__symbol">{s.symbol}</span>
        <span className="wendle-muted wendle-holding__accounts">{(s.rows ?? []).length} accounts</span>
        <span className="wendle-holding__desc">{s.description}</span>
        {s.category && <span className="wendle-badge wendle-holding__category">{s.category}</span>}
        <DeltaBlock delta={p.delta} />
        <span className="wendle-holding__figures">
          <span className="numeric wendle-holding__value">{dollarsUpTo2(num(s.totalValue))}</span>
          <span className={`numeric ${gain >= 0 ? 'gain-positive' : 'gain-negative'}`}>
            {gain >= 0 ? '+' : '-'}${Math.round(Math.abs(gain)).toLocaleString('en-US')} ({gainPct >= 0 ? '+' : '-'}
            {Math.abs(gainPct).toFixed(2)}%)
          </span>
          <span className="numeric wendle-muted">{sharesText(num(s.totalQuantity))}</span>
        </span>
      </div>
      {p.expanded && <ExpandedHolding {...p} />}
    </div>
  );
}

function ExpandedHolding(p: Props) {
  const s = p.symbol;
  const prices = p.caches.prices[s.symbol];
  const trades = p.caches.trades[s.symbol] ?? [];
  return (
    <div className="wendle-holding__detail">
      <table className="wendle-table">
        <thead>
          <tr>
            {['Account', 'Current Value', 'Quantity', 'Last Price', 'Purchase Price', 'Gain/Loss $', 'Gain/Loss %', 'Cost Basis'].map((h) => (
              <th key={h}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {(s.rows ?? []).map((r, i) => (
            <tr key={`${r.account}-${i}`}>
              <td>{r.account}</td>
              <td className="numeric">{dollarsUpTo2(num(r.currentValue))}</td>
              <td className="numeric">{r.quantity}</td>
              <td className="numeric">{r.lastPrice}</td>
              <td className="numeric">{r.purchasePrice}</td>
              <td className={`numeric ${gainClass(r.gainLoss) ?? ''}`}>{r.gainLoss}</td>
              <td className={`numeric ${gainClass(r.gainLossPercent) ?? ''}`}>{r.gainLossPercent}</td>
              <td className="numeric">{r.costBasis}</td>
            </tr>
          ))}
        </tbody>
      </table>

      {prices &&
        (prices.length > 0 ? (
          <div className="wendle-holding__chart">
            <h3>Price History - {s.symbol}</h3>
            <PriceChart symbol={s.symbol} prices={prices} trades={trades} />
          </div>
        ) : (
          <p className="wendle-muted">No price history available for {s.symbol}</p>
        ))}

      <TransactionHistory {...p} />
    </div>
  );
}

function TransactionHistory(p: Props) {
  const frame = useFrame();
  const symbol = p.symbol.symbol;
  const rows = p.caches.transactions[symbol];
  const [loading, setLoading] = useState(false);

  const toggle = async () => {
    p.onToggleTrades();
    if (p.tradesOpen || rows || loading) return;
    setLoading(true);
    let list: TransactionDetailDto[] = [];
    try {
      const reply = await frame.invoke('get_transactions_for_symbol', { symbol, ...lastYearWindow(new Date()) });
      list = Array.isArray(reply) ? reply : [];
    } catch (err) {
      console.error('get_transactions_for_symbol failed', err);
    }
    p.onCaches((c) => withEntry(c, 'transactions', symbol, list));
    setLoading(false);
  };

  const sorted = rows ? [...rows].sort((a, b) => b.order_date.localeCompare(a.order_date)) : [];
  return (
    <div className="wendle-trades">
      <button type="button" className="wendle-trades__header" onClick={() => void toggle()}>
        <span>{p.tradesOpen ? '▼' : '▶'} Transaction History</span>
        <span className="wendle-muted">{loading ? 'Loading...' : rows ? transactionCountText(rows.length) : ''}</span>
      </button>
      {p.tradesOpen &&
        rows &&
        (rows.length === 0 ? (
          <p className="wendle-muted">No transactions found in the last 365 days</p>
        ) : (
          <>
            <p className="wendle-muted wendle-trades__note">
              Broker is system of record. Only transactions imported from Settings via CSV appear here and on chart.
            </p>
            <table className="wendle-table">
              <thead>
                <tr>
                  <th>Order Date</th>
                  <th>Settlement</th>
                  <th>Action</th>
                  <th className="numeric">Quantity</th>
                  <th className="numeric">Price</th>
                  <th className="numeric">Amount</th>
                </tr>
              </thead>
              <tbody>
                {sorted.map((t, i) => (
                  <tr key={`${t.order_date}-${i}`}>
                    <td>{t.order_date}</td>
                    <td>{t.settlement_date}</td>
                    <td className={t.action_type === 'BUY' ? 'gain-positive' : 'gain-negative'}>{t.action_type}</td>
                    <td className="numeric">{num(t.quantity).toFixed(3)}</td>
                    <td className="numeric">${num(t.price).toFixed(2)}</td>
                    <td className="numeric">${Math.abs(num(t.amount)).toFixed(2)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </>
        ))}
    </div>
  );
}
