// The Decisions tab's arithmetic and texts: a decision's path, dates and idle
// days, its held course against the counterfactual, the ledger's sort and
// totals, and the proposals' titles, confidence, default names and the decision
// input built from them. The figures themselves come from the commands; this
// only sums, orders and formats them.
import { isCashLine } from './cashLine';
import { isFiniteNumber } from './replies';
import type {
  ConfidenceFactors,
  ConfirmDecisionInput,
  ConfirmLegInput,
  CounterfactualEntry,
  CounterfactualSourceDto,
  DecisionDto,
  DecisionLegDto,
  ProposedDecisionDto,
  ProposedLegDto,
  RefreshPricesSummary,
  SplitCheckSummary,
} from './decisionTypes';
import type { LedgerSort } from './preferences';

export type DecisionsSubTab = 'proposed' | 'decisions' | 'dismissed';

// ---- formats -----------------------------------------------------------------

type Num = number | null | undefined;


/** "—" for none; else "−" (U+2212) for a negative amount, "$" and the amount with exactly two decimals. */
export function formatDecisionMoney(v: Num, locale?: string): string {
  if (!isFiniteNumber(v)) return '—';
  const body = Math.abs(v).toLocaleString(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  return `${v < 0 ? '\u2212' : ''}$${body}`;
}

/** Money with "+" in front when 0 or more (the deltas). */
export function formatSignedMoney(v: Num, locale?: string): string {
  if (!isFiniteNumber(v)) return '—';
  return `${v >= 0 ? '+' : ''}${formatDecisionMoney(v, locale)}`;
}

/** "—" for none; else "+" when 0 or more, two decimals and "%". */
export function formatDecisionPercent(v: Num): string {
  if (!isFiniteNumber(v)) return '—';
  return `${v >= 0 ? '+' : ''}${v.toFixed(2)}%`;
}

export const SIGN_NONE = '#4a5568';
export const SIGN_GAIN = '#16a34a';
export const SIGN_LOSS = '#9f7d7d';

export function signColor(v: Num): string {
  if (!isFiniteNumber(v)) return SIGN_NONE;
  return v >= 0 ? SIGN_GAIN : SIGN_LOSS;
}

// ---- per decision ------------------------------------------------------------

function distinct(values: string[]): string[] {
  return [...new Set(values)];
}

const legSymbols = (d: DecisionDto, role: string) => distinct(d.legs.filter((l) => l.role === role).map((l) => l.symbol));

/** "AAA, BBB → CCC / DDD", or "… → Cash/MM" for a decision that kept its proceeds in cash. */
export function pathText(d: DecisionDto): string {
  const dest = d.destination_type === 'cash' ? 'Cash/MM' : legSymbols(d, 'destination').join(' / ');
  return `${legSymbols(d, 'source').join(', ')} → ${dest}`;
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/** Year, month and day of a "YYYY-MM-DD" text (anything after the day is ignored); null when it is none. */
export function parseYmd(text: string | null | undefined): { y: number; m: number; d: number } | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? '');
  if (!match) return null;
  const [y, m, d] = [Number(match[1]), Number(match[2]), Number(match[3])];
  if (m < 1 || m > 12 || d < 1 || d > 31) return null;
  return { y, m, d };
}

/** "Jan 2024–Mar 2024", one month alone when both dates fall in it, "—" when a date is missing. */
export function dateRangeText(start: string | null | undefined, end: string | null | undefined): string {
  const a = parseYmd(start);
  const b = parseYmd(end);
  if (!a || !b) return '—';
  const label = (p: { y: number; m: number }) => `${MONTHS[p.m - 1]} ${p.y}`;
  return a.y === b.y && a.m === b.m ? label(a) : `${label(a)}–${label(b)}`;
}

/** Whole days from start to end, at least 0; null when a date is missing. */
export function idleDays(start: string | null | undefined, end: string | null | undefined): number | null {
  const a = parseYmd(start);
  const b = parseYmd(end);
  if (!a || !b) return null;
  const ms = Date.UTC(b.y, b.m - 1, b.d) - Date.UTC(a.y, a.m - 1, a.d);
  return Math.max(0, Math.round(ms / 86_400_000));
}

const hasCounterfactual = (cf: CounterfactualEntry | undefined): cf is CounterfactualEntry & { sources: CounterfactualSourceDto[] } =>
  !!cf && Array.isArray(cf.sources);

