import { describe, expect, test } from 'vitest';
import { rowWindow } from './windowing';

// 100 rows of 10 px unless a case measures some of them.
const base = { count: 100, estimate: 10, margin: 0 };

describe('rowWindow', () => {
  const cases: { name: string; input: Partial<Parameters<typeof rowWindow>[0]>; expected: ReturnType<typeof rowWindow> }[] = [
    { name: 'band at the top', input: { top: 0, bottom: 50 }, expected: { start: 0, end: 5, padTop: 0, padBottom: 950 } },
    { name: 'band in the middle', input: { top: 205, bottom: 255 }, expected: { start: 20, end: 26, padTop: 200, padBottom: 740 } },
    { name: 'margin on both sides', input: { top: 200, bottom: 250, margin: 30 }, expected: { start: 17, end: 28, padTop: 170, padBottom: 720 } },
    { name: 'list below the viewport', input: { top: -500, bottom: -100 }, expected: { start: 0, end: 1, padTop: 0, padBottom: 990 } },
    { name: 'list above the viewport keeps its last row', input: { top: 5000, bottom: 6000 }, expected: { start: 99, end: 100, padTop: 990, padBottom: 0 } },
    { name: 'band past the end', input: { top: 950, bottom: 2000 }, expected: { start: 95, end: 100, padTop: 950, padBottom: 0 } },
    {
      name: 'measured rows replace the estimate',
      input: { top: 0, bottom: 100, heightOf: (i) => (i === 0 ? 95 : undefined) },
      expected: { start: 0, end: 2, padTop: 0, padBottom: 980 },
    },
    { name: 'empty list', input: { count: 0, top: 0, bottom: 100 }, expected: { start: 0, end: 0, padTop: 0, padBottom: 0 } },
  ];
  for (const c of cases) {
    test(c.name, () => {
      expect(rowWindow({ ...base, heightOf: () => undefined, top: 0, bottom: 0, ...c.input })).toEqual(c.expected);
    });
  }

  test('the spacers and the drawn rows always add up to the whole list', () => {
    const heightOf = (i: number) => (i % 3 === 0 ? 25 : undefined);
    const total = Array.from({ length: 100 }, (_, i) => heightOf(i) ?? 10).reduce((a, b) => a + b, 0);
    for (let top = -300; top < 2000; top += 37) {
      const w = rowWindow({ ...base, heightOf, top, bottom: top + 120, margin: 40 });
      let drawn = 0;
      for (let i = w.start; i < w.end; i++) drawn += heightOf(i) ?? 10;
      expect(w.padTop + drawn + w.padBottom).toBe(total);
      expect(w.end).toBeGreaterThan(w.start);
    }
  });
});
