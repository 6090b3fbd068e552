// The Categories (Classification) board: main categories and their investment
// types with value, share and holdings; symbols are reclassified by dragging.
import { useState } from 'react';
import { UNCATEGORIZED, byValue, isUncategorized, type CategoryTree, type MainNode } from '../../lib/categoryTree';
import { money2, share1 } from '../../lib/sleeveBoard';
import type { PortfolioSymbol } from '../../lib/types';
import { CapitalPool, useDropTarget } from './dnd';
import type { ChipFactory } from './SleeveGroup';

/** A name that turns into a text field on click; Enter or leaving saves a changed, non-empty text. */
function EditableName({
  name,
  editable,
  onSave,
  onEditing,
}: {
  name: string;
  editable: boolean;
  onSave: (next: string) => void;
  onEditing?: (editing: boolean) => void;
}) {
  const [draft, setDraft] = useState<string | null>(null);
  const stop = (save: boolean) => {
    if (draft === null) return;
    const t = draft.trim();
    setDraft(null);
    onEditing?.(false);
    if (save && t && t !== name) onSave(t);
  };
  if (draft !== null) {
    return (
      <input
        className="wendle-input wendle-categories__rename"
        autoFocus
        aria-label={`Rename ${name}`}
        value={draft}
        onClick={(e) => e.stopPropagation()}
        onPointerDown={(e) => e.stopPropagation()}
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => stop(true)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') stop(true);
          if (e.key === 'Escape') stop(false);
        }}
      />
    );
  }
  return (
    <span
      className={editable ? 'wendle-categories__name wendle-categories__name--editable' : 'wendle-categories__name'}
      onClick={(e) => {
        if (!editable) return;
        e.stopPropagation();
        setDraft(name);
        onEditing?.(true);
      }}
    >
      {name}
    </span>
  );
}

function TypeRow({
  main,
  type,
  node,
  total,
  chip,
  onRenameType,
  onRemoveType,
  onRemoveSymbol,
}: {
  main: string;
  type: string;
  node: { value: number; count: number; symbols: string[] };
  total: number;
  chip: ChipFactory;
  onRenameType: (main: string, oldType: string, newType: string) => void;
  onRemoveType: (main: string, type: string, hasSymbols: boolean) => void;
  onRemoveSymbol: (symbol: string) => void;
}) {
  const { setNodeRef, isOver } = useDropTarget({ kind: 'category', main, type });
  const empty = node.symbols.length === 0;
  return (
    <tr className="wendle-categories__type-row">
      <td>
        <div ref={setNodeRef} className={`wendle-categories__type${isOver ? ' wendle-categories__type--over' : ''}`} data-type={`${main}::${type}`}>
          <div className="wendle-categories__type-head">
            <EditableName name={type} editable onSave={(next) => onRenameType(main, type, next)} />
            <button
              type="button"
              className="wendle-btn wendle-btn--ghost wendle-btn--sm wendle-categories__type-remove"
              disabled={!empty}
              title={empty ? 'Remove this investment type' : 'Cannot remove - symbols still in this type'}
              onClick={(e) => {
                e.stopPropagation();
                onRemoveType(main, type, !empty);
              }}
            >
              ✕
            </button>
          </div>
          <div className="wendle-categories__chips">
            {node.symbols.map((sym) => (
              <span key={sym}>{chip(sym, 'category', () => onRemoveSymbol(sym), `Remove ${sym} from category`)}</span>
            ))}
          </div>
        </div>
      </td>
      <td className="numeric">{money2(node.value)}</td>
      <td className="numeric">{share1(node.value, total)}%</td>
      <td className="numeric">{node.count}</td>
    </tr>
  );
}

