import { describe, expect, it } from 'vitest';
import { readOnce } from './readOnce';

describe('readOnce', () => {
  it('sends a reading once, each distinct one apart, and a failed one again', async () => {
    const sent: string[] = [];
    let fail = true;
    const invoke = async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
      sent.push(`${cmd} ${JSON.stringify(args)}`);
      if (cmd === 'flaky' && fail) {
        fail = false;
        throw 'busy';
      }
      return cmd as T;
    };
    const read = readOnce(invoke);
    await Promise.all([read('get_portfolio_history', { days: null }), read('get_portfolio_history', { days: null })]);
    await read('get_portfolio_history', { days: null });
    await read('get_portfolio_history', { days: 7 });
    await expect(read('flaky')).rejects.toBe('busy');
    await read('flaky');
    expect(sent).toEqual(['get_portfolio_history {"days":null}', 'get_portfolio_history {"days":7}', 'flaky {}', 'flaky {}']);
  });
});
