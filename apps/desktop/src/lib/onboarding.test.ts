import { describe, expect, it } from 'vitest';
import { onboardingPhase, stepsDone } from './onboarding';
import { formatWholeDollars } from './format';

describe('onboardingPhase', () => {
  const cases: { stored: string | null; want: string }[] = [
    { stored: null, want: 'loading' },
    { stored: 'licensed_no_data', want: 'noData' },
    { stored: 'has_data', want: 'hasData' },
    { stored: 'onboarded', want: 'onboarded' },
    { stored: 'something_else', want: 'onboarded' },
  ];
  for (const c of cases) it(String(c.stored), () => expect(onboardingPhase(c.stored)).toBe(c.want));

  it('counts done steps', () => {
    expect(stepsDone({ exportDone: true, importDone: true, structureDone: false })).toBe(2);
    expect(stepsDone({ exportDone: false, importDone: false, structureDone: false })).toBe(0);
  });
});

describe('formatWholeDollars', () => {
  const cases: [number, string][] = [
    [0, '$0'],
    [12345.6, '$12,346'],
    [-1234.4, '-$1,234'],
    [Number.NaN, '$0'],
  ];
  for (const [v, want] of cases) it(String(v), () => expect(formatWholeDollars(v)).toBe(want));
});
