// Reading category texts ("<investment type> - <main category>" or a plain main
// category) and the two-level tree of the Categories (Classification) view.
import type { PortfolioSymbol } from './types';

export const UNCATEGORIZED = '__uncategorized__';
export const UNCLASSIFIED = 'Unclassified';
export const STANDARD_TYPES = [
  'ETF',
  'Stock',
  'Financial Stock',
  'Mutual fund',
  'Bond',
  'Municipal Bond',
  'Treasuries',
  'Cash-like Assets',
];

type SymbolLike = Pick<PortfolioSymbol, 'symbol' | 'category' | 'totalValue'> & { rows?: unknown[] };

export function isUncategorized(category: string | null | undefined): boolean {
  if (category === null || category === undefined) return true;
  const t = category.trim();
  return t === '' || t === 'Unknown';
}

/** The first part and the rest (joined again), both trimmed; null when the text has no " - ". */
function splitFirst(text: string): { first: string; rest: string } | null {
  const parts = text.split(' - ');
  if (parts.length < 2) return null;
  return { first: parts[0].trim(), rest: parts.slice(1).join(' - ').trim() };
}

/** The explicit categories plus every main category a categorized symbol names. */
export function knownMainCategories(explicit: string[], symbols: SymbolLike[]): Set<string> {
  const known = new Set(explicit);
  for (const s of symbols) {
    if (isUncategorized(s.category)) continue;
    const t = (s.category as string).trim();
    const split = splitFirst(t);
    known.add(split ? split.rest : t);
  }
  return known;
}

export interface CategoryReading {
  main: string;
  type: string;
}

export function readCategory(category: string, known: Set<string>): CategoryReading {
  const t = category.trim();
  const split = splitFirst(t);
  if (split && known.has(split.rest)) return { main: split.rest, type: split.first };
  return { main: t, type: UNCLASSIFIED };
}

export interface TypeNode {
  value: number;
  count: number;
  symbols: string[];
}

export interface MainNode {
  value: number;
  count: number;
  types: Map<string, TypeNode>;
}

export type CategoryTree = Map<string, MainNode>;

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function buildCategoryTree(
  symbols: SymbolLike[],
  explicit: string[],
  customTypes: Record<string, string[]>,
): CategoryTree {
  const known = knownMainCategories(explicit, symbols);
  const tree: CategoryTree = new Map();
  const main = (name: string) => {
    let m = tree.get(name);
    if (!m) tree.set(name, (m = { value: 0, count: 0, types: new Map() }));
    return m;
  };
  const type = (m: MainNode, name: string) => {
    let t = m.types.get(name);
    if (!t) m.types.set(name, (t = { value: 0, count: 0, symbols: [] }));
    return t;
  };
  for (const s of symbols) {
    const r = isUncategorized(s.category)
      ? { main: UNCATEGORIZED, type: UNCLASSIFIED }
      : readCategory(s.category as string, known);
    const m = main(r.main);
    const t = type(m, r.type);
    const value = num(s.totalValue);
    const count = s.rows?.length ?? 0;
    m.value += value;
    m.count += count;
    t.value += value;
    t.count += count;
    t.symbols.push(s.symbol);
  }
  for (const [m, types] of Object.entries(customTypes)) for (const t of types) type(main(m), t);
  for (const e of explicit) main(e);
  return tree;
}

/** Entries largest value first (ties keep their order). */
export function byValue<T extends { value: number }>(m: Map<string, T>): [string, T][] {
  return [...m.entries()].sort((a, b) => b[1].value - a[1].value);
}

/** The non-standard investment types the symbols' categories name, merged into `existing` (nothing removed). */
export function gatherCustomTypes(symbols: SymbolLike[], existing: Record<string, string[]>): Record<string, string[]> {
  const next: Record<string, string[]> = {};
  for (const [k, v] of Object.entries(existing)) next[k] = [...v];
  let changed = false;
  for (const s of symbols) {
    if (!s.category) continue;
    const split = splitFirst(s.category.trim());
    if (!split || STANDARD_TYPES.includes(split.first)) continue;
    const list = (next[split.rest] ??= []);
    if (!list.includes(split.first)) {
      list.push(split.first);
      changed = true;
    }
  }
  return changed ? next : existing;
}

/** The category text a symbol gets when dropped on main category `main` (or on its type card `type`). */
export function categoryAfterDrop(current: string | null | undefined, main: string, type: string | undefined, known: Set<string>): string {
  if (type !== undefined) return type === UNCLASSIFIED ? main : `${type} - ${main}`;
  const c = current ?? '';
  const split = splitFirst(c.trim());
  const cur = split && known.has(split.rest) ? { main: split.rest, type: split.first } : { main: c, type: UNCLASSIFIED };
  if (main === cur.main) return c;
  return cur.type !== UNCLASSIFIED ? `${cur.type} - ${main}` : main;
}

/** The updates that rename investment type `oldType` of `main` to `newType`. */
export function renameTypeUpdates(
  symbols: SymbolLike[],
  main: string,
  oldType: string,
  newType: string,
): { symbol: string; newCategory: string }[] {
  const out: { symbol: string; newCategory: string }[] = [];
  const target = `${newType} - ${main}`;
  for (const s of symbols) {
    if (isUncategorized(s.category)) continue;
    const t = (s.category as string).trim();
    const split = splitFirst(t);
    if (split ? split.first === oldType && split.rest === main : oldType === UNCLASSIFIED && t === main) {
      out.push({ symbol: s.symbol, newCategory: target });
    }
  }
  return out;
}

/** The "Category Summation" report of the tree; percents of the total T ("0.0" when T is 0). */
export function categoryMarkdown(tree: CategoryTree, total: number, generated: string): string {
  const money = (v: number) => `$${v.toLocaleString(undefined, { maximumFractionDigits: 2 })}`;
  const pct = (v: number) => (total > 0 ? ((v / total) * 100).toFixed(1) : '0.0');
  const mains = byValue(tree);
  const lines = [
    '# Category Summation Report',
    '',
    `Generated: ${generated}`,
    '',
    `**Total Portfolio Value:** ${money(total)}`,
    '',
    '## Categories',
    '',
    '| Category | Value | % of Portfolio | Holdings |',
    '|----------|-------|----------------|----------|',
    ...mains.map(([name, m]) => `| ${name} | ${money(m.value)} | ${pct(m.value)}% | ${m.count} |`),
    '',
    '## Investment Types by Category',
    '',
  ];
  for (const [name, m] of mains) {
    lines.push(`### ${name}`, '');
    for (const [t, node] of byValue(m.types)) {
      lines.push(`- **${t}**: ${money(node.value)} (${pct(node.value)}%, ${node.count} holdings)`);
      if (node.symbols.length > 0) lines.push(`  - Symbols: ${node.symbols.join(', ')}`);
    }
    lines.push('');
  }
  return lines.join('\n');
}
