// The "Proposed" inbox of capital transitions found in the trades, and the
// "Dismissed" list from which a dismissal can be undone.
import { AccountLabelChip } from '../../components/AccountLabelChip';
import {
  byIdleStartDesc,
  confidenceLevel,
  confidenceTooltip,
  CONFIDENCE_COLOR,
  dismissedDates,
  dismissedTitle,
  legsText,
  openConfirmForm,
  proposalAmounts,
  proposalTitle,
} from '../../lib/decisions';
import type { ProposedDecisionDto } from '../../lib/decisionTypes';
import type { DecisionsApi } from '../../frame/useDecisions';

function ProposalCard({ p, idx, api, aliases, onConfigureLabel }: {
  p: ProposedDecisionDto;
  idx: number;
  api: DecisionsApi;
  aliases: Record<string, string>;
  onConfigureLabel: () => void;
}) {
  const level = confidenceLevel(p.confidence_score);
  const amounts = proposalAmounts(p);
  const sold = legsText(p.legs, 'SELL');
  const bought = legsText(p.legs, 'BUY');
  return (
    <div className="wendle-pcard" data-proposal={idx}>
      <div className="wendle-pcard__head">
        <strong>{proposalTitle(p)}</strong>
        <span
          className="wendle-pill"
          style={{ color: CONFIDENCE_COLOR[level], borderColor: CONFIDENCE_COLOR[level] }}
          title={confidenceTooltip(p.confidence_factors)}
        >
          {level}
        </span>
        <AccountLabelChip accountId={p.account_id} aliases={aliases} onConfigure={onConfigureLabel} />
        <span className="wendle-pcard__dates wendle-muted">
          {p.idle_start} → {p.idle_end} • {p.idle_days} idle days
        </span>
      </div>
      <div className="wendle-pcard__body">
        <div>
          <strong className="numeric">{amounts.proceeds}</strong>
          {amounts.rest}
          {amounts.redeployed !== null && <strong className="numeric">{amounts.redeployed}</strong>}
          {amounts.tail}
        </div>
        {sold && (
          <div className="wendle-pcard__legs">
            Sold: <span className="numeric">{sold}</span>
          </div>
        )}
        {bought && (
          <div className="wendle-pcard__legs">
            Bought: <span className="numeric">{bought}</span>
          </div>
        )}
        <div className="wendle-muted">{p.rationale}</div>
      </div>
      <div className="wendle-pcard__actions">
        <button type="button" className="wendle-btn wendle-btn--sm wendle-btn--accent" onClick={() => api.openForm(openConfirmForm(p, idx, api.cashLineOf(p.account_id)))}>
          Confirm
        </button>
        <button type="button" className="wendle-btn wendle-btn--sm wendle-btn--secondary" onClick={() => void api.dismiss(idx)}>
          Dismiss
        </button>
      </div>
    </div>
  );
}

export function ProposedView({ api, aliases, onConfigureLabel }: {
  api: DecisionsApi;
  aliases: Record<string, string>;
  onConfigureLabel: () => void;
}) {
  if (api.proposals.length === 0) {
    return (
      <p className="wendle-muted">
        No proposals yet. Click <strong>Scan transactions</strong> to detect capital transitions in the last 365 days.
      </p>
    );
  }
  return (
    <div className="wendle-proposals">
      <div className="wendle-proposals__banner">
        <span>
          Don&apos;t want to confirm each historical proposal one-by-one? <strong>Dismiss all</strong> sends every proposal
          below into the <strong>Dismissed</strong> sub-tab. They stay out of future scans, and you can restore any of
          them later from there.
        </span>
        <button
          type="button"
          className="wendle-btn wendle-btn--sm wendle-btn--secondary"
          disabled={api.loading}
          onClick={() => void api.dismissAll((q) => window.confirm(q))}
        >
          Dismiss all
        </button>
      </div>
      {byIdleStartDesc(api.proposals).map((i) => (
        <ProposalCard key={i} p={api.proposals[i]} idx={i} api={api} aliases={aliases} onConfigureLabel={onConfigureLabel} />
      ))}
    </div>
  );
}

export function DismissedView({ api }: { api: DecisionsApi }) {
  const dismissed = api.decisions.filter((d) => d.status === 'dismissed');
  if (dismissed.length === 0) return <p className="wendle-muted">No dismissed proposals.</p>;
  return (
    <div className="wendle-proposals">
      <p className="wendle-muted">
        Dismissed proposals stay out of the Proposed inbox even after rescan. They are kept here for audit and for future
        &quot;I changed my mind&quot; recovery.
      </p>
      {byIdleStartDesc(dismissed).map((i) => {
        const d = dismissed[i];
        return (
          <div key={d.id} className="wendle-pcard wendle-pcard--faded" data-decision={d.id}>
            <strong className="wendle-muted">{dismissedTitle(d)}</strong>
            <span className="wendle-muted">{dismissedDates(d)}</span>
            <button
              type="button"
              className="wendle-btn wendle-btn--sm wendle-btn--secondary"
              title="Delete the dismissal — this proposal will surface again on the next Scan transactions"
              onClick={() => void api.restore(d.id)}
            >
              Restore
            </button>
          </div>
        );
      })}
    </div>
  );
}
