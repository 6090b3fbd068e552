// Every write of the Structure tab and what it does to the structure domain,
// joined from its three families: the sleeves and their members
// (useSleeveActions), the category list, the page's own investment types and
// the category moves (categoryActions), and the board and its exports
// (boardActions). Each write answers the demo source with the read-only notice
// and sends nothing; its outcome shows in the status banner.
import type { DropTarget } from '../lib/dragSelect';
import type { ErrorKind } from '../lib/errors';
import type { Invoke, InvokeDirect } from '../lib/replies';
import type { PortfolioSymbol, Sleeve } from '../lib/types';
import { boardActions, type BoardActions } from './boardActions';
import { categoryActions, type CategoryActions } from './categoryActions';
import { useSleeveActions, type SleeveActions } from './useSleeveActions';
import type { SleeveHistoryState } from './useSleeveHistory';
import type { StructureBoard } from './useStructureBoard';
import { writeOutcome } from './writeOutcome';

export type { SleeveFields } from './useSleeveActions';

export interface StructureActions
  extends Omit<SleeveActions, 'sleeveDrop' | 'unsleeveDrop'>,
    Omit<CategoryActions, 'uncategorizeDrop' | 'categoryDrop'>,
    BoardActions {
  /** The symbols `moved` dropped on `target` (the demo guard was passed before). */
  dropSymbols(target: DropTarget, moved: string[]): Promise<void>;
}

/** What the writes need from the frame beyond the domain's own state. */
export interface StructureWriteDeps {
  invoke: Invoke;
  invokeDirect: InvokeDirect;
  refuseDemoWrite(): boolean;
  setStatus(text: string, clearAfterMs?: number): void;
  showReadOnlyNotice(kind: ErrorKind): void;
  loadPortfolio(): Promise<void>;
}

interface DomainState {
  sleeves: Sleeve[];
  setSleeves(list: Sleeve[]): void;
  setCategories(list: string[]): void;
  categories: string[];
  symbols: PortfolioSymbol[];
  board: StructureBoard;
  history: SleeveHistoryState;
}

export function useStructureActions(deps: StructureWriteDeps, state: DomainState): StructureActions {
  const outcome = writeOutcome(deps.setStatus, deps.showReadOnlyNotice);
  const { sleeveDrop, unsleeveDrop, ...sleeves } = useSleeveActions({ ...deps, ...state, outcome });
  const { uncategorizeDrop, categoryDrop, ...categories } = categoryActions({ ...deps, ...state, outcome });

  const dropSymbols = async (target: DropTarget, moved: string[]) => {
    switch (target.kind) {
      case 'sleeve':
        return sleeveDrop(target.sleeveId, moved);
      case 'unsleeve':
        return unsleeveDrop(moved);
      case 'uncategorize':
        return uncategorizeDrop(moved);
      case 'category':
        return categoryDrop(moved, target.main, target.type);
    }
  };

  return { ...sleeves, ...categories, ...boardActions(state.board, deps.invokeDirect, deps.setStatus), dropSymbols };
}
