import { describe, expect, it } from 'vitest';
import { readBuiltFile } from './builtFiles';
import type { CommandName, ReplyOf } from './commands';

// The page's reply types against the replies of the page's readings on the
// demo database (written by the backend test
// CommandKeys.WritesThePageReadingsRepliesOnTheDemoDatabase). Each reading's
// reply type lists its keys below, and tsc holds each list to its type: every
// key once, "?" on exactly the optional ones. The test then holds the lists to
// the replies: no key the type lacks, none it requires missing. A list reply
// is judged item by item.

type Item<T> = T extends readonly (infer E)[] ? E : T;
type Known<T> = keyof { [K in keyof T as string extends K ? never : number extends K ? never : K]: T[K] } & string;
type Spec<T> = { [K in Known<T>]: object extends Pick<T, K> ? `${K}?` : K }[Known<T>];
type Missing<T, L extends readonly string[]> = [Exclude<Spec<T>, L[number]>] extends [never] ? unknown : { missing: Exclude<Spec<T>, L[number]> };

interface Shape {
  keys: readonly string[];
  open: boolean; // the type takes keys it does not name
  scalar?: 'string';
}

/** The keys of a command's reply record (of its items, for a list). */
const record =
  <C extends CommandName>() =>
  <const L extends readonly Spec<Item<ReplyOf<C>>>[]>(...keys: L & Missing<Item<ReplyOf<C>>, L>): Shape => ({
    keys,
    open: false,
  });
/** As record(), for a type that takes keys besides those it names. */
const openRecord =
  <C extends CommandName>() =>
  <const L extends readonly Spec<Item<ReplyOf<C>>>[]>(...keys: L & Missing<Item<ReplyOf<C>>, L>): Shape => ({
    keys,
    open: true,
  });
/** For a list of texts: it takes no argument only when the reply's items are strings. */
const texts = <C extends CommandName>(...notText: Item<ReplyOf<C>> extends string ? [] : [never]): Shape => ({
  keys: notText,
  open: false,
  scalar: 'string',
});

const SHAPES: Partial<Record<CommandName, Shape>> = {
  get_onboarding_state: record<'get_onboarding_state'>()(
    'state',
    'step_export_done',
    'step_import_done',
    'step_structure_done',
    'last_import_at',
    'completed_at',
  ),
  list_account_aliases: record<'list_account_aliases'>()('account_id', 'display_name', 'created_at', 'updated_at'),
  list_account_id_summary: record<'list_account_id_summary'>()('account_id', 'txn_count', 'most_recent_date', 'top_symbols'),
  list_cashlike_inclusions: texts<'list_cashlike_inclusions'>(),
  list_categories: texts<'list_categories'>(),
  export_portfolio_json: openRecord<'export_portfolio_json'>()('symbol', 'description', 'category', 'totalValue', 'totalQuantity', 'totalGainLoss', 'gainLossPercent', 'rows', 'totalCostBasis?', 'numAccounts?', 'estimatedAnnualIncome_high?'),
  get_snapshots_summary: record<'get_snapshots_summary'>()('total_snapshots', 'from_date', 'to_date', 'current_snapshot'),
  get_benchmark_data_cmd: record<'get_benchmark_data_cmd'>()('price_date', 'close_price'),
  get_benchmark_status_cmd: record<'get_benchmark_status_cmd'>()('has_data', 'record_count', 'earliest_date', 'latest_date'),
  list_cash_flows: record<'list_cash_flows'>()('source', 'description', 'id', 'effective_date', 'amount', 'flow_type', 'status', 'included_in_performance', 'account_id'),
  propose_allocation_decisions: record<'propose_allocation_decisions'>()('destination_type', 'account_id', 'source_symbols', 'destination_symbols', 'idle_start', 'idle_end', 'idle_days', 'total_proceeds', 'total_redeployed', 'leftover_cash', 'confidence_score', 'confidence_factors', 'rationale', 'legs'),
  get_portfolio_changes: record<'get_portfolio_changes'>()('total_change', 'total_change_percent', 'in_market_change', 'ballast_change', 'oldest_snapshot', 'newest_snapshot', 'from_date?', 'to_date?'),
  get_modified_dietz: openRecord<'get_modified_dietz'>()('dietz_return_pct', 'gain_ex_flows', 'net_external_flows', 'num_flows', 'simple_return_pct', 'flows'),
  get_portfolio_history: record<'get_portfolio_history'>()('snapshot_id', 'snapshot_date', 'total_value', 'in_market_value', 'ballast_value', 'num_holdings'),
  get_snapshot_holdings: record<'get_snapshot_holdings'>()('snapshot', 'holdings'),
  get_portfolio_changes_by_id: record<'get_portfolio_changes_by_id'>()('total_change', 'total_change_percent', 'in_market_change', 'ballast_change', 'oldest_snapshot', 'newest_snapshot', 'from_date?', 'to_date?'),
  get_sleeves: record<'get_sleeves'>()('totalValue', 'totalCostBasis?', 'sleeveId', 'name', 'role', 'notesMarkdown', 'percentOfPortfolio', 'symbols', 'displayOrder?', 'symbolCount?', 'createdAt?', 'updatedAt?'),
  get_sleeve_value_history: record<'get_sleeve_value_history'>()('totalValue', 'snapshotDate'),
  get_sleeve_performance_history: record<'get_sleeve_performance_history'>()('totalValue', 'gainLossPercent', 'totalCostBasis', 'snapshotDate', 'isApproximate'),
  get_sleeve_transactions: record<'get_sleeve_transactions'>()('symbol', 'order_date', 'action_type', 'net_quantity', 'weighted_avg_price', 'num_orders'),
  get_sleeve_symbol_history: record<'get_sleeve_symbol_history'>()('symbol', 'totalValue', 'snapshotDate'),
  list_allocation_decisions: record<'list_allocation_decisions'>()('destination_type', 'id', 'status', 'account_id', 'idle_start', 'idle_end', 'legs', 'name', 'notes', 'created_at', 'confirmed_at', 'confidence_score?', 'confidence_factors_json?', 'updated_at?'),
  get_counterfactual: record<'get_counterfactual'>()('decision_id?', 'destination_type?', 'sources?', 'actual_value?', 'decision_delta?', 'decision_delta_percent?', 'price_needed_symbols?', 'splits_unchecked_symbols?', 'no_proceeds?', 'valued_on?', 'newest_price_days?', 'last_trade_day?', 'no_price_sentences?', 'days_open?', 'error?'),
  get_portfolio_data: openRecord<'get_portfolio_data'>()('symbol', 'description', 'category', 'totalValue', 'totalQuantity', 'totalGainLoss', 'gainLossPercent', 'rows', 'totalCostBasis?', 'numAccounts?', 'estimatedAnnualIncome_high?'),
  get_transactions_for_symbol: openRecord<'get_transactions_for_symbol'>()('symbol', 'amount', 'order_date', 'action_type', 'settlement_date', 'quantity', 'price'),
  get_aggregated_transactions_for_symbol: record<'get_aggregated_transactions_for_symbol'>()('symbol', 'order_date', 'action_type', 'net_quantity', 'weighted_avg_price', 'num_orders'),
  get_symbol_price_history: record<'get_symbol_price_history'>()('snapshotDate', 'currentPrice'),
};

