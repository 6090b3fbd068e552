// The Structure tab's category writes: the category list, the page's own
// investment types, renames, and symbols moved between categories (one removed
// from its category, or dropped on a category or on the uncategorized pool).
import { categoryAfterDrop, knownMainCategories, renameTypeUpdates } from '../lib/categoryTree';
import { symbolsText } from '../lib/dragSelect';
import { list, type Invoke, type InvokeDirect } from '../lib/replies';
import type { PortfolioSymbol } from '../lib/types';
import type { StructureBoard } from './useStructureBoard';
import type { WriteOutcome } from './writeOutcome';

export interface CategoryActions {
  createCategory(name: string): Promise<void>;
  deleteCategory(name: string): Promise<void>;
  addType(main: string, type: string): void;
  removeType(main: string, type: string, hasSymbols: boolean): void;
  renameMain(oldName: string, newName: string): Promise<void>;
  renameType(main: string, oldType: string, newType: string): Promise<void>;
  uncategorizeOne(symbol: string): Promise<void>;
  /** `moved` dropped on the uncategorized pool (the demo guard was passed before). */
  uncategorizeDrop(moved: string[]): Promise<void>;
  /** `moved` dropped on a main category or one of its types (the demo guard was passed before). */
  categoryDrop(moved: string[], main: string, type: string | undefined): Promise<void>;
}

export interface CategoryWriteDeps {
  invoke: Invoke;
  invokeDirect: InvokeDirect;
  refuseDemoWrite(): boolean;
  setStatus(text: string, clearAfterMs?: number): void;
  loadPortfolio(): Promise<void>;
  outcome: WriteOutcome;
  categories: string[];
  setCategories(list: string[]): void;
  symbols: PortfolioSymbol[];
  board: StructureBoard;
}

export function categoryActions(deps: CategoryWriteDeps): CategoryActions {
  const { invoke, invokeDirect, refuseDemoWrite, setStatus, loadPortfolio, categories, setCategories, symbols, board } = deps;
  const { fail, later } = deps.outcome;

  const createCategory = async (name: string) => {
    if (refuseDemoWrite()) return;
    try {
      setCategories(list(await invoke('create_category', { name })));
      setStatus(`Created category '${name}'. Drag symbols here to populate it.`, 3000);
    } catch (err) {
      fail(err);
    }
  };

  const deleteCategory = async (name: string) => {
    if (refuseDemoWrite()) return;
    try {
      setCategories(list(await invoke('delete_category', { name })));
      void loadPortfolio();
    } catch (err) {
      fail(err, { log: 'delete_category failed' });
    }
  };

  const addType = (main: string, type: string) => {
    board.setCustomTypes((m) => ({ ...m, [main]: [...(m[main] ?? []).filter((t) => t !== type), type] }));
    setStatus(`Added new investment type '${type}' to '${main}'. Drag symbols to this category to populate it.`, 3000);
  };

  const removeType = (main: string, type: string, hasSymbols: boolean) => {
    if (hasSymbols) {
      setStatus(`Cannot remove '${type}' - it still has symbols. Move them to another type first.`, 3000);
      return;
    }
    board.setCustomTypes((m) => ({ ...m, [main]: (m[main] ?? []).filter((t) => t !== type) }));
    setStatus(`Removed investment type '${type}' from '${main}'.`, 3000);
  };

  const renameMain = async (oldName: string, newName: string) => {
    if (refuseDemoWrite()) return;
    setStatus(`Renaming '${oldName}' to '${newName}'...`);
    try {
      setCategories(list(await invoke('rename_category', { oldCategory: oldName, newCategory: newName })));
      setStatus(`Renamed '${oldName}' to '${newName}'.`);
      await loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { action: 'Failed to rename category', log: 'rename_category failed', clearBanner: true });
    }
  };

  const renameType = async (main: string, oldType: string, newType: string) => {
    if (refuseDemoWrite()) return;
    setStatus(`Renaming investment type '${oldType}' to '${newType}'...`);
    try {
      await Promise.all(
        renameTypeUpdates(symbols, main, oldType, newType).map((u) => invokeDirect('update_symbol_category', u)),
      );
      setStatus(`✓ Renamed investment type '${oldType}' to '${newType}'`);
      await loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { action: 'Failed to rename investment type', log: 'rename investment type failed', clearBanner: true });
    }
  };

  const uncategorizeOne = async (symbol: string) => {
    if (refuseDemoWrite()) return;
    try {
      await invoke('update_symbol_category', { symbol, newCategory: '' });
      setStatus(`Removed ${symbol} from category`);
      await loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { action: `Failed to uncategorize ${symbol}`, log: 'uncategorize failed', clearBanner: true });
    }
  };

  const uncategorizeDrop = async (moved: string[]) => {
    try {
      for (const symbol of moved) await invoke('update_symbol_category', { symbol, newCategory: '' });
    } catch (err) {
      fail(err, { action: 'Failed to uncategorize', log: 'uncategorize failed', clearBanner: true });
      return;
    }
    setStatus(`✓ Uncategorized ${symbolsText(moved)}`);
    await loadPortfolio();
    later(2000);
  };

  const categoryDrop = async (moved: string[], main: string, type: string | undefined) => {
    setStatus(`Moving ${symbolsText(moved)}...`);
    const known = knownMainCategories(categories, symbols);
    try {
      for (const symbol of moved) {
        const current = symbols.find((s) => s.symbol === symbol)?.category ?? '';
        await invokeDirect('update_symbol_category', {
          symbol,
          newCategory: categoryAfterDrop(current, main, type, known),
        });
      }
    } catch (err) {
      fail(err, { action: 'Failed to update category', log: 'update_symbol_category failed', clearBanner: true });
      return;
    }
    setStatus(`✓ Moved ${symbolsText(moved)} to ${type ?? main}`);
    board.setCategoryExpanded((m) => ({ ...m, [main]: true }));
    await loadPortfolio();
    later(2000);
  };

  return { createCategory, deleteCategory, addType, removeType, renameMain, renameType, uncategorizeOne, uncategorizeDrop, categoryDrop };
}
