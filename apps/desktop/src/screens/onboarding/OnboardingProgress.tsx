import { useFrame } from '../../frame/frame';
import { stepsDone, type OnboardingSteps } from '../../lib/onboarding';

/** The slim progress banner shown once holdings exist but setup is not finished. */
export function OnboardingProgress({ steps }: { steps: OnboardingSteps }) {
  const frame = useFrame();
  return (
    <section className="wendle-panel wendle-progress" aria-label="First Steps progress">
      <strong className="wendle-progress__title">First Steps</strong>
      <span className="wendle-progress__count">{stepsDone(steps)} of 3 done</span>
      <span className="wendle-progress__step wendle-progress__step--done">✓ Export positions</span>
      <span className="wendle-progress__step wendle-progress__step--done">✓ Upload CSVs</span>
      <span className={`wendle-progress__step${steps.structureDone ? ' wendle-progress__step--done' : ''}`}>
        {steps.structureDone ? '✓' : '○'} Configure structure
      </span>
      {!steps.structureDone && (
        <button type="button" className="wendle-btn wendle-btn--accent wendle-btn--sm" onClick={() => frame.setActiveTab('structure')}>
          Continue setup
        </button>
      )}
    </section>
  );
}
