// The change of each holding, and of the whole portfolio, between the two newest
// snapshots. Pure: the loader fetches the snapshots and hands them over.
import { countsValueAsBasis, snapshotCostBasis } from './cashLine';
import type { PortfolioSnapshotDto, SnapshotHoldingDto } from './types';

export type SnapshotDelta =
  | { pct: number; dollarChange: number; previousDate: string }
  | { status: 'NEW'; previousDate: string };

export interface HeaderDelta {
  previousDate: string;
  dollarChange: number;
  /** null when the older total is not above 0 */
  percentChange: number | null;
}

/** Newest snapshot first, as `get_portfolio_history` answers; null with fewer than two. */
export function headerDelta(history: PortfolioSnapshotDto[]): HeaderDelta | null {
  if (history.length < 2) return null;
  const [newest, previous] = history;
  const dollarChange = newest.total_value - previous.total_value;
  return {
    previousDate: previous.snapshot_date,
    dollarChange,
    percentChange: previous.total_value > 0 ? (dollarChange / previous.total_value) * 100 : null,
  };
}

const present = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

export function snapshotDeltas(
  newest: SnapshotHoldingDto[],
  previous: SnapshotHoldingDto[],
  previousDate: string,
): Record<string, SnapshotDelta> {
  const before = new Map(previous.map((h) => [h.symbol, h]));
  const out: Record<string, SnapshotDelta> = {};
  for (const h of newest) {
    const p = before.get(h.symbol);
    if (!p) {
      out[h.symbol] = { status: 'NEW', previousDate };
    } else if (present(p.currentPrice) && p.currentPrice > 0 && present(h.currentPrice) && present(h.quantity)) {
      const move = h.currentPrice - p.currentPrice;
      out[h.symbol] = { pct: (move / p.currentPrice) * 100, dollarChange: move * h.quantity, previousDate };
    } else if (p.totalValue > 0) {
      // A cash line without basis moves by deposits and proceeds, not by gain: no change.
      const cash = countsValueAsBasis(h.symbol, snapshotCostBasis(h)) && countsValueAsBasis(p.symbol, snapshotCostBasis(p));
      const move = cash ? 0 : h.totalValue - p.totalValue;
      out[h.symbol] = { pct: (move / p.totalValue) * 100, dollarChange: move, previousDate };
    }
  }
  return out;
}
