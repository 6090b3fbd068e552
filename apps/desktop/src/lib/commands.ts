// The page's map of the backend's commands: for each name, the argument keys
// the page may send (one ending in "?" may be left out or sent as null), the
// reply the page reads, and how it is sent: "source" through the invoker, which
// adds the data source the user chose; "direct" without it, on the portfolio
// database; "both" where one screen sends it each way. The invokers take only
// these names and keys, so a misspelt one fails to compile; commands.test.ts
// holds the map against the backend's command table.
import type { CounterfactualEntry, RefreshPricesSummary } from './decisionTypes';
import type { DietzResponse, PortfolioChangesDto } from './performanceTypes';
import type {
  BenchmarkDataStatus,
  CreatedSnapshot,
  EnrichmentSummary,
  ImportSummaryDto,
  ImportTransactionSummary,
  OnboardingStateDto,
  SnapshotsSummaryDto,
  SnapshotWithHoldingsDto,
} from './types';

export type Sending = 'source' | 'direct' | 'both';

declare const replyMark: unique symbol;

/** One command: its keys and how it is sent; the reply type rides along, unseen at run time. */
export interface CommandEntry<K extends readonly string[] = readonly string[], R = unknown, S extends Sending = Sending> {
  readonly keys: K;
  readonly sent: S;
  readonly [replyMark]?: R;
}

interface Reply<R> {
  readonly [replyMark]?: R;
}
/** The type a command answers with; a list read with list() is `unknown`. */
const reply = <R = unknown,>(): Reply<R> => ({});

const sentAs =
  <S extends Sending>(sent: S) =>
  <R, const K extends readonly string[]>(_reply: Reply<R>, ...keys: K): CommandEntry<K, R, S> => ({ keys, sent });
const viaInvoker = sentAs('source');
const direct = sentAs('direct');
const eitherWay = sentAs('both');

