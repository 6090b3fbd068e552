import { describe, expect, it } from 'vitest';
import {
  byIdleStartDesc,
  checkFailureText,
  followCheck,
  checkingText,
  confidenceLevel,
  confirmInput,
  dateRangeText,
  defaultDecisionName,
  dismissAllQuestion,
  dismissInput,
  dismissedTitle,
  formatDecisionMoney,
  formatDecisionPercent,
  idleDays,
  ledgerMissingText,
  ledgerTotals,
  missingPriceText,
  nameLine,
  nextLedgerSort,
  noCommonDayText,
  noPriceReturnedText,
  noProceedsText,
  openConfirmForm,
  pathText,
  proposalAmounts,
  refreshDue,
  refreshFetchedSomething,
  shownValues,
  refreshFailureText,
  shownDelta,
  sortLedger,
  splitFactorText,
  totalsCountText,
  typedAmount,
  valuedOnText,
  withoutVerdict,
  type CounterfactualMap,
} from './decisions';
import type { DecisionDto, DecisionLegDto, ProposedDecisionDto } from './decisionTypes';

const leg = (role: string, symbol: string, id = 1): DecisionLegDto => ({
  id,
  transaction_id: id,
  role,
  amount_attributed: 100,
  order_date: '2024-01-10',
  symbol,
  action_type: role === 'source' ? 'SELL' : 'BUY',
  quantity: role === 'source' ? -1 : 1,
  price: 100,
  amount: role === 'source' ? 100 : -100,
});

const decision = (id: number, over: Partial<DecisionDto> = {}): DecisionDto => ({
  id,
  account_id: 'Z12345678',
  name: null,
  notes: null,
  status: 'confirmed',
  destination_type: 'security',
  idle_start: '2024-01-10',
  idle_end: '2024-03-02',
  created_at: '2024-03-05T10:00:00+00:00',
  confirmed_at: '2024-03-05T10:00:00+00:00',
  legs: [leg('source', 'AAA', 1), leg('source', 'BBB', 2), leg('source', 'AAA', 3), leg('destination', 'CCC', 4), leg('destination', 'DDD', 5)],
  ...over,
});

const cf = (actual: number | null, held: (number | null)[], needed: string[] = [], unchecked: string[] = []) => ({
  sources: held.map((v, i) => ({ symbol: `S${i}`, current_price: v === null ? null : 1, counterfactual_value: v })),
  actual_value: actual,
  decision_delta: actual === null ? null : actual - held.reduce<number>((s, v) => s + (v ?? 0), 0),
  decision_delta_percent: null,
  price_needed_symbols: needed,
  splits_unchecked_symbols: unchecked,
});

