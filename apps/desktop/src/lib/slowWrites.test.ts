import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Invoke, InvokeDirect } from './replies';
import { SAVING_TEXT, SLOW_WRITE_MS, slowWrites } from './slowWrites';

// A backend whose answers the test gives by hand, in any order.
function heldBackend() {
  const pending = new Map<string, { resolve(v: unknown): void; reject(e: unknown): void }>();
  const send = (cmd: string) =>
    new Promise<never>((resolve, reject) => {
      pending.set(cmd, { resolve: resolve as (v: unknown) => void, reject });
    });
  return {
    invoke: ((cmd: string) => send(cmd)) as unknown as Invoke,
    invokeDirect: ((cmd: string) => send(cmd)) as unknown as InvokeDirect,
    answer: (cmd: string, v: unknown) => pending.get(cmd)?.resolve(v),
    refuse: (cmd: string, e: unknown) => pending.get(cmd)?.reject(e),
  };
}

describe('slowWrites', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('shows nothing for a write that answers in time', async () => {
    const backend = heldBackend();
    const banner: string[] = [];
    const w = slowWrites(backend.invoke, backend.invokeDirect, (t) => banner.push(t));
    const reply = w.invoke('create_category', { name: 'Growth' });
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS - 1);
    backend.answer('create_category', ['Growth']);
    await expect(reply).resolves.toEqual(['Growth']);
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS);
    expect(banner).toEqual([]);
  });

  it('shows the text while slow writes wait, and empties it once the last answers, before the action goes on', async () => {
    const backend = heldBackend();
    const banner: string[] = [];
    const w = slowWrites(backend.invoke, backend.invokeDirect, (t) => banner.push(t));
    const seen: string[] = [];
    const moved = w.invoke('update_sleeve', { sleeveId: 's', name: 'Core' }).then(
      () => seen.push(`moved, banner ${JSON.stringify(banner.at(-1))}`),
    );
    const dragged = w
      .invokeDirect('update_symbol_category', { symbol: 'QXRT', newCategory: 'Bonds' })
      .catch((e: unknown) => seen.push(`refused ${String(e)}, banner ${JSON.stringify(banner.at(-1))}`));
    await vi.advanceTimersByTimeAsync(SLOW_WRITE_MS);
    expect(banner).toEqual([SAVING_TEXT, SAVING_TEXT]);
    backend.answer('update_sleeve', []);
    await moved;
    backend.refuse('update_symbol_category', 'busy');
    await dragged;
    expect(seen).toEqual([`moved, banner "${SAVING_TEXT}"`, 'refused busy, banner ""']);
    expect(banner).toEqual([SAVING_TEXT, SAVING_TEXT, '']);
  });
});
