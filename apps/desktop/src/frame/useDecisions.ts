// The Decisions tab's state, held by the frame so that the
// sub-tab, the open lineages and the fetch marks outlive the tab: the proposals,
// the decisions and their counterfactuals, the daily price refresh, and every
// write the tab sends (delete, dismiss, confirm, restore). Failures land in the
// one error line; those writes do not test the data source first, so the demo
// source's refusal shows there too. The price refresh and the per-symbol price
// fetch are blocked on the demo like the page's other writes (the read-only
// notice), and each source keeps its own refresh time.
import { useEffect, useRef, useState } from 'react';
import type { DataSource } from '../bridge';
import {
  confirmInput,
  dismissAllQuestion,
  dismissInput,
  refreshDue,
  refreshFetchedSomething,
  refreshFailureText,
  parseStoredTime,
  splitsUnchecked,
  type ConfirmForm,
  type CounterfactualEntry,
  type CounterfactualMap,
  type DecisionDto,
  type DecisionsSubTab,
  type ProposedDecisionDto,
  type RefreshPricesSummary,
} from '../lib/decisions';
import { errorText } from '../lib/errors';
import {
  browserStorage,
  decisionPricesKey,
  KEY_LEDGER_SORT,
  parseLedgerSort,
  readRaw,
  writeRaw,
  type LedgerSort,
} from '../lib/preferences';
import { list, type Invoke } from '../lib/replies';

