import { useEffect, useRef, useState } from 'react';
import type { DataSource } from '../lib/types';

const LABEL: Record<DataSource, string> = { Demo: 'Demo Portfolio', Portfolio: 'My Portfolio' };

export function DataSourceSwitcher({ source, onChoose }: { source: DataSource; onChoose: (s: DataSource) => void }) {
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  const choose = (s: DataSource) => {
    setOpen(false);
    onChoose(s);
  };

  return (
    <div className="wendle-source" ref={root}>
      <button
        type="button"
        className="wendle-btn wendle-btn--secondary wendle-source__button"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {LABEL[source]} <span aria-hidden="true">▾</span>
      </button>
      {source === 'Demo' && <span className="wendle-badge wendle-source__badge">Demo · Read Only</span>}
      {open && (
        <div className="wendle-source__menu" role="menu">
          <button type="button" role="menuitem" className="wendle-source__item" onClick={() => choose('Demo')}>
            <span className="wendle-source__check">{source === 'Demo' ? '✓' : ''}</span>
            Demo Portfolio <span className="wendle-source__hint">Read Only</span>
          </button>
          <button type="button" role="menuitem" className="wendle-source__item" onClick={() => choose('Portfolio')}>
            <span className="wendle-source__check">{source === 'Portfolio' ? '✓' : ''}</span>
            My Portfolio
          </button>
        </div>
      )}
    </div>
  );
}
