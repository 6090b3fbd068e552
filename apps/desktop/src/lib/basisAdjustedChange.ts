// The change of an unrealised gain between two moments, measured against the
// capital that was at work: the larger of the two cost bases.

export interface BasisAdjustedInput {
  startValue: number;
  startGain: number;
  endValue: number;
  endGain: number;
}

export interface BasisAdjustedChange {
  dollar: number;
  /** dollar ÷ basis × 100; null when the basis is not above 0. */
  percent: number | null;
  basis: number;
}

export function basisAdjustedChange({ startValue, startGain, endValue, endGain }: BasisAdjustedInput): BasisAdjustedChange {
  const dollar = endGain - startGain;
  const basis = Math.max(startValue - startGain, endValue - endGain);
  return { dollar, percent: basis > 0 ? (dollar / basis) * 100 : null, basis };
}
