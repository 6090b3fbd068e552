// The one top-level component: it holds all application state, builds the frame
// the screens share (see frame/frame.ts) and shows the active tab. Every command
// reply replaces a piece of this state; replies land in any order and the later
// one wins.
import { useEffect, useRef, useState } from 'react';
import {
  invokeDirect as bridgeInvokeDirect,
  invokeWithSource,
  isDesktop,
  openDialog,
  type DataSource,
} from './bridge';
import { CompletionToast } from './screens/onboarding/CompletionToast';
import { Header } from './components/Header';
import { NoDataPanel } from './components/NoDataPanel';
import { ReadOnlyNotice } from './components/ReadOnlyNotice';
import { TabBar } from './components/TabBar';
import { FrameContext, type Frame, type TabId } from './frame/frame';
import { classifyError, type ErrorKind } from './lib/errors';
import { NO_STEPS, onboardingPhase, type OnboardingSteps } from './lib/onboarding';
import {
  KEY_DATA_SOURCE,
  KEY_TEXT_SIZE,
  TEXT_SIZE_PX,
  browserStorage,
  readDataSource,
  readTextSize,
  writeRaw,
  type TextSize,
} from './lib/preferences';
import { headerDelta as computeHeaderDelta, snapshotDeltas as computeDeltas, type HeaderDelta, type SnapshotDelta } from './lib/snapshotDeltas';
import { dialogPaths } from './lib/settingsText';
import type {
  AccountAliasDto,
  AccountIdSummaryDto,
  ImportSummaryDto,
  OnboardingStateDto,
  PortfolioSnapshotDto,
  PortfolioSymbol,
  Sleeve,
  SnapshotWithHoldingsDto,
} from './lib/types';
import { CashLikeScreen } from './screens/holdings/CashLikeScreen';
import { CategoriesScreen } from './screens/holdings/CategoriesScreen';
import { YieldsScreen } from './screens/holdings/YieldsScreen';
import { PerformanceScreen } from './screens/PerformanceScreen';
import { DecisionsScreen } from './screens/DecisionsScreen';
import { useDecisions } from './screens/decisions/useDecisions';
import { usePerformance } from './screens/performance/usePerformance';
import { EMPTY_SYMBOL_CACHES, type SymbolCaches } from './lib/symbolCaches';
import { PortfolioScreen } from './screens/PortfolioScreen';
import { SettingsScreen, type UploadStatus } from './screens/SettingsScreen';
import { StructureScreen } from './screens/StructureScreen';
import { useSleeveHistory } from './screens/structure/useSleeveHistory';
import { useStructureBoard } from './screens/structure/useStructureBoard';

