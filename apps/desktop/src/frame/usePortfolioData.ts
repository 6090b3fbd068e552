// The portfolio domain: the symbols with their loading mark, the snapshot
// deltas, the cash-like list, the account labels, and the per-symbol price
// histories and trades (filled by the Portfolio tab, dropped on a change of
// source and after imports). A failed load empties its piece (the labels stay).
import { useState } from 'react';
import { isDesktop } from '../bridge';
import { list, type Invoke } from '../lib/replies';
import { headerDelta as computeHeaderDelta, snapshotDeltas as computeDeltas, type HeaderDelta, type SnapshotDelta } from '../lib/snapshotDeltas';
import { EMPTY_SYMBOL_CACHES, type SymbolCaches, type SymbolCachesUpdate } from '../lib/symbolCaches';
import type { AccountIdSummaryDto, PortfolioSymbol } from '../lib/types';

export interface PortfolioData {
  symbols: PortfolioSymbol[];
  /** True while a `get_portfolio_data` is on its way. */
  loading: boolean;
  deltas: Record<string, SnapshotDelta>;
  headerDelta: HeaderDelta | null;
  cashLike: string[];
  setCashLike(list: string[]): void;
  /** Account id -> label. */
  aliases: Record<string, string>;
  accountSummaries: AccountIdSummaryDto[];
  symbolCaches: SymbolCaches;
  setSymbolCaches: SymbolCachesUpdate;
}

export interface PortfolioDomain extends PortfolioData {
  loadPortfolio(): Promise<void>;
  /** `read` sends the readings; an action whose other loaders read the same replies passes a shared one. */
  loadSnapshotDeltas(read?: Invoke): Promise<void>;
  loadCashLike(): Promise<void>;
  loadAccountAliases(): Promise<void>;
  /** What a change of source empties at once; the symbols wait for the new reply. */
  clearForSource(): void;
  clearSymbolCaches(): void;
}

export function usePortfolioData(invoke: Invoke): PortfolioDomain {
  const [symbols, setSymbols] = useState<PortfolioSymbol[]>([]);
  const [portfolioLoads, setPortfolioLoads] = useState(0);
  const [deltas, setDeltas] = useState<Record<string, SnapshotDelta>>({});
  const [headerDelta, setHeaderDelta] = useState<HeaderDelta | null>(null);
  const [cashLike, setCashLike] = useState<string[]>([]);
  const [aliases, setAliases] = useState<Record<string, string>>({});
  const [accountSummaries, setAccountSummaries] = useState<AccountIdSummaryDto[]>([]);
  const [symbolCaches, setSymbolCaches] = useState<SymbolCaches>(EMPTY_SYMBOL_CACHES);

  const loadPortfolio = async () => {
    if (!isDesktop) return;
    setPortfolioLoads((n) => n + 1);
    try {
      setSymbols(list(await invoke('get_portfolio_data')));
    } catch (err) {
      console.error('get_portfolio_data failed', err);
      setSymbols([]);
    } finally {
      setPortfolioLoads((n) => n - 1);
    }
  };

  const loadSnapshotDeltas = async (read: Invoke = invoke) => {
    if (!isDesktop) return;
    try {
      const history = list(await read('get_portfolio_history', { days: null }));
      if (history.length < 2) {
        setDeltas({});
        setHeaderDelta(null);
        return;
      }
      setHeaderDelta(computeHeaderDelta(history));
      const [newest, previous] = await Promise.all([
        read('get_snapshot_holdings', { snapshotId: history[0].snapshot_id }),
        read('get_snapshot_holdings', { snapshotId: history[1].snapshot_id }),
      ]);
      setDeltas(computeDeltas(newest.holdings ?? [], previous.holdings ?? [], history[1].snapshot_date));
    } catch (err) {
      console.error('loadSnapshotDeltas failed', err);
      setDeltas({});
    }
  };

  const loadCashLike = async () => {
    if (!isDesktop) return;
    try {
      setCashLike(list(await invoke('list_cashlike_inclusions')));
    } catch (err) {
      console.error('list_cashlike_inclusions failed', err);
      setCashLike([]);
    }
  };

  // Deliberately not limited to desktop mode: in the web preview it fails and logs.
  const loadAccountAliases = async () => {
    try {
      const [aliasList, summaries] = await Promise.all([
        invoke('list_account_aliases'),
        invoke('list_account_id_summary'),
      ]);
      const map: Record<string, string> = {};
      for (const a of list(aliasList)) map[a.account_id] = a.display_name;
      setAliases(map);
      setAccountSummaries(list(summaries));
    } catch (err) {
      console.error('failed to load account aliases', err);
    }
  };

  return {
    symbols,
    loading: portfolioLoads > 0,
    deltas,
    headerDelta,
    cashLike,
    setCashLike,
    aliases,
    accountSummaries,
    symbolCaches,
    setSymbolCaches,
    loadPortfolio,
    loadSnapshotDeltas,
    loadCashLike,
    loadAccountAliases,
    clearForSource: () => {
      setDeltas({});
      setHeaderDelta(null);
      setCashLike([]);
    },
    clearSymbolCaches: () => setSymbolCaches(EMPTY_SYMBOL_CACHES),
  };
}
