import { describe, expect, it } from 'vitest';
import { classifyError } from './errors';

describe('classifyError', () => {
  const cases: { err: unknown; want: string | undefined }[] = [
    { err: 'demo portfolio is read-only', want: 'demo_readonly' },
    { err: 'database error: demo portfolio is read-only', want: 'demo_readonly' },
    { err: new Error('core error: demo portfolio is read-only'), want: 'demo_readonly' },
    { err: 'Demo Portfolio Is Read-Only', want: undefined },
    { err: 'io error: Backup path is not a file: /x', want: undefined },
    { err: null, want: undefined },
    { err: { code: 3 }, want: undefined },
  ];
  for (const c of cases) {
    it(String(c.err instanceof Error ? c.err.message : JSON.stringify(c.err)), () =>
      expect(classifyError(c.err)).toBe(c.want));
  }
});
