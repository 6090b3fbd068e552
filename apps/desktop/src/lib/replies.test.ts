import { describe, expect, it } from 'vitest';
import { readBuiltFile } from './builtFiles';
import type { CommandName, ReplyOf } from './commands';

// The page's reply types against the backend's replies: those of the page's
// readings on the demo database and those of every command's sample request
// (written by the backend tests CommandKeys.WritesThePageReadingsRepliesOnTheDemoDatabase
// and CommandKeys.WritesEverySampleReply). Every command's reply type has its
// shape below, and tsc holds each shape to its type: the top-level kind
// (scalar() with the scalar's type, scalars() with the items' type for a list
// of texts, record() for one record, records() for a list of them, open...()
// where the type takes keys it does not name), and a record's keys, every key
// once, "?" on exactly the optional ones. The test then holds the shapes to
// the replies: the kind, no key the type lacks, none it requires missing, each
// item of a list.

type Item<T> = T extends readonly (infer E)[] ? E : T;
type Known<T> = keyof { [K in keyof T as string extends K ? never : number extends K ? never : K]: T[K] } & string;
type Spec<T> = { [K in Known<T>]: object extends Pick<T, K> ? `${K}?` : K }[Known<T>];
type Missing<T, L extends readonly string[]> = [Exclude<Spec<T>, L[number]>] extends [never] ? unknown : { missing: Exclude<Spec<T>, L[number]> };

type Scalar = 'string' | 'number' | 'boolean' | 'null';
type ScalarOf<T> = T extends string ? 'string' : T extends number ? 'number' : T extends boolean ? 'boolean' : T extends null ? 'null' : never;
type IsRecord<T> = [T] extends [readonly unknown[]] ? false : [T] extends [object] ? true : false;
type IsOpen<T> = string extends keyof T ? true : false;
type ClosedRecord<T> = IsRecord<T> extends true ? (IsOpen<T> extends false ? true : false) : false;
type OpenRecord<T> = IsRecord<T> extends true ? IsOpen<T> : false;
type ListOf<T, Cond> = T extends readonly unknown[] ? Cond : false;
/** Nothing where the reply type is of the kind; otherwise a demand no list of keys meets. */
type OfKind<Cond, Kind extends string> = [Cond] extends [true] ? unknown : { replyTypeIsNot: Kind };

type Shape =
  | { kind: 'scalar'; scalar: Scalar }
  | { kind: 'scalars'; scalar: Scalar }
  | { kind: 'record' | 'records'; keys: readonly string[]; open: boolean };

/** A scalar reply: the argument is the scalar's type, as tsc reads the reply type. */
const scalar =
  <C extends CommandName>() =>
  (type: ScalarOf<ReplyOf<C>>): Shape => ({ kind: 'scalar', scalar: type });
/** A list of scalars, as a list of texts: the argument is the items' type. */
const scalars =
  <C extends CommandName>() =>
  (type: ReplyOf<C> extends readonly (infer E)[] ? ScalarOf<E> : never): Shape => ({ kind: 'scalars', scalar: type });
/** One record, with its keys. */
const record =
  <C extends CommandName>() =>
  <const L extends readonly Spec<ReplyOf<C>>[]>(...keys: L & Missing<ReplyOf<C>, L> & OfKind<ClosedRecord<ReplyOf<C>>, 'a record'>): Shape => ({
    kind: 'record',
    keys,
    open: false,
  });
/** One record whose type takes keys besides those it names. */
const openRecord =
  <C extends CommandName>() =>
  <const L extends readonly Spec<ReplyOf<C>>[]>(...keys: L & Missing<ReplyOf<C>, L> & OfKind<OpenRecord<ReplyOf<C>>, 'an open record'>): Shape => ({
    kind: 'record',
    keys,
    open: true,
  });
/** A list of records, with the items' keys. */
const records =
  <C extends CommandName>() =>
  <const L extends readonly Spec<Item<ReplyOf<C>>>[]>(
    ...keys: L & Missing<Item<ReplyOf<C>>, L> & OfKind<ListOf<ReplyOf<C>, ClosedRecord<Item<ReplyOf<C>>>>, 'a list of records'>
  ): Shape => ({ kind: 'records', keys, open: false });
