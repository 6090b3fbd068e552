import { describe, expect, it } from 'vitest';
import { COMMAND_TABLE } from './commandTable';
import { COMMANDS, type Sending } from './commands';

interface TableEntry {
  source: boolean;
}

/** The commands the page sends with `source` whose table entry reads none, named. */
function sourceNotRead(table: Record<string, TableEntry>, page: Record<string, { sent: Sending }>): string[] {
  return Object.keys(page)
    .sort()
    .filter((name) => page[name].sent !== 'direct' && table[name]?.source !== true)
    .map((name) => `${name}: the page sends it with source, which the command does not read`);
}

describe("the page's map of commands", () => {
  it('sends source only to the commands that read it', () => {
    expect(Object.keys(COMMANDS).length).toBeGreaterThan(60);
    expect(sourceNotRead(COMMAND_TABLE, COMMANDS)).toEqual([]);
  });

  it('names each command sent with a source it does not read', () => {
    const table: Record<string, TableEntry> = {
      get_sleeves: { source: true },
      backup_database: { source: false },
      restore_database: { source: false },
      health_check: { source: false },
    };
    const page: Record<string, { sent: Sending }> = {
      get_sleeves: { sent: 'both' },
      restore_database: { sent: 'source' },
      backup_database: { sent: 'both' },
      health_check: { sent: 'direct' },
    };
    expect(sourceNotRead(table, page)).toEqual([
      'backup_database: the page sends it with source, which the command does not read',
      'restore_database: the page sends it with source, which the command does not read',
    ]);
  });
});