/** What the sold shares would be worth had they been held: the sum of the sources' values (a missing one counts 0). */
export function heldCourse(cf: CounterfactualEntry | undefined): number | null {
  if (!hasCounterfactual(cf)) return null;
  return cf.sources.reduce((sum, s) => sum + (isFiniteNumber(s.counterfactual_value) ? s.counterfactual_value : 0), 0);
}

export function needsPrice(cf: CounterfactualEntry | undefined): boolean {
  return (cf?.price_needed_symbols?.length ?? 0) > 0;
}

/** The decision's symbols whose splits are not yet checked (none when the reply does not say). */
export function splitsUnchecked(cf: CounterfactualEntry | undefined): string[] {
  return Array.isArray(cf?.splits_unchecked_symbols) ? cf.splits_unchecked_symbols : [];
}

/** A decision one of whose sales brought no cash (its Amount 0 or below): nothing to compare. */
export function noProceeds(cf: CounterfactualEntry | undefined): boolean {
  return cf?.no_proceeds === true;
}

/** "No proceeds to compare" for such a decision; null otherwise. */
export function noProceedsText(cf: CounterfactualEntry | undefined): string | null {
  return noProceeds(cf) ? 'No proceeds to compare' : null;
}

/** A reply that names no day both sides could be valued on (a reply without the field names none). */
export function noCommonDay(cf: CounterfactualEntry | undefined): boolean {
  return hasCounterfactual(cf) && cf.valued_on === null;
}

const newestDays = (cf: CounterfactualEntry | undefined): [string, string | null][] =>
  Array.isArray(cf?.newest_price_days) ? cf.newest_price_days : [];

const lastTradeDay = (cf: CounterfactualEntry | undefined): string | null =>
  typeof cf?.last_trade_day === 'string' ? cf.last_trade_day : null;

/**
 * Why no day values the decision, naming each symbol's newest price day:
 * "No price since the decision (2026-11-12): QDP 2026-11-02, QSP 2026-11-02"
 * when a symbol has no price from its last trade day on, else "No common
 * price day: QVTI 2026-06-30, QXRT 2026-12-17". Null when there is a day or a
 * symbol has no price at all.
 */
export function noCommonDayText(cf: CounterfactualEntry | undefined): string | null {
  return missingDay(cf)?.text ?? null;
}

function missingDay(cf: CounterfactualEntry | undefined): { since: boolean; text: string } | null {
  if (!noCommonDay(cf)) return null;
  const days = newestDays(cf);
  if (days.length === 0 || days.some(([, day]) => !day)) return null;
  const listed = days.map(([symbol, day]) => `${symbol} ${day}`).join(', ');
  const last = lastTradeDay(cf);
  if (last !== null && days.some(([, day]) => (day ?? '') < last)) {
    return { since: true, text: `No price since the decision (${last}): ${listed}` };
  }
  return { since: false, text: `No common price day: ${listed}` };
}

/** What the price service said of the decision's symbols that have no price at all ("No price for QNOD: …"); null when nothing. */
export function noPriceText(cf: CounterfactualEntry | undefined): string | null {
  const sentences = Array.isArray(cf?.no_price_sentences) ? cf.no_price_sentences : [];
  return sentences.length > 0 ? sentences.join('; ') : null;
}

/** Why a decision has no price to be valued with: the service's word on a symbol without any, else the day it lacks. */
export function missingPriceText(cf: CounterfactualEntry | undefined): string | null {
  return noPriceText(cf) ?? noCommonDayText(cf);
}

/**
 * The ledger's "Delta $" for a decision without a verdict: the service's word on
 * a symbol without any price, "Price needed", "Splits not checked" (a needed
 * price comes first: its fetch also checks the splits), the decision's lack of
 * a price since it was made, or "No common price day".
 */
export function ledgerMissingText(cf: CounterfactualEntry | undefined): string {
  const service = noPriceText(cf);
  if (service !== null) return service;
  if (needsPrice(cf)) return 'Price needed';
  if (splitsUnchecked(cf).length > 0) return 'Splits not checked';
  const day = missingDay(cf);
  return day?.since ? day.text : 'No common price day';
}