/** A list of records whose type takes keys besides those it names. */
const openRecords =
  <C extends CommandName>() =>
  <const L extends readonly Spec<Item<ReplyOf<C>>>[]>(
    ...keys: L & Missing<Item<ReplyOf<C>>, L> & OfKind<ListOf<ReplyOf<C>, OpenRecord<Item<ReplyOf<C>>>>, 'a list of open records'>
  ): Shape => ({ kind: 'records', keys, open: true });

// The commands no reply is recorded for, each with its reason.
const NOT_RECORDED: Partial<Record<CommandName, string>> = {
  open_downloads_folder: 'not sent by the tests: it would open the file manager',
};

const SHAPES: Record<CommandName, Shape> = {
  // data store, system
  backup_database: scalar<'backup_database'>()('string'),
  health_check: scalar<'health_check'>()('boolean'),
  init_database: scalar<'init_database'>()('null'),
  open_downloads_folder: scalar<'open_downloads_folder'>()('null'),
  restore_database: scalar<'restore_database'>()('string'),
  // onboarding, positions import, enrichment, export, cash-like list
  add_cashlike_inclusion: scalars<'add_cashlike_inclusion'>()('string'),
  complete_onboarding: scalar<'complete_onboarding'>()('null'),
  enrich_portfolio_with_categories: record<'enrich_portfolio_with_categories'>()('categories_updated', 'market_data_inserted', 'market_data_updated', 'skipped', 'moved_to_in_market', 'moved_to_ballast'),
  export_portfolio_json: openRecords<'export_portfolio_json'>()('symbol', 'description', 'category', 'totalValue', 'totalQuantity', 'totalGainLoss', 'gainLossPercent', 'rows', 'totalCostBasis?', 'numAccounts?', 'estimatedAnnualIncome_high?'),
  get_onboarding_state: record<'get_onboarding_state'>()('state', 'step_export_done', 'step_import_done', 'step_structure_done', 'last_import_at', 'completed_at'),
  get_portfolio_data: openRecords<'get_portfolio_data'>()('symbol', 'description', 'category', 'totalValue', 'totalQuantity', 'totalGainLoss', 'gainLossPercent', 'rows', 'totalCostBasis?', 'numAccounts?', 'estimatedAnnualIncome_high?'),
  import_fidelity_csvs: record<'import_fidelity_csvs'>()('symbols', 'holdings', 'total_value', 'snapshot_created', 'snapshot_date'),
  import_yields_from_csv: record<'import_yields_from_csv'>()('categories_updated', 'market_data_inserted', 'market_data_updated', 'skipped', 'moved_to_in_market', 'moved_to_ballast'),
  list_cashlike_inclusions: scalars<'list_cashlike_inclusions'>()('string'),
  mark_export_done: scalar<'mark_export_done'>()('null'),
  reconcile_onboarding_state: scalar<'reconcile_onboarding_state'>()('null'),
  remove_cashlike_inclusion: scalars<'remove_cashlike_inclusion'>()('string'),
  // account history, snapshots
  create_snapshot: record<'create_snapshot'>()('snapshot_id', 'snapshot_date', 'total_value', 'in_market_value', 'ballast_value', 'holdings_count'),
  get_portfolio_changes: record<'get_portfolio_changes'>()('total_change', 'total_change_percent', 'in_market_change', 'ballast_change', 'oldest_snapshot', 'newest_snapshot', 'from_date?', 'to_date?'),
  get_portfolio_changes_by_id: record<'get_portfolio_changes_by_id'>()('total_change', 'total_change_percent', 'in_market_change', 'ballast_change', 'oldest_snapshot', 'newest_snapshot', 'from_date?', 'to_date?'),
  get_portfolio_history: records<'get_portfolio_history'>()('snapshot_id', 'snapshot_date', 'total_value', 'in_market_value', 'ballast_value', 'num_holdings'),
  get_snapshot_holdings: record<'get_snapshot_holdings'>()('snapshot', 'holdings'),
  get_snapshots_summary: record<'get_snapshots_summary'>()('total_snapshots', 'from_date', 'to_date', 'current_snapshot'),
  get_symbol_price_history: records<'get_symbol_price_history'>()('snapshotDate', 'currentPrice'),
  import_transaction_csvs: record<'import_transaction_csvs'>()('total_transactions_imported', 'duplicates_skipped', 'accounts_processed', 'symbols_found', 'import_date', 'flows_imported', 'flows_duplicates_skipped'),
  // transactions, cash flows, performance
  add_manual_cash_flow: record<'add_manual_cash_flow'>()('source', 'description', 'id', 'effective_date', 'amount', 'flow_type', 'status', 'included_in_performance', 'account_id'),
  delete_cash_flow: scalar<'delete_cash_flow'>()('null'),
  get_aggregated_transactions_for_symbol: records<'get_aggregated_transactions_for_symbol'>()('symbol', 'order_date', 'action_type', 'net_quantity', 'weighted_avg_price', 'num_orders'),
  get_modified_dietz: openRecord<'get_modified_dietz'>()('dietz_return_pct', 'gain_ex_flows', 'net_external_flows', 'num_flows', 'simple_return_pct', 'flows'),
  get_net_flows_by_symbol: records<'get_net_flows_by_symbol'>()('symbol', 'buyCost', 'sellProceeds', 'netQuantity'),
  get_transactions_for_symbol: openRecords<'get_transactions_for_symbol'>()('symbol', 'amount', 'order_date', 'action_type', 'settlement_date', 'quantity', 'price'),
  list_cash_flows: records<'list_cash_flows'>()('source', 'description', 'id', 'effective_date', 'amount', 'flow_type', 'status', 'included_in_performance', 'account_id'),
  toggle_cash_flow_performance: scalar<'toggle_cash_flow_performance'>()('null'),
  // sleeves and sleeve history
  add_symbol_to_sleeve: records<'add_symbol_to_sleeve'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  create_sleeve: records<'create_sleeve'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  delete_sleeve: records<'delete_sleeve'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  get_sleeve_performance_history: records<'get_sleeve_performance_history'>()('totalValue', 'gainLossPercent', 'totalCostBasis', 'snapshotDate', 'isApproximate'),
  get_sleeve_symbol_history: records<'get_sleeve_symbol_history'>()('symbol', 'totalValue', 'snapshotDate'),
  get_sleeve_transactions: records<'get_sleeve_transactions'>()('symbol', 'order_date', 'action_type', 'net_quantity', 'weighted_avg_price', 'num_orders'),
  get_sleeve_value_history: records<'get_sleeve_value_history'>()('totalValue', 'snapshotDate'),
  get_sleeves: records<'get_sleeves'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  remove_symbol_from_sleeve: records<'remove_symbol_from_sleeve'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  reorder_sleeves: records<'reorder_sleeves'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  update_sleeve: records<'update_sleeve'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  // account aliases and categories
  create_category: scalars<'create_category'>()('string'),
  delete_account_alias: scalar<'delete_account_alias'>()('null'),
  delete_category: scalars<'delete_category'>()('string'),
  list_account_aliases: records<'list_account_aliases'>()('account_id', 'display_name', 'created_at', 'updated_at'),
  list_account_id_summary: records<'list_account_id_summary'>()('account_id', 'txn_count', 'most_recent_date', 'top_symbols'),
  list_categories: scalars<'list_categories'>()('string'),
  rename_category: scalars<'rename_category'>()('string'),
  reset_categories: scalar<'reset_categories'>()('string'),
  set_account_alias: scalar<'set_account_alias'>()('null'),
  update_symbol_category: scalar<'update_symbol_category'>()('string'),
  // allocation decisions, benchmark, market data
  check_decision_splits: record<'check_decision_splits'>()('symbols_answered', 'symbols_not_answered'),
  confirm_allocation_decision: record<'confirm_allocation_decision'>()('id', 'symbols'),
  delete_allocation_decision: scalar<'delete_allocation_decision'>()('null'),
  dismiss_proposal: scalar<'dismiss_proposal'>()('number'),
  fetch_benchmark_data_cmd: scalar<'fetch_benchmark_data_cmd'>()('string'),
  fetch_current_price: record<'fetch_current_price'>()('symbol', 'as_of_date', 'price'),
  get_benchmark_data_cmd: records<'get_benchmark_data_cmd'>()('price_date', 'close_price'),
  get_benchmark_status_cmd: record<'get_benchmark_status_cmd'>()('has_data', 'record_count', 'earliest_date', 'latest_date'),
  get_counterfactual: record<'get_counterfactual'>()('decision_id?', 'destination_type?', 'sources?', 'actual_value?', 'decision_delta?', 'decision_delta_percent?', 'price_needed_symbols?', 'splits_unchecked_symbols?', 'no_proceeds?', 'valued_on?', 'newest_price_days?', 'last_trade_day?', 'no_price_sentences?', 'days_open?', 'error?'),
  list_allocation_decisions: records<'list_allocation_decisions'>()('destination_type', 'id', 'status', 'account_id', 'idle_start', 'idle_end', 'legs', 'name', 'notes', 'created_at', 'confirmed_at', 'confidence_score?', 'confidence_factors_json?', 'updated_at?'),
  propose_allocation_decisions: records<'propose_allocation_decisions'>()('destination_type', 'account_id', 'source_symbols', 'destination_symbols', 'idle_start', 'idle_end', 'idle_days', 'total_proceeds', 'total_redeployed', 'leftover_cash', 'confidence_score', 'confidence_factors', 'rationale', 'legs'),
  refresh_decision_source_prices: record<'refresh_decision_source_prices'>()('symbols_attempted', 'symbols_succeeded', 'symbols_failed', 'completed_at'),
  update_allocation_decision: scalar<'update_allocation_decision'>()('null'),
  update_market_data_fields: record<'update_market_data_fields'>()('total_updated', 'successful', 'failed', 'message'),
};