export const COMMANDS = {
  // data store, system
  backup_database: direct(reply<string>(), 'backupPath?'),
  health_check: direct(reply()),
  init_database: viaInvoker(reply()),
  open_downloads_folder: direct(reply()),
  restore_database: direct(reply<string>(), 'backupFilePath'),
  // onboarding, positions import, enrichment, export, cash-like list
  add_cashlike_inclusion: direct(reply(), 'symbol'),
  complete_onboarding: direct(reply()),
  enrich_portfolio_with_categories: direct(reply<EnrichmentSummary>(), 'lookupCsvPath'),
  export_portfolio_json: viaInvoker(reply()),
  get_onboarding_state: direct(reply<OnboardingStateDto>()),
  get_portfolio_data: viaInvoker(reply()),
  import_fidelity_csvs: direct(reply<ImportSummaryDto>(), 'csvPaths'),
  import_yields_from_csv: direct(reply<EnrichmentSummary>(), 'yieldsCsvPath'),
  list_cashlike_inclusions: viaInvoker(reply()),
  mark_export_done: direct(reply()),
  reconcile_onboarding_state: direct(reply()),
  remove_cashlike_inclusion: direct(reply(), 'symbol'),
  // account history, snapshots
  create_snapshot: viaInvoker(reply<CreatedSnapshot>(), 'snapshotDate?'),
  get_portfolio_changes: viaInvoker(reply<PortfolioChangesDto>(), 'days?'),
  get_portfolio_changes_by_id: viaInvoker(reply<PortfolioChangesDto>(), 'oldSnapshotId', 'newSnapshotId'),
  get_portfolio_history: viaInvoker(reply(), 'days?'),
  get_snapshot_holdings: viaInvoker(reply<SnapshotWithHoldingsDto>(), 'snapshotId'),
  get_snapshots_summary: viaInvoker(reply<SnapshotsSummaryDto>()),
  get_symbol_price_history: viaInvoker(reply(), 'symbol', 'days?'),
  import_transaction_csvs: direct(reply<ImportTransactionSummary>(), 'csvPaths'),
  // transactions, cash flows, performance
  add_manual_cash_flow: direct(reply(), 'effectiveDate', 'amount', 'flowType', 'description?'),
  delete_cash_flow: direct(reply(), 'id'),
  get_aggregated_transactions_for_symbol: viaInvoker(reply(), 'symbol', 'startDate?', 'endDate?'),
  get_modified_dietz: viaInvoker(reply<DietzResponse>(), 'days?'),
  get_net_flows_by_symbol: viaInvoker(reply(), 'startDate', 'endDate'),
  get_transactions_for_symbol: viaInvoker(reply(), 'symbol', 'startDate?', 'endDate?'),
  list_cash_flows: viaInvoker(reply(), 'startDate?', 'endDate?'),
  toggle_cash_flow_performance: direct(reply(), 'id', 'included'),
  // sleeves and sleeve history
  add_symbol_to_sleeve: viaInvoker(reply(), 'sleeveId', 'symbol'),
  create_sleeve: viaInvoker(reply(), 'sleeveId', 'name', 'role?', 'notesMarkdown?'),
  delete_sleeve: viaInvoker(reply(), 'sleeveId'),
  get_sleeve_performance_history: viaInvoker(reply(), 'sleeveId', 'days?'),
  get_sleeve_symbol_history: viaInvoker(reply(), 'sleeveId'),
  get_sleeve_transactions: viaInvoker(reply(), 'sleeveId'),
  get_sleeve_value_history: viaInvoker(reply(), 'sleeveId', 'days?'),
  get_sleeves: viaInvoker(reply()),
  remove_symbol_from_sleeve: viaInvoker(reply(), 'sleeveId', 'symbol'),
  reorder_sleeves: viaInvoker(reply(), 'sleeveIds'),
  update_sleeve: viaInvoker(reply(), 'sleeveId', 'name?', 'role?', 'notesMarkdown?'),
  // account aliases and categories
  create_category: viaInvoker(reply(), 'name'),
  delete_account_alias: viaInvoker(reply(), 'accountId'),
  delete_category: viaInvoker(reply(), 'name'),
  list_account_aliases: viaInvoker(reply()),
  list_account_id_summary: viaInvoker(reply()),
  list_categories: viaInvoker(reply()),
  rename_category: viaInvoker(reply(), 'oldCategory', 'newCategory'),
  reset_categories: direct(reply<string>()),
  set_account_alias: viaInvoker(reply(), 'input'),
  // one symbol removed or dropped on the uncategorized pool: with the source;
  // drops on a category and investment-type renames: direct
  update_symbol_category: eitherWay(reply(), 'symbol', 'newCategory'),
  // allocation decisions, benchmark, market data
  confirm_allocation_decision: viaInvoker(reply(), 'input'),
  delete_allocation_decision: viaInvoker(reply(), 'id'),
  dismiss_proposal: viaInvoker(reply(), 'input'),
  fetch_benchmark_data_cmd: direct(reply()),
  fetch_current_price: viaInvoker(reply(), 'symbol'),
  get_benchmark_data_cmd: viaInvoker(reply(), 'indexSymbol', 'startDate?', 'endDate?'),
  get_benchmark_status_cmd: viaInvoker(reply<BenchmarkDataStatus>(), 'indexSymbol'),
  get_counterfactual: viaInvoker(reply<CounterfactualEntry>(), 'decisionId'),
  list_allocation_decisions: viaInvoker(reply(), 'status?'),
  propose_allocation_decisions: viaInvoker(reply(), 'accountId?', 'lookbackDays?'),
  refresh_decision_source_prices: viaInvoker(reply<RefreshPricesSummary>()),
  update_allocation_decision: viaInvoker(reply(), 'id', 'name?', 'notes?'),
  update_market_data_fields: direct(reply<{ message?: string }>(), 'updates'),
} satisfies Record<string, CommandEntry>;

type Commands = typeof COMMANDS;
export type CommandName = keyof Commands;

/** The commands the invoker sends with `source`, and those sent without it. */
export type SourceCommand = { [C in CommandName]: Commands[C]['sent'] extends 'direct' ? never : C }[CommandName];
export type DirectCommand = { [C in CommandName]: Commands[C]['sent'] extends 'source' ? never : C }[CommandName];

type KeyOf<C extends CommandName> = Commands[C]['keys'][number];
type RequiredKey<C extends CommandName> = Exclude<KeyOf<C>, `${string}?`>;
type OptionalKey<C extends CommandName> = KeyOf<C> extends infer K ? (K extends `${infer Name}?` ? Name : never) : never;

/** The arguments of a command: its required keys, its optional ones, nothing else. */
export type ArgsOf<C extends CommandName> = [KeyOf<C>] extends [never]
  ? Record<string, never>
  : { [K in RequiredKey<C>]: unknown } & { [K in OptionalKey<C>]?: unknown };

/** The arguments as an invoker takes them: left out when every key may be. */
export type ArgsParam<C extends CommandName> = [RequiredKey<C>] extends [never] ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];

export type ReplyOf<C extends CommandName> = Commands[C] extends CommandEntry<readonly string[], infer R> ? R : never;
