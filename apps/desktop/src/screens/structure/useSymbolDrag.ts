// The drag of symbol chips on the Structure tab: the held chip, the selection
// it carries (a chip outside the selection moves alone) and the drop it ends in.
// The drop goes to `onDrop` unless it missed every target or the demo guard
// refuses it; either way the selection empties.
import { useRef, useState } from 'react';
import { useSensor, useSensors, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import type { StructureBoard } from '../../frame/useStructureBoard';
import { selectionOnDragStart, symbolsToMove, type DropTarget } from '../../lib/dragSelect';
import { ChipPointerSensor, useLiveDropTarget } from './dnd';

export function useSymbolDrag(
  board: StructureBoard,
  refuseDemoWrite: () => boolean,
  onDrop: (target: DropTarget, moved: string[]) => Promise<void>,
) {
  const [dragged, setDragged] = useState<string | null>(null);
  const selectionRef = useRef(board.selection);
  selectionRef.current = board.selection;
  const sensors = useSensors(useSensor(ChipPointerSensor, { activationConstraint: { distance: 8 } }));
  const dropTargeting = useLiveDropTarget(dragged !== null);
  const clearDrag = () => {
    setDragged(null);
    board.setSelection([]);
  };

  const onDragStart = ({ active }: DragStartEvent) => {
    const symbol = String(active.id);
    setDragged(symbol);
    board.setSelection(selectionOnDragStart(selectionRef.current, symbol));
  };

  const onDragEnd = async ({ active, over }: DragEndEvent) => {
    const symbol = String(active.id);
    const target = dropTargeting.targetAtRelease(over?.data.current as DropTarget | undefined);
    const moved = symbolsToMove(selectionOnDragStart(selectionRef.current, symbol), symbol);
    if (!target) return clearDrag();
    if (refuseDemoWrite()) return clearDrag();
    clearDrag();
    await onDrop(target, moved);
  };

  return {
    dragged,
    /** The selection as the last change left it, for handlers that run between renders. */
    selectionRef,
    contextProps: {
      sensors,
      collisionDetection: dropTargeting.collisionDetection,
      onDragStart,
      onDragEnd: (e: DragEndEvent) => void onDragEnd(e),
      onDragCancel: clearDrag,
    },
  };
}
