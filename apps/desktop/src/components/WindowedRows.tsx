// Draws only the rows of a long list that can be seen. The page scrolls as a
// whole, so the list follows the window's scroll position and size; rows are
// measured once drawn (keyed, so a re-sorted list keeps its heights) and the
// rows out of view are replaced by two spacers of their height.
//
// Lists of up to `threshold` rows are drawn whole and nothing is measured.
// When windowed, the list element's children must begin with the drawn rows
// in order between the two WindowSpacer elements (a totals row may follow).
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { rowWindow, type RowWindow } from '../lib/windowing';

export interface WindowedRows<E extends HTMLElement> extends RowWindow {
  listRef: RefObject<E | null>;
  /** False when the whole list is drawn. */
  windowed: boolean;
}

interface Options {
  /** Height assumed for a row not drawn yet, in pixels. */
  estimate: number;
  /** Key of the row at an index; heights are kept per key. */
  keyOf: (index: number) => string;
  threshold?: number;
  /** Pixels drawn beyond the viewport on each side. */
  margin?: number;
}

export function useWindowedRows<E extends HTMLElement>(count: number, { estimate, keyOf, threshold = 150, margin = 800 }: Options): WindowedRows<E> {
  const listRef = useRef<E | null>(null);
  const heights = useRef(new Map<string, number>());
  const keyOfRef = useRef(keyOf);
  keyOfRef.current = keyOf;
  const windowed = count > threshold;
  const initialRows = Math.min(count, Math.ceil((typeof window === 'undefined' ? 1000 : window.innerHeight + margin) / estimate));
  const [win, setWin] = useState<RowWindow>({ start: 0, end: initialRows, padTop: 0, padBottom: 0 });
  // Until the window is placed again, a list that shrank keeps a valid slice.
  const start = Math.min(win.start, Math.max(0, count - 1));
  const end = Math.min(win.end, count);

  const compute = useCallback(() => {
    const el = listRef.current;
    if (!el || count <= threshold) return;
    const top = -el.getBoundingClientRect().top;
    const next = rowWindow({
      count,
      heightOf: (i) => heights.current.get(keyOfRef.current(i)),
      estimate,
      top,
      bottom: top + window.innerHeight,
      margin,
    });
    setWin((w) =>
      w.start === next.start && w.end === next.end && Math.abs(w.padTop - next.padTop) < 1 && Math.abs(w.padBottom - next.padBottom) < 1 ? w : next,
    );
  }, [count, threshold, estimate, margin]);

  // After every drawing: measure the drawn rows, then place the window again.
  // A row's height runs to the next element's top, so gaps between rows count.
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el || !windowed) return;
    const children = Array.from(el.children) as HTMLElement[];
    let index = start;
    children.forEach((child, k) => {
      if (child.hasAttribute('data-window-spacer') || index >= end) return;
      const box = child.getBoundingClientRect();
      const next = children[k + 1]?.getBoundingClientRect();
      const h = next ? next.top - box.top : box.height;
      if (h > 0) heights.current.set(keyOfRef.current(index), h);
      index++;
    });
    compute();
  });

  useEffect(() => {
    if (!windowed) return;
    let frame = 0;
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(() => {
        frame = 0;
        compute();
      });
    };
    window.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    // A drawn row that grows or shrinks (an expanded holding, a chart arriving) moves the rest.
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(schedule);
    if (listRef.current && observer) observer.observe(listRef.current);
    return () => {
      window.removeEventListener('scroll', schedule);
      window.removeEventListener('resize', schedule);
      observer?.disconnect();
      if (frame) cancelAnimationFrame(frame);
    };
  }, [windowed, compute]);

  if (!windowed) return { listRef, windowed, start: 0, end: count, padTop: 0, padBottom: 0 };
  return { listRef, windowed, start, end, padTop: win.padTop, padBottom: win.padBottom };
}

/** A spacer that keeps the height of rows not drawn: a table row (with `columns`) or a block. */
export function WindowSpacer({ height, columns }: { height: number; columns?: number }) {
  if (height <= 0) return null;
  if (columns === undefined) return <div aria-hidden="true" data-window-spacer="" style={{ height }} />;
  return (
    <tr aria-hidden="true" data-window-spacer="">
      <td colSpan={columns} style={{ height, padding: 0, border: 0 }} />
    </tr>
  );
}