describe('decision texts', () => {
  it('path text: distinct sources in leg order, destinations or Cash/MM', () => {
    expect(pathText(decision(1))).toBe('AAA, BBB → CCC / DDD');
    expect(pathText(decision(1, { destination_type: 'cash' }))).toBe('AAA, BBB → Cash/MM');
    expect(dismissedTitle(decision(1, { legs: [leg('source', 'AAA')] }))).toBe('AAA → (destinations not recorded)');
    expect(dismissedTitle(decision(1))).toBe('AAA, BBB → CCC / DDD');
    expect(dismissedTitle(decision(1, { destination_type: 'cash' }))).toBe('AAA, BBB → Cash/MM');
  });

  const ranges: { start: string | null; end: string | null; range: string; days: number | null }[] = [
    { start: '2024-01-10', end: '2024-03-02', range: 'Jan 2024–Mar 2024', days: 52 },
    { start: '2024-05-03', end: '2024-05-20', range: 'May 2024', days: 17 },
    { start: '2023-12-30', end: '2024-01-02', range: 'Dec 2023–Jan 2024', days: 3 },
    // across the spring clock change, and an end before the start
    { start: '2024-03-09', end: '2024-03-11', range: 'Mar 2024', days: 2 },
    { start: '2024-05-20', end: '2024-05-03', range: 'May 2024', days: 0 },
    { start: null, end: '2024-05-03', range: '—', days: null },
  ];
  for (const c of ranges) {
    it(`range ${c.start}..${c.end}`, () => {
      expect(dateRangeText(c.start, c.end)).toBe(c.range);
      expect(idleDays(c.start, c.end)).toBe(c.days);
    });
  }

  const money: { v: number | null; money: string; pct: string }[] = [
    { v: 1234.5, money: '$1,234.50', pct: '+1234.50%' },
    { v: 0, money: '$0.00', pct: '+0.00%' },
    { v: -42.125, money: '\u2212$42.13', pct: '-42.13%' },
    { v: null, money: '—', pct: '—' },
  ];
  for (const c of money) {
    it(`formats ${c.v}`, () => {
      expect(formatDecisionMoney(c.v, 'en-US')).toBe(c.money);
      expect(formatDecisionPercent(c.v)).toBe(c.pct);
    });
  }

  const splits: { shares: number; factor: number | undefined; text: string | null }[] = [
    { shares: 10, factor: 40, text: '10 sh sold · ×40 after splits' },
    // legs on either side of a split: 445 shares today for 19 sold
    { shares: 19, factor: 445 / 19, text: '19 sh sold · ×23.4211 after splits' },
    { shares: 12.5, factor: 0.1, text: '12.5 sh sold · ×0.1 after splits' },
    { shares: 10, factor: 1, text: null },
    { shares: 10, factor: undefined, text: null },
  ];
  for (const c of splits) {
    it(`split factor ${c.factor} of ${c.shares} shares`, () => {
      const source = { symbol: 'NVX', attributed_shares: c.shares, split_factor: c.factor, current_price: 1, counterfactual_value: 1 };
      expect(splitFactorText(source)).toBe(c.text);
    });
  }

  it('hides the generic name', () => {
    expect(nameLine(decision(7, { name: 'Decision #7' }))).toBeNull();
    expect(nameLine(decision(7, { name: 'Decision #8' }))).toBe('Decision #8');
    expect(nameLine(decision(7, { name: '' }))).toBeNull();
  });
});

