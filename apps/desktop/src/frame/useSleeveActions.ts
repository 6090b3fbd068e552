// The Structure tab's sleeve writes: create, edit and delete a sleeve, and move
// symbols into and out of sleeves (one at a time, or dropped in a group).
import { useRef } from 'react';
import { symbolsText } from '../lib/dragSelect';
import { list, type Invoke } from '../lib/replies';
import { newUuid } from '../lib/sleeveBoard';
import type { Sleeve } from '../lib/types';
import type { SleeveHistoryState } from './useSleeveHistory';
import type { StructureBoard } from './useStructureBoard';
import type { WriteOutcome } from './writeOutcome';

/** What a sleeve's create and edit dialogs submit. */
export interface SleeveFields {
  name: string;
  role: string;
  notes: string;
}

export interface SleeveActions {
  /** Answers whether the sleeve was created (the dialog closes then). */
  createSleeve(v: SleeveFields): Promise<boolean>;
  updateSleeve(sleeveId: string, v: SleeveFields): Promise<void>;
  deleteSleeve(s: Sleeve): Promise<void>;
  removeFromSleeve(sleeveId: string, symbol: string): Promise<void>;
  /** `moved` dropped on a sleeve, one after the other. */
  sleeveDrop(sleeveId: string, moved: string[]): Promise<void>;
  /** `moved` dropped out of their sleeves. */
  unsleeveDrop(moved: string[]): Promise<void>;
}

export interface SleeveWriteDeps {
  invoke: Invoke;
  refuseDemoWrite(): boolean;
  setStatus(text: string, clearAfterMs?: number): void;
  outcome: WriteOutcome;
  sleeves: Sleeve[];
  setSleeves(list: Sleeve[]): void;
  board: StructureBoard;
  history: SleeveHistoryState;
}

export function useSleeveActions(deps: SleeveWriteDeps): SleeveActions {
  const { invoke, refuseDemoWrite, setStatus, outcome, sleeves, setSleeves, board, history } = deps;
  const { fail } = outcome;

  // Sequential drops read the list as the last reply left it.
  const sleevesRef = useRef(sleeves);
  sleevesRef.current = sleeves;
  const replaceSleeves = (reply: Sleeve[]) => {
    const next = list(reply);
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
      fail(err, { action: `Failed to delete ${s.name}` });
    }
  };

  // Each answers whether the symbol moved, so a drop stops at its first failure and leaves it in the banner.
  const assignToSleeve = async (sleeveId: string, symbol: string) => {
    if (refuseDemoWrite()) return false;
    const before = sleevesRef.current;
    const previous = before.find((s) => (s.symbols ?? []).includes(symbol));
    const targetName = before.find((s) => s.sleeveId === sleeveId)?.name ?? 'sleeve';
    try {
      const next = replaceSleeves(await invoke('add_symbol_to_sleeve', { sleeveId, symbol }));
      const moved = previous && previous.sleeveId !== sleeveId ? previous : undefined;
      invalidateAfterChange(moved ? [sleeveId, moved.sleeveId] : [sleeveId], next);
      setStatus(moved ? `✓ Moved ${symbol} from ${moved.name} → ${targetName}` : `✓ Added ${symbol} to ${targetName}`, 2000);
      return true;
    } catch (err) {
      fail(err, { action: `Failed to add ${symbol} to ${targetName}` });
      return false;
    }
  };

  const removeSymbol = async (sleeveId: string, symbol: string) => {
    if (refuseDemoWrite()) return false;
    try {
      invalidateAfterChange([sleeveId], replaceSleeves(await invoke('remove_symbol_from_sleeve', { sleeveId, symbol })));
      return true;
    } catch (err) {
      fail(err, { action: `Failed to remove ${symbol} from its sleeve` });
      return false;
    }
  };

  const removeFromSleeve = async (sleeveId: string, symbol: string) => {
    await removeSymbol(sleeveId, symbol);
  };

  const sleeveDrop = async (sleeveId: string, moved: string[]) => {
    for (const s of moved) if (!(await assignToSleeve(sleeveId, s))) return;
    if (moved.length > 1) setStatus(`✓ Moved ${moved.length} symbols to sleeve`, 2000);
    board.expandSleeve(sleeveId);
  };

  const unsleeveDrop = async (moved: string[]) => {
    for (const s of moved) {
      const holder = sleevesRef.current.find((sl) => (sl.symbols ?? []).includes(s));
      if (holder && !(await removeSymbol(holder.sleeveId, s))) return;
    }
    setStatus(`✓ Unsleeved ${symbolsText(moved)}`, 2000);
  };

  return { createSleeve, updateSleeve, deleteSleeve, removeFromSleeve, sleeveDrop, unsleeveDrop };
}
