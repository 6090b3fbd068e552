import { useEffect, useMemo, useState } from 'react';
import { useFrame } from '../frame/frame';
import { StatusBanner } from '../components/StatusBanner';
import { WindowSpacer, useWindowedRows } from '../components/WindowedRows';
import { buildPortfolioCsv, downloadFile, utcDate } from '../lib/exports';
import { distinctAccounts } from '../lib/format';
import { SORT_BUTTONS, filterSymbols, sleeveChanges, sortSymbols, type AggregatedTrade, type SortKey } from '../lib/portfolioView';
import { withEntry } from '../lib/symbolCaches';
import { OnboardingChecklist } from './onboarding/OnboardingChecklist';
import { OnboardingProgress } from './onboarding/OnboardingProgress';
import { HoldingRow } from './portfolio/HoldingRow';
import { SummaryRow } from './portfolio/SummaryRow';
import '../styles/portfolio.css';

// While no symbol is loaded the summary shows fixed placeholder figures.
const PLACEHOLDER = { value: 0, symbols: 3, accounts: 5, income: 0 };

export function PortfolioScreen() {
  const frame = useFrame();
  const { portfolio: p, onboarding } = frame;
  const { sleeves } = frame.structure;
  const sleeveValues = frame.structure.history.cache.values;
  const sleeveSymbols = frame.structure.history.cache.symbols;
  const [sortKey, setSortKey] = useState<SortKey>('value');
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<string | null>(null);
  const [tradesOpen, setTradesOpen] = useState<string | null>(null);

  const onPortfolio = frame.source === 'Portfolio';
  const showContent = frame.source === 'Demo' || p.symbols.length > 0 || p.loading;

  const empty = p.symbols.length === 0;
  const total = empty ? PLACEHOLDER.value : p.symbols.reduce((a, s) => a + (s.totalValue ?? 0), 0);
  const income = empty
    ? PLACEHOLDER.income
    : p.symbols.reduce((a, s) => a + (Number(s.estimatedAnnualIncome_high) || 0), 0);
  const symbolCount = empty ? PLACEHOLDER.symbols : p.symbols.length;
  const accountCount = empty ? PLACEHOLDER.accounts : distinctAccounts(p.symbols);

  const changes = useMemo(() => {
    const basis = new Map(p.symbols.map((s) => [s.symbol, s.totalCostBasis]));
    return sleeveChanges(sleeves, sleeveValues, sleeveSymbols, (symbol) => basis.get(symbol));
  }, [sleeves, sleeveValues, sleeveSymbols, p.symbols]);
  const shown = useMemo(() => sortSymbols(filterSymbols(p.symbols, search), sortKey, p.deltas), [p.symbols, search, sortKey, p.deltas]);
  const rows = useWindowedRows<HTMLDivElement>(shown.length, { estimate: 50, keyOf: (i) => shown[i].symbol });

  // The expanded symbol's price history and trades, once per symbol while cached.
  const { prices, trades } = p.symbolCaches;
  useEffect(() => {
    if (!expanded || !frame.isDesktop) return;
    const symbol = expanded;
    if (!(symbol in prices)) {
      frame
        .invoke('get_symbol_price_history', { symbol, days: null })
        .then((reply) => p.setSymbolCaches((c) => withEntry(c, 'prices', symbol, Array.isArray(reply) ? reply : [])))
        .catch((err) => console.error('get_symbol_price_history failed', err));
    }
    if (!(symbol in trades)) {
      frame
        .invoke('get_aggregated_transactions_for_symbol', { symbol, startDate: null, endDate: null })
        .then((reply) => (Array.isArray(reply) ? reply : []))
        .catch((err) => {
          console.error('get_aggregated_transactions_for_symbol failed', err);
          return [] as AggregatedTrade[];
        })
        .then((list) => p.setSymbolCaches((c) => withEntry(c, 'trades', symbol, list)));
    }
    // Only a new expansion loads; the cache entries it fills must not start another round.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- on a new expansion only (see above)
  }, [expanded]);

  const exportCsv = () => {
    const exported = filterSymbols(p.symbols, search);
    downloadFile(`portfolio-export-${utcDate()}.csv`, 'text/csv;charset=utf-8;', buildPortfolioCsv(exported));
    frame.setStatus(`✓ Portfolio exported (${exported.length} holdings)`, 15000);
  };

  const openDownloads = () => {
    frame.invokeDirect('open_downloads_folder').catch((err) => console.error('Failed to open Downloads folder:', err));
  };

  return (
    <div className="wendle-screen wendle-portfolio">
      {onPortfolio && onboarding.phase === 'noData' && (
        <OnboardingChecklist
          steps={onboarding.steps}
          uploadBusy={onboarding.upload.busy}
          uploadMessage={onboarding.upload.message}
          onMarkExportDone={() => void onboarding.markExportDone()}
        />
      )}
      {onPortfolio && onboarding.phase === 'hasData' && <OnboardingProgress steps={onboarding.steps} />}
      {/* With no holdings to stand above, the banner stands under the checklist. */}
      {!showContent && <StatusBanner text={frame.status} />}

      {showContent && (
        <>
          <SummaryRow
            total={total}
            symbolCount={symbolCount}
            income={income}
            headerDelta={p.headerDelta}
            hasSleeves={sleeves.length > 0}
            sleeveChanges={changes}
          />

          <section className="wendle-section">
            <h2 className="wendle-section__title">Holdings overview</h2>
            <p className="wendle-muted">
              {symbolCount} symbols across {accountCount} accounts
            </p>
            <div className="wendle-controls">
              <span className="wendle-muted">Sort:</span>
              {SORT_BUTTONS.map((b) => (
                <button
                  key={b.key}
                  type="button"
                  className={`wendle-btn wendle-btn--sm${sortKey === b.key ? ' wendle-btn--accent' : ' wendle-btn--ghost'}`}
                  onClick={() => setSortKey(b.key)}
                >
                  {b.label}
                  {sortKey === b.key ? (b.key === 'symbol' ? ' ↑' : ' ↓') : ''}
                </button>
              ))}
              <span className="wendle-controls__spacer" />
              <input
                className="wendle-input wendle-controls__search"
                type="search"
                placeholder="Search by symbol, account..."
                value={search}
                onChange={(e) => setSearch(e.target.value)}
              />
              <button type="button" className="wendle-btn wendle-btn--accent" onClick={exportCsv}>
                Export CSV
              </button>
            </div>
            <StatusBanner text={frame.status} onClick={frame.saving ? undefined : openDownloads}>
              {!frame.saving && <u> Downloaded here</u>}
            </StatusBanner>
            <div className="wendle-holdings" ref={rows.listRef}>
              {rows.windowed && <WindowSpacer height={rows.padTop} />}
              {shown.length === 0 ? (
                <p className="wendle-muted">No holdings match that filter (yet).</p>
              ) : (
                shown.slice(rows.start, rows.end).map((s) => (
                  <HoldingRow
                    key={s.symbol}
                    symbol={s}
                    delta={p.deltas[s.symbol]}
                    expanded={expanded === s.symbol}
                    onToggle={() => setExpanded((e) => (e === s.symbol ? null : s.symbol))}
                    tradesOpen={tradesOpen === s.symbol}
                    onToggleTrades={() => setTradesOpen((t) => (t === s.symbol ? null : s.symbol))}
                    caches={p.symbolCaches}
                    onCaches={p.setSymbolCaches}
                  />
                ))
              )}
              {rows.windowed && <WindowSpacer height={rows.padBottom} />}
            </div>
          </section>
        </>
      )}
    </div>
  );
}
