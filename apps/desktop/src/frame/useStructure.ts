// The structure domain: the sleeves and the category list with their loaders,
// the Structure tab's board (it outlives the tab), the sleeve histories that
// the Portfolio tab, the Intent board and the Flow chart all read, and the
// tab's writes (see useStructureActions.ts).
import { useState } from 'react';
import { isDesktop } from '../bridge';
import { list } from '../lib/replies';
import type { DataSource, PortfolioSymbol, Sleeve } from '../lib/types';
import { useSleeveHistory, type SleeveHistoryState } from './useSleeveHistory';
import { useStructureActions, type StructureActions, type StructureWriteDeps } from './useStructureActions';
import { useStructureBoard, type StructureBoard } from './useStructureBoard';

export interface StructureData extends StructureActions {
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
  deps: StructureWriteDeps,
  source: DataSource,
  structureOpen: boolean,
  symbols: PortfolioSymbol[],
): StructureDomain {
  const [sleeves, setSleeves] = useState<Sleeve[]>([]);
  const [categories, setCategories] = useState<string[]>([]);
  const board = useStructureBoard(sleeves, source, symbols);
  const { invoke } = deps;
  const history = useSleeveHistory({ sleeves, isDesktop, source, structureOpen, expanded: board.expanded, invoke });
  const actions = useStructureActions(deps, { sleeves, setSleeves, categories, setCategories, symbols, board, history });

  const loadSleeves = async () => {
    if (!isDesktop) return;
    try {
      setSleeves(list(await invoke('get_sleeves')));
    } catch (err) {
      console.error('get_sleeves failed', err);
      setSleeves([]);
    }
  };

  const loadCategories = async () => {
    if (!isDesktop) return;
    try {
      setCategories(list(await invoke('list_categories')));
    } catch (err) {
      console.error('list_categories failed', err);
      setCategories([]);
    }
  };

  return {
    ...actions,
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
