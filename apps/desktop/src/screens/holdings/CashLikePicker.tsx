// The Cash-like tab's "+ Add Asset" picker: a search over the symbols not yet
// cash-like, worked by keyboard or mouse.
import { useMemo, useRef, useState } from 'react';
import { cashLikeCandidates } from '../../lib/holdings';
import type { PortfolioSymbol } from '../../lib/types';

export function CashLikePicker(p: {
  symbols: PortfolioSymbol[];
  /** The symbols already cash-like (the table's rows). */
  taken: string[];
  /** Adds the symbol to the cash-like list; true when it was added. */
  onAdd(symbol: string): Promise<boolean>;
}) {
  const [pickerOpen, setPickerOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [highlight, setHighlight] = useState(0);
  const searchRef = useRef<HTMLInputElement>(null);
  const candidates = useMemo(() => cashLikeCandidates(p.symbols, p.taken, search), [p.symbols, p.taken, search]);

  const togglePicker = () => {
    setPickerOpen((o) => !o);
    setSearch('');
    setHighlight(0);
    window.setTimeout(() => searchRef.current?.focus(), 50);
  };

  const add = async (symbol: string) => {
    if (await p.onAdd(symbol)) {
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

  return (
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
  );
}
