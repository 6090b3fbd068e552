// Number formats shared by the screens (en-US digit grouping).

/** "$" and the amount rounded to whole dollars: 12345.6 -> "$12,346", -5 -> "-$5". */
export function formatWholeDollars(value: number): string {
  const rounded = Math.round(Number.isFinite(value) ? value : 0);
  const body = Math.abs(rounded).toLocaleString('en-US');
  return rounded < 0 ? `-$${body}` : `$${body}`;
}

/** Number of distinct account names over all rows of the symbols. */
export function distinctAccounts(symbols: { rows?: { account: string }[] }[]): number {
  const names = new Set<string>();
  for (const s of symbols) for (const r of s.rows ?? []) names.add(r.account);
  return names.size;
}
