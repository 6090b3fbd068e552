// The readings behind the Performance tab's comparison of two snapshots: the
// changes between them and their holdings, compared. One request at a time, in
// the order the tab has always sent them.
import { compareSnapshots, type Comparison } from '../lib/comparison';
import type { PortfolioChangesDto } from '../lib/performanceTypes';
import type { Invoke } from '../lib/replies';
import type { PortfolioSnapshotDto } from '../lib/types';

export interface ReadComparison {
  changes: PortfolioChangesDto;
  comparison: Comparison;
}

/** The period's oldest snapshot against its newest (`snaps` newest first, two or more). */
export async function readPeriodComparison(read: Invoke, snaps: PortfolioSnapshotDto[], days: number | null): Promise<ReadComparison> {
  const changes = await read('get_portfolio_changes', { days });
  const oldest = snaps[snaps.length - 1];
  const newest = snaps[0];
  const older = await read('get_snapshot_holdings', { snapshotId: oldest.snapshot_id });
  const newer = await read('get_snapshot_holdings', { snapshotId: newest.snapshot_id });
  return { changes, comparison: compareSnapshots(older?.holdings ?? [], newer?.holdings ?? [], newest.snapshot_date) };
}

/** The snapshot the user chose against the newest one. */
export async function readChosenComparison(invoke: Invoke, chosenId: number, newest: PortfolioSnapshotDto): Promise<ReadComparison> {
  const chosen = await invoke('get_snapshot_holdings', { snapshotId: chosenId });
  const latest = await invoke('get_snapshot_holdings', { snapshotId: newest.snapshot_id });
  const changes = await invoke('get_portfolio_changes_by_id', {
    oldSnapshotId: chosenId,
    newSnapshotId: newest.snapshot_id,
  });
  return { changes, comparison: compareSnapshots(chosen?.holdings ?? [], latest?.holdings ?? [], newest.snapshot_date) };
}
