// The page's map of the backend's commands: for each name, the argument keys
// the page may send, each as "name: kind" (a name ending in "?" may be left
// out or sent as null; the kinds are the decoders': string, integer, number,
// boolean, string list, object), the reply the page reads, and how it is sent:
// "source" through the invoker, which adds the data source the user chose;
// "direct" without it, on the portfolio database; "both" where one screen
// sends it each way. The invokers take only these names and keys, with values
// of their kinds, so a misspelt name or key or a wrong value fails to compile;
// commands.test.ts holds the map against the backend's command table.
import type {
  ConfirmedDecision,
  CounterfactualEntry,
  DecisionDto,
  ProposedDecisionDto,
  RefreshPricesSummary,
  SplitCheckSummary,
} from './decisionTypes';
import type { BenchmarkPrice, CashFlowDto, DietzResponse, PortfolioChangesDto } from './performanceTypes';
import type {
  AccountAliasDto,
  AccountIdSummaryDto,
  AggregatedTrade,
  BenchmarkDataStatus,
  CurrentPriceDto,
  CreatedSnapshot,
  EnrichmentSummary,
  ImportSummaryDto,
  ImportTransactionSummary,
  OnboardingStateDto,
  PortfolioSnapshotDto,
  PortfolioSymbol,
  Sleeve,
  SleevePerformancePoint,
  SleeveSymbolValuePoint,
  SleeveTransactionDto,
  SleeveValuePoint,
  SnapshotsSummaryDto,
  SnapshotWithHoldingsDto,
  SymbolNetFlowDto,
  SymbolPricePoint,
  TransactionDetailDto,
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
/** The type a command answers with (null for a command that answers nothing). */
const reply = <R,>(): Reply<R> => ({});

const sentAs =
  <S extends Sending>(sent: S) =>
  <R, const K extends readonly string[]>(_reply: Reply<R>, ...keys: K): CommandEntry<K, R, S> => ({ keys, sent });
const viaInvoker = sentAs('source');
const direct = sentAs('direct');
const eitherWay = sentAs('both');

export const COMMANDS = {
  // data store, system
  backup_database: direct(reply<string>(), 'backupPath?: string'),
  health_check: direct(reply<boolean>()),
  init_database: viaInvoker(reply<null>()),
  open_downloads_folder: direct(reply<null>()),
  restore_database: direct(reply<string>(), 'backupFilePath: string'),
  // onboarding, positions import, enrichment, export, cash-like list
  add_cashlike_inclusion: direct(reply<string[]>(), 'symbol: string'),
  complete_onboarding: direct(reply<null>()),
  enrich_portfolio_with_categories: direct(reply<EnrichmentSummary>(), 'lookupCsvPath: string'),
  export_portfolio_json: viaInvoker(reply<PortfolioSymbol[]>()),
  get_onboarding_state: direct(reply<OnboardingStateDto>()),
  get_portfolio_data: viaInvoker(reply<PortfolioSymbol[]>()),
  import_fidelity_csvs: direct(reply<ImportSummaryDto>(), 'csvPaths: string list'),
  import_yields_from_csv: direct(reply<EnrichmentSummary>(), 'yieldsCsvPath: string'),
  list_cashlike_inclusions: viaInvoker(reply<string[]>()),
  mark_export_done: direct(reply<null>()),
  reconcile_onboarding_state: direct(reply<null>()),
  remove_cashlike_inclusion: direct(reply<string[]>(), 'symbol: string'),
  // account history, snapshots
  create_snapshot: viaInvoker(reply<CreatedSnapshot>(), 'snapshotDate?: string'),
  get_portfolio_changes: viaInvoker(reply<PortfolioChangesDto>(), 'days?: integer'),
  get_portfolio_changes_by_id: viaInvoker(reply<PortfolioChangesDto>(), 'oldSnapshotId: integer', 'newSnapshotId: integer'),
  get_portfolio_history: viaInvoker(reply<PortfolioSnapshotDto[]>(), 'days?: integer'),
  get_snapshot_holdings: viaInvoker(reply<SnapshotWithHoldingsDto>(), 'snapshotId: integer'),
  get_snapshots_summary: viaInvoker(reply<SnapshotsSummaryDto>()),
  get_symbol_price_history: viaInvoker(reply<SymbolPricePoint[]>(), 'symbol: string', 'days?: integer'),
  import_transaction_csvs: direct(reply<ImportTransactionSummary>(), 'csvPaths: string list'),
  // transactions, cash flows, performance
  add_manual_cash_flow: direct(reply<CashFlowDto>(), 'effectiveDate: string', 'amount: number', 'flowType: string', 'description?: string'),
  delete_cash_flow: direct(reply<null>(), 'id: integer'),
  get_aggregated_transactions_for_symbol: viaInvoker(reply<AggregatedTrade[]>(), 'symbol: string', 'startDate?: string', 'endDate?: string'),
  get_modified_dietz: viaInvoker(reply<DietzResponse>(), 'days?: integer'),
  get_net_flows_by_symbol: viaInvoker(reply<SymbolNetFlowDto[]>(), 'startDate: string', 'endDate: string'),
  get_transactions_for_symbol: viaInvoker(reply<TransactionDetailDto[]>(), 'symbol: string', 'startDate?: string', 'endDate?: string'),
  list_cash_flows: viaInvoker(reply<CashFlowDto[]>(), 'startDate?: string', 'endDate?: string'),
  toggle_cash_flow_performance: direct(reply<null>(), 'id: integer', 'included: boolean'),
  // sleeves and sleeve history
  add_symbol_to_sleeve: viaInvoker(reply<Sleeve[]>(), 'sleeveId: string', 'symbol: string'),
  create_sleeve: viaInvoker(reply<Sleeve[]>(), 'sleeveId: string', 'name: string', 'role?: string', 'notesMarkdown?: string'),
  delete_sleeve: viaInvoker(reply<Sleeve[]>(), 'sleeveId: string'),
  get_sleeve_performance_history: viaInvoker(reply<SleevePerformancePoint[]>(), 'sleeveId: string', 'days?: integer'),
  get_sleeve_symbol_history: viaInvoker(reply<SleeveSymbolValuePoint[]>(), 'sleeveId: string'),
  get_sleeve_transactions: viaInvoker(reply<SleeveTransactionDto[]>(), 'sleeveId: string'),
  get_sleeve_value_history: viaInvoker(reply<SleeveValuePoint[]>(), 'sleeveId: string', 'days?: integer'),
  get_sleeves: viaInvoker(reply<Sleeve[]>()),
  remove_symbol_from_sleeve: viaInvoker(reply<Sleeve[]>(), 'sleeveId: string', 'symbol: string'),
  reorder_sleeves: viaInvoker(reply<Sleeve[]>(), 'sleeveIds: string list'),
  update_sleeve: viaInvoker(reply<Sleeve[]>(), 'sleeveId: string', 'name?: string', 'role?: string', 'notesMarkdown?: string'),
  // account aliases and categories
  create_category: viaInvoker(reply<string[]>(), 'name: string'),
  delete_account_alias: viaInvoker(reply<null>(), 'accountId: string'),
  delete_category: viaInvoker(reply<string[]>(), 'name: string'),
  list_account_aliases: viaInvoker(reply<AccountAliasDto[]>()),
  list_account_id_summary: viaInvoker(reply<AccountIdSummaryDto[]>()),
  list_categories: viaInvoker(reply<string[]>()),
  rename_category: viaInvoker(reply<string[]>(), 'oldCategory: string', 'newCategory: string'),
  reset_categories: direct(reply<string>()),
  set_account_alias: viaInvoker(reply<null>(), 'input: object'),
  // one symbol removed or dropped on the uncategorized pool: with the source;
  // drops on a category and investment-type renames: direct
  update_symbol_category: eitherWay(reply<string>(), 'symbol: string', 'newCategory: string'),
  // allocation decisions, benchmark, market data
  check_decision_splits: viaInvoker(reply<SplitCheckSummary>(), 'symbols: string list'),
  confirm_allocation_decision: viaInvoker(reply<ConfirmedDecision>(), 'input: object'),
  delete_allocation_decision: viaInvoker(reply<null>(), 'id: integer'),
  dismiss_proposal: viaInvoker(reply<number>(), 'input: object'),
  fetch_benchmark_data_cmd: direct(reply<string>()),
  fetch_current_price: viaInvoker(reply<CurrentPriceDto>(), 'symbol: string'),
  get_benchmark_data_cmd: viaInvoker(reply<BenchmarkPrice[]>(), 'indexSymbol: string', 'startDate?: string', 'endDate?: string'),
  get_benchmark_status_cmd: viaInvoker(reply<BenchmarkDataStatus>(), 'indexSymbol: string'),
  get_counterfactual: viaInvoker(reply<CounterfactualEntry>(), 'decisionId: integer'),
  list_allocation_decisions: viaInvoker(reply<DecisionDto[]>(), 'status?: string'),
  propose_allocation_decisions: viaInvoker(reply<ProposedDecisionDto[]>(), 'accountId?: string', 'lookbackDays?: integer'),
  refresh_decision_source_prices: viaInvoker(reply<RefreshPricesSummary>()),
  update_allocation_decision: viaInvoker(reply<null>(), 'id: integer', 'name?: string', 'notes?: string'),
  update_market_data_fields: direct(reply<{ message?: string }>(), 'updates: object'),
} satisfies Record<string, CommandEntry>;

type Commands = typeof COMMANDS;
export type CommandName = keyof Commands;

/** The commands the invoker sends with `source`, and those sent without it. */
export type SourceCommand = { [C in CommandName]: Commands[C]['sent'] extends 'direct' ? never : C }[CommandName];
export type DirectCommand = { [C in CommandName]: Commands[C]['sent'] extends 'source' ? never : C }[CommandName];

type KeySpec<C extends CommandName> = Commands[C]['keys'][number];
type NameOf<S> = S extends `${infer Name}: ${string}` ? Name : never;
type RequiredKey<C extends CommandName> = Exclude<NameOf<KeySpec<C>>, `${string}?`>;
type OptionalKey<C extends CommandName> = NameOf<KeySpec<C>> extends infer K ? (K extends `${infer Name}?` ? Name : never) : never;

/** The values a decoder of each kind takes. */
interface KindValues {
  string: string;
  integer: number;
  number: number;
  boolean: boolean;
  'string list': readonly string[];
  object: object;
}
type ValueOf<C extends CommandName, Name extends string> =
  KeySpec<C> extends infer S ? (S extends `${Name}: ${infer Kind extends keyof KindValues}` ? KindValues[Kind] : never) : never;

/** The arguments of a command: its required keys, its optional ones, nothing else. */
export type ArgsOf<C extends CommandName> = [KeySpec<C>] extends [never]
  ? Record<string, never>
  : { [K in RequiredKey<C>]: ValueOf<C, K> } & { [K in OptionalKey<C>]?: ValueOf<C, `${K}?`> | null };

/** The arguments as an invoker takes them: left out when every key may be. */
export type ArgsParam<C extends CommandName> = [RequiredKey<C>] extends [never] ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];

export type ReplyOf<C extends CommandName> = Commands[C] extends CommandEntry<readonly string[], infer R> ? R : never;
