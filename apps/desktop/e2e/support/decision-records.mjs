// Decision records as the commands write them, for the browser tests' mock bridges and inputs.

/** A decision leg: its trade (id 100 + id) and the amount attributed to the decision. */
export const leg = (id, role, symbol, quantity, price, attributed, date) => ({
  id,
  transaction_id: 100 + id,
  role,
  amount_attributed: attributed,
  order_date: date,
  symbol,
  action_type: role === 'source' ? 'SELL' : 'BUY',
  quantity,
  price,
  amount: Math.abs(quantity * price),
});

/** The `confirm_allocation_decision` input that confirms proposal `p` under `name`. */
export const confirmInput = (p, name) => ({
  account_id: p.account_id,
  name,
  notes: null,
  idle_start: p.idle_start,
  idle_end: p.idle_end,
  confidence_score: p.confidence_score,
  confidence_factors_json: JSON.stringify(p.confidence_factors),
  destination_type: p.destination_type,
  legs: p.legs.map((l) => ({ transaction_id: l.transaction_id, role: l.action_type === 'SELL' ? 'source' : 'destination', amount_attributed: l.amount_attributed })),
});

const DAY = 86_400_000;
/** The time `n` days before now. */
export const daysAgo = (n) => new Date(Date.now() - n * DAY);
/** A date as the brokerage's history writes it: MM/DD/YYYY (UTC). */
export const mdy = (d) => `${String(d.getUTCMonth() + 1).padStart(2, '0')}/${String(d.getUTCDate()).padStart(2, '0')}/${d.getUTCFullYear()}`;
/** Unix seconds of a time. */
export const unix = (d) => Math.floor(d.getTime() / 1000);
