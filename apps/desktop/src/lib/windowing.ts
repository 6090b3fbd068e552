// Which rows of a long list to draw: the ones that meet the viewport, plus a
// margin, with the space of the others kept by two spacers. Pure; the hook
// `useWindowedRows` (components/WindowedRows.tsx) feeds it the measured
// heights and the scroll position.

export interface RowWindow {
  /** First drawn row. */
  start: number;
  /** One past the last drawn row. */
  end: number;
  /** Height of the rows before `start`. */
  padTop: number;
  /** Height of the rows from `end` on. */
  padBottom: number;
}

export interface WindowInput {
  count: number;
  /** A row's measured height, or undefined when it has not been drawn yet. */
  heightOf: (index: number) => number | undefined;
  /** Height assumed for rows not measured yet. */
  estimate: number;
  /** The visible band, in pixels from the list's top edge (negative above it). */
  top: number;
  bottom: number;
  /** Extra pixels drawn above and below the band. */
  margin: number;
}

export function rowWindow({ count, heightOf, estimate, top, bottom, margin }: WindowInput): RowWindow {
  const from = top - margin;
  const to = bottom + margin;
  let y = 0;
  let start = count;
  let padTop = 0;
  let end = count;
  for (let i = 0; i < count; i++) {
    const h = heightOf(i) ?? estimate;
    if (start === count && y + h > from) {
      start = i;
      padTop = y;
    }
    if (start !== count && i > start && y >= to) {
      end = i;
      break;
    }
    y += h;
  }
  if (start === count) {
    // The band lies below the list: keep its last rows, so that the list never draws empty.
    start = Math.max(0, count - 1);
    end = count;
    padTop = 0;
    for (let i = 0; i < start; i++) padTop += heightOf(i) ?? estimate;
  }
  let padBottom = 0;
  for (let i = end; i < count; i++) padBottom += heightOf(i) ?? estimate;
  return { start, end, padTop, padBottom };
}