export interface DeleteRequest {
  id: number;
  label: string;
}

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
  const [decisions, setDecisions] = useState<DecisionDto[]>([]);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [counterfactuals, setCounterfactuals] = useState<CounterfactualMap>({});
  const [lineageOpen, setLineageOpen] = useState<Record<number, boolean>>({});
  const [deleteRequest, setDeleteRequest] = useState<DeleteRequest | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [fetching, setFetching] = useState<Record<string, boolean>>({});
  const [refreshing, setRefreshing] = useState(false);
  const [updatedAt, setUpdatedAt] = useState<Record<DataSource, number | null>>(() => ({
    Portfolio: parseStoredTime(readRaw(browserStorage, decisionPricesKey('Portfolio'))),
    Demo: parseStoredTime(readRaw(browserStorage, decisionPricesKey('Demo'))),
  }));
  const pricesUpdatedAt = updatedAt[source];
  const [sort, setSortState] = useState<LedgerSort>(() => parseLedgerSort(readRaw(browserStorage, KEY_LEDGER_SORT)));
  const [form, setForm] = useState<ConfirmForm | null>(null);
  const [saving, setSaving] = useState(false);

  // Read at call time by the actions, so that they act on the latest lists.
  const proposalsRef = useRef(proposals);
  proposalsRef.current = proposals;
  const decisionsRef = useRef(decisions);
  decisionsRef.current = decisions;
  const formRef = useRef(form);
  formRef.current = form;
  const refreshingRef = useRef(false);
  const updatedAtRef = useRef(pricesUpdatedAt);
  updatedAtRef.current = pricesUpdatedAt;
  // Whether the last counterfactuals read name splits not yet checked, and the
  // sources on which that has already started a refresh while the page is open.
  const splitsUncheckedRef = useRef(false);
  const uncheckedRefreshed = useRef(new Set<DataSource>());

  /** Answers the list it read. */
  const reloadDecisions = async (): Promise<DecisionDto[]> => {
    const loaded = list<DecisionDto>(await invoke('list_allocation_decisions', { status: null }));
    setDecisions(loaded);
    return loaded;
  };

  // After a write that succeeded: a failed reload is reported, but never makes
  // the write look failed (a retry would store it twice). Answers the list, or
  // null when it could not be read.
  const reloadAfterWrite = async (): Promise<DecisionDto[] | null> => {
    try {
      return await reloadDecisions();
    } catch (err) {
      setError(errorText(err));
      return null;
    }
  };

  // The counterfactuals of the confirmed decisions (and of `alsoId`, a decision
  // just confirmed), all at once; the map is replaced when all have answered.
  const loadCounterfactuals = async (loaded: DecisionDto[], alsoId?: number) => {
    const ids = loaded.filter((d) => d.status === 'confirmed').map((d) => d.id);
    if (alsoId !== undefined && !ids.includes(alsoId)) ids.push(alsoId);
    const entries = await Promise.all(
      ids.map(async (id): Promise<[number, CounterfactualEntry]> => {
        try {
          return [id, await invoke('get_counterfactual', { decisionId: id })];
        } catch (err) {
          return [id, { error: errorText(err) }];
        }
      }),
    );
    splitsUncheckedRef.current = entries.some(([, e]) => splitsUnchecked(e).length > 0);
    setCounterfactuals(Object.fromEntries(entries));
  };

  /** Answers the decisions it loaded, or null when the list failed. */
  const loadDecisions = async (rescan: boolean): Promise<DecisionDto[] | null> => {
    setLoading(true);
    setError(null);
    try {
      const [decisionReply, proposalReply] = await Promise.all([
        invoke('list_allocation_decisions', { status: null }),
        rescan ? invoke('propose_allocation_decisions', { accountId: null, lookbackDays: 365 }) : undefined,
      ]);
      if (rescan) setProposals(list<ProposedDecisionDto>(proposalReply));
      const loaded = list<DecisionDto>(decisionReply);
      setDecisions(loaded);
      await loadCounterfactuals(loaded);
      return loaded;
    } catch (err) {
      setError(errorText(err));
      return null;
    } finally {
      setLoading(false);
    }
  };

  // A refresh changes prices only: when some arrived, the counterfactuals are read
  // again (the list stays as it is); when none did, nothing is read and no time stored.
  const refreshDecisionPrices = async () => {
    if (refuseDemoWrite()) return;
    const refreshedSource = source;
    refreshingRef.current = true;
    setRefreshing(true);
    setError(null);
    try {
      let summary: RefreshPricesSummary;
      try {
        summary = await invoke('refresh_decision_source_prices');
      } catch (err) {
        setError(errorText(err));
        return;
      }
      if (refreshFetchedSomething(summary)) {
        await loadCounterfactuals(decisionsRef.current);
        const now = Date.now();
        setUpdatedAt((m) => ({ ...m, [refreshedSource]: now }));
        writeRaw(browserStorage, decisionPricesKey(refreshedSource), String(now));
      }
      const failed = refreshFailureText(summary);
      if (failed) setError(failed);
    } finally {
      refreshingRef.current = false;
      setRefreshing(false);
    }
  };

  // Opening the tab (and a change of source while it is open): load, then the
  // first visit of the day refreshes the source prices when there is something
  // to refresh (a confirmed decision), unless the tab was left or the source
  // switched before the load ended. So does a visit that finds splits not yet
  // checked (a database from before the checks were kept, a confirmation while
  // the chart service was down), once per source while the page is open, so
  // that a service that stays down is not asked on every visit. The demo is
  // read-only: it is never refreshed.
  useEffect(() => {
    if (!active) return;
    let current = true;
    void loadDecisions(false).then((loaded) => {
      if (!current || refreshingRef.current || source === 'Demo') return;
      if (!loaded?.some((d) => d.status === 'confirmed')) return;
      const unchecked = splitsUncheckedRef.current && !uncheckedRefreshed.current.has(source);
      if (!unchecked && !refreshDue(updatedAtRef.current, new Date())) return;
      if (splitsUncheckedRef.current) uncheckedRefreshed.current.add(source);
      void refreshDecisionPrices();
    });
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs when the tab opens or the source changes; the loaders are new each render and read the latest state when called
  }, [active, source]);

  const setSort = (s: LedgerSort) => {
    setSortState(s);
    writeRaw(browserStorage, KEY_LEDGER_SORT, JSON.stringify(s));
  };

  // A fetch also asks the splits of every decision its symbol reaches, so every
  // confirmed decision's counterfactual is read again.
  const fetchPrice = async (decisionId: number, symbol: string) => {
    if (refuseDemoWrite()) return;
    setFetching((f) => ({ ...f, [symbol]: true }));
    try {
      try {
        await invoke('fetch_current_price', { symbol });
      } catch (err) {
        setCounterfactuals((m) => ({ ...m, [decisionId]: { ...m[decisionId], error: errorText(err) } }));
        return;
      }
      await loadCounterfactuals(decisionsRef.current, decisionId);
    } finally {
      setFetching((f) => ({ ...f, [symbol]: false }));
    }
  };

  const confirmDelete = async () => {
    if (!deleteRequest) return;
    setDeleting(true);
    try {
      await invoke('delete_allocation_decision', { id: deleteRequest.id });
    } catch (err) {
      setError(errorText(err));
      setDeleting(false);
      return;
    }
    await reloadAfterWrite();
    setDeleteRequest(null);
    setDeleting(false);
  };

  const dismiss = async (idx: number) => {
    const p = proposalsRef.current[idx];
    if (!p) return;
    try {
      await invoke('dismiss_proposal', { input: dismissInput(p, cashLineOf(p.account_id)) });
    } catch (err) {
      setError(errorText(err));
      return;
    }
    setProposals((ps) => ps.filter((x) => x !== p));
    await reloadAfterWrite();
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
    await reloadAfterWrite();
    const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
    if (failed) setError(errorText(failed.reason));
    setLoading(false);
  };

  const restore = async (id: number) => {
    try {
      await invoke('delete_allocation_decision', { id });
    } catch (err) {
      setError(errorText(err));
      return;
    }
    await reloadAfterWrite();
  };

  const confirmForm = async () => {
    const f = formRef.current;
    const p = f ? proposalsRef.current[f.proposalIdx] : undefined;
    if (!f || !p) return;
    setSaving(true);
    let id: unknown;
    try {
      id = await invoke('confirm_allocation_decision', { input: confirmInput(p, f) });
    } catch (err) {
      setError(errorText(err));
      setSaving(false);
      return;
    }
    setProposals((ps) => ps.filter((_, i) => i !== f.proposalIdx));
    // The confirmation asked the splits of every decision it reaches: every
    // confirmed decision's counterfactual is read again, the new one's too.
    const listed = await reloadAfterWrite();
    await loadCounterfactuals(listed ?? decisionsRef.current, typeof id === 'number' ? id : undefined);
    setForm(null);
    setSubTab('decisions');
    setSaving(false);
  };

  return {
    subTab,
    proposals,
    decisions,
    loading,
    error,
    counterfactuals,
    lineageOpen,
    deleteRequest,
    deleting,
    fetching,
    refreshing,
    pricesUpdatedAt,
    sort,
    form,
    saving,
    setSubTab,
    setSort,
    toggleLineage: (id) => setLineageOpen((m) => ({ ...m, [id]: !m[id] })),
    loadDecisions,
    refreshDecisionPrices,
    fetchPrice,
    requestDelete: setDeleteRequest,
    confirmDelete,
    dismiss,
    dismissAll,
    restore,
    openForm: setForm,
    editForm: setForm,
    confirmForm,
    cashLineOf,
  };
}