describe('ledger', () => {
  const list = [decision(1, { idle_start: '2024-02-01' }), decision(2, { idle_start: null }), decision(3, { idle_start: '2024-01-01' })];
  const cfs: CounterfactualMap = { 1: cf(120, [100]), 3: cf(80, [100]) };

  const sorts: { key: string; dir: 'asc' | 'desc'; unchecked?: boolean; cfs?: CounterfactualMap; want: number[] }[] = [
    // no idle start: sorted by its confirmation time
    { key: 'dateRange', dir: 'asc', want: [3, 1, 2] },
    { key: 'dateRange', dir: 'desc', want: [2, 1, 3] },
    // decision 2 has no counterfactual: last both ways
    { key: 'actual', dir: 'desc', want: [1, 3, 2] },
    { key: 'actual', dir: 'asc', want: [3, 1, 2] },
    { key: 'deltaDollar', dir: 'asc', want: [3, 1, 2] },
    // splits not checked: its delta is no value, last both ways
    { key: 'deltaDollar', dir: 'desc', unchecked: true, cfs: { ...cfs, 1: cf(120, [100], [], ['CCC']) }, want: [3, 1, 2] },
    { key: 'deltaDollar', dir: 'asc', unchecked: true, cfs: { ...cfs, 3: cf(80, [100], [], ['CCC']) }, want: [1, 2, 3] },
    // an unknown stored key keeps the list order
    { key: 'bogus', dir: 'asc', want: [1, 2, 3] },
  ];
  for (const c of sorts) {
    it(`sorts by ${c.key} ${c.dir}${c.unchecked ? ', one with splits not checked' : ''}`, () =>
      expect(sortLedger(list, { key: c.key, dir: c.dir }, c.cfs ?? cfs).map((d) => d.id)).toEqual(c.want));
  }

  it('heading clicks: new key starts asc for dates, desc otherwise; same key flips', () => {
    expect(nextLedgerSort({ key: 'dateRange', dir: 'asc' }, 'actual')).toEqual({ key: 'actual', dir: 'desc' });
    expect(nextLedgerSort({ key: 'actual', dir: 'desc' }, 'actual')).toEqual({ key: 'actual', dir: 'asc' });
    expect(nextLedgerSort({ key: 'actual', dir: 'desc' }, 'dateRange')).toEqual({ key: 'dateRange', dir: 'asc' });
  });

  const totals: { name: string; cfs: CounterfactualMap; want: Record<string, unknown>; text: string }[] = [
    { name: 'all counted', cfs: { 1: cf(120, [100]), 2: cf(50, [20, null]), 3: cf(80, [100]) }, want: { actual: 250, held: 220, excluded: false }, text: '3 decisions' },
    {
      name: 'price needed, missing and empty sources left out',
      cfs: { 1: cf(120, [100]), 2: cf(50, [20], ['BBB']), 3: cf(80, []) },
      want: { actual: 120, held: 100, deltaDollar: 20, deltaPct: 20, excluded: true },
      text: '3 decisions (excludes price-needed or unchecked)',
    },
    {
      // 120 − 100 = 20, +20 %: decision 3's 80 against 100 is left out.
      name: 'splits not checked left out',
      cfs: { 1: cf(120, [100]), 3: cf(80, [100], [], ['DDD']) },
      want: { actual: 120, held: 100, deltaDollar: 20, deltaPct: 20, excluded: true },
      text: '3 decisions (excludes price-needed or unchecked)',
    },
    {
      // QPNY −2 @ 0.02 sold for an Amount of −4.91: its old +4.87 (4.91 − 0.04)
      // is no verdict, so the totals are decision 1's 120 − 100 = 20, +20 %.
      name: 'a decision without proceeds left out',
      cfs: { 1: cf(120, [100]), 3: { ...cf(4.91, [0.04]), no_proceeds: true } },
      want: { counted: 1, actual: 120, held: 100, deltaDollar: 20, deltaPct: 20, excluded: true },
      text: '3 decisions (excludes price-needed or unchecked)',
    },
    {
      name: 'nothing counted',
      cfs: { 1: { error: 'boom' }, 3: cf(80, [100], [], ['DDD']) },
      want: { counted: 0, actual: null, held: null, deltaDollar: null, deltaPct: null },
      text: '0 of 3 decisions counted',
    },
    {
      // 120 + 80 = 200 against 100 + 100 = 200: each on its own day.
      name: 'decisions valued on different days',
      cfs: { 1: { ...cf(120, [100]), valued_on: '2026-12-17' }, 2: { ...cf(80, [100]), valued_on: '2026-06-30' }, 3: { ...cf(0, [0]), valued_on: null } },
      want: { counted: 2, actual: 200, held: 200, deltaDollar: 0, severalDays: true },
      text: '3 decisions (excludes price-needed or unchecked) · each at prices of its own day',
    },
  ];
  for (const c of totals) {
    it(`totals: ${c.name}`, () => {
      const t = ledgerTotals(list, c.cfs);
      expect(t).toMatchObject(c.want);
      expect(totalsCountText(t)).toBe(c.text);
    });
  }
  it('singular decision', () => expect(totalsCountText(ledgerTotals([list[0]], cfs))).toBe('1 decision'));

  // S0 sold, CCC bought.
  const d = decision(9, { legs: [leg('source', 'S0', 1), leg('destination', 'CCC', 2)] });
  const shown: { name: string; cf: Parameters<typeof shownValues>[0]; want: ReturnType<typeof shownValues> }[] = [
    { name: 'known values', cf: cf(120, [100, null]), want: { actual: 120, held: 100 } },
    { name: 'a price-less source hides the held course only', cf: cf(50, [null], ['S0']), want: { actual: 50, held: null } },
    { name: 'a price needed and no actual value', cf: cf(null, [null], ['S0']), want: { actual: null, held: null } },
    { name: 'an unchecked destination hides the actual value only', cf: cf(430, [100], [], ['CCC']), want: { actual: null, held: 100 } },
    { name: 'an unchecked source hides the held course only', cf: cf(430, [100], [], ['S0']), want: { actual: 430, held: null } },
    { name: 'no common day hides both', cf: { ...cf(null, [null]), valued_on: null }, want: { actual: null, held: null } },
    { name: 'no counterfactual', cf: undefined, want: { actual: null, held: null } },
    { name: 'no proceeds hides both', cf: { ...cf(4.91, [0.04]), no_proceeds: true }, want: { actual: null, held: null } },
    { name: 'an error entry', cf: { error: 'boom' }, want: { actual: null, held: null } },
  ];
  for (const c of shown) it(`shown actual and held course: ${c.name}`, () => expect(shownValues(c.cf, d)).toEqual(c.want));

  it('the day of a valuation, or the newest day of each symbol when none is common', () => {
    const valued = { ...cf(120, [100]), valued_on: '2026-12-17' };
    expect(valuedOnText(valued)).toBe('Valued at prices of 2026-12-17');
    expect(noCommonDayText(valued)).toBeNull();
    expect(withoutVerdict(valued)).toBe(false);
    const apart = {
      ...cf(null, [null]),
      valued_on: null,
      newest_price_days: [
        ['QVTI', '2026-06-30'],
        ['QXRT', '2026-12-17'],
      ] as [string, string | null][],
    };
    expect(noCommonDayText(apart)).toBe('No common price day: QVTI 2026-06-30, QXRT 2026-12-17');
    expect(valuedOnText(apart)).toBeNull();
    expect(withoutVerdict(apart)).toBe(true);
    expect(shownDelta({ ...apart, decision_delta: 5 })).toEqual({ delta: null, pct: null });
    // A symbol without any price: the line would name no day for it.
    expect(noCommonDayText({ ...apart, newest_price_days: [['QVTI', null]] })).toBeNull();
    // A reply without the field (an older build) names no day and keeps its verdict.
    expect(withoutVerdict(cf(120, [100]))).toBe(false);
  });

  // QSP sold 11-10 and QDP bought 11-12: the lines of a decision without a
  // price to be valued with, on its card (missingPriceText), in the ledger
  // (ledgerMissingText) and after "Fetch prices" (noPriceReturnedText).
  const noDay = (days: [string, string | null][], over: Record<string, unknown> = {}) => ({
    ...cf(null, [null]),
    valued_on: null,
    last_trade_day: '2026-11-12',
    newest_price_days: days,
    ...over,
  });
  const delisted = 'No price for QDP: the price service reported no data (the symbol may be delisted)';
  const missing: { name: string; cf: ReturnType<typeof noDay>; card: string | null; ledger: string; returned: string | null }[] = [
    {
      name: 'both priced only before the decision',
      cf: noDay([['QDP', '2026-11-02'], ['QSP', '2026-11-02']]),
      card: 'No price since the decision (2026-11-12): QDP 2026-11-02, QSP 2026-11-02',
      ledger: 'No price since the decision (2026-11-12): QDP 2026-11-02, QSP 2026-11-02',
      returned: 'No price returned for QDP, QSP',
    },
    {
      name: 'one priced on the decision\'s day, one before',
      cf: noDay([['QDP', '2026-11-12'], ['QSP', '2026-11-02']]),
      card: 'No price since the decision (2026-11-12): QDP 2026-11-12, QSP 2026-11-02',
      ledger: 'No price since the decision (2026-11-12): QDP 2026-11-12, QSP 2026-11-02',
      returned: 'No price returned for QSP',
    },
    {
      name: 'both priced since, on different days',
      cf: noDay([['QDP', '2026-12-17'], ['QSP', '2026-11-30']]),
      card: 'No common price day: QDP 2026-12-17, QSP 2026-11-30',
      ledger: 'No common price day',
      returned: null,
    },
    {
      name: 'a bought symbol the service has no data for',
      cf: noDay([['QDP', null], ['QSP', '2026-12-17']], { no_price_sentences: [delisted] }),
      card: delisted,
      ledger: delisted,
      returned: 'No price returned for QDP',
    },
    {
      name: 'a sold symbol without any price, its request failed',
      cf: noDay([['QDP', '2026-12-17'], ['QSP', null]], {
        price_needed_symbols: ['QSP'],
        no_price_sentences: ['No price for QSP: the price service answered 503 Service Unavailable'],
      }),
      card: 'No price for QSP: the price service answered 503 Service Unavailable',
      ledger: 'No price for QSP: the price service answered 503 Service Unavailable',
      returned: 'No price returned for QSP',
    },
    {
      name: 'a sold symbol without any price, nothing heard',
      cf: noDay([['QDP', '2026-12-17'], ['QSP', null]], { price_needed_symbols: ['QSP'] }),
      card: null,
      ledger: 'Price needed',
      returned: 'No price returned for QSP',
    },
  ];
  for (const c of missing) {
    it(`without a price to value with: ${c.name}`, () => {
      expect(missingPriceText(c.cf)).toBe(c.card);
      expect(ledgerMissingText(c.cf)).toBe(c.ledger);
      expect(noPriceReturnedText(c.cf)).toBe(c.returned);
      expect(withoutVerdict(c.cf)).toBe(true);
    });
  }

  it('a decision priced only before it stays out of the totals', () => {
    // Decision 1: 120 against 100, valued on 12-17. Decision 3's 11-02 prices
    // would have given 80 against 100: left out, so 120 − 100 = +20, +20 %.
    const cfs: CounterfactualMap = {
      1: { ...cf(120, [100]), valued_on: '2026-12-17', last_trade_day: '2026-11-12' },
      3: noDay([['QDP', '2026-11-02'], ['QSP', '2026-11-02']], { actual_value: 80, decision_delta: -20 }),
    };
    const t = ledgerTotals([decision(1), decision(3)], cfs);
    expect(t).toMatchObject({ counted: 1, actual: 120, held: 100, deltaDollar: 20, deltaPct: 20, excluded: true });
    expect(shownDelta(cfs[3])).toEqual({ delta: null, pct: null });
  });

  it('the checks: the decisions they reach, and the symbols left unchecked', () => {
    expect(checkingText(d, ['CCC', 'ZZZ'])).toBe('Checking splits: CCC, ZZZ');
    expect(checkingText(d, ['ZZZ'])).toBeNull();
    expect(checkingText({ ...d, destination_type: 'cash' }, ['CCC'])).toBeNull();
    expect(checkFailureText({ symbols_answered: ['S0'], symbols_not_answered: [] })).toBeNull();
    expect(
      checkFailureText({ symbols_answered: [], symbols_not_answered: [['CCC', 'The price service answered 503 Service Unavailable']] }),
    ).toBe('Splits not checked: CCC (The price service answered 503 Service Unavailable)');
  });

  // The service was down at a confirmation; later checks answer the symbols.
  const down = 'The price service answered 503 Service Unavailable';
  const followed: { name: string; report: boolean; answered: string[]; failed: [string, string][]; want: string | null }[] = [
    { name: "the minute's ask answers one", report: false, answered: ['QGRW'], failed: [['QVOO', down]], want: `Splits not checked: QVOO (${down})` },
    { name: '"Check splits now" answers both', report: true, answered: ['QGRW', 'QVOO'], failed: [], want: null },
    {
      name: 'a reported check that fails again gives its reason and adds its own',
      report: true,
      answered: [],
      failed: [['QVOO', 'The price service did not answer (timed out)'], ['QNEW', down]],
      want: `Splits not checked: QGRW (${down}), QVOO (The price service did not answer (timed out)), QNEW (${down})`,
    },
    { name: "the minute's ask adds no line of its own", report: false, answered: [], failed: [['QNEW', down]], want: `Splits not checked: QGRW (${down}), QVOO (${down})` },
  ];
  for (const c of followed)
    it(`the error line after a later check: ${c.name}`, () => {
      const first = followCheck([], { symbols_answered: [], symbols_not_answered: [['QGRW', down], ['QVOO', down]] }, true);
      expect(checkFailureText({ symbols_answered: [], symbols_not_answered: first })).toBe(`Splits not checked: QGRW (${down}), QVOO (${down})`);
      const next = followCheck(first, { symbols_answered: c.answered, symbols_not_answered: c.failed }, c.report);
      expect(checkFailureText({ symbols_answered: [], symbols_not_answered: next })).toBe(c.want);
    });

  const verdicts: { name: string; cf: Parameters<typeof shownDelta>[0]; want: ReturnType<typeof shownDelta> }[] = [
    { name: 'a verdict', cf: { ...cf(120, [100]), decision_delta_percent: 20 }, want: { delta: 20, pct: 20 } },
    { name: 'a price needed', cf: cf(50, [null], ['BBB']), want: { delta: null, pct: null } },
    { name: 'splits not checked', cf: { ...cf(120, [100], [], ['CCC']), decision_delta_percent: 20 }, want: { delta: null, pct: null } },
    { name: 'a reply without the list (an older backend)', cf: { ...cf(120, [100]), splits_unchecked_symbols: undefined }, want: { delta: 20, pct: null } },
    { name: 'no counterfactual', cf: undefined, want: { delta: null, pct: null } },
    // Even a reply that still carries a delta (an older backend) shows none.
    { name: 'no proceeds', cf: { ...cf(4.91, [0.04]), decision_delta_percent: 12175, no_proceeds: true }, want: { delta: null, pct: null } },
  ];
  it('a decision without proceeds says so, before any other missing piece', () => {
    const none = { ...cf(4.91, [0.04], ['QPNY']), no_proceeds: true };
    expect(noProceedsText(none)).toBe('No proceeds to compare');
    expect(withoutVerdict(none)).toBe(true);
    expect(noProceedsText(cf(120, [100]))).toBeNull();
    expect(noProceedsText({ ...cf(120, [100]), no_proceeds: false })).toBeNull();
  });
  for (const c of verdicts) it(`shown verdict: ${c.name}`, () => expect(shownDelta(c.cf)).toEqual(c.want));
});