/** "No price returned for QNOD, QDP": the symbols still without a price from the decision's last trade day on; null when none. */
export function noPriceReturnedText(cf: CounterfactualEntry | undefined): string | null {
  const last = lastTradeDay(cf);
  const missing = newestDays(cf)
    .filter(([, day]) => !day || (last !== null && day < last))
    .map(([symbol]) => symbol);
  return missing.length > 0 ? `No price returned for ${missing.join(', ')}` : null;
}

/** "Valued at prices of 2026-12-17"; null without a day. */
export function valuedOnText(cf: CounterfactualEntry | undefined): string | null {
  return typeof cf?.valued_on === 'string' ? `Valued at prices of ${cf.valued_on}` : null;
}

/**
 * A decision shows no verdict while a sold symbol needs a price, a symbol's
 * splits are not yet checked, or no day has a price of every symbol: its
 * two sides might not be counted on one footing; nor ever when a sale of it
 * brought no proceeds.
 */
export function withoutVerdict(cf: CounterfactualEntry | undefined): boolean {
  return noProceeds(cf) || needsPrice(cf) || splitsUnchecked(cf).length > 0 || noCommonDay(cf);
}

/**
 * Actual and held course as a decision card shows them: no figure that rests
 * on an unknown split or price, and neither for a decision without proceeds. The actual value is "—" while a bought symbol
 * is unchecked (or has no price: the reply has none then); the held course
 * while a sold one is unchecked or unpriced, or there is no common day. The
 * ledger hides both while the decision has no verdict, so that its row and
 * its totals agree.
 */
export function shownValues(cf: CounterfactualEntry | undefined, d?: DecisionDto): { actual: number | null; held: number | null } {
  if (noProceeds(cf)) return { actual: null, held: null };
  const unchecked = new Set(splitsUnchecked(cf));
  const sides = (role: string) => (d ? legSymbols(d, role) : []);
  const bought = d?.destination_type === 'cash' ? [] : sides('destination');
  const sold = hasCounterfactual(cf) ? cf.sources.map((s) => s.symbol) : sides('source');
  const actual = cf?.actual_value;
  const actualKnown = isFiniteNumber(actual) && !bought.some((s) => unchecked.has(s));
  const heldKnown = !needsPrice(cf) && !noCommonDay(cf) && !sold.some((s) => unchecked.has(s));
  return { actual: actualKnown ? actual : null, held: heldKnown ? heldCourse(cf) : null };
}

/** The verdict a card or ledger row shows: the delta and its percent, none while the decision has no verdict. */
export function shownDelta(cf: CounterfactualEntry | undefined): { delta: number | null; pct: number | null } {
  if (withoutVerdict(cf)) return { delta: null, pct: null };
  const delta = cf?.decision_delta;
  const pct = cf?.decision_delta_percent;
  return { delta: isFiniteNumber(delta) ? delta : null, pct: isFiniteNumber(pct) ? pct : null };
}

/** The symbols of a decision, either side (a cash decision's destination is no symbol), alphabetically. */
export function decisionSymbols(d: DecisionDto): string[] {
  const bought = d.destination_type === 'cash' ? [] : legSymbols(d, 'destination');
  return distinct([...legSymbols(d, 'source'), ...bought]).sort();
}

/** "Checking splits: A, B" on a decision that holds one of the symbols being checked; null otherwise. */
export function checkingText(d: DecisionDto, checking: string[]): string | null {
  const own = new Set(decisionSymbols(d));
  return checking.some((s) => own.has(s)) ? `Checking splits: ${checking.join(', ')}` : null;
}

/** The error line after a check that left some symbols unchecked; null when all were answered. */
export function checkFailureText(summary: SplitCheckSummary | null | undefined): string | null {
  const failed = Array.isArray(summary?.symbols_not_answered) ? summary.symbols_not_answered : [];
  if (failed.length === 0) return null;
  return `Splits not checked: ${failed.map(([symbol, reason]) => `${symbol} (${reason})`).join(', ')}`;
}

/**
 * The symbols the error line names as not checked after another check: those
 * it answered leave it; a reported check (the confirmation's, "Check splits
 * now") adds those it left unchecked, with its reason, after the ones kept.
 */
