// Every write of the Structure tab and what it does to the structure domain:
// the sleeves and their members, the category list and the page's own
// investment types, the drops of the drag-and-drop area and the two exports.
// Each write answers the demo source with the read-only notice and sends
// nothing; its outcome shows in the status banner.
import { useRef } from 'react';
import {
  UNCATEGORIZED,
  categoryAfterDrop,
  categoryMarkdown,
  knownMainCategories,
  renameTypeUpdates,
  type CategoryTree,
} from '../lib/categoryTree';
import { symbolsText, type DropTarget } from '../lib/dragSelect';
import { classifyError, errorText, type ErrorKind } from '../lib/errors';
import { list, type Invoke, type InvokeDirect } from '../lib/replies';
import { newUuid } from '../lib/sleeveBoard';
import type { PortfolioSymbol, Sleeve } from '../lib/types';
import type { SleeveHistoryState } from './useSleeveHistory';
import type { StructureBoard } from './useStructureBoard';

/** What a sleeve's create and edit dialogs submit. */
export interface SleeveFields {
  name: string;
  role: string;
  notes: string;
}

export interface StructureActions {
  /** Answers whether the sleeve was created (the dialog closes then). */
  createSleeve(v: SleeveFields): Promise<boolean>;
  updateSleeve(sleeveId: string, v: SleeveFields): Promise<void>;
  deleteSleeve(s: Sleeve): Promise<void>;
  removeFromSleeve(sleeveId: string, symbol: string): Promise<void>;
  createCategory(name: string): Promise<void>;
  deleteCategory(name: string): Promise<void>;
  addType(main: string, type: string): void;
  removeType(main: string, type: string, hasSymbols: boolean): void;
  renameMain(oldName: string, newName: string): Promise<void>;
  renameType(main: string, oldType: string, newType: string): Promise<void>;
  uncategorizeOne(symbol: string): Promise<void>;
  /** The symbols `moved` dropped on `target` (the demo guard was passed before). */
  dropSymbols(target: DropTarget, moved: string[]): Promise<void>;
  /** Opens or closes every main category of `tree` with the unclassified group. */
  toggleExpandAll(tree: CategoryTree): void;
  downloadMarkdown(tree: CategoryTree, portfolioTotal: number): void;
  openDownloads(): void;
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
  const { invoke, invokeDirect, refuseDemoWrite, setStatus, showReadOnlyNotice, loadPortfolio } = deps;
  const { sleeves, setSleeves, setCategories, categories, symbols, board, history } = state;

  // Sequential drops read the list as the last reply left it.
  const sleevesRef = useRef(sleeves);
  sleevesRef.current = sleeves;
  const replaceSleeves = (reply: unknown) => {
    const next = list<Sleeve>(reply);
    sleevesRef.current = next;
    setSleeves(next);
    return next;
  };
  // After a symbol left the ids' sleeves: their histories are fetched again, and
  // a sleeve left without symbols loses its return at once (it is never fetched).
  const invalidateAfterChange = (ids: string[], next: Sleeve[]) => {
    const emptied = ids.filter((id) => (next.find((s) => s.sleeveId === id)?.symbols ?? []).length === 0);
    history.invalidate(ids.filter((id) => !emptied.includes(id)));
    if (emptied.length > 0) history.forget(emptied);
  };

  // The end of every failed write: the demo refusal opens the read-only notice
  // (first emptying the banner when `clearBanner`); any other failure shows
  // `text` in the banner for `ms`. `log` names the failure in the console.
  const fail = (
    err: unknown,
    { text = `✗ ${errorText(err)}`, ms = 3000, log, clearBanner = false }: { text?: string; ms?: number; log?: string; clearBanner?: boolean } = {},
  ) => {
    if (log) console.error(log, err);
    if (classifyError(err)) {
      if (clearBanner) setStatus('');
      showReadOnlyNotice('demo_readonly');
    } else setStatus(text, ms);
  };

  const later = (ms: number) => window.setTimeout(() => setStatus(''), ms);

  // ---- sleeves -------------------------------------------------------------

  const createSleeve = async (v: SleeveFields) => {
    if (refuseDemoWrite()) return false;
    try {
      const reply = await invoke('create_sleeve', {
        sleeveId: newUuid(),
        name: v.name,
        role: v.role === '' ? null : v.role,
        notesMarkdown: v.notes === '' ? null : v.notes,
      });
      replaceSleeves(reply);
      return true;
    } catch (err) {
      fail(err);
      return false;
    }
  };

  const updateSleeve = async (sleeveId: string, v: SleeveFields) => {
    if (refuseDemoWrite()) return;
    try {
      replaceSleeves(await invoke('update_sleeve', { sleeveId, name: v.name, role: v.role, notesMarkdown: v.notes }));
    } catch (err) {
      fail(err);
    }
  };

  const deleteSleeve = async (s: Sleeve) => {
    if (refuseDemoWrite()) return;
    try {
      replaceSleeves(await invoke('delete_sleeve', { sleeveId: s.sleeveId }));
      history.invalidate([s.sleeveId]);
    } catch (err) {
      fail(err);
    }
  };

