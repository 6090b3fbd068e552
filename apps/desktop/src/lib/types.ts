// Reply records of the commands the frame and its screens read, keys as the
// backend writes them, and the data source a command is sent with.

/** The database a command reads: the shipped demo or the user's portfolio. */
export type DataSource = 'Demo' | 'Portfolio';

export interface PortfolioHolding {
  account: string;
  currentValue: number;
  quantity: string;
  lastPrice: string;
  purchasePrice: string;
  gainLoss: string;
  gainLossPercent: string;
  costBasis: string;
}

export interface PortfolioSymbol {
  symbol: string;
  description: string | null;
  category: string | null;
  totalValue: number;
  totalQuantity: number;
  totalGainLoss: number;
  gainLossPercent: number;
  totalCostBasis?: number;
  numAccounts?: number;
  estimatedAnnualIncome_high?: number | null;
  rows: PortfolioHolding[];
  [key: string]: unknown;
}

export interface Sleeve {
  sleeveId: string;
  name: string;
  role: string | null;
  notesMarkdown: string | null;
  displayOrder?: number;
  symbolCount?: number;
  totalValue: number;
  totalCostBasis?: number;
  percentOfPortfolio: number;
  symbols: string[];
  createdAt?: string;
  updatedAt?: string;
}

/** Per-sleeve histories (replies of the four sleeve history commands). */
export interface SleeveValuePoint {
  snapshotDate: string;
  totalValue: number;
}

export interface SleevePerformancePoint {
  snapshotDate: string;
  totalValue: number;
  totalCostBasis: number;
  gainLossPercent: number | null;
  isApproximate: boolean;
}

export interface SleeveSymbolValuePoint {
  snapshotDate: string;
  symbol: string;
  totalValue: number;
}

export interface SleeveTransactionDto {
  order_date: string;
  symbol: string;
  action_type: string;
  /** Null when the day's quantities sum to no number. */
  net_quantity: number | null;
  weighted_avg_price: number;
  num_orders: number;
}

export interface PortfolioSnapshotDto {
  snapshot_id: number;
  snapshot_date: string;
  total_value: number;
  in_market_value: number;
  ballast_value: number;
  num_holdings: number;
}

export interface SnapshotHoldingDto {
  symbol: string;
  totalValue: number;
  gainLossDollar: number | null;
  gainLossPercent: number | null;
  quantity: number | null;
  currentPrice: number | null;
  category: string | null;
  accountPositions: number | null;
}

export interface SnapshotWithHoldingsDto {
  snapshot: PortfolioSnapshotDto;
  holdings: SnapshotHoldingDto[];
}

export interface OnboardingStateDto {
  state: string;
  step_export_done: boolean;
  step_import_done: boolean;
  step_structure_done: boolean;
  last_import_at: string | null;
  completed_at: string | null;
}

export interface ImportSummaryDto {
  symbols: number;
  holdings: number;
  total_value: number;
  snapshot_created: boolean;
  snapshot_date: string;
}

export interface ImportTransactionSummary {
  total_transactions_imported: number;
  duplicates_skipped: number;
  accounts_processed: string[];
  symbols_found: string[];
  import_date: string;
  flows_imported: number;
  flows_duplicates_skipped: number;
}

export interface EnrichmentSummary {
  categories_updated: number;
  market_data_inserted: number;
  market_data_updated: number;
  skipped: number;
  /** Dollars of the newest snapshot the new categories moved from ballast to in-market. */
  moved_to_in_market: number;
  /** Dollars of the newest snapshot the new categories moved from in-market to ballast. */
  moved_to_ballast: number;
}

export interface AccountAliasDto {
  account_id: string;
  display_name: string;
  created_at: string | null;
  updated_at: string | null;
}

export interface AccountIdSummaryDto {
  account_id: string;
  txn_count: number;
  most_recent_date: string | null;
  top_symbols: string[];
}

export interface SnapshotsSummaryDto {
  total_snapshots: number;
  from_date: string | null;
  to_date: string | null;
  current_snapshot: PortfolioSnapshotDto | null;
}

export interface CreatedSnapshot {
  snapshot_id: number;
  snapshot_date: string;
  total_value: number;
  in_market_value: number;
  ballast_value: number;
  holdings_count: number;
}

export interface BenchmarkDataStatus {
  has_data: boolean;
  record_count: number;
  earliest_date: string | null;
  latest_date: string | null;
}

export interface SymbolNetFlowDto {
  symbol: string;
  buyCost: number;
  sellProceeds: number;
  netQuantity: number;
}

/** What an edit of market-data fields did: records sent, applied and not applied, and its summary. */
export interface MarketDataUpdateSummary {
  total_updated: number;
  successful: number;
  failed: number;
  message: string;
}

export interface CurrentPriceDto {
  symbol: string;
  as_of_date: string;
  price: number;
}

export interface SymbolPricePoint {
  snapshotDate: string;
  currentPrice: number | null;
}

export interface TransactionDetailDto {
  order_date: string;
  settlement_date: string | null;
  symbol: string;
  action_type: string;
  quantity: number;
  price: number;
  amount: number;
  [key: string]: unknown;
}

/** A symbol's trades of one day and action, summed: the records a sleeve's trades are read as. */
export type AggregatedTrade = SleeveTransactionDto;