const describeValue = (v: unknown) => (v === null ? 'null' : Array.isArray(v) ? 'a list' : typeof v);
const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** Where a reply and its type's shape differ. */
export function shapeDifferences(cmd: string, reply: unknown, shape: Shape): string[] {
  const out = new Set<string>();
  if (shape.kind === 'scalar') {
    if (describeValue(reply) !== shape.scalar) out.add(`${cmd}: the reply is ${describeValue(reply)}, the type says ${shape.scalar}`);
    return [...out];
  }
  const list = shape.kind !== 'record';
  if (list !== Array.isArray(reply)) {
    out.add(`${cmd}: the reply is ${describeValue(reply)}, the type says ${list ? 'a list' : 'a record'}`);
    return [...out];
  }
  const items = list ? (reply as unknown[]) : [reply];
  if (shape.kind === 'scalars') {
    for (const item of items)
      if (describeValue(item) !== shape.scalar) out.add(`${cmd}: an item is ${describeValue(item)}, the type says ${shape.scalar}`);
    return [...out];
  }
  const names = shape.keys.map((k) => k.replace(/\?$/, ''));
  const required = shape.keys.filter((k) => !k.endsWith('?'));
  for (const item of items) {
    if (!isRecord(item)) {
      out.add(`${cmd}: ${list ? 'an item' : 'the reply'} is ${describeValue(item)}, the type says a record`);
      continue;
    }
    const keys = Object.keys(item);
    for (const k of keys) if (!shape.open && !names.includes(k)) out.add(`${cmd}: key ${k} in the reply, not in its type`);
    for (const k of required) if (!keys.includes(k)) out.add(`${cmd}: key ${k} required by its type, not in the reply`);
  }
  return [...out];
}

