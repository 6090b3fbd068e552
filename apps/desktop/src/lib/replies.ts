// How the page sends a command and reads a list reply or a figure in one.
import type { ArgsParam, DirectCommand, ReplyOf, SourceCommand } from './commands';

/** Sends one command of the map with its arguments, adding the data source, and answers its reply. */
export type Invoke = <C extends SourceCommand>(cmd: C, ...args: ArgsParam<C>) => Promise<ReplyOf<C>>;

/** As Invoke, without the data source: the command acts on the portfolio database. */
export type InvokeDirect = <C extends DirectCommand>(cmd: C, ...args: ArgsParam<C>) => Promise<ReplyOf<C>>;

/** A list reply as the page reads it: anything but an array reads as no items. */
export const list = <T,>(v: readonly T[] | null | undefined): T[] => (Array.isArray(v) ? (v as T[]) : []);

/** A reply's figure that is a finite number (null, missing, text or NaN are not). */
export const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
