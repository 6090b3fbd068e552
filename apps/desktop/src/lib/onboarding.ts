// How the page reads the stored onboarding state. The page never moves the state
// itself; it only shows what `get_onboarding_state` answered.

export type OnboardingPhase = 'loading' | 'noData' | 'hasData' | 'onboarded';

export const STATE_NO_DATA = 'licensed_no_data';
export const STATE_HAS_DATA = 'has_data';

export function onboardingPhase(stored: string | null): OnboardingPhase {
  if (stored === null) return 'loading';
  if (stored === STATE_NO_DATA) return 'noData';
  if (stored === STATE_HAS_DATA) return 'hasData';
  return 'onboarded';
}

/** Whether the no-data-yet panel stands in for `tab`: the portfolio has no data yet and the tab shows some (every tab but Portfolio and Settings). */
export function behindNoDataPanel(phase: OnboardingPhase, source: string, tab: string): boolean {
  return phase === 'noData' && source === 'Portfolio' && tab !== 'portfolio' && tab !== 'settings';
}

export interface OnboardingSteps {
  exportDone: boolean;
  importDone: boolean;
  structureDone: boolean;
}

export const NO_STEPS: OnboardingSteps = { exportDone: false, importDone: false, structureDone: false };

export function stepsDone(s: OnboardingSteps): number {
  return [s.exportDone, s.importDone, s.structureDone].filter(Boolean).length;
}