/** Every difference between the recorded replies (per command, each source's) and the shapes. */
export function replyDifferences(recorded: Record<string, unknown[]>, shapes: Partial<Record<string, Shape>>, notRecorded: Partial<Record<string, string>>): string[] {
  const out: string[] = [];
  for (const cmd of Object.keys(recorded).sort()) if (!shapes[cmd]) out.push(`${cmd}: no shape for its reply type`);
  for (const [cmd, shape] of Object.entries(shapes).sort(([a], [b]) => (a < b ? -1 : 1))) {
    if (!shape) continue;
    const replies = recorded[cmd] ?? [];
    if (notRecorded[cmd]) {
      if (replies.length) out.push(`${cmd}: a reply is recorded: take it off NOT_RECORDED`);
      continue;
    }
    if (!replies.length) out.push(`${cmd}: no reply recorded: give it a sample request (tests/support/command_writes.cpp)`);
    out.push(...new Set(replies.flatMap((reply) => shapeDifferences(cmd, reply, shape))));
    const listOfRecords = shape.kind === 'records';
    if (listOfRecords && replies.length && replies.every((r) => Array.isArray(r) && r.length === 0))
      out.push(`${cmd}: every recorded reply is an empty list, so no item's keys are judged: give its sample one`);
  }
  return out;
}