  const assignToSleeve = async (sleeveId: string, symbol: string) => {
    if (refuseDemoWrite()) return;
    const before = sleevesRef.current;
    const previous = before.find((s) => (s.symbols ?? []).includes(symbol));
    const targetName = before.find((s) => s.sleeveId === sleeveId)?.name ?? 'sleeve';
    try {
      const next = replaceSleeves(await invoke('add_symbol_to_sleeve', { sleeveId, symbol }));
      const moved = previous && previous.sleeveId !== sleeveId ? previous : undefined;
      invalidateAfterChange(moved ? [sleeveId, moved.sleeveId] : [sleeveId], next);
      setStatus(moved ? `✓ Moved ${symbol} from ${moved.name} → ${targetName}` : `✓ Added ${symbol} to ${targetName}`, 2000);
    } catch (err) {
      fail(err);
    }
  };

  const removeFromSleeve = async (sleeveId: string, symbol: string) => {
    if (refuseDemoWrite()) return;
    try {
      invalidateAfterChange([sleeveId], replaceSleeves(await invoke('remove_symbol_from_sleeve', { sleeveId, symbol })));
    } catch (err) {
      fail(err);
    }
  };

  // ---- categories ------------------------------------------------------------

  const createCategory = async (name: string) => {
    if (refuseDemoWrite()) return;
    try {
      setCategories(list<string>(await invoke('create_category', { name })));
      setStatus(`Created category '${name}'. Drag symbols here to populate it.`, 3000);
    } catch (err) {
      fail(err, { text: errorText(err) });
    }
  };

  const deleteCategory = async (name: string) => {
    if (refuseDemoWrite()) return;
    try {
      setCategories(list<string>(await invoke('delete_category', { name })));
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
      setCategories(list<string>(await invoke('rename_category', { oldCategory: oldName, newCategory: newName })));
      setStatus(`Renamed '${oldName}' to '${newName}'.`);
      await loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { text: '✗ Failed to rename category', ms: 2000, log: 'rename_category failed', clearBanner: true });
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
      fail(err, { text: '✗ Failed to rename investment type', ms: 2000, log: 'rename investment type failed', clearBanner: true });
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
      fail(err, { text: `✗ Failed to uncategorize ${symbol}`, ms: 2000, log: 'uncategorize failed', clearBanner: true });
    }
  };

  // ---- drops -------------------------------------------------------------------

  const uncategorizeDrop = async (moved: string[]) => {
    try {
      for (const symbol of moved) await invoke('update_symbol_category', { symbol, newCategory: '' });
    } catch (err) {
      console.error('uncategorize failed', err);
      setStatus('✗ Failed to uncategorize', 2000);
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
      fail(err, { text: '✗ Failed to update category', ms: 2000, log: 'update_symbol_category failed', clearBanner: true });
      return;
    }
    setStatus(`✓ Moved ${symbolsText(moved)} to ${type ?? main}`);
    board.setCategoryExpanded((m) => ({ ...m, [main]: true }));
    await loadPortfolio();
    later(2000);
  };

  const dropSymbols = async (target: DropTarget, moved: string[]) => {
    switch (target.kind) {
      case 'sleeve':
        for (const s of moved) await assignToSleeve(target.sleeveId, s);
        if (moved.length > 1) setStatus(`✓ Moved ${moved.length} symbols to sleeve`, 2000);
        board.expandSleeve(target.sleeveId);
        return;
      case 'unsleeve':
        try {
          for (const s of moved) {
            const holder = sleevesRef.current.find((sl) => (sl.symbols ?? []).includes(s));
            if (holder) await removeFromSleeve(holder.sleeveId, s);
          }
          setStatus(`✓ Unsleeved ${symbolsText(moved)}`, 2000);
        } catch (err) {
          console.error('unsleeve failed', err);
          setStatus('✗ Failed to unsleeve', 2000);
        }
        return;
      case 'uncategorize':
        await uncategorizeDrop(moved);
        return;
      case 'category':
        await categoryDrop(moved, target.main, target.type);
        return;
    }
  };

  // ---- the board and the exports -------------------------------------------------

  const toggleExpandAll = (tree: CategoryTree) => {
    const next = !board.expandAll;
    board.setExpandAll(next);
    board.setCategoryExpanded((m) => {
      const out = { ...m };
      for (const name of tree.keys()) out[name] = next;
      out[UNCATEGORIZED] = next;
      return out;
    });
  };

  const downloadMarkdown = (tree: CategoryTree, portfolioTotal: number) => {
    const text = categoryMarkdown(tree, portfolioTotal, new Date().toLocaleDateString());
    const url = URL.createObjectURL(new Blob([text], { type: 'text/markdown' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = `category-summation-${new Date().toISOString().slice(0, 10)}.md`;
    document.body.appendChild(a);
    a.click();
    a.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), 1000);
    setStatus('✓ Category Summation exported as Markdown', 15000);
  };

  const openDownloads = () => {
    invokeDirect('open_downloads_folder').catch((err) => console.error('open_downloads_folder failed', err));
  };

  return {
    createSleeve,
    updateSleeve,
    deleteSleeve,
    removeFromSleeve,
    createCategory,
    deleteCategory,
    addType,
    removeType,
    renameMain,
    renameType,
    uncategorizeOne,
    dropSymbols,
    toggleExpandAll,
    downloadMarkdown,
    openDownloads,
  };
}
