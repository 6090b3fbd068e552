// How the page sends a command and reads a list reply or a figure in one.

/** Sends one command with its arguments and answers its reply. */
export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

/** A reply read as a list: anything but an array reads as no items. */
export const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** A reply's figure that is a finite number (null, missing, text or NaN are not). */
export const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
