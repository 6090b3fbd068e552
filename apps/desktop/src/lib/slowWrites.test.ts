import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { COMMAND_TABLE } from './commandTable';
import type { CommandName } from './commands';
import { OWN_PROGRESS, SLOW_WRITE_MS, showsSaving, slowWrites } from './slowWrites';

describe('which commands show that they are being saved', () => {
  it.each<[CommandName, boolean, string]>([
    ['add_cashlike_inclusion', true, 'a write of the Cash-like tab'],
    ['add_manual_cash_flow', true, 'a write of the Performance tab'],
    ['update_market_data_fields', true, 'an edit on the Yields tab'],
    ['set_account_alias', true, 'a write of Settings without progress of its own'],
    ['dismiss_proposal', true, 'a write of the Decisions tab without a busy button'],
    ['update_symbol_category', true, 'a category drag on the Structure tab'],
    ['complete_onboarding', true, 'the onboarding'],
    ['list_cashlike_inclusions', false, 'a reading'],
    ['get_portfolio_data', false, 'a reading'],
    ['import_fidelity_csvs', false, 'an import, with its "Importing…"'],
    ['restore_database', false, 'the restore, with its "Restoring database..."'],
    ['refresh_decision_source_prices', false, 'the refresh, with its "Updating prices…"'],
    ['check_decision_splits', false, 'the split check, with its "Checking splits: …"'],
    ['confirm_allocation_decision', false, 'the confirmation, with its "Saving…" button'],
  ])('%s: %s (%s)', (cmd, expected) => {
    expect(showsSaving(cmd)).toBe(expected);
  });

  it('passes over only writes: a command of the list that became a reading is named', () => {
    const readings = [...OWN_PROGRESS].filter((cmd) => COMMAND_TABLE[cmd].access !== 'W');
    expect(readings).toEqual([]);
  });
});

// A backend whose answers the test gives by hand, in any order.
function heldBackend() {
  const pending = new Map<string, { resolve(v: unknown): void; reject(e: unknown): void }>();
  const send = (cmd: CommandName) =>
    new Promise<unknown>((resolve, reject) => {
      pending.set(cmd, { resolve, reject });
    });
  return {
    send,
    answer: (cmd: string, v: unknown) => pending.get(cmd)?.resolve(v),
    refuse: (cmd: string, e: unknown) => pending.get(cmd)?.reject(e),
  };
}

describe('slowWrites', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('counts nothing for a write that answers in time', async () => {
    const backend = heldBackend();
    const counts: number[] = [];
    const writes = slowWrites((n) => counts.push(n));
    const reply = writes.track('create_category', backend.send('create_category'));
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS - 1);
    backend.answer('create_category', ['Growth']);
    await expect(reply).resolves.toEqual(['Growth']);
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS);
    expect(counts).toEqual([]);
  });

  it('counts the slow writes of every invoker once, never a slow reading or a write with its own progress, and is back at 0 before the action goes on', async () => {
    const backend = heldBackend();
    const counts: number[] = [];
    const writes = slowWrites((n) => counts.push(n));
    const seen: string[] = [];
    const added = writes
      .track('add_cashlike_inclusion', backend.send('add_cashlike_inclusion'))
      .then(() => seen.push(`added at ${counts.at(-1)}`));
    const dragged = writes
      .track('update_symbol_category', backend.send('update_symbol_category'))
      .catch((e: unknown) => seen.push(`refused ${String(e)} at ${counts.at(-1)}`));
    const read = writes.track('get_portfolio_data', backend.send('get_portfolio_data'));
    const imported = writes.track('import_transaction_csvs', backend.send('import_transaction_csvs'));
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS);
    expect(counts).toEqual([1, 2]);
    backend.answer('add_cashlike_inclusion', ['QMMF']);
    await added;
    backend.refuse('update_symbol_category', 'busy');
    await dragged;
    expect(seen).toEqual(['added at 1', 'refused busy at 0']);
    backend.answer('get_portfolio_data', []);
    backend.answer('import_transaction_csvs', {});
    await Promise.all([read, imported]);
    expect(counts).toEqual([1, 2, 1, 0]);
  });
});
