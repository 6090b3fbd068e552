import type { TabId } from '../frame/tabs';

const HEADINGS: Partial<Record<TabId, string>> = {
  categories: 'Categories classify what you own.',
  structure: 'Structure reveals your capital intent.',
  yields: 'Yields track what your portfolio earns.',
  cashLike: 'Cash-like reveals your liquidity reserves.',
  performance: 'Performance tracks your portfolio over time.',
  decisions: 'Allocation Decisions show how your capital evolved.',
};

export function NoDataPanel({ tab, onGoToPortfolio, onViewDemo }: {
  tab: TabId;
  onGoToPortfolio: () => void;
  onViewDemo: () => void;
}) {
  return (
    <section className="wendle-panel wendle-nodata">
      <h2>{HEADINGS[tab] ?? 'This tab needs portfolio data.'}</h2>
      <p>Upload your Fidelity CSVs on the Portfolio tab to get started.</p>
      <div className="wendle-nodata__actions">
        <button type="button" className="wendle-btn wendle-btn--primary" onClick={onGoToPortfolio}>
          Go to Portfolio
        </button>
        <button type="button" className="wendle-btn wendle-btn--ghost" onClick={onViewDemo}>
          View Demo
        </button>
      </div>
    </section>
  );
}
