// The Structure tab's header: the view switch, the chart mode of the Intent
// board, the Categories view's two buttons and, while setting up, "Finish Setup".
import type { StructureBoard, StructureView } from '../../frame/useStructureBoard';
import type { ChartMode } from '../../lib/sleeveBoard';

const VIEWS: { id: StructureView; label: string }[] = [
  { id: 'sleeves', label: 'Sleeves (Intent)' },
  { id: 'flow', label: 'Sleeves (Flow)' },
  { id: 'categories', label: 'Categories (Classification)' },
];

const MODES: { id: ChartMode; label: string; tip: string; caption: string }[] = [
  { id: 'value', label: 'Value', tip: 'Total sleeve value over time.', caption: 'Chart Y-axis: $ — sleeve size over time' },
  {
    id: 'change',
    label: 'Change',
    tip: 'Change in value since tracking began. Includes contributions and market movement.',
    caption: 'Chart Y-axis: % — value vs. first snapshot',
  },
  {
    id: 'return',
    label: 'Return',
    tip: 'Return on invested capital. Early history may be approximate.',
    caption: 'Chart Y-axis: % — value vs. cost basis',
  },
];

export function StructureHeader({ board, settingUp, onToggleExpandAll, onDownloadMarkdown, onFinishSetup }: {
  board: StructureBoard;
  /** The onboarding has data but is not finished: "Finish Setup" shows. */
  settingUp: boolean;
  onToggleExpandAll: () => void;
  onDownloadMarkdown: () => void;
  onFinishSetup: () => void;
}) {
  return (
    <div className="wendle-screen__header wendle-structure__header">
      <div className="wendle-structure__left">
        <h2 className="wendle-section__title">Structure</h2>
        <div className="wendle-segmented" role="group" aria-label="Structure view">
          {VIEWS.map((v) => (
            <button
              key={v.id}
              type="button"
              className={`wendle-btn wendle-btn--sm ${board.view === v.id ? 'wendle-btn--accent' : 'wendle-btn--secondary'}`}
              aria-pressed={board.view === v.id}
              onClick={() => board.setView(v.id)}
            >
              {v.label}
            </button>
          ))}
        </div>
      </div>
      <div className="wendle-structure__right">
        {board.view === 'sleeves' && (
          <div className="wendle-structure__modes">
            <div className="wendle-segmented" role="group" aria-label="Chart mode">
              {MODES.map((m) => (
                <button
                  key={m.id}
                  type="button"
                  title={m.tip}
                  className={`wendle-btn wendle-btn--sm ${board.chartMode === m.id ? 'wendle-btn--accent' : 'wendle-btn--secondary'}`}
                  aria-pressed={board.chartMode === m.id}
                  onClick={() => board.setChartMode(m.id)}
                >
                  {m.label}
                </button>
              ))}
            </div>
            <div className="wendle-structure__mode-caption">{MODES.find((m) => m.id === board.chartMode)?.caption}</div>
          </div>
        )}
        {board.view === 'categories' && (
          <>
            <button type="button" className="wendle-btn wendle-btn--accent wendle-btn--sm" onClick={onToggleExpandAll}>
              {board.expandAll ? '▼ Collapse All' : '▶ Expand All'}
            </button>
            <button type="button" className="wendle-btn wendle-btn--secondary wendle-btn--sm" onClick={onDownloadMarkdown}>
              ⬇ Download as Markdown
            </button>
          </>
        )}
        {settingUp && (
          <button type="button" className="wendle-btn wendle-btn--accent" onClick={onFinishSetup}>
            Finish Setup
          </button>
        )}
      </div>
    </div>
  );
}
