import { describe, expect, it } from 'vitest';
import { readBuiltFile } from './builtFiles';
import { COMMANDS, type CommandEntry } from './commands';

interface TableKey {
  key: string;
  kind: string;
  optional: boolean;
}
interface TableEntry {
  keys: TableKey[];
  source: boolean;
}
type Table = Record<string, TableEntry>;
type PageMap = Record<string, CommandEntry>;

/** A key as the page's map writes it: "name: kind", the name ending in "?" when optional. */
const spec = (k: TableKey) => `${k.key}${k.optional ? '?' : ''}: ${k.kind}`;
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
    const tableKeys = table[name].keys.map(spec);
    if (list(entry.keys) !== list(tableKeys))
      out.push(`${name}: keys ${list(tableKeys)} in the command table, ${list(entry.keys)} in the page's map`);
    if (entry.sent !== 'direct' && !table[name].source) out.push(`${name}: the page sends it with source, which the command does not read`);
  }
  for (const name of Object.keys(page).sort()) if (!table[name]) out.push(`${name}: in the page's map, not in the command table`);
  return out;
}

describe("the page's map of commands", () => {
  it('names every command of the table with its keys, their kinds and optionality, and sends source only where it is read', async () => {
    const file = await readBuiltFile('command_keys.json');
    if ('missing' in file) expect.fail(file.missing);
    const table = (file.json as { commands: Table }).commands;
    expect(Object.keys(table).length).toBeGreaterThan(60);
    expect(differences(table, COMMANDS)).toEqual([]);
  });

  it('names each kind of difference', () => {
    const key = (k: string, kind = 'string', optional = false): TableKey => ({ key: k, kind, optional });
    const table: Table = {
      get_sleeves: { keys: [], source: true },
      get_snapshot_holdings: { keys: [key('snapshotId', 'integer')], source: true },
      get_portfolio_changes: { keys: [key('days', 'integer')], source: true },
      update_sleeve: { keys: [key('sleeveId'), key('name', 'string', true)], source: true },
      backup_database: { keys: [key('backupPath', 'string', true)], source: false },
      restore_database: { keys: [key('backupFilePath')], source: false },
    };
    const page: PageMap = {
      get_sleeves: { keys: [], sent: 'source' },
      get_snapshot_holdings: { keys: ['snapshotID: integer'], sent: 'source' },
      // a required key marked optional, and a kind its decoder does not read
      get_portfolio_changes: { keys: ['days?: integer'], sent: 'source' },
      update_sleeve: { keys: ['sleeveId: string', 'name?: integer'], sent: 'source' },
      backup_database: { keys: ['backupPath?: string'], sent: 'both' },
      reset_categories: { keys: [], sent: 'direct' },
    };
    expect(differences(table, page)).toEqual([
      'backup_database: the page sends it with source, which the command does not read',
      "get_portfolio_changes: keys [days: integer] in the command table, [days?: integer] in the page's map",
      "get_snapshot_holdings: keys [snapshotId: integer] in the command table, [snapshotID: integer] in the page's map",
      "restore_database: in the command table, not in the page's map",
      "update_sleeve: keys [sleeveId: string, name?: string] in the command table, [sleeveId: string, name?: integer] in the page's map",
      "reset_categories: in the page's map, not in the command table",
    ]);
  });
});
