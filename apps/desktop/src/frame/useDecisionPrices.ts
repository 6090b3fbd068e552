// The Decisions tab's prices: the daily refresh of the decisions' source prices,
// the fetch of one symbol's price, and a decision's "Fetch prices" (the check of
// its symbols, which brings their last closes), each followed by the
// counterfactuals it changes. All are blocked on the demo like the page's other
// writes (the read-only notice), and each source keeps its own refresh time.
import { useRef, useState } from 'react';
import type { DataSource } from '../lib/types';
import { parseStoredTime, refreshFailureText, refreshFetchedSomething } from '../lib/decisions';
import type { RefreshPricesSummary } from '../lib/decisionTypes';
import { failureReason } from '../lib/errors';
import { browserStorage, decisionPricesKey, readRaw, writeRaw } from '../lib/preferences';
import type { Invoke } from '../lib/replies';
import type { DecisionLedger } from './useDecisionLedger';

export function useDecisionPrices(
  invoke: Invoke,
  source: DataSource,
  refuseDemoWrite: () => boolean,
  setError: (text: string | null) => void,
  ledger: Pick<DecisionLedger, 'decisionsRef' | 'loadCounterfactuals' | 'setCounterfactuals'>,
  checkSplits: (symbols: string[], report: boolean) => Promise<void>,
) {
  const [fetching, setFetching] = useState<Record<string, boolean>>({});
  // The decisions whose "Fetch prices" has answered: their cards say what came back.
  const [pricesAsked, setPricesAsked] = useState<Record<number, boolean>>({});
  const [refreshing, setRefreshing] = useState(false);
  const [updatedAt, setUpdatedAt] = useState<Record<DataSource, number | null>>(() => ({
    Portfolio: parseStoredTime(readRaw(browserStorage, decisionPricesKey('Portfolio'))),
    Demo: parseStoredTime(readRaw(browserStorage, decisionPricesKey('Demo'))),
  }));
  const pricesUpdatedAt = updatedAt[source];
  const refreshingRef = useRef(false);
  const updatedAtRef = useRef(pricesUpdatedAt);
  updatedAtRef.current = pricesUpdatedAt;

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
        setError(failureReason(err));
        return;
      }
      if (refreshFetchedSomething(summary)) {
        await ledger.loadCounterfactuals(ledger.decisionsRef.current);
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

  // A fetch also asks the splits of every decision its symbol reaches, so every
  // confirmed decision's counterfactual is read again.
  const fetchPrice = async (decisionId: number, symbol: string) => {
    if (refuseDemoWrite()) return;
    setFetching((f) => ({ ...f, [symbol]: true }));
    try {
      try {
        await invoke('fetch_current_price', { symbol });
      } catch (err) {
        ledger.setCounterfactuals((m) => ({ ...m, [decisionId]: { ...m[decisionId], error: failureReason(err) } }));
        return;
      }
      await ledger.loadCounterfactuals(ledger.decisionsRef.current, decisionId);
    } finally {
      setFetching((f) => ({ ...f, [symbol]: false }));
    }
  };

  // A decision's "Fetch prices": its symbols are asked again (the check stores
  // their last closes and re-reads the counterfactuals when something came).
  const fetchDecisionPrices = async (decisionId: number, symbols: string[]) => {
    setPricesAsked((m) => ({ ...m, [decisionId]: false }));
    try {
      await checkSplits(symbols, true);
    } finally {
      setPricesAsked((m) => ({ ...m, [decisionId]: true }));
    }
  };

  return {
    fetching,
    refreshing,
    refreshingRef,
    pricesUpdatedAt,
    updatedAtRef,
    refreshDecisionPrices,
    fetchPrice,
    pricesAsked,
    fetchDecisionPrices,
  };
}
