// The structure domain: the sleeves and the category list with their loaders,
// the Structure tab's board (it outlives the tab) and the sleeve histories that
// the Portfolio tab, the Intent board and the Flow chart all read.
import { useState } from 'react';
import { isDesktop, type DataSource } from '../bridge';
import { list, type Invoke } from '../lib/replies';
import type { PortfolioSymbol, Sleeve } from '../lib/types';
import { useSleeveHistory, type SleeveHistoryState } from './useSleeveHistory';
import { useStructureBoard, type StructureBoard } from './useStructureBoard';

export interface StructureData {
  sleeves: Sleeve[];
  setSleeves(list: Sleeve[]): void;
  categories: string[];
  setCategories(list: string[]): void;
  board: StructureBoard;
  history: SleeveHistoryState;
}

export interface StructureDomain extends StructureData {
  loadSleeves(): Promise<void>;
  loadCategories(): Promise<void>;
  /** What a change of source empties at once. */
  clearForSource(): void;
}

export function useStructure(
  invoke: Invoke,
  source: DataSource,
  structureOpen: boolean,
  symbols: PortfolioSymbol[],
): StructureDomain {
  const [sleeves, setSleeves] = useState<Sleeve[]>([]);
  const [categories, setCategories] = useState<string[]>([]);
  const board = useStructureBoard(sleeves, source, symbols);
  const history = useSleeveHistory({ sleeves, isDesktop, source, structureOpen, expanded: board.expanded, invoke });

  const loadSleeves = async () => {
    if (!isDesktop) return;
    try {
      setSleeves(list<Sleeve>(await invoke<unknown>('get_sleeves')));
    } catch (err) {
      console.error('get_sleeves failed', err);
      setSleeves([]);
    }
  };

  const loadCategories = async () => {
    if (!isDesktop) return;
    try {
      setCategories(list<string>(await invoke<unknown>('list_categories')));
    } catch (err) {
      console.error('list_categories failed', err);
      setCategories([]);
    }
  };

  return {
    sleeves,
    setSleeves,
    categories,
    setCategories,
    board,
    history,
    loadSleeves,
    loadCategories,
    clearForSource: () => {
      setSleeves([]);
      setCategories([]);
    },
  };
}
