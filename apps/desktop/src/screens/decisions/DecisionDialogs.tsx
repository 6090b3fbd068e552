// The two dialogs of the Decisions tab: deleting a confirmed decision, and
// confirming a proposal after adjusting its name, notes and leg attributions.
import { useState } from 'react';
import { Modal } from '../../components/Modal';
import { attributedSum, confirmSubtitle, typedAmount, type ConfirmForm } from '../../lib/decisions';
import type { ProposedDecisionDto, ProposedLegDto } from '../../lib/decisionTypes';
import type { DecisionsApi } from '../../frame/useDecisions';

export function DeleteDialog({ api }: { api: DecisionsApi }) {
  const req = api.deleteRequest;
  if (!req) return null;
  return (
    <Modal title="Delete allocation decision?" className="wendle-modal--delete" onDismiss={() => !api.deleting && api.requestDelete(null)}>
      <p>
        <strong>{req.label}</strong>
      </p>
      <p className="wendle-muted">
        This removes the confirmed decision and its leg attributions. The underlying transactions are kept and the proposal
        will surface again on the next <em>Scan transactions</em>.
      </p>
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--secondary" disabled={api.deleting} onClick={() => api.requestDelete(null)}>
          Cancel
        </button>
        <button type="button" className="wendle-btn wendle-btn--danger" disabled={api.deleting} onClick={() => void api.confirmDelete()}>
          {api.deleting ? 'Deleting…' : 'Delete'}
        </button>
      </div>
    </Modal>
  );
}

function LegRows({ form, action, drafts, onEdit }: {
  form: ConfirmForm;
  action: 'SELL' | 'BUY';
  drafts: Record<number, string>;
  onEdit: (index: number, text: string) => void;
}) {
  const kind = action === 'SELL' ? 'proceeds' : 'cost';
  return (
    <>
      {form.legs.map((l: ProposedLegDto, i) =>
        (action === 'SELL') !== (l.action_type === 'SELL') ? null : (
          <div key={`${l.transaction_id}-${i}`} className="wendle-confirm__leg">
            <span className="wendle-muted">{l.order_date}</span>
            <strong>{l.symbol}</strong>
            <span className="wendle-muted numeric">
              ${Math.abs(l.amount).toFixed(2)} {kind}
            </span>
            <label>
              attributed{' '}
              <input
                type="number"
                step="0.01"
                className="wendle-input wendle-confirm__amount"
                aria-label={`Attributed ${l.symbol} ${l.order_date}`}
                value={drafts[i] ?? String(l.amount_attributed)}
                onChange={(e) => onEdit(i, e.target.value)}
              />
            </label>
          </div>
        ),
      )}
    </>
  );
}

export function ConfirmDialog({ api }: { api: DecisionsApi }) {
  const form = api.form;
  const p = form ? api.proposals[form.proposalIdx] : undefined;
  if (!form || !p) return null;
  return <ConfirmDialogBody api={api} form={form} p={p} />;
}

function ConfirmDialogBody({ api, form, p }: { api: DecisionsApi; form: ConfirmForm; p: ProposedDecisionDto }) {
  // The typed texts of the amount fields, while the form holds their numbers;
  // they live as long as the dialog is open.
  const [drafts, setDrafts] = useState<Record<number, string>>({});

  const edit = (index: number, text: string) => {
    setDrafts((d) => ({ ...d, [index]: text }));
    api.editForm({ ...form, legs: form.legs.map((l, i) => (i === index ? { ...l, amount_attributed: typedAmount(text) } : l)) });
  };
  const close = () => api.openForm(null);

  return (
    <Modal title="Confirm allocation decision" className="wendle-modal--confirm" onDismiss={close}>
      <p className="wendle-muted">
        {confirmSubtitle(p, api.cashLineOf(p.account_id))}
      </p>
      <label className="wendle-confirm__field">
        Name
        <input className="wendle-input" value={form.name} onChange={(e) => api.editForm({ ...form, name: e.target.value })} />
      </label>
      <label className="wendle-confirm__field">
        Notes
        <textarea className="wendle-input" rows={2} value={form.notes} onChange={(e) => api.editForm({ ...form, notes: e.target.value })} />
      </label>
      <h4 className="wendle-confirm__heading">
        Sources (sells) — attributed ${attributedSum(form.legs, 'SELL').toFixed(2)}
      </h4>
      <LegRows form={form} action="SELL" drafts={drafts} onEdit={edit} />
      <h4 className="wendle-confirm__heading">
        Destinations (buys) — attributed ${attributedSum(form.legs, 'BUY').toFixed(2)}
      </h4>
      <LegRows form={form} action="BUY" drafts={drafts} onEdit={edit} />
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--secondary" disabled={api.saving} onClick={close}>
          Cancel
        </button>
        <button type="button" className="wendle-btn wendle-btn--accent" disabled={api.saving} onClick={() => void api.confirmForm()}>
          {api.saving ? 'Saving…' : 'Confirm decision'}
        </button>
      </div>
    </Modal>
  );
}
