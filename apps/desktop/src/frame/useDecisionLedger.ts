// The Decisions tab's ledger: the stored decisions, their counterfactuals, the
// open lineages, the ledger's sort, and the writes that change the list
// (delete and restore). A failure lands in the tab's one error line.
import { useRef, useState } from 'react';
import { splitsUnchecked, type CounterfactualMap } from '../lib/decisions';
import type { CounterfactualEntry, DecisionDto, ProposedDecisionDto } from '../lib/decisionTypes';
import { failureReason } from '../lib/errors';
import { browserStorage, KEY_LEDGER_SORT, parseLedgerSort, readRaw, writeRaw, type LedgerSort } from '../lib/preferences';
import { list, type Invoke } from '../lib/replies';

export interface DeleteRequest {
  id: number;
  label: string;
}

/** What the ledger shares with the rest of the tab. */
export interface LedgerDeps {
  setError(text: string | null): void;
  setLoading(on: boolean): void;
  setProposals(list: ProposedDecisionDto[]): void;
}

export function useDecisionLedger(invoke: Invoke, { setError, setLoading, setProposals }: LedgerDeps) {
  const [decisions, setDecisions] = useState<DecisionDto[]>([]);
  const [counterfactuals, setCounterfactuals] = useState<CounterfactualMap>({});
  const [lineageOpen, setLineageOpen] = useState<Record<number, boolean>>({});
  const [deleteRequest, setDeleteRequest] = useState<DeleteRequest | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [sort, setSortState] = useState<LedgerSort>(() => parseLedgerSort(readRaw(browserStorage, KEY_LEDGER_SORT)));

  // Read at call time by the actions, so that they act on the latest list.
  const decisionsRef = useRef(decisions);
  decisionsRef.current = decisions;
  // The symbols whose splits the last counterfactuals read name as not yet checked.
  const uncheckedRef = useRef<string[]>([]);

  /** Answers the list it read. */
  const reloadDecisions = async (): Promise<DecisionDto[]> => {
    const loaded = list(await invoke('list_allocation_decisions', { status: null }));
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
      setError(failureReason(err));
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
          return [id, { error: failureReason(err) }];
        }
      }),
    );
    uncheckedRef.current = [...new Set(entries.flatMap(([, e]) => splitsUnchecked(e)))].sort();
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
      if (rescan) setProposals(list(proposalReply));
      const loaded = list(decisionReply);
      setDecisions(loaded);
      await loadCounterfactuals(loaded);
      return loaded;
    } catch (err) {
      setError(failureReason(err));
      return null;
    } finally {
      setLoading(false);
    }
  };

  const confirmDelete = async () => {
    if (!deleteRequest) return;
    setDeleting(true);
    try {
      await invoke('delete_allocation_decision', { id: deleteRequest.id });
    } catch (err) {
      setError(failureReason(err));
      setDeleting(false);
      return;
    }
    await reloadAfterWrite();
    setDeleteRequest(null);
    setDeleting(false);
  };

  const restore = async (id: number) => {
    try {
      await invoke('delete_allocation_decision', { id });
    } catch (err) {
      setError(failureReason(err));
      return;
    }
    await reloadAfterWrite();
  };

  const setSort = (s: LedgerSort) => {
    setSortState(s);
    writeRaw(browserStorage, KEY_LEDGER_SORT, JSON.stringify(s));
  };

  return {
    decisions,
    decisionsRef,
    uncheckedRef,
    counterfactuals,
    setCounterfactuals,
    lineageOpen,
    toggleLineage: (id: number) => setLineageOpen((m) => ({ ...m, [id]: !m[id] })),
    deleteRequest,
    requestDelete: setDeleteRequest,
    deleting,
    sort,
    setSort,
    loadDecisions,
    loadCounterfactuals,
    reloadAfterWrite,
    confirmDelete,
    restore,
  };
}

export type DecisionLedger = ReturnType<typeof useDecisionLedger>;
