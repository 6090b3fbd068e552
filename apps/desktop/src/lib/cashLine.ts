// The one rule for a holding's basis in gain figures. A cash or money-market
// line (its symbol ends in "**") holds dollars, which cost what they are
// worth, but the positions export gives it no cost basis. Counted as nothing,
// every deposit or sale's proceeds parked in the line would read as gain; so a
// cash line without a cost basis (none or 0) has its value as its basis, as
// the backend's sleeve history counts it, and so no gain and no change. Every
// other line keeps its own figures.

import { isFiniteNumber } from './replies';

export function isCashLine(symbol: string): boolean {
  return symbol.length >= 2 && symbol.endsWith('**');
}

/** True when the line counts its value as its basis: a cash line whose cost basis is none or 0. */
export function countsValueAsBasis(symbol: string, costBasis: number | null | undefined): boolean {
  return isCashLine(symbol) && (!isFiniteNumber(costBasis) || costBasis === 0);
}

export interface GainLine {
  symbol: string;
  value: number | null | undefined;
  costBasis: number | null | undefined;
  gain: number | null | undefined;
}

/** A holding's basis and gain for gain figures: a cash line without basis counts at its value, with no gain. */
export function gainBasis(line: GainLine): { basis: number; gain: number; atValue: boolean } {
  const value = isFiniteNumber(line.value) ? line.value : 0;
  if (countsValueAsBasis(line.symbol, line.costBasis)) return { basis: value, gain: 0, atValue: true };
  return { basis: isFiniteNumber(line.costBasis) ? line.costBasis : 0, gain: isFiniteNumber(line.gain) ? line.gain : 0, atValue: false };
}

/**
 * A snapshot holding's cost basis: the snapshot's holdings carry the gain, not
 * the basis, so the basis is value minus gain. A gain of none or 0 tells no
 * basis: a manual snapshot writes 0 for a line whose export had none.
 */
export function snapshotCostBasis(h: { totalValue: number | null | undefined; gainLossDollar: number | null | undefined }): number | null {
  if (!isFiniteNumber(h.gainLossDollar) || h.gainLossDollar === 0) return null;
  return (isFiniteNumber(h.totalValue) ? h.totalValue : 0) - h.gainLossDollar;
}

/** A portfolio symbol's gain figures under the rule: the gain, and the percent of it (0 for a cash line at value). */
export function symbolGain(s: {
  symbol: string;
  totalValue?: number | null;
  totalCostBasis?: number | null;
  totalGainLoss?: number | null;
  gainLossPercent?: number | null;
}): { gain: number; percent: number; basis: number } {
  const g = gainBasis({ symbol: s.symbol, value: s.totalValue, costBasis: s.totalCostBasis, gain: s.totalGainLoss });
  return { gain: g.gain, basis: g.basis, percent: g.atValue ? 0 : isFiniteNumber(s.gainLossPercent) ? s.gainLossPercent : 0 };
}