/** Where a reply's keys and its type's differ. */
export function keyDifferences(cmd: string, reply: unknown, shape: Shape): string[] {
  const items = Array.isArray(reply) ? (reply as unknown[]) : [reply];
  const out = new Set<string>();
  const names = shape.keys.map((k) => k.replace(/\?$/, ''));
  const required = shape.keys.filter((k) => !k.endsWith('?'));
  for (const item of items) {
    if (shape.scalar) {
      if (typeof item !== shape.scalar) out.add(`${cmd}: an item is ${typeof item}, the type says ${shape.scalar}`);
      continue;
    }
    if (typeof item !== 'object' || item === null || Array.isArray(item)) {
      out.add(`${cmd}: a reply that is no record`);
      continue;
    }
    const keys = Object.keys(item);
    for (const k of keys) if (!shape.open && !names.includes(k)) out.add(`${cmd}: key ${k} in the reply, not in its type`);
    for (const k of required) if (!keys.includes(k)) out.add(`${cmd}: key ${k} required by its type, not in the reply`);
  }
  return [...out];
}

describe("the page's reply types", () => {
  it("name the keys of every reading's reply on the demo database", async () => {
    const file = await readBuiltFile('page_replies.json');
    if ('missing' in file) expect.fail(file.missing);
    const replies = (file.json as { replies: Record<string, unknown> }).replies;
    expect(Object.keys(replies).length).toBeGreaterThan(20);
    const out: string[] = [];
    for (const [cmd, reply] of Object.entries(replies)) {
      const shape = SHAPES[cmd as CommandName];
      if (!shape) out.push(`${cmd}: no shape for its reply type`);
      else out.push(...keyDifferences(cmd, reply, shape));
    }
    expect(out).toEqual([]);
  });

  it('names each kind of difference', () => {
    const shape: Shape = { keys: ['a', 'b?'], open: false };
    expect(keyDifferences('c', [{ a: 1 }, { a: 1, b: null, x: 2 }, { b: 1 }, 'text'], shape)).toEqual([
      'c: key x in the reply, not in its type',
      'c: key a required by its type, not in the reply',
      'c: a reply that is no record',
    ]);
    expect(keyDifferences('c', { a: 1, x: 2 }, { ...shape, open: true })).toEqual([]);
    expect(keyDifferences('c', ['x', 3], { keys: [], open: false, scalar: 'string' })).toEqual(['c: an item is number, the type says string']);
  });
});