export function followCheck(
  listed: [string, string][],
  summary: SplitCheckSummary | null | undefined,
  report: boolean,
): [string, string][] {
  const answered = new Set(Array.isArray(summary?.symbols_answered) ? summary.symbols_answered : []);
  const failed = Array.isArray(summary?.symbols_not_answered) ? summary.symbols_not_answered : [];
  const reasons = new Map(failed);
  const kept: [string, string][] = listed
    .filter(([symbol]) => !answered.has(symbol))
    .map(([symbol, reason]) => [symbol, report ? (reasons.get(symbol) ?? reason) : reason]);
  if (!report) return kept;
  const named = new Set(kept.map(([symbol]) => symbol));
  return [...kept, ...failed.filter(([symbol]) => !named.has(symbol))];
}

/** The label of a deletion request: path, " • ", date range. */
export function deleteLabel(d: DecisionDto): string {
  return `${pathText(d)} • ${dateRangeText(d.idle_start, d.idle_end)}`;
}

/** The name line of a decision card, or null when it is absent or the generic "Decision #<id>". */
export function nameLine(d: DecisionDto): string | null {
  if (!d.name || d.name === `Decision #${d.id}`) return null;
  return d.name;
}

/** One line of the lineage: quantity, price, amount and attributed dollars of a leg. */
export function lineageFigures(leg: DecisionLegDto): string {
  const kind = leg.role === 'source' ? 'proceeds' : 'cost';
  const attributed = isFiniteNumber(leg.amount_attributed) ? leg.amount_attributed : 0;
  return (
    `${Math.abs(leg.quantity).toFixed(4)} sh @ $${leg.price.toFixed(2)} ` +
    `$${Math.abs(leg.amount).toFixed(2)} ${kind} · $${attributed.toFixed(2)} attributed`
  );
}

/** A share count or factor with at most four decimals and no trailing zeros: 10, 23.4211. */
const shortNumber = (v: number) => String(Number(v.toFixed(4)));

/** "10 sh sold · ×40 after splits" for a sold symbol that split since; null when its factor is 1 or none. */
export function splitFactorText(s: CounterfactualSourceDto): string | null {
  const factor = s.split_factor;
  if (!isFiniteNumber(factor) || factor === 1 || !isFiniteNumber(s.attributed_shares)) return null;
  return `${shortNumber(s.attributed_shares)} sh sold · ×${shortNumber(factor)} after splits`;
}

// ---- ledger ------------------------------------------------------------------

export type LedgerKey = 'dateRange' | 'actual' | 'deltaPct' | 'deltaDollar';
export type CounterfactualMap = Record<number, CounterfactualEntry | undefined>;

/** The value a decision is sorted by; undefined for none. */
export function sortValue(d: DecisionDto, key: string, cfs: CounterfactualMap): string | number | undefined {
  const cf = cfs[d.id];
  const num = (v: unknown) => (isFiniteNumber(v) ? v : undefined);
  switch (key) {
    case 'dateRange':
      return d.idle_start || d.confirmed_at || d.created_at || '';
    case 'actual':
      return num(cf?.actual_value);
    case 'deltaPct':
      return num(shownDelta(cf).pct);
    case 'deltaDollar':
      return num(shownDelta(cf).delta);
    default:
      return undefined;
  }
}

/** The decisions in ledger order: those without a value last in either direction, ties in list order. */
export function sortLedger(list: DecisionDto[], sort: LedgerSort, cfs: CounterfactualMap): DecisionDto[] {
  const keyed = list.map((d, i) => ({ d, i, v: sortValue(d, sort.key, cfs) }));
  const sign = sort.dir === 'desc' ? -1 : 1;
  keyed.sort((a, b) => {
    if (a.v === undefined || b.v === undefined) {
      if (a.v === undefined && b.v === undefined) return a.i - b.i;
      return a.v === undefined ? 1 : -1;
    }
    const c =
      typeof a.v === 'number' && typeof b.v === 'number' ? a.v - b.v : String(a.v).localeCompare(String(b.v));
    return c !== 0 ? sign * c : a.i - b.i;
  });
  return keyed.map((k) => k.d);
}

/** A click on a sortable heading: the current key flips; another starts ascending for dates, else descending. */
export function nextLedgerSort(current: LedgerSort, key: LedgerKey): LedgerSort {
  if (current.key === key) return { key, dir: current.dir === 'asc' ? 'desc' : 'asc' };
  return { key, dir: key === 'dateRange' ? 'asc' : 'desc' };
}

