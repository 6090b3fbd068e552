import { useState } from 'react';
import { useFrame } from '../../frame/frame';
import type { OnboardingSteps } from '../../lib/onboarding';
import { messageColor } from '../../lib/settingsText';
import { PositionsGuide } from './PositionsGuide';

interface Props {
  steps: OnboardingSteps;
  uploadBusy: boolean;
  /** The last upload's outcome line (a failure with its reason, a cancelled dialog); empty for none. */
  uploadMessage: string;
  onMarkExportDone: () => void;
}

function Marker({ n, done }: { n: number; done: boolean }) {
  return <span className={`wendle-step__marker${done ? ' wendle-step__marker--done' : ''}`}>{done ? '✓' : n}</span>;
}

/** "First Steps": shown on the Portfolio tab while the portfolio database holds no data yet. */
export function OnboardingChecklist({ steps, uploadBusy, uploadMessage, onMarkExportDone }: Props) {
  const frame = useFrame();
  const [guideOpen, setGuideOpen] = useState(false);

  return (
    <section className="wendle-panel wendle-checklist" aria-label="First Steps">
      <h2 className="wendle-checklist__title">First Steps</h2>
      <p className="wendle-checklist__subtitle">Your portfolio is empty. In ~10 minutes you&apos;ll have full clarity.</p>

      <div className="wendle-step">
        <Marker n={1} done={steps.exportDone} />
        <div className="wendle-step__body">
          <div className="wendle-step__label">Export positions from Fidelity</div>
          <div className="wendle-step__desc">Export a &quot;Positions&quot; CSV from each account.</div>
        </div>
        <div className="wendle-step__actions">
          <button type="button" className="wendle-btn wendle-btn--ghost wendle-btn--sm" onClick={() => setGuideOpen(true)}>
            View instructions
          </button>
          {!steps.exportDone && (
            <button type="button" className="wendle-btn wendle-btn--secondary wendle-btn--sm" onClick={onMarkExportDone}>
              Mark as done
            </button>
          )}
        </div>
      </div>

      <div className="wendle-step">
        <Marker n={2} done={steps.importDone} />
        <div className="wendle-step__body">
          <div className="wendle-step__label">Upload CSVs to WENDLE</div>
          <div className="wendle-step__desc">Upload all account CSVs at once. We&apos;ll merge and normalize.</div>
          {!uploadBusy && uploadMessage && (
            <p className="wendle-step__message" style={{ color: messageColor(uploadMessage, 'import') }}>
              {uploadMessage}
            </p>
          )}
        </div>
        <div className="wendle-step__actions">
          <button
            type="button"
            className="wendle-btn wendle-btn--accent wendle-btn--sm"
            disabled={uploadBusy}
            onClick={() => void frame.runPositionsUpload()}
          >
            {uploadBusy ? 'Importing…' : 'Upload CSVs'}
          </button>
        </div>
      </div>

      <div className="wendle-step">
        <Marker n={3} done={steps.structureDone} />
        <div className="wendle-step__body">
          <div className="wendle-step__label">Configure categories &amp; sleeves</div>
          <div className="wendle-step__desc">Assign &quot;what it is&quot; (category) and &quot;why you own it&quot; (sleeve).</div>
        </div>
        <div className="wendle-step__actions">
          <button
            type="button"
            className="wendle-btn wendle-btn--secondary wendle-btn--sm"
            disabled={!steps.importDone}
            onClick={() => frame.setActiveTab('structure')}
          >
            Start setup
          </button>
        </div>
      </div>

      <p className="wendle-checklist__closing">
        Want to explore first?{' '}
        <button type="button" className="wendle-link" onClick={() => frame.changeDataSource('Demo')}>
          View Demo Portfolio
        </button>
      </p>

      {guideOpen && (
        <PositionsGuide
          onClose={() => setGuideOpen(false)}
          onViewDemo={() => {
            setGuideOpen(false);
            frame.changeDataSource('Demo');
          }}
          onHaveCsvs={() => {
            setGuideOpen(false);
            onMarkExportDone();
          }}
        />
      )}
    </section>
  );
}
