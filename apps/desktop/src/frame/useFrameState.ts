// Builds the frame from one provider hook per domain and wires what crosses
// domains: the start-up loads, the change of data source and the reloads after
// a positions import. Every command reply replaces a piece of this state;
// replies land in any order and the later one wins.
import { useEffect, useRef } from 'react';
import { isDesktop, openDialog } from '../bridge';
import type { DataSource } from '../lib/types';
import { accountCashLine } from '../lib/decisions';
import { classifyError } from '../lib/errors';
import { behindNoDataPanel } from '../lib/onboarding';
import { KEY_DATA_SOURCE, browserStorage, writeRaw } from '../lib/preferences';
import { readOnce } from '../lib/readOnce';
import type { Frame } from './frame';
import { useDecisions } from './useDecisions';
import { useOnboarding } from './useOnboarding';
import { usePerformance } from './usePerformance';
import { usePortfolioData } from './usePortfolioData';
import { useShell } from './useShell';
import { useStructure } from './useStructure';

export function useFrameState(): Frame {
  const { sourceRef, setSource, ...shell } = useShell();
  const { source, invoke, invokeDirect, activeTab } = shell;
  const onboarding = useOnboarding(invokeDirect, shell.showReadOnlyNotice, shell.showFailure);
  const portfolio = usePortfolioData(invoke);
  const structure = useStructure(
    { ...shell, loadPortfolio: portfolio.loadPortfolio },
    source,
    activeTab === 'structure',
    portfolio.symbols,
  );
  // The Performance tab's data for the chosen period; emptied on a change of source.
  const performance = usePerformance(invoke, isDesktop, portfolio.symbols, portfolio.cashLike);
  // The Decisions tab loads whenever it is shown (not behind the no-data-yet
  // panel) and on a change of source while shown.
  const decisions = useDecisions(
    invoke,
    source,
    activeTab === 'decisions' && !behindNoDataPanel(onboarding.phase, source, activeTab),
    shell.refuseDemoWrite,
    (accountId) => accountCashLine(accountId, portfolio.symbols, portfolio.aliases),
  );

  const clearImportCaches = () => {
    portfolio.clearSymbolCaches();
    structure.history.clear();
  };

  const changeDataSource = (next: DataSource) => {
    if (next === sourceRef.current) return;
    sourceRef.current = next;
    portfolio.clearForSource();
    structure.clearForSource();
    performance.clear();
    clearImportCaches();
    setSource(next);
  };

  const loadPerformanceData = () => performance.load();

  // The caches go first, so that the histories fetched for the new sleeve list
  // stay; the deltas and the performance load share their readings (the newest
  // snapshot's holdings, and the whole history for "All Time"). Started from the
  // demo, the switch to the portfolio reloads everything by itself.
  const reloadAfterPositionsImport = async () => {
    clearImportCaches();
    if (sourceRef.current === 'Portfolio') {
      const read = readOnce(invoke);
      await portfolio.loadPortfolio();
      await portfolio.loadSnapshotDeltas(read);
      await structure.loadSleeves();
      await performance.load(undefined, read);
    }
    await onboarding.loadOnboardingState();
    changeDataSource('Portfolio');
  };

  // ---- start-up and change of source --------------------------------------

  useEffect(() => {
    if (!isDesktop) return;
    invokeDirect('health_check').catch((err) => console.error('health_check failed', err));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once at start
  }, []);

  useEffect(() => {
    void onboarding.loadOnboardingState();
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once at start; the onboarding state loads again only through its own actions
  }, []);

  // Start and every change of source; the open Performance tab loads here too,
  // sharing the deltas' readings (the Decisions and Structure tabs load by
  // themselves on a change of source). `sourceLoads` tells a screen that
  // appears with the change (from behind the no-data-yet panel, or at start)
  // that this effect loads it.
  const activeTabRef = useRef(activeTab);
  activeTabRef.current = activeTab;
  const onboardingPhaseRef = useRef(onboarding.phase);
  onboardingPhaseRef.current = onboarding.phase;
  const loadedSourceRef = useRef<DataSource | null>(null);
  const sourceLoads = loadedSourceRef.current !== source;
  useEffect(() => {
    loadedSourceRef.current = source;
    writeRaw(browserStorage, KEY_DATA_SOURCE, source);
    const read = readOnce(invoke);
    void portfolio.loadAccountAliases();
    void portfolio.loadPortfolio();
    void portfolio.loadSnapshotDeltas(read);
    void structure.loadSleeves();
    void portfolio.loadCashLike();
    void structure.loadCategories();
    if (isDesktop && activeTabRef.current === 'performance' && !behindNoDataPanel(onboardingPhaseRef.current, source, 'performance')) {
      void performance.load(undefined, read);
      void performance.loadBenchmark();
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- at start and on each change of source only; the loaders are new each render and read the latest state when called
  }, [source]);

  return {
    ...shell,
    isDesktop,
    openDialog,
    classifyError,
    changeDataSource,
    sourceLoads,
    loadPortfolio: portfolio.loadPortfolio,
    loadSnapshotDeltas: portfolio.loadSnapshotDeltas,
    loadSleeves: structure.loadSleeves,
    loadOnboardingState: onboarding.loadOnboardingState,
    loadAccountAliases: portfolio.loadAccountAliases,
    loadPerformanceData,
    clearImportCaches,
    runPositionsUpload: () => onboarding.runPositionsUpload(reloadAfterPositionsImport),
    finishSetup: onboarding.finishSetup,
    onboarding,
    portfolio,
    structure,
    performance,
    decisions,
  };
}
