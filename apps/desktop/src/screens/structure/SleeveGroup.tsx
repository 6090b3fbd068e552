// One sleeve's rows on the Sleeves board: its header with the figures and the
// editable name, role and notes; when expanded, its chart and its holdings.
import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { StructureBoard } from '../../frame/useStructureBoard';
import { symbolGain } from '../../lib/cashLine';
import { absWhole, accountsText, arrow, gainStack, money2, share1, signedPct2, type PeriodChange } from '../../lib/sleeveBoard';
import { buildSleeveChart } from '../../lib/sleeveChart';
import { isCached, type SleeveHistoryCache } from '../../lib/sleeveHistory';
import type { PortfolioSymbol, Sleeve } from '../../lib/types';
import { useDropTarget } from './dnd';
import { SleeveChart } from './SleeveChart';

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

export function GainCell({ gain, percent }: { gain: number; percent: number | null }) {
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

export function ReturnCell({ change }: { change: PeriodChange | null }) {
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

export function SleeveGroup({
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
  const expanded = !!board.expanded[sleeve.sleeveId];
  const value = sleeve.totalValue ?? 0;
  const bg = isOver ? 'wendle-sleeves__group--over' : index % 2 === 0 ? 'wendle-sleeves__group--even' : 'wendle-sleeves__group--odd';
  const sorted = [...holdings].sort((a, b) => (b.totalValue ?? 0) - (a.totalValue ?? 0));

  return (
    <tbody ref={setNodeRef} className={`wendle-sleeves__group ${bg}`} data-sleeve={sleeve.name}>
      <SleeveHeaderRow sleeve={sleeve} holdings={holdings} change={change} board={board} onEdit={onEdit} onDelete={onDelete} />
      {expanded && holdings.length > 0 && <SleeveChartRow sleeve={sleeve} board={board} cache={cache} />}
      {expanded && holdings.length === 0 && (
        <tr>
          <td />
          <td colSpan={7} className="wendle-muted">
            Drag symbols here to add them to this sleeve
          </td>
        </tr>
      )}
      {expanded &&
        sorted.map((h) => <SleeveHoldingRow key={h.symbol} holding={h} sleeveValue={value} chip={chip} onRemoveSymbol={onRemoveSymbol} />)}
    </tbody>
  );
}

function SleeveHeaderRow({
  sleeve,
  holdings,
  change,
  board,
  onEdit,
  onDelete,
}: {
  sleeve: Sleeve;
  holdings: PortfolioSymbol[];
  change: PeriodChange | null;
  board: StructureBoard;
  onEdit: (t: EditTarget) => void;
  onDelete: () => void;
}) {
  const id = sleeve.sleeveId;
  const expanded = !!board.expanded[id];
  const notesOpen = !!board.notesExpanded[id];
  const notesRef = useRef<HTMLDivElement>(null);
  const [overflowing, setOverflowing] = useState(false);
  // Measured after every render: whether the closed notes line is cut off decides
  // the "more" link, and any change of text, width or font can change that.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- no dependency list on purpose; the state changes only when the measure does
  useLayoutEffect(() => {
    const el = notesRef.current;
    if (el && !notesOpen) setOverflowing(el.scrollWidth > el.clientWidth);
  });
  const stack = gainStack(holdings);
  const value = sleeve.totalValue ?? 0;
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
  return (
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
  );
}

/** The expanded sleeve's chart, drawn once its histories are in. */
function SleeveChartRow({ sleeve, board, cache }: { sleeve: Sleeve; board: StructureBoard; cache: SleeveHistoryCache }) {
  const id = sleeve.sleeveId;
  const values = cache.values[id];
  const trades = cache.trades[id];
  const performance = cache.performance[id];
  const symbolPoints = cache.symbols[id];
  const model = useMemo(
    () =>
      values && values.length >= 2
        ? buildSleeveChart({
            mode: board.chartMode,
            name: sleeve.name,
            values,
            trades: trades ?? [],
            performance: performance ?? [],
            symbolPoints: symbolPoints ?? [],
          })
        : null,
    [values, trades, performance, symbolPoints, board.chartMode, sleeve.name],
  );
  return (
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
  );
}

function SleeveHoldingRow({
  holding: h,
  sleeveValue,
  chip,
  onRemoveSymbol,
}: {
  holding: PortfolioSymbol;
  sleeveValue: number;
  chip: ChipFactory;
  onRemoveSymbol: (symbol: string) => void;
}) {
  return (
    <tr className="wendle-sleeves__holding">
      <td />
      <td>
        {chip(h.symbol, 'board', () => onRemoveSymbol(h.symbol))} <span className="wendle-muted">{h.description}</span>
      </td>
      <td className="numeric">{money2(h.totalValue ?? 0)}</td>
      <GainCell
        gain={symbolGain(h).gain}
        percent={typeof h.gainLossPercent === 'number' ? symbolGain(h).percent : null}
      />
      <td className="numeric">{share1(h.totalValue ?? 0, sleeveValue)}%</td>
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
  );
}
