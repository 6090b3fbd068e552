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

// The kinds the backend's texts begin with, which tell the user nothing.
const INTERNAL_KINDS = ['core error: ', 'csv parse error: ', 'io error: ', 'i/o error: '];

// The folders of an absolute path: a "/" at the start of the text or after a
// blank, a quote or "(", then folder names ending in "/" (a name may hold
// blanks, not ": ", a quote or a line break). What stays is the file's name.
const FOLDERS = /(^|[\s"'(])\/(?:(?:(?!: )[^/"'\n])*\/)*/g;

/**
 * Why a command failed, in the backend's own words for the window: without
 * the internal kinds in front and with each file's path shortened to its
 * name ("core error: csv parse error: /home/u/Downloads/p.csv: line 3 ..."
 * reads "p.csv: line 3 ...").
 */
export function failureReason(err: unknown): string {
  let text = errorText(err).trim();
  const kindInFront = () => INTERNAL_KINDS.find((k) => text.startsWith(k));
  for (let kind = kindInFront(); kind; kind = kindInFront()) text = text.slice(kind.length);
  return text.replace(FOLDERS, '$1');
}

/** An action's failure line: "<lead>: <the reason>", or "<lead>." when the error gives none. */
export function failureText(lead: string, err: unknown): string {
  const reason = failureReason(err);
  return reason ? `${lead}: ${reason}` : `${lead}.`;
}
