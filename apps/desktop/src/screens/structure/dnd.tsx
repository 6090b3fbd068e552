// Drag and drop of symbol chips on the Structure tab: the pointer sensor, the
// choice of the drop target, the chips themselves and the droppable areas.
import type { PointerEvent as ReactPointerEvent, ReactNode } from 'react';
import {
  PointerSensor,
  useDraggable,
  useDroppable,
  type CollisionDetection,
  type PointerSensorOptions,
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
      handler: ({ nativeEvent: e }: ReactPointerEvent, _opts: PointerSensorOptions) => {
        if (!e.isPrimary || e.button !== 0 || e.metaKey || e.ctrlKey) return false;
        const target = e.target as Element | null;
        return !target?.closest?.('[data-chip-remove]');
      },
    },
  ];
}

/** The drop target that the dragged chip overlaps most (by area); none when it overlaps none. */
export const largestOverlap: CollisionDetection = ({ collisionRect: r, droppableRects, droppableContainers }) => {
  let best: { id: string | number; value: number; container: (typeof droppableContainers)[number] } | null = null;
  for (const c of droppableContainers) {
    const d = droppableRects.get(c.id);
    if (!d) continue;
    const w = Math.min(r.left + r.width, d.left + d.width) - Math.max(r.left, d.left);
    const h = Math.min(r.top + r.height, d.top + d.height) - Math.max(r.top, d.top);
    if (w <= 0 || h <= 0) continue;
    const area = w * h;
    if (!best || area > best.value) best = { id: c.id, value: area, container: c };
  }
  return best ? [{ id: best.id, data: { droppableContainer: best.container, value: best.value } }] : [];
};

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
