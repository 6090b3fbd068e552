// The Sleeves (Intent) board: one row group per sleeve (SleeveGroup), the
// totals row and the unsleeved pool.
import { useMemo } from 'react';
import type { StructureBoard } from '../../frame/useStructureBoard';
import {
  RETURN_WINDOWS,
  allSleevedHoldings,
  categoryTag,
  combinedChange,
  gainStack,
  holdingsOf,
  money2,
  periodChange,
  share1,
  unsleevedItems,
  type ReturnWindow,
  type PoolItem,
} from '../../lib/sleeveBoard';
import type { SleeveHistoryCache } from '../../lib/sleeveHistory';
import type { PortfolioSymbol, Sleeve } from '../../lib/types';
import { CapitalPool } from './dnd';
import { GainCell, ReturnCell, SleeveGroup, type ChipFactory, type EditTarget } from './SleeveGroup';

export function SleevesView({
  sleeves,
  symbols,
  portfolioTotal,
  board,
  cache,
  chip,
  modifier,
  now,
  onCreate,
  onEdit,
  onDelete,
  onRemoveSymbol,
}: {
  sleeves: Sleeve[];
  symbols: PortfolioSymbol[];
  portfolioTotal: number;
  board: StructureBoard;
  cache: SleeveHistoryCache;
  chip: ChipFactory;
  modifier: string;
  now: Date;
  onCreate: () => void;
  onEdit: (t: EditTarget) => void;
  onDelete: (s: Sleeve) => void;
  onRemoveSymbol: (sleeveId: string, symbol: string) => void;
}) {
  // Worked out again only when the sleeves, the holdings or the histories change
  // (the windows of the cost-basis return move by the day).
  const unsleeved = useMemo(() => unsleevedItems(symbols, sleeves), [symbols, sleeves]);
  const holdings = useMemo(() => sleeves.map((s) => holdingsOf(s, symbols)), [sleeves, symbols]);
  const totalStack = useMemo(() => gainStack(allSleevedHoldings(sleeves, symbols)), [sleeves, symbols]);
  const day = `${now.getFullYear()} ${now.toISOString().slice(0, 10)}`;
  const changes = useMemo(
    () => sleeves.map((s) => periodChange(cache.performance[s.sleeveId], board.returnWindow, now)),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `now` moves every render; `day` is what the windows follow
    [sleeves, cache.performance, board.returnWindow, day],
  );
  const totalSleeved = sleeves.reduce((a, s) => a + (s.totalValue ?? 0), 0);
  const hint = unsleeved.length > 0 && (
    <p className="wendle-muted wendle-structure__hint">
      Drag symbols into sleeves to assign capital intent.
      {unsleeved.length >= 2 && ` ${modifier}+Click to multi-select.`}
    </p>
  );
  const pool = <UnsleevedPool items={unsleeved} total={portfolioTotal} chip={chip} />;

  if (sleeves.length === 0) {
    return (
      <div className="wendle-sleeves">
        <div className="wendle-sleeves__empty">
          <h3>No sleeves yet</h3>
          <p>
            Sleeves describe what your capital is <em>for</em> — the purpose behind your allocations.
          </p>
          <button type="button" className="wendle-btn wendle-btn--accent" onClick={onCreate}>
            + Create Your First Sleeve
          </button>
        </div>
        {pool}
        {hint}
      </div>
    );
  }

  return (
    <div className="wendle-sleeves">
      <table className="wendle-table wendle-sleeves__table">
        <colgroup>
          <col style={{ width: 32 }} />
          <col />
          <col style={{ width: 150 }} />
          <col style={{ width: 190 }} />
          <col style={{ width: 130 }} />
          <col style={{ width: 90 }} />
          <col style={{ width: 170 }} />
          <col style={{ width: 40 }} />
        </colgroup>
        <SleevesTableHead board={board} />
        {sleeves.map((s, i) => (
          <SleeveGroup
            key={s.sleeveId}
            sleeve={s}
            index={i}
            holdings={holdings[i]}
            change={changes[i]}
            board={board}
            cache={cache}
            chip={chip}
            onEdit={onEdit}
            onDelete={() => onDelete(s)}
            onRemoveSymbol={(symbol) => onRemoveSymbol(s.sleeveId, symbol)}
          />
        ))}
        <tfoot>
          <tr className="wendle-sleeves__total">
            <td />
            <td>Total Sleeved</td>
            <td className="numeric">{money2(totalSleeved)}</td>
            <GainCell gain={totalStack.gain} percent={totalStack.percent} />
            <td className="numeric">{share1(totalSleeved, portfolioTotal)}%</td>
            <td className="numeric">{holdings.reduce((a, h) => a + h.length, 0)}</td>
            <ReturnCell change={combinedChange(changes)} />
            <td />
          </tr>
        </tfoot>
      </table>
      <div>
        <button type="button" className="wendle-btn wendle-btn--secondary" onClick={onCreate}>
          + New sleeve
        </button>
      </div>
      {pool}
      {hint}
    </div>
  );
}

/** The board's column heads, with the window of the cost-basis return. */
function SleevesTableHead({ board }: { board: StructureBoard }) {
  return (
    <thead>
      <tr>
        <th />
        <th>SLEEVE</th>
        <th className="numeric">VALUE</th>
        <th className="numeric" title="All-time unrealized gain vs. purchase cost basis">
          ALL-TIME GAIN/LOSS
        </th>
        <th className="numeric">% OF PORTFOLIO</th>
        <th className="numeric">SYMBOLS</th>
        <th
          className="numeric"
          title="Gain accrued during the selected window (basis-adjusted: change in unrealized gain ÷ cost basis)"
        >
          <div>COST-BASIS RETURN</div>
          <select
            className="wendle-sleeves__window"
            aria-label="Return window"
            value={board.returnWindow}
            onClick={(e) => e.stopPropagation()}
            onChange={(e) => board.setReturnWindow(e.target.value as ReturnWindow)}
          >
            {RETURN_WINDOWS.map((w) => (
              <option key={w.id} value={w.id}>
                {w.label}
              </option>
            ))}
          </select>
        </th>
        <th />
      </tr>
    </thead>
  );
}

/** The symbols in no sleeve, each with its value and category tag. */
function UnsleevedPool({ items, total, chip }: { items: PoolItem[]; total: number; chip: ChipFactory }) {
  return (
    <CapitalPool
      target={{ kind: 'unsleeve' }}
      title="Unsleeved Capital"
      items={items}
      total={total}
      emptyText="All symbols are sleeved."
      renderChip={(item) => (
        <span key={item.symbol} className="wendle-pool__item">
          {chip(item.symbol, 'board')}
          <span className="wendle-mono"> ${Math.round(item.value).toLocaleString()}</span>
          {item.category && <span className="wendle-pool__tag">{categoryTag(item.category)}</span>}
        </span>
      )}
    />
  );
}
