// The Decisions tab's checks of stock splits: the symbols being checked (their
// decisions show "Checking splits: …" where the verdict will stand), the check
// of given symbols, and the repeated check of the symbols still unchecked, each
// asked at most once a minute by the page itself. A check that got an answer
// re-reads the counterfactuals the tab shows, and the symbols it answered leave
// the error line ("Splits not checked: …"), which goes when none is left. The
// demo source is never checked.
import { useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { checkFailureText, followCheck } from '../lib/decisions';
import type { SplitCheckSummary } from '../lib/decisionTypes';
import { failureReason } from '../lib/errors';
import type { Invoke } from '../lib/replies';
import type { DataSource } from '../lib/types';
import type { DecisionLedger } from './useDecisionLedger';

/** How long the page waits before it asks one unchecked symbol again. */
export const RECHECK_MS = 60_000;

export function useSplitChecks(
  invoke: Invoke,
  source: DataSource,
  refuseDemoWrite: () => boolean,
  setError: Dispatch<SetStateAction<string | null>>,
  ledger: Pick<DecisionLedger, 'decisionsRef' | 'loadCounterfactuals' | 'uncheckedRef'>,
) {
  const [checking, setChecking] = useState<string[]>([]);
  // The symbols the error line names as not checked.
  const listed = useRef<[string, string][]>([]);
  // When the page last asked each symbol.
  const askedAt = useRef(new Map<string, number>());
  // How many checks are asking each symbol: two checks may share one, and a
  // symbol is being checked until the last of them ends.
  const asking = useRef(new Map<string, number>());
  const countChecks = (symbols: string[], by: 1 | -1) => {
    for (const s of symbols) {
      const n = (asking.current.get(s) ?? 0) + by;
      if (n > 0) asking.current.set(s, n);
      else asking.current.delete(s);
    }
    setChecking([...asking.current.keys()]);
  };

  /**
   * Checks `symbols`; `report` puts a refusal or the symbols left unchecked in
   * the error line. The symbols show as being checked at once; the request
   * waits for `ready` (a read of the list the check's answer is shown on).
   */
  const checkSplits = async (symbols: string[], report: boolean, ready?: Promise<unknown>) => {
    if (symbols.length === 0) return;
    if (report ? refuseDemoWrite() : source === 'Demo') return;
    const now = Date.now();
    for (const s of symbols) askedAt.current.set(s, now);
    countChecks(symbols, 1);
    try {
      await ready;
      let summary: SplitCheckSummary;
      try {
        summary = await invoke('check_decision_splits', { symbols });
      } catch (err) {
        if (report) setError(failureReason(err));
        return;
      }
      // Only an answer changes what the counterfactuals read.
      if (Array.isArray(summary?.symbols_answered) && summary.symbols_answered.length > 0) await ledger.loadCounterfactuals(ledger.decisionsRef.current);
      const shown = checkFailureText({ symbols_answered: [], symbols_not_answered: listed.current });
      listed.current = followCheck(listed.current, summary, report);
      const line = checkFailureText({ symbols_answered: [], symbols_not_answered: listed.current });
      // The line follows the answers while it is the one shown; a reported
      // check that left symbols unchecked shows it in any case.
      setError((current) => (current === shown ? line : report && line ? line : current));
    } finally {
      countChecks(symbols, -1);
    }
  };

  /** Checks the unchecked symbols of the counterfactuals last read that the page has not asked within a minute. */
  const recheckUnchecked = () => {
    const now = Date.now();
    const due = ledger.uncheckedRef.current.filter((s) => now - (askedAt.current.get(s) ?? -Infinity) >= RECHECK_MS);
    void checkSplits(due, false);
  };

  return { checking, checkSplits, recheckUnchecked };
}