export interface LedgerTotals {
  count: number;
  /** The decisions summed: those with an actual value, a source and a verdict. */
  counted: number;
  excluded: boolean;
  /** Whether the summed decisions are valued on more than one day. */
  severalDays: boolean;
  /** The sums and deltas, none when nothing is counted. */
  actual: number | null;
  held: number | null;
  deltaDollar: number | null;
  deltaPct: number | null;
}

/** Sums over the decisions whose counterfactual has an actual value, a source and a verdict (withoutVerdict). */
export function ledgerTotals(list: DecisionDto[], cfs: CounterfactualMap): LedgerTotals {
  let actual = 0;
  let held = 0;
  let counted = 0;
  const days = new Set<string>();
  for (const d of list) {
    const cf = cfs[d.id];
    if (!hasCounterfactual(cf) || !isFiniteNumber(cf.actual_value) || cf.sources.length === 0 || withoutVerdict(cf)) continue;
    counted += 1;
    actual += cf.actual_value;
    held += heldCourse(cf) ?? 0;
    if (typeof cf.valued_on === 'string') days.add(cf.valued_on);
  }
  const any = counted > 0;
  return {
    count: list.length,
    counted,
    excluded: counted < list.length,
    severalDays: days.size > 1,
    actual: any ? actual : null,
    held: any ? held : null,
    deltaDollar: any ? actual - held : null,
    deltaPct: any && held > 0 ? ((actual - held) / held) * 100 : null,
  };
}

export function totalsCountText(t: LedgerTotals): string {
  if (t.counted === 0 && t.count > 0) return `0 of ${t.count} decision${t.count === 1 ? '' : 's'} counted`;
  const days = t.severalDays ? ' · each at prices of its own day' : '';
  return `${t.count} decision${t.count === 1 ? '' : 's'}${t.excluded ? ' (excludes price-needed or unchecked)' : ''}${days}`;
}

// ---- price refresh -----------------------------------------------------------

