// The one top-level component: it builds the frame the screens share (see
// frame/useFrameState.ts), hands it to them through `useFrame()` and shows the
// active tab with the frame's overlays.
import { Header } from './components/Header';
import { StatusBanner } from './components/StatusBanner';
import { NoDataPanel } from './components/NoDataPanel';
import { ReadOnlyNotice } from './components/ReadOnlyNotice';
import { TabBar } from './components/TabBar';
import { FrameContext, type Frame } from './frame/frame';
import { TABS_WITH_STATUS_BANNER } from './frame/tabs';
import { useFrameState } from './frame/useFrameState';
import { behindNoDataPanel } from './lib/onboarding';
import { DecisionsScreen } from './screens/DecisionsScreen';
import { CashLikeScreen } from './screens/holdings/CashLikeScreen';
import { CategoriesScreen } from './screens/holdings/CategoriesScreen';
import { YieldsScreen } from './screens/holdings/YieldsScreen';
import { CompletionToast } from './screens/onboarding/CompletionToast';
import { PerformanceScreen } from './screens/PerformanceScreen';
import { PortfolioScreen } from './screens/PortfolioScreen';
import { SettingsScreen } from './screens/SettingsScreen';
import { StructureScreen } from './screens/StructureScreen';

// The active tab's screen, or the no-data-yet panel in its place.
function activeScreen(frame: Frame) {
  const { activeTab, source } = frame;
  if (behindNoDataPanel(frame.onboarding.phase, source, activeTab)) {
    return (
      <NoDataPanel
        tab={activeTab}
        onGoToPortfolio={() => frame.setActiveTab('portfolio')}
        onViewDemo={() => frame.changeDataSource('Demo')}
      />
    );
  }
  switch (activeTab) {
    case 'portfolio':
      return <PortfolioScreen key={source} />;
    case 'structure':
      return <StructureScreen key={source} />;
    case 'settings':
      return <SettingsScreen />;
    case 'decisions':
      return <DecisionsScreen />;
    case 'performance':
      return <PerformanceScreen />;
    case 'categories':
      return <CategoriesScreen />;
    case 'yields':
      return <YieldsScreen />;
    case 'cashLike':
      return <CashLikeScreen />;
  }
}

// The status banner above a screen that has none of its own: "Saving…" while a
// write waits, then a failed write's reason, until the text is emptied.
function frameBanner(frame: Frame) {
  const { activeTab, source } = frame;
  const screenHasBanner = TABS_WITH_STATUS_BANNER.has(activeTab) && !behindNoDataPanel(frame.onboarding.phase, source, activeTab);
  return screenHasBanner ? null : <StatusBanner text={frame.status} />;
}

export function App() {
  const frame = useFrameState();
  const { onboarding } = frame;

  return (
    <FrameContext.Provider value={frame}>
      <div className="wendle-app">
        <Header onOpenSettings={() => frame.setActiveTab('settings')} />
        <TabBar
          activeTab={frame.activeTab}
          onSelect={frame.setActiveTab}
          source={frame.source}
          onChooseSource={frame.changeDataSource}
        />
        <main className="wendle-content">
          {frameBanner(frame)}
          {activeScreen(frame)}
        </main>
        {frame.notice && (
          <ReadOnlyNotice
            onClose={frame.closeNotice}
            onSwitch={() => {
              frame.closeNotice();
              frame.changeDataSource('Portfolio');
            }}
          />
        )}
        {onboarding.toastOpen && (
          <CompletionToast
            onViewSleeves={() => {
              frame.setActiveTab('structure');
              onboarding.closeToast();
            }}
            onViewCategories={() => {
              frame.setActiveTab('categories');
              onboarding.closeToast();
            }}
            onDismiss={onboarding.closeToast}
          />
        )}
      </div>
    </FrameContext.Provider>
  );
}
