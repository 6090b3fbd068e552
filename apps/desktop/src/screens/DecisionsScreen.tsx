// The Decisions tab: the ledger of confirmed capital transitions, and below it
// the review of proposals found in the trades (proposed, confirmed, dismissed).
import { useFrame } from '../frame/frame';
import type { DecisionsSubTab } from '../lib/decisions';
import { DecisionCards } from './decisions/DecisionCards';
import { ConfirmDialog, DeleteDialog } from './decisions/DecisionDialogs';
import { Ledger } from './decisions/Ledger';
import { DismissedView, ProposedView } from './decisions/Proposals';
import '../styles/decisions.css';

const SUB_TABS: { id: DecisionsSubTab; label: string }[] = [
  { id: 'proposed', label: 'Proposed' },
  { id: 'decisions', label: 'Decisions' },
  { id: 'dismissed', label: 'Dismissed' },
];

export function DecisionsScreen() {
  const frame = useFrame();
  const api = frame.decisions;
  const { aliases } = frame.portfolio;
  const onConfigureLabel = () => frame.setActiveTab('settings');
  const counts: Record<DecisionsSubTab, number> = {
    proposed: api.proposals.length,
    decisions: api.decisions.filter((d) => d.status === 'confirmed').length,
    dismissed: api.decisions.filter((d) => d.status === 'dismissed').length,
  };

  return (
    <div className="wendle-screen wendle-decisions">
      <h2 className="wendle-section__title">Allocation Decisions</h2>
      <p className="wendle-muted">
        Capital transitions: where proceeds from a sale were redeployed, and how the choice has fared since.
      </p>
      <Ledger api={api} aliases={aliases} onConfigureLabel={onConfigureLabel} />
      <DeleteDialog api={api} />

      <div className="wendle-decisions__import">
        <div>
          <h3>Import Decisions from Transactions</h3>
          <p className="wendle-muted">Detect, confirm, and review capital transitions inferred from your transactions.</p>
        </div>
        <button type="button" className="wendle-btn wendle-btn--primary" disabled={api.loading} onClick={() => void api.loadDecisions(true)}>
          {api.loading ? 'Scanning…' : 'Scan transactions'}
        </button>
      </div>

      <div className="wendle-subtabs">
        {SUB_TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            aria-pressed={api.subTab === t.id}
            className={`wendle-subtab${api.subTab === t.id ? ' wendle-subtab--active' : ''}`}
            onClick={() => api.setSubTab(t.id)}
          >
            {t.label}
            {counts[t.id] > 0 && <span className="wendle-subtab__count"> ({counts[t.id]})</span>}
          </button>
        ))}
      </div>

      {api.error && (
        <p className="wendle-decisions__error" role="alert">
          {api.error}
        </p>
      )}

      {api.subTab === 'proposed' && <ProposedView api={api} aliases={aliases} onConfigureLabel={onConfigureLabel} />}
      {api.subTab === 'decisions' && <DecisionCards api={api} aliases={aliases} onConfigureLabel={onConfigureLabel} />}
      {api.subTab === 'dismissed' && <DismissedView api={api} />}

      <ConfirmDialog api={api} />
    </div>
  );
}
