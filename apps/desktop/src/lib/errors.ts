// Reading the errors that commands reject with. The bridge rejects with the
// error's display text; anything else (an Error object) is read through its message.

export const DEMO_READONLY_TEXT = 'demo portfolio is read-only';

export type ErrorKind = 'demo_readonly';

export function errorText(err: unknown): string {
  if (typeof err === 'string') return err;
  if (err && typeof err === 'object' && 'message' in err && typeof err.message === 'string') {
    return err.message;
  }
  return String(err);
}

/** "demo_readonly" when the error is the demo database's refusal of a write, wherever the text sits. */
export function classifyError(err: unknown): ErrorKind | undefined {
  return errorText(err).includes(DEMO_READONLY_TEXT) ? 'demo_readonly' : undefined;
}