function MainGroup(props: {
  name: string;
  node: MainNode;
  index: number;
  total: number;
  expanded: boolean;
  explicit: boolean;
  chip: ChipFactory;
  onToggle: () => void;
  onRenameMain: (oldName: string, newName: string) => void;
  onRenameType: (main: string, oldType: string, newType: string) => void;
  onRemoveType: (main: string, type: string, hasSymbols: boolean) => void;
  onRemoveSymbol: (symbol: string) => void;
  onDeleteCategory: (name: string) => void;
  onAddType: (main: string) => void;
}) {
  const { name, node, index, total, expanded } = props;
  const { setNodeRef, isOver } = useDropTarget({ kind: 'category', main: name });
  const [editing, setEditing] = useState(false);
  const bg = isOver ? 'wendle-categories__main--over' : index % 2 === 0 ? 'wendle-categories__main--even' : 'wendle-categories__main--odd';
  return (
    <tbody className="wendle-categories__group">
      <tr
        ref={setNodeRef}
        className={`wendle-categories__main ${bg}`}
        data-category={name}
        onClick={(e) => {
          if (editing || (e.target as Element).closest('[data-chip]')) return;
          props.onToggle();
        }}
      >
        <td>
          <span className="wendle-categories__expander">{expanded ? '▼' : '▶'}</span>{' '}
          <EditableName name={name} editable={expanded} onSave={(next) => props.onRenameMain(name, next)} onEditing={setEditing} />
          {props.explicit && node.count === 0 && (
            <button
              type="button"
              className="wendle-categories__delete"
              title="Delete empty category"
              aria-label={`Delete empty category ${name}`}
              onClick={(e) => {
                e.stopPropagation();
                props.onDeleteCategory(name);
              }}
            >
              ×
            </button>
          )}
        </td>
        <td className="numeric">{money2(node.value)}</td>
        <td className="numeric">{share1(node.value, total)}%</td>
        <td className="numeric">{node.count}</td>
      </tr>
      {expanded &&
        byValue(node.types).map(([type, t]) => (
          <TypeRow
            key={type}
            main={name}
            type={type}
            node={t}
            total={total}
            chip={props.chip}
            onRenameType={props.onRenameType}
            onRemoveType={props.onRemoveType}
            onRemoveSymbol={props.onRemoveSymbol}
          />
        ))}
      {expanded && (
        <tr>
          <td colSpan={4}>
            <button
              type="button"
              className="wendle-btn wendle-btn--sm wendle-btn--add-subtype"
              onClick={(e) => {
                e.stopPropagation();
                props.onAddType(name);
              }}
            >
              + Add sub-type
            </button>
          </td>
        </tr>
      )}
    </tbody>
  );
}

export function CategoriesView(props: {
  tree: CategoryTree;
  symbols: PortfolioSymbol[];
  explicit: string[];
  total: number;
  expanded: Record<string, boolean>;
  chip: ChipFactory;
  modifier: string;
  onToggle: (main: string) => void;
  onRenameMain: (oldName: string, newName: string) => void;
  onRenameType: (main: string, oldType: string, newType: string) => void;
  onRemoveType: (main: string, type: string, hasSymbols: boolean) => void;
  onRemoveSymbol: (symbol: string) => void;
  onDeleteCategory: (name: string) => void;
  onAddType: (main: string) => void;
  onNewCategory: () => void;
}) {
  const { tree, symbols, total } = props;
  const mains = byValue(tree).filter(([name]) => name !== UNCATEGORIZED);
  const accountRows = symbols.reduce((a, s) => a + (s.rows?.length ?? 0), 0);
  const uncategorized = symbols
    .filter((s) => isUncategorized(s.category))
    .map((s) => ({ symbol: s.symbol, value: s.totalValue ?? 0 }))
    .sort((a, b) => b.value - a.value);
  return (
    <div className="wendle-categories">
      {mains.length === 0 ? (
        <p className="wendle-muted">No categories yet — drag symbols into a category to begin.</p>
      ) : (
        <table className="wendle-table wendle-categories__table">
          <thead>
            <tr>
              <th>CATEGORY</th>
              <th className="numeric">VALUE</th>
              <th className="numeric">% OF PORTFOLIO</th>
              <th className="numeric">HOLDINGS</th>
            </tr>
          </thead>
          {mains.map(([name, node], i) => (
            <MainGroup
              key={name}
              name={name}
              node={node}
              index={i}
              total={total}
              expanded={!!props.expanded[name]}
              explicit={props.explicit.includes(name)}
              chip={props.chip}
              onToggle={() => props.onToggle(name)}
              onRenameMain={props.onRenameMain}
              onRenameType={props.onRenameType}
              onRemoveType={props.onRemoveType}
              onRemoveSymbol={props.onRemoveSymbol}
              onDeleteCategory={props.onDeleteCategory}
              onAddType={props.onAddType}
            />
          ))}
          <tfoot>
            <tr className="wendle-categories__total">
              <td>Total</td>
              <td className="numeric">{money2(total)}</td>
              <td className="numeric">100.0%</td>
              <td className="numeric">{accountRows}</td>
            </tr>
          </tfoot>
        </table>
      )}
      <div>
        <button type="button" className="wendle-btn wendle-btn--secondary" onClick={props.onNewCategory}>
          + New category
        </button>
      </div>
      <CapitalPool
        target={{ kind: 'uncategorize' }}
        title="Uncategorized Capital"
        items={uncategorized}
        total={total}
        emptyText="All symbols are categorized."
        renderChip={(item) => (
          <span key={item.symbol} className="wendle-pool__item">
            {props.chip(item.symbol, 'board')}
            <span className="wendle-mono"> ${Math.round(item.value).toLocaleString()}</span>
          </span>
        )}
      />
      <p className="wendle-muted wendle-structure__hint">
        Drag symbols between categories to recategorize. {props.modifier}+Click to multi-select.
      </p>
    </div>
  );
}
