// The ledger of confirmed decisions: what the money is worth now against what
// the sold shares would be worth had they been held, sortable, with totals.
import { AccountLabelChip } from '../../components/AccountLabelChip';
import {
  dateRangeText,
  deleteLabel,
  formatDecisionMoney,
  formatDecisionPercent,
  formatSignedMoney,
  idleDays,
  ledgerMissingText,
  ledgerTotals,
  nextLedgerSort,
  noProceedsText,
  pathText,
  shownDelta,
  shownValues,
  signColor,
  sortLedger,
  totalsCountText,
  valuedOnText,
  withoutVerdict,
  SIGN_LOSS,
  type LedgerKey,
} from '../../lib/decisions';
import type { DecisionsApi } from '../../frame/useDecisions';

const SORTABLE: { key: LedgerKey; label: string; title: string }[] = [
  { key: 'dateRange', label: 'Date Range', title: 'Sort by date' },
  { key: 'actual', label: 'Actual', title: 'Sort by actual value' },
  { key: 'deltaPct', label: 'Delta %', title: 'Sort by delta %' },
  { key: 'deltaDollar', label: 'Delta $', title: 'Sort by delta $' },
];

export function Ledger({ api, aliases, onConfigureLabel }: {
  api: DecisionsApi;
  aliases: Record<string, string>;
  onConfigureLabel: () => void;
}) {
  const confirmed = api.decisions.filter((d) => d.status === 'confirmed');
  if (confirmed.length === 0) {
    return (
      <p className="wendle-decisions__empty">
        No confirmed decisions yet. Use <strong>Import Decisions from Transactions</strong> below to scan and confirm
        capital transitions.
      </p>
    );
  }
  const cfs = api.counterfactuals;
  const rows = sortLedger(confirmed, api.sort, cfs);
  const totals = ledgerTotals(confirmed, cfs);

  const heading = (key: LedgerKey) => {
    const h = SORTABLE.find((s) => s.key === key)!;
    const mark = api.sort.key === key ? (api.sort.dir === 'asc' ? ' ▲' : ' ▼') : '';
    return (
      <th className={key === 'dateRange' ? '' : 'numeric'} aria-sort={mark ? (api.sort.dir === 'asc' ? 'ascending' : 'descending') : undefined}>
        <button type="button" className="wendle-ledger__sort" title={h.title} onClick={() => api.setSort(nextLedgerSort(api.sort, key))}>
          {h.label}
          {mark}
        </button>
      </th>
    );
  };

  let status: string;
  if (api.refreshing) status = 'Updating prices…';
  else if (api.pricesUpdatedAt !== null) status = `Prices updated: ${new Date(api.pricesUpdatedAt).toLocaleString()}`;
  else status = 'Prices: not yet updated';

  return (
    <div className="wendle-ledger">
      <div className="wendle-ledger__prices" title="Source prices auto-refresh on the first visit each day">
        <span>{status}</span>
        <button
          type="button"
          className="wendle-linkbtn"
          title="Force a price fetch now (Yahoo) — useful after confirming a new trim today"
          disabled={api.refreshing || api.loading}
          onClick={() => void api.refreshDecisionPrices()}
        >
          Refresh now
        </button>
      </div>
      <div className="wendle-ledger__panel">
        <table className="wendle-table">
          <thead>
            <tr>
              {heading('dateRange')}
              <th>Decision</th>
              <th className="numeric">Idle Days</th>
              {heading('actual')}
              <th className="numeric">Held Course</th>
              {heading('deltaPct')}
              {heading('deltaDollar')}
              <th className="wendle-ledger__del" aria-label="Delete" />
            </tr>
          </thead>
          <tbody>
            {rows.map((d) => {
              const cf = cfs[d.id];
              const noVerdict = withoutVerdict(cf);
              const missing = noProceedsText(cf) ?? ledgerMissingText(cf);
              const shown = shownValues(cf, d);
              const valuedOn = valuedOnText(cf) ?? undefined;
              const idle = idleDays(d.idle_start, d.idle_end);
              const { pct, delta } = shownDelta(cf);
              return (
                <tr key={d.id} data-decision={d.id}>
                  <td>{dateRangeText(d.idle_start, d.idle_end)}</td>
                  <td>
                    {pathText(d)} <AccountLabelChip accountId={d.account_id} aliases={aliases} onConfigure={onConfigureLabel} />
                  </td>
                  <td className="numeric">{idle === null ? '—' : idle}</td>
                  <td className="numeric">{formatDecisionMoney(noVerdict ? null : shown.actual)}</td>
                  <td className="numeric">{formatDecisionMoney(noVerdict ? null : shown.held)}</td>
                  <td className="numeric" title={valuedOn} style={{ fontWeight: 600, color: noVerdict ? undefined : signColor(pct) }}>
                    {noVerdict ? '—' : formatDecisionPercent(pct)}
                  </td>
                  <td className="numeric" style={{ fontWeight: 700, color: noVerdict ? SIGN_LOSS : signColor(delta) }}>
                    {noVerdict ? missing : formatSignedMoney(delta)}
                  </td>
                  <td className="wendle-ledger__del">
                    <button
                      type="button"
                      className="wendle-ledger__x"
                      aria-label="Delete"
                      title="Delete this decision (e.g. duplicate)"
                      onClick={() => api.requestDelete({ id: d.id, label: deleteLabel(d) })}
                    >
                      ×
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
          <tfoot>
            <tr className="wendle-ledger__totals">
              <td>Totals</td>
              <td>{totalsCountText(totals)}</td>
              <td className="numeric">—</td>
              <td className="numeric">{formatDecisionMoney(totals.actual)}</td>
              <td className="numeric">{formatDecisionMoney(totals.held)}</td>
              <td className="numeric" style={{ color: signColor(totals.deltaPct) }}>
                {formatDecisionPercent(totals.deltaPct)}
              </td>
              <td className="numeric" style={{ color: signColor(totals.deltaDollar) }}>
                {formatSignedMoney(totals.deltaDollar)}
              </td>
              <td />
            </tr>
          </tfoot>
        </table>
      </div>
    </div>
  );
}
