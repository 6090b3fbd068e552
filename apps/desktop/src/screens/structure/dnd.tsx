// Drag and drop of symbol chips on the Structure tab: the pointer sensor, the
// choice of the drop target, the chips themselves and the droppable areas.
import { useCallback, useEffect, useReducer, useRef, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import {
  PointerSensor,
  useDraggable,
  useDroppable,
  type CollisionDetection,
} from '@dnd-kit/core';
import { dropTargetId, type DropTarget } from '../../lib/dragSelect';

/**
 * The primary button starts a drag, but never a press with a multi-select
 * modifier held, nor a press on a chip's remove button.
 */
export class ChipPointerSensor extends PointerSensor {
  static activators = [
    {
      eventName: 'onPointerDown' as const,
      handler: ({ nativeEvent: e }: ReactPointerEvent) => {
        if (!e.isPrimary || e.button !== 0 || e.metaKey || e.ctrlKey) return false;
        const target = e.target as Element | null;
        return !target?.closest?.('[data-chip-remove]');
      },
    },
  ];
}

type Container = Parameters<CollisionDetection>[0]['droppableContainers'][number];
type Box = { left: number; top: number; width: number; height: number };

const overlapArea = (a: Box, b: Box) => {
  const w = Math.min(a.left + a.width, b.left + b.width) - Math.max(a.left, b.left);
  const h = Math.min(a.top + a.height, b.top + b.height) - Math.max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
};

/**
 * The container that `rect` overlaps most (by area), or null. Each target is
 * measured now, not when the drag began, so a layout that moved while the
 * chip was held (a banner, a reload, a scroll) is taken as it stands.
 */
function largestOverlapNow(rect: Box, containers: Container[], fallback?: Map<string | number, Box>) {
  let best: { container: Container; value: number } | null = null;
  for (const c of containers) {
    const node = c.node.current;
    const d = node?.isConnected ? node.getBoundingClientRect() : fallback?.get(c.id);
    if (!d) continue;
    const value = overlapArea(rect, d);
    if (value > 0 && (!best || value > best.value)) best = { container: c, value };
  }
  return best;
}

/**
 * The drop target that the dragged chip overlaps most, with every target
 * measured again during the drag and at release. While a chip is held, a
 * frame loop compares the target under it with the one last reported and asks
 * for a new render when the layout moved it, so the highlight follows too.
 */
export function useLiveDropTarget(dragging: boolean) {
  const last = useRef<{ rect: Box; containers: Container[]; overId: string | number | null } | null>(null);
  const [, remeasure] = useReducer((n: number) => n + 1, 0);

  const collisionDetection = useCallback<CollisionDetection>(({ collisionRect, droppableRects, droppableContainers }) => {
    const best = largestOverlapNow(collisionRect, droppableContainers, droppableRects);
    last.current = { rect: collisionRect, containers: droppableContainers, overId: best?.container.id ?? null };
    return best ? [{ id: best.container.id, data: { droppableContainer: best.container, value: best.value } }] : [];
  }, []);

  useEffect(() => {
    if (!dragging) return;
    let frame = 0;
    const check = () => {
      const l = last.current;
      if (l && (largestOverlapNow(l.rect, l.containers)?.container.id ?? null) !== l.overId) remeasure();
      frame = requestAnimationFrame(check);
    };
    frame = requestAnimationFrame(check);
    return () => cancelAnimationFrame(frame);
  }, [dragging]);

  /**
   * The target under the chip at release (the pointer rests where the last move
   * left the chip); `reported` only when the drag was never measured.
   */
  const targetAtRelease = (reported: DropTarget | undefined): DropTarget | undefined => {
    const l = last.current;
    last.current = null;
    if (!l) return reported;
    return largestOverlapNow(l.rect, l.containers)?.container.data.current as DropTarget | undefined;
  };

  return { collisionDetection, targetAtRelease };
}

export function useDropTarget(target: DropTarget) {
  return useDroppable({ id: dropTargetId(target), data: target });
}

export interface ChipProps {
  symbol: string;
  variant: 'board' | 'category';
  selected: boolean;
  /** Called for a click with the multi-select modifier held. */
  onModifierClick: (symbol: string) => void;
  hasModifier: (e: { metaKey: boolean; ctrlKey: boolean }) => boolean;
  onRemove?: () => void;
  removeTitle?: string;
  children?: ReactNode;
}

export function SymbolChip({ symbol, variant, selected, onModifierClick, hasModifier, onRemove, removeTitle }: ChipProps) {
  const { setNodeRef, attributes, listeners, isDragging } = useDraggable({ id: symbol });
  const cls = [
    'wendle-symbol-chip',
    `wendle-symbol-chip--${variant}`,
    onRemove ? 'wendle-symbol-chip--removable' : '',
    selected ? 'wendle-symbol-chip--selected' : '',
    isDragging ? 'wendle-symbol-chip--dragging' : '',
  ].join(' ');
  return (
    <span
      ref={setNodeRef}
      className={cls}
      data-chip={symbol}
      {...attributes}
      {...listeners}
      role="button"
      aria-pressed={selected}
      onClick={(e) => {
        if (hasModifier(e)) {
          e.stopPropagation();
          onModifierClick(symbol);
        }
      }}
    >
      {symbol}
      {onRemove && !isDragging && (
        <button
          type="button"
          className="wendle-symbol-chip__remove"
          data-chip-remove
          title={removeTitle ?? `Remove ${symbol}`}
          aria-label={removeTitle ?? `Remove ${symbol}`}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            onRemove();
          }}
        >
          ✕
        </button>
      )}
    </span>
  );
}

/** The chip under the pointer while dragging, with the selection's size when several are selected. */
export function DragChip({ symbol, count }: { symbol: string; count: number }) {
  return (
    <span className="wendle-symbol-chip wendle-symbol-chip--overlay">
      {symbol}
      {count > 1 && <span className="wendle-symbol-chip__badge">{count}</span>}
    </span>
  );
}

/** A capital pool (unsleeved or uncategorized): a dashed box that takes dropped chips. */
export function CapitalPool({
  target,
  title,
  items,
  total,
  emptyText,
  renderChip,
}: {
  target: DropTarget;
  title: string;
  items: { symbol: string; value: number; category?: string | null }[];
  total: number;
  emptyText: string;
  renderChip: (item: { symbol: string; value: number; category?: string | null }) => ReactNode;
}) {
  const { setNodeRef, isOver } = useDropTarget(target);
  const sum = items.reduce((a, i) => a + i.value, 0);
  const share = total > 0 ? ((sum / total) * 100).toFixed(1) : '0';
  return (
    <div ref={setNodeRef} className={`wendle-pool${isOver ? ' wendle-pool--over' : ''}`} data-drop={title}>
      <div className="wendle-pool__title">
        {title}: ${sum.toLocaleString(undefined, { maximumFractionDigits: 2 })} ({share}%)
      </div>
      {items.length === 0 ? (
        <div className="wendle-pool__empty">{emptyText}</div>
      ) : (
        <div className="wendle-pool__items">{items.map(renderChip)}</div>
      )}
    </div>
  );
}
