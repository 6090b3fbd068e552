// Writes that take their time: a change waits, in the backend, while another
// program holds the portfolio file's lock (up to about 5 s). The frame sends
// every command through one tracker (frame/useShell.ts): a write that has not
// answered after SLOW_WRITE_MS counts as saving until it answers, and while
// any does the status banner says so, so the action shows as busy. Its count
// drops as the answer comes, before the action shows its own outcome.
import { COMMAND_TABLE } from './commandTable';
import type { CommandName } from './commands';

/** The banner's text while a write has not answered after SLOW_WRITE_MS. */
export const SAVING_TEXT = 'Saving… (waiting for the portfolio file)';
export const SLOW_WRITE_MS = 400;

/**
 * Writes that never show SAVING_TEXT. Their screens show their own progress
 * for as long as they run, and most of their time goes to a file, the chart
 * service or a long computation rather than to the lock: the imports
 * ("Importing…", "Enriching categories..."), the backup and the restore
 * ("Creating backup...", "Restoring database..."), "Creating snapshot...",
 * "Resetting categories...", the benchmark's "Fetching...", a decision's
 * "Saving…" and "Deleting…", "Fetching <symbol>…", "Updating prices…" and
 * "Checking splits: …". And the opening of the Downloads folder, which starts
 * the file manager and changes nothing in the portfolio file.
 */
export const OWN_PROGRESS: ReadonlySet<CommandName> = new Set<CommandName>([
  'import_fidelity_csvs',
  'import_transaction_csvs',
  'import_yields_from_csv',
  'enrich_portfolio_with_categories',
  'backup_database',
  'restore_database',
  'create_snapshot',
  'reset_categories',
  'fetch_benchmark_data_cmd',
  'confirm_allocation_decision',
  'delete_allocation_decision',
  'fetch_current_price',
  'refresh_decision_source_prices',
  'check_decision_splits',
  'open_downloads_folder',
]);

/** Whether a command shows SAVING_TEXT while it is slow: a write (the command table's W) without progress of its own. */
export function showsSaving(cmd: CommandName): boolean {
  return COMMAND_TABLE[cmd].access === 'W' && !OWN_PROGRESS.has(cmd);
}

export interface SlowWrites {
  /** Answers as `reply` does; a command that shows saving counts as slow from SLOW_WRITE_MS until then. */
  track<T>(cmd: CommandName, reply: Promise<T>): Promise<T>;
}

/** One count of the slow writes not answered yet; `onChange` hears each new count. */
export function slowWrites(onChange: (slow: number) => void): SlowWrites {
  let slow = 0;
  return {
    track<T>(cmd: CommandName, reply: Promise<T>): Promise<T> {
      if (!showsSaving(cmd)) return reply;
      let shown = false;
      const timer = setTimeout(() => {
        shown = true;
        onChange(++slow);
      }, SLOW_WRITE_MS);
      const done = () => {
        clearTimeout(timer);
        if (shown) onChange(--slow);
      };
      return reply.then(
        (value) => {
          done();
          return value;
        },
        (err: unknown) => {
          done();
          throw err;
        },
      );
    },
  };
}
