// Settings' "Portfolio Snapshots": a manual snapshot and the count it leaves.
import { useState } from 'react';
import { useFrame } from '../../frame/frame';
import { failureReason } from '../../lib/errors';
import { Message, useAction } from './useAction';

export function SnapshotsSection() {
  const frame = useFrame();
  const snapshot = useAction('Desktop build required for snapshots.');
  const [snapshotCount, setSnapshotCount] = useState<{ count: number | null; last: string | null }>({
    count: null,
    last: null,
  });

  const createSnapshot = async () => {
    if (!snapshot.ready()) return;
    snapshot.start('Creating snapshot...');
    try {
      const created = await frame.invoke('create_snapshot', { snapshotDate: null });
      const summary = await frame.invoke('get_snapshots_summary');
      snapshot.show(`✓ Snapshot created for ${created.snapshot_date}`);
      setSnapshotCount({ count: summary.total_snapshots, last: created.snapshot_date });
    } catch (err) {
      snapshot.fail(err, `Failed to create snapshot: ${failureReason(err) || 'Unknown error'}`);
    }
  };

  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">Portfolio Snapshots</h2>
      <p>
        Create a manual snapshot of your portfolio to track its state at a specific point in time. Snapshots are
        automatically created when you import new CSV files.
      </p>
      <button type="button" className="wendle-btn wendle-btn--accent" disabled={snapshot.busy} onClick={createSnapshot}>
        {snapshot.busy ? 'Creating snapshot...' : 'Create Manual Snapshot'}
      </button>
      <Message text={snapshot.message} section="snapshot" />
      {snapshotCount.count !== null && snapshotCount.count > 0 && (
        <p>
          <strong>Snapshots recorded:</strong> {snapshotCount.count}
          {snapshotCount.last && ` | Last snapshot: ${snapshotCount.last}`}
        </p>
      )}
    </section>
  );
}
