// The Decisions tab's proposals: dismissing one or all of them, and the
// confirmation form that turns one into a decision of the ledger.
import { useRef, useState } from 'react';
import {
  confirmInput,
  dismissAllQuestion,
  dismissInput,
  type ConfirmForm,
  type DecisionsSubTab,
} from '../lib/decisions';
import type { ConfirmedDecision, ProposedDecisionDto } from '../lib/decisionTypes';
import { failureReason } from '../lib/errors';
import type { Invoke } from '../lib/replies';
import type { DecisionLedger } from './useDecisionLedger';

export interface ProposalDeps {
  proposals: ProposedDecisionDto[];
  setProposals(update: (ps: ProposedDecisionDto[]) => ProposedDecisionDto[]): void;
  setError(text: string | null): void;
  setLoading(on: boolean): void;
  setSubTab(t: DecisionsSubTab): void;
  cashLineOf(accountId: string): string | null;
  ledger: Pick<DecisionLedger, 'reloadAfterWrite' | 'loadCounterfactuals' | 'decisionsRef'>;
  checkSplits(symbols: string[], report: boolean, ready?: Promise<unknown>): Promise<void>;
}

export function useProposalActions(invoke: Invoke, deps: ProposalDeps) {
  const { proposals, setProposals, setError, setLoading, setSubTab, cashLineOf, ledger, checkSplits } = deps;
  const [form, setForm] = useState<ConfirmForm | null>(null);
  const [saving, setSaving] = useState(false);

  // Read at call time by the actions, so that they act on the latest list and form.
  const proposalsRef = useRef(proposals);
  proposalsRef.current = proposals;
  const formRef = useRef(form);
  formRef.current = form;

  const dismiss = async (idx: number) => {
    const p = proposalsRef.current[idx];
    if (!p) return;
    try {
      await invoke('dismiss_proposal', { input: dismissInput(p, cashLineOf(p.account_id)) });
    } catch (err) {
      setError(failureReason(err));
      return;
    }
    setProposals((ps) => ps.filter((x) => x !== p));
    await ledger.reloadAfterWrite();
  };

  const dismissAll = async (ask: (question: string) => boolean) => {
    const all = proposalsRef.current;
    if (!ask(dismissAllQuestion(all.length))) return;
    setLoading(true);
    setError(null);
    // Each proposal whose dismissal was stored leaves the list, also when others
    // fail: listed again, a second "Dismiss all" would store it twice.
    const results = await Promise.allSettled(all.map((p) => invoke('dismiss_proposal', { input: dismissInput(p, cashLineOf(p.account_id)) })));
    const done = new Set(all.filter((_, i) => results[i].status === 'fulfilled'));
    setProposals((ps) => ps.filter((p) => !done.has(p)));
    await ledger.reloadAfterWrite();
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    if (failed) setError(failureReason(failed.reason));
    setLoading(false);
  };

  const confirmForm = async () => {
    const f = formRef.current;
    const p = f ? proposalsRef.current[f.proposalIdx] : undefined;
    if (!f || !p) return;
    setSaving(true);
    let confirmed: ConfirmedDecision;
    try {
      confirmed = await invoke('confirm_allocation_decision', { input: confirmInput(p, f) });
    } catch (err) {
      setError(failureReason(err));
      setSaving(false);
      return;
    }
    // Stored: the dialog closes at once; the verdict waits for the splits of
    // the symbols the decision reaches, checked next.
    setProposals((ps) => ps.filter((_, i) => i !== f.proposalIdx));
    setForm(null);
    setSubTab('decisions');
    setSaving(false);
    const symbols = Array.isArray(confirmed?.symbols) ? confirmed.symbols : [];
    const id = typeof confirmed?.id === 'number' ? confirmed.id : undefined;
    const shown = ledger.reloadAfterWrite().then((listed) => ledger.loadCounterfactuals(listed ?? ledger.decisionsRef.current, id));
    await (symbols.length > 0 ? checkSplits(symbols, true, shown) : shown);
  };

  return { form, saving, openForm: setForm, editForm: setForm, dismiss, dismissAll, confirmForm };
}
