/*
 * The page's only door to the backend.
 *
 * The desktop shell injects, before any page script runs, one frozen object:
 *
 *   window.__WENDLE_BRIDGE__ = Object.freeze({
 *     invoke(cmd: string, args: object): Promise<any>,
 *       // resolves with the command's JSON reply (null for "nothing"),
 *       // rejects with the error's display text (a string)
 *     openDialog(options: {
 *       multiple?: boolean, directory?: boolean, title?: string,
 *       filters?: { name: string, extensions: string[] }[],
 *     }): Promise<string | string[] | null>,
 *       // the native open dialog: one path, a list of paths, or null when cancelled
 *   })
 *
 * With no such object the page runs as a web preview: `isDesktop` is false, the
 * loaders and actions check it and do nothing, and a call that is made anyway
 * rejects with NO_BRIDGE. See apps/desktop/BRIDGE.md.
 */

import type { ArgsParam, CommandName, DirectCommand, ReplyOf, SourceCommand } from './lib/commands';
import type { DataSource } from './lib/types';

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  multiple?: boolean;
  directory?: boolean;
  title?: string;
  filters?: DialogFilter[];
}

export interface WendleBridge {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  openDialog(options: DialogOptions): Promise<string | string[] | null>;
}

declare global {
  interface Window {
    __WENDLE_BRIDGE__?: WendleBridge;
  }
}

export const NO_BRIDGE = 'desktop bridge unavailable';

function bridge(): WendleBridge | undefined {
  const b = typeof window === 'undefined' ? undefined : window.__WENDLE_BRIDGE__;
  return b && typeof b.invoke === 'function' ? b : undefined;
}

/** True when the desktop shell's bridge is present; fixed for the page's life. */
export const isDesktop: boolean = bridge() !== undefined;

function send<C extends CommandName>(cmd: C, args: Record<string, unknown>): Promise<ReplyOf<C>> {
  const b = bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  return b.invoke(cmd, args) as Promise<ReplyOf<C>>;
}

/** Sends a command exactly as given (no `source`): it acts on the portfolio database. */
export function invokeDirect<C extends DirectCommand>(cmd: C, ...[args]: ArgsParam<C>): Promise<ReplyOf<C>> {
  return send(cmd, { ...args });
}

/** Sends a command with `source` added ("Demo" or "Portfolio", never absent). */
export function invokeWithSource<C extends SourceCommand>(
  source: DataSource,
  cmd: C,
  ...[args]: ArgsParam<C>
): Promise<ReplyOf<C>> {
  return send(cmd, { ...args, source });
}

/** The native open dialog; null when cancelled. */
export function openDialog(options: DialogOptions): Promise<string | string[] | null> {
  const b = bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  return b.openDialog(options);
}
