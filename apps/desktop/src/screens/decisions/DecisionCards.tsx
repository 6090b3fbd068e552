// The "Decisions" sub-tab: one card per confirmed decision with its delta (none
// The "Decisions" sub-tab: one card per confirmed decision with its delta (none
// while a price is needed, splits are not yet checked or no day since the
// decision has a price of every symbol, and then why, nor when a sale of it
// brought no proceeds), the day it is valued on, the price fetch for sold
// symbols that have none, the check of its unchecked splits, and its lineage
// of trades.
import { AccountLabelChip } from '../../components/AccountLabelChip';
import {
  checkingText,
  decisionSymbols,
  formatDecisionMoney,
  formatSignedMoney,
  idleDays,
  lineageFigures,
  missingPriceText,
  nameLine,
  noCommonDay,
  noPriceReturnedText,
  noProceedsText,
  pathText,
  shownDelta,
  shownValues,
  signColor,
  splitFactorText,
  splitsUnchecked,
  valuedOnText,
  SIGN_LOSS,
} from '../../lib/decisions';
import type { DecisionDto, DecisionLegDto } from '../../lib/decisionTypes';
import type { DecisionsApi } from '../../frame/useDecisions';

function LegLines({ legs }: { legs: DecisionLegDto[] }) {
  return (
    <>
      {legs.map((l) => (
        <div key={l.id} className="wendle-lineage__leg">
          <span className="wendle-muted">{l.order_date}</span> <strong>{l.symbol}</strong>{' '}
          <span className="numeric">{lineageFigures(l)}</span>
        </div>
      ))}
    </>
  );
}

function DecisionCard({ d, api, aliases, onConfigureLabel }: {
  d: DecisionDto;
  api: DecisionsApi;
  aliases: Record<string, string>;
  onConfigureLabel: () => void;
}) {
  const cf = api.counterfactuals[d.id];
  const { delta, pct } = shownDelta(cf);
  const idle = idleDays(d.idle_start, d.idle_end);
  const needed = cf?.price_needed_symbols ?? [];
  const unchecked = splitsUnchecked(cf);
  const shown = shownValues(cf, d);
  const checking = checkingText(d, api.checking);
  // No proceeds is final: it stands before any line a price or a check could change.
  const noDay = noProceedsText(cf) ?? missingPriceText(cf);
  const returned = api.pricesAsked[d.id] ? noPriceReturnedText(cf) : null;
  const valuedOn = valuedOnText(cf);
  const symbols = decisionSymbols(d);
  const busy = symbols.some((s) => api.checking.includes(s));
  const splits = (cf?.sources ?? []).flatMap((s) => {
    const text = splitFactorText(s);
    return text === null ? [] : [{ symbol: s.symbol, text }];
  });
  const name = nameLine(d);
  const open = !!api.lineageOpen[d.id];
  return (
    <div className="wendle-dcard" data-decision={d.id}>
      {checking || noDay || returned ? (
        <div className="wendle-muted wendle-dcard__noday">
          {checking ?? (
            <>
              {returned && <div className="wendle-dcard__returned">{returned}</div>}
              {noDay && <div>{noDay}</div>}
            </>
          )}
        </div>
      ) : (
        <div className="wendle-dcard__delta" style={{ color: signColor(delta) }}>
          <span className="wendle-dcard__big">{formatSignedMoney(delta)}</span>
          {pct !== null && (
            <span className="wendle-dcard__pct">
              {pct >= 0 ? '+' : ''}
              {pct.toFixed(2)}% vs held course
            </span>
          )}
        </div>
      )}
      {valuedOn && <div className="wendle-muted wendle-dcard__day">{valuedOn}</div>}
      <div className="wendle-muted">
        Actual {formatDecisionMoney(shown.actual)} • Held Course {formatDecisionMoney(shown.held)}
        <em> · Excludes dividends</em>
      </div>
      {splits.map((s) => (
        <div key={s.symbol} className="wendle-muted wendle-dcard__splits">
          <strong>{s.symbol}</strong> <span className="numeric">{s.text}</span>
        </div>
      ))}
      {needed.length > 0 && (
        <div className="wendle-dcard__needed">
          <span style={{ color: SIGN_LOSS }}>Price needed for: {needed.join(', ')}</span>
          {needed.map((s) => (
            <button
              key={s}
              type="button"
              className="wendle-btn wendle-btn--sm wendle-btn--secondary"
              disabled={!!api.fetching[s]}
              onClick={() => void api.fetchPrice(d.id, s)}
            >
              {api.fetching[s] ? `Fetching ${s}…` : `Fetch ${s} price`}
            </button>
          ))}
        </div>
      )}
      {unchecked.length > 0 && (
        <div className="wendle-dcard__unchecked">
          <span style={{ color: SIGN_LOSS }}>Splits not yet checked: {unchecked.join(', ')}</span>
          <button
            type="button"
            className="wendle-btn wendle-btn--sm wendle-btn--secondary"
            disabled={busy}
            onClick={() => void api.checkSplits(unchecked, true)}
          >
            Check splits now
          </button>
        </div>
      )}
      {noCommonDay(cf) && needed.length === 0 && (
        <div className="wendle-dcard__needed">
          <button
            type="button"
            className="wendle-btn wendle-btn--sm wendle-btn--secondary"
            disabled={busy}
            onClick={() => void api.fetchDecisionPrices(d.id, symbols)}
          >
            Fetch prices
          </button>
        </div>
      )}
      {cf?.error && <div className="wendle-decisions__error">{cf.error}</div>}
      <hr className="wendle-dcard__rule" />
      <div className="wendle-dcard__path">
        {pathText(d)} <AccountLabelChip accountId={d.account_id} aliases={aliases} onConfigure={onConfigureLabel} />
      </div>
      <div className="wendle-muted">
        {d.idle_start} → {d.idle_end}
        {idle !== null && ` • ${idle} idle cash days`}
      </div>
      {name && <div className="wendle-dcard__name">{name}</div>}
      {d.notes && <div className="wendle-dcard__notes">{d.notes}</div>}
      <button type="button" className="wendle-btn wendle-btn--sm wendle-btn--ghost" onClick={() => api.toggleLineage(d.id)}>
        {open ? 'Hide lineage' : 'View lineage'}
      </button>
      {open && (
        <div className="wendle-lineage">
          <h4>Sources</h4>
          <LegLines legs={d.legs.filter((l) => l.role === 'source')} />
          <h4>Destinations</h4>
          <LegLines legs={d.legs.filter((l) => l.role === 'destination')} />
        </div>
      )}
    </div>
  );
}

export function DecisionCards({ api, aliases, onConfigureLabel }: {
  api: DecisionsApi;
  aliases: Record<string, string>;
  onConfigureLabel: () => void;
}) {
  const confirmed = api.decisions.filter((d) => d.status === 'confirmed');
  if (confirmed.length === 0) return <p className="wendle-muted">No confirmed decisions yet.</p>;
  return (
    <div className="wendle-dcards">
      {confirmed.map((d) => (
        <DecisionCard key={d.id} d={d} api={api} aliases={aliases} onConfigureLabel={onConfigureLabel} />
      ))}
    </div>
  );
}
