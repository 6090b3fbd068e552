import { describe, expect, it } from 'vitest';
import { COMMANDS, type CommandEntry } from './commands';

// Written by the backend test CommandKeys.WritesTheTableForThePage (ctest runs before the page's tests).
const TABLE_FILE = '../../../../build/command_keys.json';
const written = import.meta.glob('../../../../build/command_keys.json', { eager: true, query: '?raw', import: 'default' });

interface TableEntry {
  keys: string[];
  source: boolean;
}
type Table = Record<string, TableEntry>;
type PageMap = Record<string, CommandEntry>;

const list = (keys: readonly string[]) => `[${keys.join(', ')}]`;

/** Every difference between the backend's table and the page's map, named, both ways. */
function differences(table: Table, page: PageMap): string[] {
  const out: string[] = [];
  for (const name of Object.keys(table).sort()) {
    const entry = page[name];
    if (!entry) {
      out.push(`${name}: in the command table, not in the page's map`);
      continue;
    }
    const pageKeys = entry.keys.map((k) => k.replace(/\?$/, ''));
    if (list(pageKeys) !== list(table[name].keys))
      out.push(`${name}: keys ${list(table[name].keys)} in the command table, ${list(pageKeys)} in the page's map`);
    if (entry.sent !== 'direct' && !table[name].source) out.push(`${name}: the page sends it with source, which the command does not read`);
  }
  for (const name of Object.keys(page).sort()) if (!table[name]) out.push(`${name}: in the page's map, not in the command table`);
  return out;
}

describe("the page's map of commands", () => {
  it('names every command of the table with its keys, and sends source only where it is read', () => {
    const text = written[TABLE_FILE];
    expect(text, `${TABLE_FILE} is missing: run the backend tests first (ctest, or backend_tests --gtest_filter=CommandKeys.*)`).toBeTypeOf('string');
    const table = (JSON.parse(text as string) as { commands: Table }).commands;
    expect(Object.keys(table).length).toBeGreaterThan(60);
    expect(differences(table, COMMANDS)).toEqual([]);
  });

  it('names each kind of difference', () => {
    const table: Table = {
      get_sleeves: { keys: [], source: true },
      get_snapshot_holdings: { keys: ['snapshotId'], source: true },
      backup_database: { keys: ['backupPath'], source: false },
      restore_database: { keys: ['backupFilePath'], source: false },
    };
    const page: PageMap = {
      get_sleeves: { keys: [], sent: 'source' },
      get_snapshot_holdings: { keys: ['snapshotID'], sent: 'source' },
      backup_database: { keys: ['backupPath?'], sent: 'both' },
      reset_categories: { keys: [], sent: 'direct' },
    };
    expect(differences(table, page)).toEqual([
      'backup_database: the page sends it with source, which the command does not read',
      "get_snapshot_holdings: keys [snapshotId] in the command table, [snapshotID] in the page's map",
      "restore_database: in the command table, not in the page's map",
      "reset_categories: in the page's map, not in the command table",
    ]);
  });
});