describe('price refresh', () => {
  const at = (y: number, mo: number, d: number, h: number, mi = 0) => new Date(y, mo - 1, d, h, mi).getTime();
  const cases: { name: string; updated: number | null; now: Date; due: boolean }[] = [
    { name: 'never', updated: null, now: new Date(2024, 4, 2, 9), due: true },
    { name: 'yesterday 23:50', updated: at(2024, 5, 1, 23, 50), now: new Date(2024, 4, 2, 0, 5), due: true },
    { name: 'earlier today', updated: at(2024, 5, 2, 0, 5), now: new Date(2024, 4, 2, 23, 55), due: false },
  ];
  for (const c of cases) it(`refresh due: ${c.name}`, () => expect(refreshDue(c.updated, c.now)).toBe(c.due));

  const fetched: { name: string; attempted: string[]; succeeded: string[]; done: boolean }[] = [
    { name: 'every price arrived', attempted: ['AAA', 'BBB'], succeeded: ['AAA', 'BBB'], done: true },
    { name: 'some arrived', attempted: ['AAA', 'BBB'], succeeded: ['BBB'], done: true },
    { name: 'none arrived', attempted: ['AAA', 'BBB'], succeeded: [], done: false },
    { name: 'nothing to ask for', attempted: [], succeeded: [], done: false },
  ];
  for (const c of fetched)
    it(`refresh counts as done: ${c.name}`, () =>
      expect(refreshFetchedSomething({ symbols_attempted: c.attempted, symbols_succeeded: c.succeeded, symbols_failed: [], completed_at: '' })).toBe(c.done));

  it('failure text', () => {
    const s = { symbols_attempted: ['AAA', 'BBB'], symbols_succeeded: [], completed_at: '' };
    expect(refreshFailureText({ ...s, symbols_failed: [] })).toBeNull();
    expect(refreshFailureText({ ...s, symbols_failed: [['AAA', 'The price service returned no prices for AAA'], ['BBB', 'demo portfolio is read-only']] })).toBe(
      'Some prices failed to update: AAA (The price service returned no prices for AAA), BBB (demo portfolio is read-only)',
    );
  });
});

