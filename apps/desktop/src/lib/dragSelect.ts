// Chip selection and drop targets of the Structure tab's drag and drop.
// Drop targets carry a typed description, so a category named like a pool or a
// sleeve (or holding "::") is never mistaken for one.

export type DropTarget =
  | { kind: 'sleeve'; sleeveId: string }
  | { kind: 'unsleeve' }
  | { kind: 'uncategorize' }
  | { kind: 'category'; main: string; type?: string };

/** The identifier of a drop target, as the page names it. */
export function dropTargetId(t: DropTarget): string {
  switch (t.kind) {
    case 'sleeve':
      return `sleeve-${t.sleeveId}`;
    case 'unsleeve':
      return '__unsleeve__';
    case 'uncategorize':
      return '__uncategorize__';
    case 'category':
      return `category:${JSON.stringify(t.type === undefined ? [t.main] : [t.main, t.type])}`;
  }
}

/** True on macOS: the platform or, failing that, the user agent names "mac" in any case. */
export function isMac(platform: string | undefined, userAgent: string | undefined): boolean {
  return (platform ?? '').toLowerCase().includes('mac') || (userAgent ?? '').toLowerCase().includes('mac');
}

export function detectMac(): boolean {
  if (typeof navigator === 'undefined') return false;
  return isMac(navigator.platform, navigator.userAgent);
}

export const modifierName = (mac: boolean) => (mac ? '⌘' : 'Ctrl');

/** Whether the event holds the multi-select modifier (meta on macOS, Ctrl elsewhere). */
export const hasModifier = (e: { metaKey: boolean; ctrlKey: boolean }, mac: boolean) => (mac ? e.metaKey : e.ctrlKey);

/** The selection with `symbol` added at the end or taken out. */
export function toggleSelection(selection: string[], symbol: string): string[] {
  return selection.includes(symbol) ? selection.filter((s) => s !== symbol) : [...selection, symbol];
}

/** The selection a drag starts with: unchanged when it holds the chip, else the chip alone. */
export const selectionOnDragStart = (selection: string[], symbol: string) =>
  selection.includes(symbol) ? selection : [symbol];

/** The symbols a drop moves: the whole selection (in its order) when it holds the dragged chip. */
export const symbolsToMove = (selection: string[], dragged: string) =>
  selection.includes(dragged) ? selection : [dragged];

/** "<symbol>" for one symbol, "<n> symbols" for several. */
export const symbolsText = (symbols: string[]) => (symbols.length === 1 ? symbols[0] : `${symbols.length} symbols`);
