// How a Structure write ends: a failure opens the read-only notice for the demo
// refusal or shows its text in the status banner; a success empties the banner
// after a while.
import { classifyError, errorText, type ErrorKind } from '../lib/errors';

export interface FailureShown {
  /** The banner text for any failure but the demo refusal (default "✗ <error>"). */
  text?: string;
  /** How long it shows (default 3 seconds). */
  ms?: number;
  /** Names the failure in the console. */
  log?: string;
  /** Empties the banner before the read-only notice opens. */
  clearBanner?: boolean;
}

export interface WriteOutcome {
  fail(err: unknown, shown?: FailureShown): void;
  /** Empties the banner `ms` from now. */
  later(ms: number): void;
}

export function writeOutcome(setStatus: (text: string, clearAfterMs?: number) => void, showReadOnlyNotice: (kind: ErrorKind) => void): WriteOutcome {
  return {
    fail: (err, { text = `✗ ${errorText(err)}`, ms = 3000, log, clearBanner = false } = {}) => {
      if (log) console.error(log, err);
      if (classifyError(err)) {
        if (clearBanner) setStatus('');
        showReadOnlyNotice('demo_readonly');
      } else setStatus(text, ms);
    },
    later: (ms) => {
      window.setTimeout(() => setStatus(''), ms);
    },
  };
}