const proposal = (over: Partial<ProposedDecisionDto> = {}): ProposedDecisionDto => ({
  account_id: 'Z12345678',
  source_symbols: ['AAA', 'BBB'],
  destination_symbols: ['CCC'],
  destination_type: 'security',
  idle_start: '2024-05-03',
  idle_end: '2024-05-06',
  idle_days: 3,
  total_proceeds: 10000,
  total_redeployed: 7500,
  leftover_cash: 2500,
  confidence_score: 0.8,
  confidence_factors: { timing: 1, amount_match: 0.75, idle_duration: 0.5, cleanliness: 1 },
  rationale: 'Sold and rebought within 3 days',
  legs: [
    { transaction_id: 11, order_date: '2024-05-03', symbol: 'AAA', action_type: 'SELL', quantity: -10, price: 600, amount: 6000, amount_attributed: 6000.004 },
    { transaction_id: 12, order_date: '2024-05-03', symbol: 'BBB', action_type: 'SELL', quantity: -40, price: 100, amount: 4000, amount_attributed: Number.NaN },
    { transaction_id: 13, order_date: '2024-05-06', symbol: 'CCC', action_type: 'BUY', quantity: 75, price: 100, amount: -7500, amount_attributed: 7500 },
  ],
  ...over,
});

describe('proposals', () => {
  it('confidence levels at their boundaries', () => {
    expect([0.75, 0.7499, 0.5, 0.4999, 1].map(confidenceLevel)).toEqual(['High', 'Medium', 'Medium', 'Low', 'High']);
  });

  const amounts: { name: string; p: Partial<ProposedDecisionDto>; text: string }[] = [
    { name: 'redeployed', p: {}, text: '$10,000 sold · $7,500 redeployed (75%)' },
    { name: 'no proceeds', p: { total_proceeds: 0 }, text: '$0 sold · $7,500 redeployed (0%)' },
    { name: 'cash, all left', p: { destination_type: 'cash', leftover_cash: 10000 }, text: '$10,000 sold to cash' },
    { name: 'cash, part left', p: { destination_type: 'cash', leftover_cash: 2500 }, text: '$10,000 sold to cash · 25% left as cash' },
    { name: 'missing proceeds', p: { total_proceeds: null, destination_type: 'cash' }, text: '— sold to cash' },
  ];
  for (const c of amounts) {
    it(`amount line: ${c.name}`, () => {
      const a = proposalAmounts(proposal(c.p), 'en-US');
      expect(`${a.proceeds}${a.rest}${a.redeployed ?? ''}${a.tail}`).toBe(c.text);
    });
  }

  it('default name, including the cash form', () => {
    expect(defaultDecisionName(proposal())).toBe('AAA/BBB → CCC, 2024-05');
    expect(defaultDecisionName(proposal({ destination_symbols: [], destination_type: 'cash' }))).toBe('AAA/BBB → Cash/MM, 2024-05');
  });

  it('dismissal sends every leg, sells as sources and buys as destinations, a non-number as 0', () => {
    const input = dismissInput(proposal());
    expect(input.name).toBe('AAA/BBB → CCC, 2024-05');
    expect(input.notes).toBeNull();
    expect(input.legs).toEqual([
      { transaction_id: 11, role: 'source', amount_attributed: 6000.004 },
      { transaction_id: 12, role: 'source', amount_attributed: 0 },
      { transaction_id: 13, role: 'destination', amount_attributed: 7500 },
    ]);
    expect(JSON.parse(input.confidence_factors_json)).toEqual(proposal().confidence_factors);
  });

  it('confirmation: rounded form legs, an emptied field as 0, roles and type', () => {
    const p = proposal({ destination_type: 'cash' });
    const form = openConfirmForm(p, 4);
    expect(form.legs.map((l) => l.amount_attributed)).toEqual([6000, 0, 7500]);
    form.legs[0] = { ...form.legs[0], amount_attributed: typedAmount('') };
    const input = confirmInput(p, { ...form, notes: '' });
    expect(input.notes).toBeNull();
    expect(input.destination_type).toBe('cash');
    expect(input.legs.map((l) => [l.role, l.amount_attributed])).toEqual([['source', 0], ['source', 0], ['destination', 7500]]);
    expect(confirmInput(proposal({ destination_type: '' }), form).destination_type).toBe('security');
    expect(typedAmount('12.5')).toBe(12.5);
    expect(typedAmount('abc')).toBe(0);
  });

  it('orders by idle start descending, missing last, ties kept', () => {
    const list = [{ idle_start: '2024-01-01' }, { idle_start: null }, { idle_start: '2024-06-01' }, { idle_start: '2024-01-01' }];
    expect(byIdleStartDesc(list)).toEqual([2, 0, 3, 1]);
  });

  it('dismiss-all question', () => {
    expect(dismissAllQuestion(1)).toBe(
      "Dismiss all 1 proposal?\n\nThey'll move to the Dismissed sub-tab where you can review or restore individual ones later.",
    );
    expect(dismissAllQuestion(2).startsWith('Dismiss all 2 proposals?\n\n')).toBe(true);
  });
});
