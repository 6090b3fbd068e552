// How the page sends a command and reads a list reply.

/** Sends one command with its arguments and answers its reply. */
export type Invoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

/** A reply read as a list: anything but an array reads as no items. */
export const list = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);
