import { describe, expect, it } from 'vitest';
import { classifyError, failureReason, failureText } from './errors';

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

describe('failureReason and failureText', () => {
  const hint = 'A column may have been deleted: import the file as it was downloaded.';
  // The backend's texts as the bridge rejects with them, and what the window shows.
  const cases: { name: string; err: unknown; reason: string }[] = [
    {
      name: 'a positions refusal: both kinds dropped, the path shortened',
      err: `core error: csv parse error: /home/ann/Downloads/Portfolio_Positions_Dec-12-2026 (2).csv: no "Current Value" column; this positions export cannot be read. ${hint}`,
      reason: `Portfolio_Positions_Dec-12-2026 (2).csv: no "Current Value" column; this positions export cannot be read. ${hint}`,
    },
    {
      name: 'folders with blanks, a cell holding slashes',
      err: 'core error: csv parse error: /home/ann/My Files/2026/History_for_Account_Z61000001.csv: line 3: "2026/12/08" in "Run Date" is not a date.',
      reason: 'History_for_Account_Z61000001.csv: line 3: "2026/12/08" in "Run Date" is not a date.',
    },
    {
      name: 'two quoted paths',
      err: 'core error: csv parse error: "/tmp/a/x.csv" and "/tmp/b/x (1).csv" both hold the account "Z61000001"; choose one download per account',
      reason: '"x.csv" and "x (1).csv" both hold the account "Z61000001"; choose one download per account',
    },
    {
      name: 'a file that cannot be opened: the core spells its kind i/o',
      err: 'core error: i/o error: No such file or directory (os error 2)',
      reason: 'No such file or directory (os error 2)',
    },
    { name: 'the application io kind, a path at the end', err: 'io error: Backup path is not a file: /home/ann/b.db', reason: 'Backup path is not a file: b.db' },
    { name: 'a reason without a kind', err: 'missing field `30-day SEC yield`', reason: 'missing field `30-day SEC yield`' },
    { name: 'a database error keeps its kind', err: 'database error: disk I/O error', reason: 'database error: disk I/O error' },
    {
      name: 'a Gain/Loss column and a fraction are no paths',
      err: 'core error: csv parse error: /d/p.csv: line 4: "1/2" in "Total Gain/Loss Dollar" is not a number.',
      reason: 'p.csv: line 4: "1/2" in "Total Gain/Loss Dollar" is not a number.',
    },
    { name: 'an Error object', err: new Error('core error: no csv files found in directory'), reason: 'no csv files found in directory' },
    { name: 'an empty text', err: '', reason: '' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(failureReason(c.err)).toBe(c.reason);
      expect(failureText('CSV import failed', c.err)).toBe(c.reason ? `CSV import failed: ${c.reason}` : 'CSV import failed.');
    });
  }
});
