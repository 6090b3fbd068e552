// How a write ends: a failure opens the read-only notice for the demo refusal
// or shows why in the status banner; a success empties the banner after a while.
import { classifyError, failureReason, failureText, type ErrorKind } from '../lib/errors';

/** How long a failure shows in the banner when the action names no other time: long enough to read it. */
export const FAILURE_SHOWN_MS = 8000;

export interface FailureShown {
  /** What failed, as the banner leads with it ("Failed to rename category"); without one the banner shows the reason alone. */
  action?: string;
  /** How long it shows (default FAILURE_SHOWN_MS). */
  ms?: number;
  /** Names the failure in the console. */
  log?: string;
  /** Empties the banner before the read-only notice opens. */
  clearBanner?: boolean;
}

export interface WriteOutcome {
  /** Shows "✗ <action>: <the reason>" (lib/errors.ts's failureText), or "✗ <the reason>" without an action. */
  fail(err: unknown, shown?: FailureShown): void;
  /** Empties the banner `ms` from now. */
  later(ms: number): void;
}

export function writeOutcome(setStatus: (text: string, clearAfterMs?: number) => void, showReadOnlyNotice: (kind: ErrorKind) => void): WriteOutcome {
  return {
    fail: (err, { action, ms = FAILURE_SHOWN_MS, log, clearBanner = false } = {}) => {
      if (log) console.error(log, err);
      if (classifyError(err)) {
        if (clearBanner) setStatus('');
        showReadOnlyNotice('demo_readonly');
      } else setStatus(`✗ ${action ? failureText(action, err) : failureReason(err)}`, ms);
    },
    later: (ms) => {
      window.setTimeout(() => setStatus(''), ms);
    },
  };
}
