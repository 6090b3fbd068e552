// The Sleeves (Intent) board: one row group per sleeve with its figures, the
// expanded sleeve's chart and symbols, the totals row and the unsleeved pool.
import { symbolGain } from '../../lib/cashLine';
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { buildSleeveChart } from '../../lib/sleeveChart';
import {
  RETURN_WINDOWS,
  absWhole,
  accountsText,
  allSleevedHoldings,
  arrow,
  categoryTag,
  combinedChange,
  gainStack,
  holdingsOf,
  money2,
  periodChange,
  share1,
  signedPct2,
  unsleevedItems,
  type PeriodChange,
  type ReturnWindow,
} from '../../lib/sleeveBoard';
import { isCached, type SleeveHistoryCache } from '../../lib/sleeveHistory';
import type { PortfolioSymbol, Sleeve } from '../../lib/types';
import { CapitalPool, useDropTarget } from './dnd';
import { SleeveChart } from './SleeveChart';
import type { StructureBoard } from '../../frame/useStructureBoard';

export interface ChipFactory {
  (symbol: string, variant: 'board' | 'category', onRemove?: () => void, removeTitle?: string): ReactNode;
}

export interface EditTarget {
  sleeveId: string;
  name: string;
  role: string;
  currentNotes: string;
  focusField: 'name' | 'role' | 'notes';
}

const CAPTIONS = {
  return: 'Return on invested capital. Early history may be approximate.',
  value: 'Total sleeve value over time.',
  change: 'Change in value since tracking began. Includes contributions and market movement.',
};

function GainCell({ gain, percent }: { gain: number; percent: number | null }) {
  return (
    <td className={`numeric ${gain >= 0 ? 'gain-positive' : 'gain-negative'}`}>
      <div>
        {arrow(gain >= 0)}
        {percent !== null && ` ${signedPct2(percent)}`}
      </div>
      <div className="wendle-sleeves__sub">({absWhole(gain)})</div>
    </td>
  );
}

function ReturnCell({ change }: { change: PeriodChange | null }) {
  if (!change || change.percent === null) {
    return (
      <td className="numeric">
        <span className="wendle-muted">—</span>
      </td>
    );
  }
  const up = change.dollar >= 0;
  return (
    <td className={`numeric ${up ? 'gain-positive' : 'gain-negative'}`}>
      <div>
        {arrow(up)} {signedPct2(change.percent)}
        {change.isApproximate ? '~' : ''}
      </div>
      <div className="wendle-sleeves__sub">
        ({change.dollar < 0 ? '-' : ''}
        {absWhole(change.dollar)})
      </div>
    </td>
  );
}

