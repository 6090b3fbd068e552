// How the Performance tab writes its figures and colours its gains and losses.
export const GAIN = '#22c55e';
export const LOSS = '#ef4444';
/** The changes and flows panels' money in and out. */
export const GREEN = '#15803d';
export const RED = '#dc2626';
/** Whole dollars with en-US grouping, without the "$". */
export const whole = (v: number) => Math.round(v).toLocaleString('en-US');
/** Up to two decimals in the view's own format. */
export const upTo2 = (v: number) => v.toLocaleString(undefined, { maximumFractionDigits: 2 });
