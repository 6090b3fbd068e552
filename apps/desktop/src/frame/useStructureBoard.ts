// State of the Structure tab that outlives the tab itself: the view, the chart
// mode, the return window, what is expanded, the page's own investment types and
// the chip selection. The structure domain of the frame holds it, so it
// survives tab changes and changes of data source.
import { useEffect, useRef, useState } from 'react';
import type { ChartMode, ReturnWindow } from '../lib/sleeveBoard';
import { gatherCustomTypes } from '../lib/categoryTree';
import type { DataSource, PortfolioSymbol, Sleeve } from '../lib/types';

export type StructureView = 'sleeves' | 'flow' | 'categories';

export interface StructureBoard {
  view: StructureView;
  setView(v: StructureView): void;
  chartMode: ChartMode;
  setChartMode(m: ChartMode): void;
  returnWindow: ReturnWindow;
  setReturnWindow(w: ReturnWindow): void;
  expanded: Record<string, boolean>;
  toggleSleeve(id: string): void;
  expandSleeve(id: string): void;
  notesExpanded: Record<string, boolean>;
  toggleNotes(id: string): void;
  customTypes: Record<string, string[]>;
  setCustomTypes(f: (prev: Record<string, string[]>) => Record<string, string[]>): void;
  categoryExpanded: Record<string, boolean>;
  setCategoryExpanded(f: (prev: Record<string, boolean>) => Record<string, boolean>): void;
  expandAll: boolean;
  setExpandAll(v: boolean): void;
  selection: string[];
  setSelection(s: string[]): void;
}

export function useStructureBoard(sleeves: Sleeve[], source: DataSource, symbols: PortfolioSymbol[]): StructureBoard {
  const [view, setView] = useState<StructureView>('sleeves');
  const [chartMode, setChartMode] = useState<ChartMode>('value');
  const [returnWindow, setReturnWindow] = useState<ReturnWindow>('all');
  const [expanded, setExpanded] = useState<Record<string, boolean>>({});
  const [notesExpanded, setNotesExpanded] = useState<Record<string, boolean>>({});
  const [customTypes, setCustomTypes] = useState<Record<string, string[]>>({});
  const [categoryExpanded, setCategoryExpanded] = useState<Record<string, boolean>>({});
  const [expandAll, setExpandAll] = useState(false);
  const [selection, setSelection] = useState<string[]>([]);
  const touched = useRef(false);

  // On the demo, the first sleeve opens by itself until the user expands or collapses one.
  useEffect(() => {
    if (source !== 'Demo' || touched.current || sleeves.length === 0) return;
    if (Object.keys(expanded).length > 0) return;
    setExpanded({ [sleeves[0].sleeveId]: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- a change of the expanded sleeves must not open the first one again
  }, [sleeves, source]);

  // Investment types named by the symbols' categories join the page's own (merged, never removed).
  useEffect(() => {
    if (symbols.length > 0) setCustomTypes((m) => gatherCustomTypes(symbols, m));
  }, [symbols]);

  return {
    view,
    setView,
    chartMode,
    setChartMode,
    returnWindow,
    setReturnWindow,
    expanded,
    toggleSleeve: (id) => {
      touched.current = true;
      const open = !expanded[id];
      setExpanded((m) => ({ ...m, [id]: open }));
      if (!open) setNotesExpanded((m) => ({ ...m, [id]: false }));
    },
    expandSleeve: (id) => {
      touched.current = true;
      setExpanded((m) => ({ ...m, [id]: true }));
    },
    notesExpanded,
    toggleNotes: (id) => setNotesExpanded((m) => ({ ...m, [id]: !m[id] })),
    customTypes,
    setCustomTypes,
    categoryExpanded,
    setCategoryExpanded,
    expandAll,
    setExpandAll,
    selection,
    setSelection,
  };
}