function SleeveGroup({
  sleeve,
  index,
  holdings,
  change,
  board,
  cache,
  chip,
  onEdit,
  onDelete,
  onRemoveSymbol,
}: {
  sleeve: Sleeve;
  index: number;
  holdings: PortfolioSymbol[];
  change: PeriodChange | null;
  board: StructureBoard;
  cache: SleeveHistoryCache;
  chip: ChipFactory;
  onEdit: (t: EditTarget) => void;
  onDelete: () => void;
  onRemoveSymbol: (symbol: string) => void;
}) {
  const { setNodeRef, isOver } = useDropTarget({ kind: 'sleeve', sleeveId: sleeve.sleeveId });
  const id = sleeve.sleeveId;
  const expanded = !!board.expanded[id];
  const notesOpen = !!board.notesExpanded[id];
  const notesRef = useRef<HTMLDivElement>(null);
  const [overflowing, setOverflowing] = useState(false);
  useLayoutEffect(() => {
    const el = notesRef.current;
    if (el && !notesOpen) setOverflowing(el.scrollWidth > el.clientWidth);
  });
  const stack = gainStack(holdings);
  const value = sleeve.totalValue ?? 0;
  const values = cache.values[id];
  const model = useMemo(
    () =>
      expanded && values && values.length >= 2
        ? buildSleeveChart({
            mode: board.chartMode,
            name: sleeve.name,
            values,
            trades: cache.trades[id] ?? [],
            performance: cache.performance[id] ?? [],
            symbolPoints: cache.symbols[id] ?? [],
          })
        : null,
    [expanded, values, cache.trades[id], cache.performance[id], cache.symbols[id], board.chartMode, sleeve.name],
  );
  const bg = isOver ? 'wendle-sleeves__group--over' : index % 2 === 0 ? 'wendle-sleeves__group--even' : 'wendle-sleeves__group--odd';
  const editable = (field: EditTarget['focusField'], content: ReactNode, cls: string) =>
    expanded ? (
      <div
        className={`${cls} wendle-sleeves__editable`}
        onClick={(e) => {
          e.stopPropagation();
          onEdit({ sleeveId: id, name: sleeve.name, role: sleeve.role ?? '', currentNotes: sleeve.notesMarkdown ?? '', focusField: field });
        }}
      >
        {content}
        <span className="wendle-sleeves__edit-cue"> — edit</span>
      </div>
    ) : (
      <div className={cls}>{content}</div>
    );
  const sorted = [...holdings].sort((a, b) => (b.totalValue ?? 0) - (a.totalValue ?? 0));

  return (
    <tbody ref={setNodeRef} className={`wendle-sleeves__group ${bg}`} data-sleeve={sleeve.name}>
      <tr className="wendle-sleeves__header" onClick={() => board.toggleSleeve(id)}>
        <td className="wendle-sleeves__expander">{expanded ? '▼' : '▶'}</td>
        <td className="wendle-sleeves__name-cell">
          {editable('name', <strong>{sleeve.name}</strong>, 'wendle-sleeves__name')}
          {sleeve.role && editable('role', <em>{sleeve.role}</em>, 'wendle-sleeves__role')}
          {sleeve.notesMarkdown && (
            <div className="wendle-sleeves__notes-line">
              <div ref={notesRef} className={`wendle-sleeves__notes${notesOpen ? ' wendle-sleeves__notes--open' : ''}`}>
                {editable('notes', sleeve.notesMarkdown, 'wendle-sleeves__notes-text')}
              </div>
              {(overflowing || notesOpen) && (
                <button
                  type="button"
                  className="wendle-link wendle-sleeves__more"
                  onClick={(e) => {
                    e.stopPropagation();
                    board.toggleNotes(id);
                  }}
                >
                  {notesOpen ? 'less' : 'more'}
                </button>
              )}
            </div>
          )}
        </td>
        <td className="numeric">{money2(value)}</td>
        <GainCell gain={stack.gain} percent={stack.percent} />
        <td className="numeric">{(sleeve.percentOfPortfolio ?? 0).toFixed(1)}%</td>
        <td className="numeric">{holdings.length}</td>
        <ReturnCell change={change} />
        <td className="wendle-sleeves__x-cell">
          <button
            type="button"
            className="wendle-btn wendle-btn--ghost wendle-btn--sm wendle-sleeves__x"
            title="Delete sleeve"
            aria-label={`Delete sleeve ${sleeve.name}`}
            onClick={(e) => {
              e.stopPropagation();
              onDelete();
            }}
          >
            ✕
          </button>
        </td>
      </tr>
      {expanded && holdings.length > 0 && (
        <tr className="wendle-sleeves__chart-row">
          <td />
          <td colSpan={7}>
            <div className="wendle-sleeves__chart-box">
              {!isCached(cache, id) ? (
                <span className="wendle-muted">Loading history...</span>
              ) : (values?.length ?? 0) < 2 ? (
                <span className="wendle-muted">Not enough history yet</span>
              ) : (
                <SleeveChart model={model} sleeveId={id} />
              )}
            </div>
            <div className="wendle-sleeves__caption">{CAPTIONS[board.chartMode]}</div>
          </td>
        </tr>
      )}
      {expanded && holdings.length === 0 && (
        <tr>
          <td />
          <td colSpan={7} className="wendle-muted">
            Drag symbols here to add them to this sleeve
          </td>
        </tr>
      )}
      {expanded &&
        sorted.map((h) => (
          <tr key={h.symbol} className="wendle-sleeves__holding">
            <td />
            <td>
              {chip(h.symbol, 'board', () => onRemoveSymbol(h.symbol))} <span className="wendle-muted">{h.description}</span>
            </td>
            <td className="numeric">{money2(h.totalValue ?? 0)}</td>
            <GainCell
              gain={symbolGain(h).gain}
              percent={typeof h.gainLossPercent === 'number' ? symbolGain(h).percent : null}
            />
            <td className="numeric">{share1(h.totalValue ?? 0, value)}%</td>
            <td className="numeric">{accountsText(h.numAccounts)}</td>
            <td />
            <td className="wendle-sleeves__x-cell">
              <button
                type="button"
                className="wendle-btn wendle-btn--ghost wendle-btn--sm wendle-sleeves__x"
                title={`Remove ${h.symbol} from sleeve`}
                aria-label={`Remove ${h.symbol} from sleeve`}
                onClick={(e) => {
                  e.stopPropagation();
                  onRemoveSymbol(h.symbol);
                }}
              >
                ✕
              </button>
            </td>
          </tr>
        ))}
    </tbody>
  );
}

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
    [sleeves, cache.performance, board.returnWindow, day],
  );
  const totalSleeved = sleeves.reduce((a, s) => a + (s.totalValue ?? 0), 0);
  const hint = unsleeved.length > 0 && (
    <p className="wendle-muted wendle-structure__hint">
      Drag symbols into sleeves to assign capital intent.
      {unsleeved.length >= 2 && ` ${modifier}+Click to multi-select.`}
    </p>
  );
  const pool = (
    <CapitalPool
      target={{ kind: 'unsleeve' }}
      title="Unsleeved Capital"
      items={unsleeved}
      total={portfolioTotal}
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