export function App() {
  const [source, setSource] = useState<DataSource>(() => readDataSource());
  const [activeTab, setActiveTabState] = useState<TabId>('portfolio');
  const [symbols, setSymbols] = useState<PortfolioSymbol[]>([]);
  const [portfolioLoads, setPortfolioLoads] = useState(0);
  const [deltas, setDeltas] = useState<Record<string, SnapshotDelta>>({});
  const [headerDelta, setHeaderDelta] = useState<HeaderDelta | null>(null);
  const [sleeves, setSleeves] = useState<Sleeve[]>([]);
  // Per-symbol price histories and trades, and per-sleeve histories: filled by
  // the screens that show them, cleared on a change of source and after imports.
  const [symbolCaches, setSymbolCaches] = useState<SymbolCaches>(EMPTY_SYMBOL_CACHES);
  const [categories, setCategories] = useState<string[]>([]);
  const [cashLike, setCashLike] = useState<string[]>([]);
  const [aliases, setAliases] = useState<Record<string, string>>({});
  const [accountSummaries, setAccountSummaries] = useState<AccountIdSummaryDto[]>([]);
  const [onboardingState, setOnboardingState] = useState<string | null>(null);
  const [steps, setSteps] = useState<OnboardingSteps>(NO_STEPS);
  const [status, setStatusText] = useState('');
  const [notice, setNotice] = useState<ErrorKind | null>(null);
  const [textSize, setTextSize] = useState<TextSize>(() => readTextSize());
  const [upload, setUpload] = useState<UploadStatus>({ busy: false, summary: null, message: '' });
  const [toastOpen, setToastOpen] = useState(false);

  // The invoker reads the source at call time, so a loader started before a
  // switch still sends the source it was started for, and every later call
  // follows the switch.
  const sourceRef = useRef(source);
  sourceRef.current = source;

  const invoke = <T,>(cmd: string, args: Record<string, unknown> = {}) =>
    invokeWithSource<T>(sourceRef.current, cmd, args);
  const invokeDirect = <T,>(cmd: string, args: Record<string, unknown> = {}) => bridgeInvokeDirect<T>(cmd, args);

  // Structure tab state that outlives the tab, and the per-sleeve histories
  // (value points, trades, performance and per-symbol points) every screen reads.
  const structureBoard = useStructureBoard(sleeves, source, symbols);
  const sleeveHistory = useSleeveHistory({
    sleeves,
    isDesktop,
    source,
    structureOpen: activeTab === 'structure',
    expanded: structureBoard.expanded,
    invoke,
  });

  const setStatus = (text: string, clearAfterMs?: number) => {
    setStatusText(text);
    if (clearAfterMs !== undefined) window.setTimeout(() => setStatusText(''), clearAfterMs);
  };

  const showReadOnlyNotice = (kind: ErrorKind) => setNotice(kind);

  const refuseDemoWrite = () => {
    if (sourceRef.current !== 'Demo') return false;
    setNotice('demo_readonly');
    return true;
  };

  const setActiveTab = (tab: TabId) => {
    setActiveTabState(tab);
    setStatusText('');
  };

  // The Performance tab's data for the chosen period; emptied on a change of source.
  const perf = usePerformance(invoke, isDesktop, cashLike);

  // The Decisions tab's lists and review state; it loads whenever the tab is
  // shown (not behind the no-data-yet panel) and on a change of source while shown.
  const decisions = useDecisions(
    invoke,
    source,
    activeTab === 'decisions' && !(onboardingPhase(onboardingState) === 'noData' && source === 'Portfolio'),
  );

  const clearImportCaches = () => {
    setSymbolCaches(EMPTY_SYMBOL_CACHES);
    sleeveHistory.clear();
  };

  const changeDataSource = (next: DataSource) => {
    if (next === sourceRef.current) return;
    sourceRef.current = next;
    setDeltas({});
    setHeaderDelta(null);
    setSleeves([]);
    setCategories([]);
    setCashLike([]);
    perf.clear();
    clearImportCaches();
    setSource(next);
  };

  // ---- loaders -----------------------------------------------------------

  const loadPortfolio = async () => {
    if (!isDesktop) return;
    setPortfolioLoads((n) => n + 1);
    try {
      const reply = await invoke<unknown>('get_portfolio_data');
      setSymbols(Array.isArray(reply) ? (reply as PortfolioSymbol[]) : []);
    } catch (err) {
      console.error('get_portfolio_data failed', err);
      setSymbols([]);
    } finally {
      setPortfolioLoads((n) => n - 1);
    }
  };

  const loadSnapshotDeltas = async () => {
    if (!isDesktop) return;
    try {
      const reply = await invoke<unknown>('get_portfolio_history', { days: null });
      const history = Array.isArray(reply) ? (reply as PortfolioSnapshotDto[]) : [];
      if (history.length < 2) {
        setDeltas({});
        setHeaderDelta(null);
        return;
      }
      setHeaderDelta(computeHeaderDelta(history));
      const [newest, previous] = await Promise.all([
        invoke<SnapshotWithHoldingsDto>('get_snapshot_holdings', { snapshotId: history[0].snapshot_id }),
        invoke<SnapshotWithHoldingsDto>('get_snapshot_holdings', { snapshotId: history[1].snapshot_id }),
      ]);
      setDeltas(computeDeltas(newest.holdings ?? [], previous.holdings ?? [], history[1].snapshot_date));
    } catch (err) {
      console.error('loadSnapshotDeltas failed', err);
      setDeltas({});
    }
  };

  const loadSleeves = async () => {
    if (!isDesktop) return;
    try {
      const reply = await invoke<unknown>('get_sleeves');
      setSleeves(Array.isArray(reply) ? (reply as Sleeve[]) : []);
    } catch (err) {
      console.error('get_sleeves failed', err);
      setSleeves([]);
    }
  };

  const loadList = async (cmd: string, set: (v: string[]) => void) => {
    if (!isDesktop) return;
    try {
      const reply = await invoke<unknown>(cmd);
      set(Array.isArray(reply) ? (reply as string[]) : []);
    } catch (err) {
      console.error(`${cmd} failed`, err);
      set([]);
    }
  };

  const loadOnboardingState = async () => {
    if (!isDesktop) return;
    try {
      const s = await invokeDirect<OnboardingStateDto>('get_onboarding_state');
      setOnboardingState(s.state);
      setSteps({
        exportDone: !!s.step_export_done,
        importDone: !!s.step_import_done,
        structureDone: !!s.step_structure_done,
      });
    } catch (err) {
      console.error('get_onboarding_state failed', err);
      setOnboardingState('licensed_no_data');
    }
  };

  // Deliberately not limited to desktop mode: in the web preview it fails and logs.
  const loadAccountAliases = async () => {
    try {
      const [list, summaries] = await Promise.all([
        invoke<unknown>('list_account_aliases'),
        invoke<unknown>('list_account_id_summary'),
      ]);
      const map: Record<string, string> = {};
      if (Array.isArray(list)) for (const a of list as AccountAliasDto[]) map[a.account_id] = a.display_name;
      setAliases(map);
      setAccountSummaries(Array.isArray(summaries) ? (summaries as AccountIdSummaryDto[]) : []);
    } catch (err) {
      console.error('failed to load account aliases', err);
    }
  };

  // The performance load for the chosen period (after imports as well).
  const loadPerformanceData = () => perf.load();

  const markExportDone = async () => {
    try {
      await invokeDirect('mark_export_done');
    } catch (err) {
      console.error('mark_export_done failed', err);
      return;
    }
    await loadOnboardingState();
  };

  const finishSetup = async () => {
    try {
      await invokeDirect('complete_onboarding');
    } catch (err) {
      console.error('complete_onboarding failed', err);
      return;
    }
    await loadOnboardingState();
    setToastOpen(true);
  };

  const runPositionsUpload = async () => {
    if (!isDesktop) {
      setUpload({ busy: false, summary: null, message: 'Desktop build required for CSV import.' });
      return;
    }
    let paths: string[];
    try {
      paths = dialogPaths(await openDialog({ multiple: true, filters: [{ name: 'CSV Files', extensions: ['csv'] }] }));
    } catch (err) {
      console.error('open dialog failed', err);
      paths = [];
    }
    if (paths.length === 0) {
      setUpload({ busy: false, summary: null, message: 'No CSV files selected.' });
      return;
    }
    setUpload({ busy: true, summary: null, message: 'Importing CSVs…' });
    let summary: ImportSummaryDto;
    try {
      summary = await invokeDirect<ImportSummaryDto>('import_fidelity_csvs', { csvPaths: paths });
    } catch (err) {
      console.error('import_fidelity_csvs failed', err);
      if (classifyError(err)) {
        setUpload({ busy: false, summary: null, message: '' });
        setNotice('demo_readonly');
      } else {
        setUpload({ busy: false, summary: null, message: 'CSV import failed.' });
      }
      return;
    }
    setUpload({ busy: false, summary, message: `Imported ${summary.symbols} symbols` });
    await loadPortfolio();
    await loadSnapshotDeltas();
    await loadSleeves();
    await loadPerformanceData();
    clearImportCaches();
    await loadOnboardingState();
    changeDataSource('Portfolio');
  };

  // ---- start-up and change of source --------------------------------------

  useEffect(() => {
    if (!isDesktop) return;
    invokeDirect('health_check').catch((err) => console.error('health_check failed', err));
  }, []);

  useEffect(() => {
    void loadOnboardingState();
  }, []);

  useEffect(() => {
    writeRaw(browserStorage, KEY_DATA_SOURCE, source);
    void loadAccountAliases();
    void loadPortfolio();
    void loadSnapshotDeltas();
    void loadSleeves();
    void loadList('list_cashlike_inclusions', setCashLike);
    void loadList('list_categories', setCategories);
  }, [source]);

  useEffect(() => {
    document.documentElement.style.setProperty('--base-font-size', `${TEXT_SIZE_PX[textSize]}px`);
    writeRaw(browserStorage, KEY_TEXT_SIZE, textSize);
  }, [textSize]);

  const frame: Frame = {
    source,
    isDesktop,
    invoke,
    invokeDirect,
    openDialog,
    setStatus,
    showReadOnlyNotice,
    classifyError,
    refuseDemoWrite,
    setActiveTab,
    changeDataSource,
    loadPortfolio,
    loadSnapshotDeltas,
    loadSleeves,
    loadOnboardingState,
    loadAccountAliases,
    loadPerformanceData,
    clearImportCaches,
    runPositionsUpload,
    finishSetup,
  };

  const phase = onboardingPhase(onboardingState);
  const showNoData = phase === 'noData' && source === 'Portfolio' && activeTab !== 'portfolio' && activeTab !== 'settings';

  const screen = (() => {
    if (showNoData) {
      return (
        <NoDataPanel tab={activeTab} onGoToPortfolio={() => setActiveTab('portfolio')} onViewDemo={() => changeDataSource('Demo')} />
      );
    }
    switch (activeTab) {
      case 'portfolio':
        return (
          <PortfolioScreen
            key={source}
            symbols={symbols}
            loading={portfolioLoads > 0}
            headerDelta={headerDelta}
            deltas={deltas}
            sleeves={sleeves}
            sleeveValues={sleeveHistory.cache.values}
            symbolCaches={symbolCaches}
            onSymbolCaches={setSymbolCaches}
            status={status}
            phase={phase}
            steps={steps}
            uploadBusy={upload.busy}
            onMarkExportDone={() => void markExportDone()}
          />
        );
      case 'structure':
        return (
          <StructureScreen
            key={source}
            phase={phase}
            status={status}
            symbols={symbols}
            sleeves={sleeves}
            setSleeves={setSleeves}
            categories={categories}
            setCategories={setCategories}
            board={structureBoard}
            history={sleeveHistory}
            textSize={textSize}
          />
        );
      case 'settings':
        return (
          <SettingsScreen
            upload={upload}
            aliases={aliases}
            accountSummaries={accountSummaries}
            textSize={textSize}
            onTextSize={setTextSize}
          />
        );
      case 'decisions':
        return <DecisionsScreen api={decisions} aliases={aliases} />;
      case 'performance':
        return <PerformanceScreen key={source} perf={perf} symbols={symbols} />;
      case 'categories':
        return <CategoriesScreen symbols={symbols} cashLike={cashLike} />;
      case 'yields':
        return <YieldsScreen symbols={symbols} />;
      case 'cashLike':
        return <CashLikeScreen symbols={symbols} cashLike={cashLike} onCashLike={setCashLike} />;
    }
  })();

  return (
    <FrameContext.Provider value={frame}>
      <div className="wendle-app">
        <Header onOpenSettings={() => setActiveTab('settings')} />
        <TabBar activeTab={activeTab} onSelect={setActiveTab} source={source} onChooseSource={changeDataSource} />
        <main className="wendle-content">{screen}</main>
        {notice && (
          <ReadOnlyNotice
            onClose={() => setNotice(null)}
            onSwitch={() => {
              setNotice(null);
              changeDataSource('Portfolio');
            }}
          />
        )}
        {toastOpen && (
          <CompletionToast
            onViewSleeves={() => {
              setActiveTab('structure');
              setToastOpen(false);
            }}
            onViewCategories={() => {
              setActiveTab('categories');
              setToastOpen(false);
            }}
            onDismiss={() => setToastOpen(false)}
          />
        )}
      </div>
    </FrameContext.Provider>
  );
}
