// The page's map of the backend's commands. What the command table declares
// (each command's argument keys, their kinds and optionality, whether it takes
// the data source) comes from commandTable.ts, which the backend tests write
// from the table; this map adds only what the table cannot know: the reply
// the page reads, and how the page sends it: "source" through the invoker,
// which adds the data source the user chose; "direct" without it, on the
// portfolio database; "both" where one screen sends it each way. Every
// command of the table has its entry here and no other name does, so tsc
// fails until a new command's reply and sending are named. The invokers take
// only these names and the table's keys, with values of their kinds, so a
// misspelt name or key or a wrong value fails to compile; commands.test.ts
// holds the sending to the commands that read `source`.
import type { COMMAND_TABLE } from './commandTable';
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
  MarketDataUpdateSummary,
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

/** One command as the page sends it; the reply type rides along, unseen at run time. */
export interface CommandEntry<R = unknown, S extends Sending = Sending> {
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
  <R,>(reply: Reply<R>): CommandEntry<R, S> => ({ ...reply, sent });
const viaInvoker = sentAs('source');
const direct = sentAs('direct');
const eitherWay = sentAs('both');

export const COMMANDS = {
  // data store, system
  backup_database: direct(reply<string>()),
  health_check: direct(reply<boolean>()),
  init_database: viaInvoker(reply<null>()),
  open_downloads_folder: direct(reply<null>()),
  restore_database: direct(reply<string>()),
  // onboarding, positions import, enrichment, export, cash-like list
  add_cashlike_inclusion: direct(reply<string[]>()),
  complete_onboarding: direct(reply<null>()),
  enrich_portfolio_with_categories: direct(reply<EnrichmentSummary>()),
  export_portfolio_json: viaInvoker(reply<PortfolioSymbol[]>()),
  get_onboarding_state: direct(reply<OnboardingStateDto>()),
  get_portfolio_data: viaInvoker(reply<PortfolioSymbol[]>()),
  import_fidelity_csvs: direct(reply<ImportSummaryDto>()),
  import_yields_from_csv: direct(reply<EnrichmentSummary>()),
  list_cashlike_inclusions: viaInvoker(reply<string[]>()),
  mark_export_done: direct(reply<null>()),
  reconcile_onboarding_state: direct(reply<null>()),
  remove_cashlike_inclusion: direct(reply<string[]>()),
  // account history, snapshots
  create_snapshot: viaInvoker(reply<CreatedSnapshot>()),
  get_portfolio_changes: viaInvoker(reply<PortfolioChangesDto>()),
  get_portfolio_changes_by_id: viaInvoker(reply<PortfolioChangesDto>()),
  get_portfolio_history: viaInvoker(reply<PortfolioSnapshotDto[]>()),
  get_snapshot_holdings: viaInvoker(reply<SnapshotWithHoldingsDto>()),
  get_snapshots_summary: viaInvoker(reply<SnapshotsSummaryDto>()),
  get_symbol_price_history: viaInvoker(reply<SymbolPricePoint[]>()),
  import_transaction_csvs: direct(reply<ImportTransactionSummary>()),
  // transactions, cash flows, performance
  add_manual_cash_flow: direct(reply<CashFlowDto>()),
  delete_cash_flow: direct(reply<null>()),
  get_aggregated_transactions_for_symbol: viaInvoker(reply<AggregatedTrade[]>()),
  get_modified_dietz: viaInvoker(reply<DietzResponse>()),
  get_net_flows_by_symbol: viaInvoker(reply<SymbolNetFlowDto[]>()),
  get_transactions_for_symbol: viaInvoker(reply<TransactionDetailDto[]>()),
  list_cash_flows: viaInvoker(reply<CashFlowDto[]>()),
  toggle_cash_flow_performance: direct(reply<null>()),
  // sleeves and sleeve history
  add_symbol_to_sleeve: viaInvoker(reply<Sleeve[]>()),
  create_sleeve: viaInvoker(reply<Sleeve[]>()),
  delete_sleeve: viaInvoker(reply<Sleeve[]>()),
  get_sleeve_performance_history: viaInvoker(reply<SleevePerformancePoint[]>()),
  get_sleeve_symbol_history: viaInvoker(reply<SleeveSymbolValuePoint[]>()),
  get_sleeve_transactions: viaInvoker(reply<SleeveTransactionDto[]>()),
  get_sleeve_value_history: viaInvoker(reply<SleeveValuePoint[]>()),
  get_sleeves: viaInvoker(reply<Sleeve[]>()),
  remove_symbol_from_sleeve: viaInvoker(reply<Sleeve[]>()),
  reorder_sleeves: viaInvoker(reply<Sleeve[]>()),
  update_sleeve: viaInvoker(reply<Sleeve[]>()),
  // account aliases and categories
  create_category: viaInvoker(reply<string[]>()),
  delete_account_alias: viaInvoker(reply<null>()),
  delete_category: viaInvoker(reply<string[]>()),
  list_account_aliases: viaInvoker(reply<AccountAliasDto[]>()),
  list_account_id_summary: viaInvoker(reply<AccountIdSummaryDto[]>()),
  list_categories: viaInvoker(reply<string[]>()),
  rename_category: viaInvoker(reply<string[]>()),
  reset_categories: direct(reply<string>()),
  set_account_alias: viaInvoker(reply<null>()),
  // one symbol removed or dropped on the uncategorized pool: with the source;
  // drops on a category and investment-type renames: direct
  update_symbol_category: eitherWay(reply<string>()),
  // allocation decisions, benchmark, market data
  check_decision_splits: viaInvoker(reply<SplitCheckSummary>()),
  confirm_allocation_decision: viaInvoker(reply<ConfirmedDecision>()),
  delete_allocation_decision: viaInvoker(reply<null>()),
  dismiss_proposal: viaInvoker(reply<number>()),
  fetch_benchmark_data_cmd: direct(reply<string>()),
  fetch_current_price: viaInvoker(reply<CurrentPriceDto>()),
  get_benchmark_data_cmd: viaInvoker(reply<BenchmarkPrice[]>()),
  get_benchmark_status_cmd: viaInvoker(reply<BenchmarkDataStatus>()),
  get_counterfactual: viaInvoker(reply<CounterfactualEntry>()),
  list_allocation_decisions: viaInvoker(reply<DecisionDto[]>()),
  propose_allocation_decisions: viaInvoker(reply<ProposedDecisionDto[]>()),
  refresh_decision_source_prices: viaInvoker(reply<RefreshPricesSummary>()),
  update_allocation_decision: viaInvoker(reply<null>()),
  update_market_data_fields: direct(reply<MarketDataUpdateSummary>()),
} satisfies Record<CommandName, CommandEntry>;

type Table = typeof COMMAND_TABLE;
export type CommandName = keyof Table;
/** A command's entry in the map (never while the map lacks it, which the `satisfies` above names). */
type EntryOf<C extends CommandName> = C extends keyof typeof COMMANDS ? (typeof COMMANDS)[C] : never;

/** The commands the invoker sends with `source`, and those sent without it. */
export type SourceCommand = { [C in CommandName]: EntryOf<C>['sent'] extends 'direct' ? never : C }[CommandName];
export type DirectCommand = { [C in CommandName]: EntryOf<C>['sent'] extends 'source' ? never : C }[CommandName];

type KeySpec<C extends CommandName> = Table[C]['keys'][number];
type NameOf<S> = S extends `${infer Name}: ${string}` ? Name : never;
type RequiredKey<C extends CommandName> = Exclude<NameOf<KeySpec<C>>, `${string}?`>;
type OptionalKey<C extends CommandName> = NameOf<KeySpec<C>> extends infer K ? (K extends `${infer Name}?` ? Name : never) : never;

/** The kinds of the table's keys: a kind KindValues lacks fails to compile below. */
type TableKind = KeySpec<CommandName> extends `${string}: ${infer Kind}` ? Kind : never;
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
  KeySpec<C> extends infer S ? (S extends `${Name}: ${infer Kind extends TableKind}` ? KindValues[Kind] : never) : never;

/** The arguments of a command: its required keys, its optional ones, nothing else. */
export type ArgsOf<C extends CommandName> = [KeySpec<C>] extends [never]
  ? Record<string, never>
  : { [K in RequiredKey<C>]: ValueOf<C, K> } & { [K in OptionalKey<C>]?: ValueOf<C, `${K}?`> | null };

/** The arguments as an invoker takes them: left out when every key may be. */
export type ArgsParam<C extends CommandName> = [RequiredKey<C>] extends [never] ? [args?: ArgsOf<C>] : [args: ArgsOf<C>];

export type ReplyOf<C extends CommandName> = EntryOf<C> extends CommandEntry<infer R> ? R : never;
