import { describe, expect, it } from 'vitest';
import { readOnce } from './readOnce';
import type { Invoke } from './replies';

describe('readOnce', () => {
  it('sends a reading once, each distinct one apart, and a failed one again', async () => {
    const sent: string[] = [];
    let fail = true;
    const invoke: Invoke = async (cmd, ...[args]) => {
      sent.push(`${cmd} ${JSON.stringify(args ?? {})}`);
      if (cmd === 'get_snapshots_summary' && fail) {
        fail = false;
        throw 'busy';
      }
      return cmd as never;
    };
    const read = readOnce(invoke);
    await Promise.all([read('get_portfolio_history', { days: null }), read('get_portfolio_history', { days: null })]);
    await read('get_portfolio_history', { days: null });
    await read('get_portfolio_history', { days: 7 });
    await expect(read('get_snapshots_summary')).rejects.toBe('busy');
    await read('get_snapshots_summary');
    expect(sent).toEqual([
      'get_portfolio_history {"days":null}',
      'get_portfolio_history {"days":7}',
      'get_snapshots_summary {}',
      'get_snapshots_summary {}',
    ]);
  });
});
