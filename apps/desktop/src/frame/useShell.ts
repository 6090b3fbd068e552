// The frame's own state: the data source and the two ways to send a command,
// the active tab, the status banner, the read-only notice and the text size.
// Every command the page sends goes through the two invokers made here, so a
// write of any screen that waits for the portfolio file shows in the one
// banner (lib/slowWrites.ts).
import { useEffect, useRef, useState } from 'react';
import { invokeDirect as bridgeInvokeDirect, invokeWithSource } from '../bridge';
import type { DataSource } from '../lib/types';
import type { ErrorKind } from '../lib/errors';
import type { Invoke, InvokeDirect } from '../lib/replies';
import { SAVING_TEXT, slowWrites } from '../lib/slowWrites';
import { writeOutcome } from './writeOutcome';
import { KEY_TEXT_SIZE, TEXT_SIZE_PX, browserStorage, readDataSource, readTextSize, writeRaw, type TextSize } from '../lib/preferences';
import type { TabId } from './tabs';

export interface Shell {
  source: DataSource;
  /** Set at once by a change of source, so that every call after it follows the switch. */
  sourceRef: { current: DataSource };
  setSource(next: DataSource): void;
  /** Through the invoker: `source` is added, bound to the data source at the time of the call. */
  invoke: Invoke;
  /** Direct: the arguments exactly as given, so the command acts on the portfolio database. */
  invokeDirect: InvokeDirect;
  activeTab: TabId;
  setActiveTab(tab: TabId): void;
  /** The status banner's text, empty when none; SAVING_TEXT while `saving`. */
  status: string;
  /** True while a write has been slow to answer (lib/slowWrites.ts); the banner above a screen without one of its own (App.tsx) shows `status`. */
  saving: boolean;
  /** Shows a text in the status banner; with `clearAfterMs`, a timer empties it then, whatever it shows. */
  setStatus(text: string, clearAfterMs?: number): void;
  /**
   * Shows why a write failed in the status banner, "✗ <action>: <the reason>"
   * (lib/errors.ts's failureText), for a while; the demo refusal opens the
   * read-only notice instead.
   */
  showFailure(action: string, err: unknown): void;
  notice: ErrorKind | null;
  showReadOnlyNotice(kind: ErrorKind): void;
  closeNotice(): void;
  /** The demo write guard: on the demo source opens the notice and answers true (send nothing). */
  refuseDemoWrite(): boolean;
  textSize: TextSize;
  setTextSize(size: TextSize): void;
}

export function useShell(): Shell {
  const [source, setSource] = useState<DataSource>(() => readDataSource());
  const [activeTab, setActiveTabState] = useState<TabId>('portfolio');
  const [status, setStatusText] = useState('');
  const [notice, setNotice] = useState<ErrorKind | null>(null);
  const [textSize, setTextSize] = useState<TextSize>(() => readTextSize());
  const [slowCount, setSlowCount] = useState(0);
  const [writes] = useState(() => slowWrites(setSlowCount));

  // The invoker reads the source at call time, so a loader started before a
  // switch still sends the source it was started for, and every later call
  // follows the switch.
  const sourceRef = useRef(source);
  sourceRef.current = source;

  useEffect(() => {
    document.documentElement.style.setProperty('--base-font-size', `${TEXT_SIZE_PX[textSize]}px`);
    writeRaw(browserStorage, KEY_TEXT_SIZE, textSize);
  }, [textSize]);

  const setStatus = (text: string, clearAfterMs?: number) => {
    setStatusText(text);
    if (clearAfterMs !== undefined) window.setTimeout(() => setStatusText(''), clearAfterMs);
  };

  return {
    source,
    sourceRef,
    setSource,
    invoke: (cmd, ...args) => writes.track(cmd, invokeWithSource(sourceRef.current, cmd, ...args)),
    invokeDirect: (cmd, ...args) => writes.track(cmd, bridgeInvokeDirect(cmd, ...args)),
    activeTab,
    setActiveTab: (tab) => {
      setActiveTabState(tab);
      setStatusText('');
    },
    status: slowCount > 0 ? SAVING_TEXT : status,
    saving: slowCount > 0,
    setStatus,
    showFailure: (action, err) => writeOutcome(setStatus, setNotice).fail(err, { action }),
    notice,
    showReadOnlyNotice: (kind) => setNotice(kind),
    closeNotice: () => setNotice(null),
    refuseDemoWrite: () => {
      if (sourceRef.current !== 'Demo') return false;
      setNotice('demo_readonly');
      return true;
    },
    textSize,
    setTextSize,
  };
}
