// The Decisions tab's state, held by the frame so that the
// sub-tab, the open lineages and the fetch marks outlive the tab, joined from
// its three parts: the ledger of decisions and their counterfactuals with its
// writes (useDecisionLedger), the proposals with their dismissals and the
// confirmation form (useProposalActions), and the prices (useDecisionPrices).
// Failures land in the one error line; the ledger's and the proposals' writes
// do not test the data source first, so the demo source's refusal shows there
// too. The price refresh, the per-symbol price fetch and the split checks
// (useSplitChecks) are blocked on the demo like the page's other writes (the
// read-only notice), and each source keeps its own refresh time.
import { useEffect, useRef, useState } from 'react';
import type { DataSource } from '../lib/types';
import {
  refreshDue,
  type ConfirmForm,
  type CounterfactualMap,
  type DecisionsSubTab,
} from '../lib/decisions';
import type { DecisionDto, ProposedDecisionDto } from '../lib/decisionTypes';
import type { LedgerSort } from '../lib/preferences';
import type { Invoke } from '../lib/replies';
import { useDecisionLedger, type DeleteRequest } from './useDecisionLedger';
import { useDecisionPrices } from './useDecisionPrices';
import { useProposalActions } from './useProposalActions';
import { RECHECK_MS, useSplitChecks } from './useSplitChecks';

export interface DecisionsApi {
  subTab: DecisionsSubTab;
  proposals: ProposedDecisionDto[];
  decisions: DecisionDto[];
  loading: boolean;
  error: string | null;
  counterfactuals: CounterfactualMap;
  lineageOpen: Record<number, boolean>;
  deleteRequest: DeleteRequest | null;
  deleting: boolean;
  fetching: Record<string, boolean>;
  /** The decisions whose "Fetch prices" has answered. */
  pricesAsked: Record<number, boolean>;
  /** The symbols whose splits are being checked. */
  checking: string[];
  refreshing: boolean;
  pricesUpdatedAt: number | null;
  sort: LedgerSort;
  form: ConfirmForm | null;
  saving: boolean;

  setSubTab(t: DecisionsSubTab): void;
  setSort(s: LedgerSort): void;
  toggleLineage(id: number): void;
  loadDecisions(rescan: boolean): Promise<DecisionDto[] | null>;
  refreshDecisionPrices(): Promise<void>;
  fetchPrice(decisionId: number, symbol: string): Promise<void>;
  /** "Fetch prices" on a decision without a price day: asks its symbols again. */
  fetchDecisionPrices(decisionId: number, symbols: string[]): Promise<void>;
  /** Checks the splits (and last prices) of `symbols`; `report` shows what failed in the error line. */
  checkSplits(symbols: string[], report: boolean, ready?: Promise<unknown>): Promise<void>;
  requestDelete(r: DeleteRequest | null): void;
  confirmDelete(): Promise<void>;
  dismiss(idx: number): Promise<void>;
  dismissAll(ask: (question: string) => boolean): Promise<void>;
  restore(id: number): Promise<void>;
  openForm(form: ConfirmForm | null): void;
  editForm(form: ConfirmForm): void;
  confirmForm(): Promise<void>;
  /** The account's own cash line, which names a trim to cash by default. */
  cashLineOf(accountId: string): string | null;
}

export function useDecisions(
  invoke: Invoke,
  source: DataSource,
  active: boolean,
  refuseDemoWrite: () => boolean,
  cashLineOf: (accountId: string) => string | null,
): DecisionsApi {
  const [subTab, setSubTab] = useState<DecisionsSubTab>('proposed');
  const [proposals, setProposals] = useState<ProposedDecisionDto[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ledger = useDecisionLedger(invoke, { setError, setLoading, setProposals });
  const checks = useSplitChecks(invoke, source, refuseDemoWrite, setError, ledger);
  const prices = useDecisionPrices(invoke, source, refuseDemoWrite, setError, ledger, checks.checkSplits);
  const proposalActions = useProposalActions(invoke, {
    proposals,
    setProposals,
    setError,
    setLoading,
    setSubTab,
    cashLineOf,
    ledger,
    checkSplits: checks.checkSplits,
  });
  const { loadDecisions } = ledger;
  const { refreshingRef, updatedAtRef, refreshDecisionPrices } = prices;
  // The latest check of unchecked symbols, for the timer.
  const recheck = useRef(checks.recheckUnchecked);
  recheck.current = checks.recheckUnchecked;

  // Opening the tab (and a change of source while it is open): load, then the
  // first visit of the day refreshes the source prices when there is something
  // to refresh (a confirmed decision), unless the tab was left or the source
  // switched before the load ended. The symbols whose splits are not yet
  // checked (a database from before the checks were kept, a confirmation while
  // the chart service was down) are asked then and every minute while the tab
  // is shown. The demo is read-only: it is never refreshed nor checked.
  useEffect(() => {
    if (!active) return;
    let current = true;
    void loadDecisions(false).then((loaded) => {
      if (!current || source === 'Demo') return;
      if (!loaded?.some((d) => d.status === 'confirmed')) return;
      recheck.current();
      if (refreshingRef.current || !refreshDue(updatedAtRef.current, new Date())) return;
      void refreshDecisionPrices();
    });
    const timer = setInterval(() => recheck.current(), RECHECK_MS);
    return () => {
      current = false;
      clearInterval(timer);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs when the tab opens or the source changes; the loaders are new each render and read the latest state when called
  }, [active, source]);

  return {
    subTab,
    proposals,
    decisions: ledger.decisions,
    loading,
    error,
    counterfactuals: ledger.counterfactuals,
    lineageOpen: ledger.lineageOpen,
    deleteRequest: ledger.deleteRequest,
    deleting: ledger.deleting,
    fetching: prices.fetching,
    pricesAsked: prices.pricesAsked,
    checking: checks.checking,
    refreshing: prices.refreshing,
    pricesUpdatedAt: prices.pricesUpdatedAt,
    sort: ledger.sort,
    form: proposalActions.form,
    saving: proposalActions.saving,
    setSubTab,
    setSort: ledger.setSort,
    toggleLineage: ledger.toggleLineage,
    loadDecisions,
    refreshDecisionPrices,
    fetchPrice: prices.fetchPrice,
    fetchDecisionPrices: prices.fetchDecisionPrices,
    checkSplits: checks.checkSplits,
    requestDelete: ledger.requestDelete,
    confirmDelete: ledger.confirmDelete,
    dismiss: proposalActions.dismiss,
    dismissAll: proposalActions.dismissAll,
    restore: ledger.restore,
    openForm: proposalActions.openForm,
    editForm: proposalActions.editForm,
    confirmForm: proposalActions.confirmForm,
    cashLineOf,
  };
}
