// Builds the frame from one provider hook per domain and wires what crosses
// domains: the start-up loads, the change of data source and the reloads after
// a positions import. Every command reply replaces a piece of this state;
// replies land in any order and the later one wins.
import { useEffect } from 'react';
import { isDesktop, openDialog, type DataSource } from '../bridge';
import { accountCashLine } from '../lib/decisions';
import { classifyError } from '../lib/errors';
import { KEY_DATA_SOURCE, browserStorage, writeRaw } from '../lib/preferences';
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
  const onboarding = useOnboarding(invokeDirect, shell.showReadOnlyNotice);
  const portfolio = usePortfolioData(invoke);
  const structure = useStructure(invoke, source, activeTab === 'structure', portfolio.symbols);
  // The Performance tab's data for the chosen period; emptied on a change of source.
  const performance = usePerformance(invoke, isDesktop, portfolio.cashLike);
  // The Decisions tab loads whenever it is shown (not behind the no-data-yet
  // panel) and on a change of source while shown.
  const decisions = useDecisions(
    invoke,
    source,
    activeTab === 'decisions' && !(onboarding.phase === 'noData' && source === 'Portfolio'),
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

  const reloadAfterPositionsImport = async () => {
    await portfolio.loadPortfolio();
    await portfolio.loadSnapshotDeltas();
    await structure.loadSleeves();
    await loadPerformanceData();
    clearImportCaches();
    await onboarding.loadOnboardingState();
    changeDataSource('Portfolio');
  };

  // ---- start-up and change of source --------------------------------------

  useEffect(() => {
    if (!isDesktop) return;
    invokeDirect('health_check').catch((err) => console.error('health_check failed', err));
  }, []);

  useEffect(() => {
    void onboarding.loadOnboardingState();
  }, []);

  useEffect(() => {
    writeRaw(browserStorage, KEY_DATA_SOURCE, source);
    void portfolio.loadAccountAliases();
    void portfolio.loadPortfolio();
    void portfolio.loadSnapshotDeltas();
    void structure.loadSleeves();
    void portfolio.loadCashLike();
    void structure.loadCategories();
  }, [source]);

  return {
    ...shell,
    isDesktop,
    openDialog,
    classifyError,
    changeDataSource,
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