describe("the page's reply types", () => {
  it("fit the replies of every command's sample and of the page's readings on the demo database", async () => {
    const recorded: Record<string, unknown[]> = {};
    for (const name of ['sample_replies.json', 'page_replies.json']) {
      const file = await readBuiltFile(name);
      if ('missing' in file) expect.fail(file.missing);
      const replies = (file.json as { replies: Record<string, unknown> }).replies;
      expect(Object.keys(replies).length).toBeGreaterThan(20);
      for (const [cmd, reply] of Object.entries(replies)) (recorded[cmd] ??= []).push(reply);
    }
    expect(replyDifferences(recorded, SHAPES, NOT_RECORDED)).toEqual([]);
  });

  it('names each kind of difference', () => {
    const keys: Shape = { kind: 'records', keys: ['a', 'b?'], open: false };
    expect(shapeDifferences('c', [{ a: 1 }, { a: 1, b: null, x: 2 }, { b: 1 }, 'text'], keys)).toEqual([
      'c: key x in the reply, not in its type',
      'c: key a required by its type, not in the reply',
      'c: an item is string, the type says a record',
    ]);
    expect(shapeDifferences('c', [{ a: 1, x: 2 }], { ...keys, open: true })).toEqual([]);
    expect(shapeDifferences('c', { a: 1 }, keys)).toEqual(['c: the reply is object, the type says a list']);
    expect(shapeDifferences('c', [{ a: 1 }], { ...keys, kind: 'record' })).toEqual(['c: the reply is a list, the type says a record']);
    expect(shapeDifferences('c', null, { ...keys, kind: 'record' })).toEqual(['c: the reply is null, the type says a record']);
    expect(shapeDifferences('c', ['x', 3], { kind: 'scalars', scalar: 'string' })).toEqual(['c: an item is number, the type says string']);
    const scalars: [unknown, Scalar, string[]][] = [
      [42, 'number', []],
      [42, 'string', ['c: the reply is number, the type says string']],
      [null, 'null', []],
      [{}, 'null', ['c: the reply is object, the type says null']],
      ['', 'boolean', ['c: the reply is string, the type says boolean']],
      [[], 'string', ['c: the reply is a list, the type says string']],
    ];
    for (const [reply, scalar, want] of scalars) expect(shapeDifferences('c', reply, { kind: 'scalar', scalar })).toEqual(want);
    const shapes = { r: keys, s: { kind: 'scalar', scalar: 'null' } as Shape, t: { kind: 'scalars', scalar: 'string' } as Shape, u: keys };
    expect(replyDifferences({ r: [[], []], s: [null], t: [], x: [1] }, shapes, { s: 'not sent' })).toEqual([
      'x: no shape for its reply type',
      'r: every recorded reply is an empty list, so no item\'s keys are judged: give its sample one',
      's: a reply is recorded: take it off NOT_RECORDED',
      't: no reply recorded: give it a sample request (tests/support/command_writes.cpp)',
      'u: no reply recorded: give it a sample request (tests/support/command_writes.cpp)',
    ]);
  });
});
