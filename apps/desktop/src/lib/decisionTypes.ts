// The records of the decision commands' replies (a decision, its legs, its
// counterfactual, a proposal, the price refresh's summary) and the decision
// input a confirmation or a dismissal sends. Keys as the backend writes them.

/** The trade a leg of a decision or of a proposal stands on. */
interface LegTrade {
  transaction_id: number;
  order_date: string;
  symbol: string;
  action_type: string;
  quantity: number;
  price: number;
  amount: number;
}

export interface DecisionLegDto extends LegTrade {
  id: number;
  role: string;
  amount_attributed: number | null;
}

export interface DecisionDto {
  id: number;
  account_id: string;
  name: string | null;
  notes: string | null;
  status: string;
  destination_type: string;
  idle_start: string | null;
  idle_end: string | null;
  confidence_score?: number | null;
  confidence_factors_json?: string | null;
  created_at: string | null;
  confirmed_at: string | null;
  updated_at?: string | null;
  legs: DecisionLegDto[];
}

export interface CounterfactualSourceDto {
  symbol: string;
  attributed_shares?: number;
  /** Today's shares per share sold (stock splits since the sale); 1 without a split. */
  split_factor?: number;
  attributed_capital?: number;
  current_price: number | null;
  price_needed?: boolean;
  counterfactual_value: number | null;
}

export interface CounterfactualDto {
  decision_id?: number;
  destination_type?: string;
  sources: CounterfactualSourceDto[];
  actual_value: number | null;
  decision_delta: number | null;
  decision_delta_percent: number | null;
  price_needed_symbols: string[];
  /** The decision's symbols whose splits the chart service has not yet answered for: no verdict until then. */
  splits_unchecked_symbols?: string[];
  /** A sale of the decision brought no cash (its Amount 0 or below): no verdict. */
  no_proceeds?: boolean;
  /** The day both sides are valued on; null when no day has a price of every symbol. */
  valued_on?: string | null;
  /** Each symbol of the decision with its newest price day. */
  newest_price_days?: [string, string | null][];
  /** The latest trade day of its legs: no price from before it values the decision. */
  last_trade_day?: string | null;
  /** What the price service said of each symbol without any price: "No price for QNOD: …". */
  no_price_sentences?: string[];
  days_open?: number | null;
}

/** The reply of a confirmation: the new decision and the symbols whose splits its verdict waits for. */
export interface ConfirmedDecision {
  id: number;
  symbols: string[];
}

export interface SplitCheckSummary {
  symbols_answered: string[];
  symbols_not_answered: [string, string][];
}

/** A decision's entry in the counterfactual map: the reply, an error, or a reply with a later error. */
export type CounterfactualEntry = Partial<CounterfactualDto> & { error?: string };

export interface RefreshPricesSummary {
  symbols_attempted: string[];
  symbols_succeeded: string[];
  symbols_failed: [string, string][];
  completed_at: string;
}

export interface ConfidenceFactors {
  timing: number;
  amount_match: number;
  idle_duration: number;
  cleanliness: number;
}

export interface ProposedLegDto extends LegTrade {
  amount_attributed: number;
}

export interface ProposedDecisionDto {
  account_id: string;
  source_symbols: string[];
  destination_symbols: string[];
  destination_type: string;
  idle_start: string | null;
  idle_end: string | null;
  idle_days: number;
  total_proceeds: number | null;
  total_redeployed: number | null;
  leftover_cash: number | null;
  confidence_score: number;
  confidence_factors: ConfidenceFactors;
  rationale: string;
  legs: ProposedLegDto[];
}

export interface ConfirmLegInput {
  transaction_id: number;
  role: 'source' | 'destination';
  amount_attributed: number;
}

export interface ConfirmDecisionInput {
  account_id: string;
  name: string;
  notes: string | null;
  idle_start: string | null;
  idle_end: string | null;
  confidence_score: number;
  confidence_factors_json: string;
  destination_type: string;
  legs: ConfirmLegInput[];
}