/** The stored time of the last refresh, or null when absent or not a number. */
export function parseStoredTime(text: string | null): number | null {
  if (text === null || text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

const localDay = (d: Date) => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

/** True when the prices were never refreshed or last refreshed on another local calendar day. */
export function refreshDue(updatedAt: number | null, now: Date): boolean {
  return updatedAt === null || localDay(new Date(updatedAt)) !== localDay(now);
}

/**
 * Whether a refresh counts as done, so that its time is stored: only when some
 * price arrived. A refresh that asked for nothing (no confirmed decision yet)
 * or got nothing records no time, so that it never keeps the day's refresh
 * from running once there is something to refresh.
 */
export function refreshFetchedSomething(summary: RefreshPricesSummary | null | undefined): boolean {
  const succeeded = Array.isArray(summary?.symbols_succeeded) ? summary.symbols_succeeded : [];
  return succeeded.length > 0;
}

/** The error line after a refresh that left some symbols without a price; null when none failed. */
export function refreshFailureText(summary: RefreshPricesSummary | null | undefined): string | null {
  const failed = Array.isArray(summary?.symbols_failed) ? summary.symbols_failed : [];
  if (failed.length === 0) return null;
  return `Some prices failed to update: ${failed.map(([symbol, reason]) => `${symbol} (${reason})`).join(', ')}`;
}

// ---- proposals ---------------------------------------------------------------

const isCash = (p: { destination_type?: string | null }) => p.destination_type === 'cash';

export function proposalTitle(p: ProposedDecisionDto): string {
  return `${p.source_symbols.join(', ')} → ${isCash(p) ? 'Cash/MM' : p.destination_symbols.join(' / ')}`;
}

export type ConfidenceLevel = 'High' | 'Medium' | 'Low';
export const CONFIDENCE_COLOR: Record<ConfidenceLevel, string> = { High: '#16a34a', Medium: '#ca8a04', Low: '#9ca3af' };

export function confidenceLevel(score: number): ConfidenceLevel {
  if (score >= 0.75) return 'High';
  if (score >= 0.5) return 'Medium';
  return 'Low';
}

export function confidenceTooltip(f: ConfidenceFactors | null | undefined): string {
  const n = (v: unknown) => (isFiniteNumber(v) ? v : 0).toFixed(2);
  return `timing ${n(f?.timing)} • amount ${n(f?.amount_match)} • idle ${n(f?.idle_duration)} • clean ${n(f?.cleanliness)}`;
}

/**
 * Where a proposal's money went, its destinations joined by `separator`. A trim
 * to cash names `cashLine`, the account's own cash line, when that can be told,
 * and "Cash/MM" otherwise, as its card does: the proposal's own cash symbol is
 * not one the user need hold.
 */
function destinationsText(p: ProposedDecisionDto, cashLine: string | null, separator: string): string {
  return isCash(p) ? cashLine || 'Cash/MM' : p.destination_symbols.join(separator);
}

/** "AAA/BBB → CCC, 2024-05": the name a confirmed or dismissed proposal gets by default. */
export function defaultDecisionName(p: ProposedDecisionDto, cashLine: string | null = null): string {
  return `${p.source_symbols.join('/')} → ${destinationsText(p, cashLine, '/')}, ${(p.idle_start ?? '').slice(0, 7)}`;
}

/** "AAA, BBB → CCC / DDD • 3 idle days": the confirmation form's line under its heading. */
export function confirmSubtitle(p: ProposedDecisionDto, cashLine: string | null = null): string {
  return `${p.source_symbols.join(', ')} → ${destinationsText(p, cashLine, ' / ')} • ${p.idle_days} idle days`;
}

/**
 * The cash line ("**") the account holds, when it can be told: the one line in
 * the holding rows named by the account id or its label; else the only cash
 * line the holdings have; else null.
 */
export function accountCashLine(
  accountId: string,
  symbols: { symbol: string; rows?: { account: string }[] }[],
  aliases: Record<string, string>,
): string | null {
  const cashLines = symbols.filter((s) => isCashLine(s.symbol));
  const names = [accountId, aliases[accountId]].filter((n): n is string => !!n).map((n) => n.trim().toLowerCase());
  const own = cashLines.filter((s) => (s.rows ?? []).some((r) => names.some((n) => (r.account ?? '').trim().toLowerCase() === n)));
  const oneOf = (lines: { symbol: string }[]) => {
    const distinct = [...new Set(lines.map((s) => s.symbol))];
    return distinct.length === 1 ? distinct[0] : null;
  };
  return own.length > 0 ? oneOf(own) : oneOf(cashLines);
}

/** An unlabelled account as its chip shows it: the first 8 characters, or the whole id when another known id starts alike. */
export function chipAccountText(accountId: string, knownIds: Iterable<string>): string {
  const short = accountId.slice(0, 8);
  for (const other of knownIds) if (other !== accountId && other.slice(0, 8) === short) return accountId;
  return short;
}

const wholeDollars = (v: number, locale?: string) => `$${Math.abs(v).toLocaleString(locale, { maximumFractionDigits: 0 })}`;

/** The figures of a proposal card's first body line. */
export function proposalAmounts(p: ProposedDecisionDto, locale?: string): { proceeds: string; rest: string; redeployed: string | null; tail: string } {
  const proceeds = isFiniteNumber(p.total_proceeds) ? wholeDollars(p.total_proceeds, locale) : '—';
  const total = isFiniteNumber(p.total_proceeds) ? p.total_proceeds : 0;
  if (isCash(p)) {
    const left = isFiniteNumber(p.leftover_cash) ? p.leftover_cash : 0;
    const share = left > 0 && left < total ? ` · ${Math.round((left / total) * 100)}% left as cash` : '';
    return { proceeds, rest: ` sold to cash${share}`, redeployed: null, tail: '' };
  }
  const redeployed = isFiniteNumber(p.total_redeployed) ? p.total_redeployed : 0;
  const pct = total > 0 ? Math.round((redeployed / total) * 100) : 0;
  return { proceeds, rest: ' sold · ', redeployed: wholeDollars(redeployed, locale), tail: ` redeployed (${pct}%)` };
}

/** "12.5 AAA @ $100.00 · 3 BBB @ $20.00" for the legs of one action. */
export function legsText(legs: ProposedLegDto[], action: 'SELL' | 'BUY', locale?: string): string | null {
  const chosen = legs.filter((l) => l.action_type === action);
  if (chosen.length === 0) return null;
  return chosen
    .map((l) => `${Math.abs(l.quantity).toLocaleString(locale, { maximumFractionDigits: 4 })} ${l.symbol} @ $${l.price.toFixed(2)}`)
    .join(' · ');
}

/** Positions into `list` ordered by `idle_start` descending as text, missing dates last, ties in list order. */
export function byIdleStartDesc<T extends { idle_start: string | null }>(list: T[]): number[] {
  return list
    .map((item, i) => ({ s: item.idle_start, i }))
    .sort((a, b) => {
      if (!a.s || !b.s) return !a.s && !b.s ? a.i - b.i : !a.s ? 1 : -1;
      return a.s < b.s ? 1 : a.s > b.s ? -1 : a.i - b.i;
    })
    .map((x) => x.i);
}

const amountOr0 = (v: unknown) => {
  const n = typeof v === 'number' ? v : Number.NaN;
  return Number.isFinite(n) ? n : 0;
};

const roundCents = (v: unknown) => Math.round(amountOr0(v) * 100) / 100;

export function decisionInput(
  p: ProposedDecisionDto,
  name: string,
  notes: string | null,
  legs: ConfirmLegInput[],
): ConfirmDecisionInput {
  return {
    account_id: p.account_id,
    name,
    notes,
    idle_start: p.idle_start,
    idle_end: p.idle_end,
    confidence_score: p.confidence_score,
    confidence_factors_json: JSON.stringify(p.confidence_factors ?? {}),
    destination_type: p.destination_type || 'security',
    legs,
  };
}

/** A leg as a decision stores it: a SELL as a source, any other trade as a destination. */
function legInput(l: ProposedLegDto): ConfirmLegInput {
  return {
    transaction_id: l.transaction_id,
    role: l.action_type === 'SELL' ? 'source' : 'destination',
    amount_attributed: amountOr0(l.amount_attributed),
  };
}

/**
 * What a dismissal sends: the default name, no notes, and every leg with its role, as a
 * confirmation does; the scan knows a settled proposal by its sales and its purchases.
 */
export function dismissInput(p: ProposedDecisionDto, cashLine: string | null = null): ConfirmDecisionInput {
  return decisionInput(p, defaultDecisionName(p, cashLine), null, p.legs.map(legInput));
}

export interface ConfirmForm {
  proposalIdx: number;
  name: string;
  notes: string;
  legs: ProposedLegDto[];
}

export function openConfirmForm(p: ProposedDecisionDto, proposalIdx: number, cashLine: string | null = null): ConfirmForm {
  return {
    proposalIdx,
    name: defaultDecisionName(p, cashLine),
    notes: '',
    legs: p.legs.map((l) => ({ ...l, amount_attributed: roundCents(l.amount_attributed) })),
  };
}

/** The typed text of an attributed-amount field as the leg's amount: 0 when it is not a number. */
export function typedAmount(text: string): number {
  const n = text.trim() === '' ? Number.NaN : Number(text);
  return Number.isFinite(n) ? n : 0;
}

export function attributedSum(legs: ProposedLegDto[], action: 'SELL' | 'BUY'): number {
  return legs.filter((l) => (action === 'SELL') === (l.action_type === 'SELL')).reduce((s, l) => s + amountOr0(l.amount_attributed), 0);
}

/** What a confirmation sends: the form's name and notes (null when empty) and every leg with its role. */
export function confirmInput(p: ProposedDecisionDto, form: ConfirmForm): ConfirmDecisionInput {
  return decisionInput(p, form.name, form.notes === '' ? null : form.notes, form.legs.map(legInput));
}

/** "Dismiss all 2 proposals?" with its explanation, for the browser's confirmation dialog. */
export function dismissAllQuestion(count: number): string {
  return (
    `Dismiss all ${count} proposal${count === 1 ? '' : 's'}?\n\n` +
    "They'll move to the Dismissed sub-tab where you can review or restore individual ones later."
  );
}

// ---- dismissed ---------------------------------------------------------------

// Dismissals stored before they kept every leg hold their sale legs only; they read as before.
export function dismissedTitle(d: DecisionDto): string {
  const destinations = legSymbols(d, 'destination');
  const dest = isCash(d) ? 'Cash/MM' : destinations.length > 0 ? destinations.join(' / ') : '(destinations not recorded)';
  return `${legSymbols(d, 'source').join(', ')} → ${dest}`;
}

export function dismissedDates(d: DecisionDto): string {
  const end = d.idle_end && d.idle_end !== d.idle_start ? ` → ${d.idle_end}` : '';
  return `${d.idle_start ?? ''}${end} · dismissed`;
}
