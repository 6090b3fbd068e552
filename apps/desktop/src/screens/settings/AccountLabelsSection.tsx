// Settings' "Account Labels": a display name for each raw account ID.
import { useState } from 'react';
import { useFrame } from '../../frame/frame';

export function AccountLabelsSection() {
  const frame = useFrame();
  const { aliases, accountSummaries } = frame.portfolio;
  const [edits, setEdits] = useState<Record<string, string>>({});

  const dropEdit = (accountId: string) =>
    setEdits((e) => {
      const next = { ...e };
      delete next[accountId];
      return next;
    });

  const saveLabel = async (accountId: string) => {
    try {
      await frame.invoke('set_account_alias', {
        input: { account_id: accountId, display_name: (edits[accountId] ?? '').trim() },
      });
      dropEdit(accountId);
      await frame.loadAccountAliases();
    } catch (err) {
      frame.showFailure(`Could not save the label of ${accountId}`, err);
    }
  };

  const clearLabel = async (accountId: string) => {
    try {
      await frame.invoke('delete_account_alias', { accountId });
      dropEdit(accountId);
      await frame.loadAccountAliases();
    } catch (err) {
      frame.showFailure(`Could not clear the label of ${accountId}`, err);
    }
  };

  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">Account Labels</h2>
      <p>
        Fidelity&apos;s transaction CSVs only carry a raw account ID (e.g. <code>Z12345678</code>) — no human-readable
        name like the positions CSV does. Label each account once and every Decision row, Sankey hover, and future
        transaction view will show the friendly name.
      </p>
      {accountSummaries.length === 0 ? (
        <p className="wendle-muted">
          No account IDs yet — import transaction CSVs from the section above to see them here.
        </p>
      ) : (
        <table className="wendle-table">
          <thead>
            <tr>
              <th>Account ID</th>
              <th>Label</th>
              <th>Symbols seen</th>
              <th className="numeric">Txns</th>
              <th>Last txn</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {accountSummaries.map((a) => {
              const saved = aliases[a.account_id];
              const edit = edits[a.account_id];
              const canSave = edit !== undefined && edit !== (saved ?? '');
              return (
                <tr key={a.account_id}>
                  <td className="wendle-mono">{a.account_id}</td>
                  <td>
                    <input
                      type="text"
                      className="wendle-input"
                      aria-label={`Label for ${a.account_id}`}
                      placeholder="e.g. Rollover IRA"
                      value={edit ?? saved ?? ''}
                      onChange={(e) => setEdits((m) => ({ ...m, [a.account_id]: e.target.value }))}
                    />
                  </td>
                  <td>{(a.top_symbols ?? []).slice(0, 5).join(', ')}</td>
                  <td className="numeric">{a.txn_count}</td>
                  <td>{a.most_recent_date ?? '—'}</td>
                  <td className="wendle-settings__row-actions">
                    <button
                      type="button"
                      className="wendle-btn wendle-btn--primary wendle-btn--sm"
                      disabled={!canSave}
                      onClick={() => void saveLabel(a.account_id)}
                    >
                      Save
                    </button>
                    {saved !== undefined && (
                      <button
                        type="button"
                        className="wendle-btn wendle-btn--ghost wendle-btn--sm"
                        onClick={() => void clearLabel(a.account_id)}
                      >
                        Clear
                      </button>
                    )}
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      )}
    </section>
  );
}
