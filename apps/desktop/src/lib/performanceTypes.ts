// The records of the performance commands' replies: the cash flows, the
// Modified Dietz figures, the change between two snapshots and the benchmark's
// closes. Keys as the backend writes them.
import type { PortfolioSnapshotDto } from './types';

export interface CashFlowDto {
  id: number;
  effective_date: string;
  amount: number;
  flow_type: string;
  status: string;
  included_in_performance: boolean | number;
  description: string | null;
  account_id: string | null;
  source: string;
}

export interface DietzResponse {
  dietz_return_pct: number;
  gain_ex_flows: number;
  net_external_flows: number;
  num_flows: number;
  simple_return_pct: number;
  flows: CashFlowDto[];
  [key: string]: unknown;
}

export interface PortfolioChangesDto {
  from_date?: string;
  to_date?: string;
  total_change: number;
  total_change_percent: number | null;
  in_market_change: number;
  ballast_change: number;
  oldest_snapshot: PortfolioSnapshotDto | null;
  newest_snapshot: PortfolioSnapshotDto | null;
}

export interface BenchmarkPrice {
  price_date: string;
  close_price: number;
}
