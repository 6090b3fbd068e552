// The Structure tab: three views of the portfolio's structure (sleeves by
// intent, sleeves as flows, categories by classification) in one drag-and-drop
// area. The writes they offer belong to the structure domain (see
// frame/useStructureActions.ts); the screen holds the open dialogs and the drag.
import { useMemo, useState } from 'react';
import { DndContext, DragOverlay } from '@dnd-kit/core';
import { StatusBanner } from '../components/StatusBanner';
import { useFrame } from '../frame/frame';
import { buildCategoryTree } from '../lib/categoryTree';
import { detectMac, hasModifier, modifierName, toggleSelection } from '../lib/dragSelect';
import { CategoriesView } from './structure/CategoriesView';
import { DragChip, SymbolChip } from './structure/dnd';
import { FlowView } from './structure/FlowView';
import type { EditTarget } from './structure/SleeveGroup';
import { SleevesView } from './structure/SleevesView';
import { CreateSleeveModal, EditSleeveModal, NameModal } from './structure/StructureModals';
import { StructureHeader } from './structure/StructureHeader';
import { useSymbolDrag } from './structure/useSymbolDrag';
import '../styles/structure.css';

export function StructureScreen() {
  const frame = useFrame();
  const { status, textSize } = frame;
  const { phase } = frame.onboarding;
  const { symbols } = frame.portfolio;
  const structure = frame.structure;
  const { sleeves, categories, board, history } = structure;
  const mac = useMemo(detectMac, []);
  const modifier = modifierName(mac);
  const isMod = (e: { metaKey: boolean; ctrlKey: boolean }) => hasModifier(e, mac);
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<EditTarget | null>(null);
  const [newCategoryOpen, setNewCategoryOpen] = useState(false);
  const [addTypeFor, setAddTypeFor] = useState<string | null>(null);
  const drag = useSymbolDrag(board, frame.refuseDemoWrite, structure.dropSymbols);
  const { selectionRef } = drag;

  const portfolioTotal = symbols.reduce((a, s) => a + (typeof s.totalValue === 'number' ? s.totalValue : 0), 0);
  const tree = useMemo(() => buildCategoryTree(symbols, categories, board.customTypes), [symbols, categories, board.customTypes]);

  const chip = (symbol: string, variant: 'board' | 'category', onRemove?: () => void, removeTitle?: string) => (
    <SymbolChip
      symbol={symbol}
      variant={variant}
      selected={board.selection.includes(symbol)}
      hasModifier={isMod}
      onModifierClick={(s) => board.setSelection(toggleSelection(selectionRef.current, s))}
      onRemove={onRemove}
      removeTitle={removeTitle}
    />
  );

  return (
    <DndContext {...drag.contextProps}>
      <section
        className="wendle-screen wendle-structure"
        onClick={(e) => {
          if (isMod(e) || (e.target as Element).closest('[data-chip]')) return;
          if (selectionRef.current.length > 0) board.setSelection([]);
        }}
      >
        <StructureHeader
          board={board}
          settingUp={phase === 'hasData'}
          onToggleExpandAll={() => structure.toggleExpandAll(tree)}
          onDownloadMarkdown={() => structure.downloadMarkdown(tree, portfolioTotal)}
          onFinishSetup={() => void frame.finishSetup()}
        />
        <StatusBanner text={status} onClick={status.includes('Downloaded') ? structure.openDownloads : undefined} />
        {board.view === 'sleeves' && (
          <SleevesView
            sleeves={sleeves}
            symbols={symbols}
            portfolioTotal={portfolioTotal}
            board={board}
            cache={history.cache}
            chip={chip}
            modifier={modifier}
            now={new Date()}
            onCreate={() => setCreating(true)}
            onEdit={setEditing}
            onDelete={(s) => void structure.deleteSleeve(s)}
            onRemoveSymbol={(id, s) => void structure.removeFromSleeve(id, s)}
          />
        )}
        {board.view === 'flow' && <FlowView sleeves={sleeves} cache={history.cache} textSize={textSize} />}
        {board.view === 'categories' && (
          <CategoriesView
            tree={tree}
            symbols={symbols}
            explicit={categories}
            total={portfolioTotal}
            expanded={board.categoryExpanded}
            chip={chip}
            modifier={modifier}
            onToggle={(main) => board.setCategoryExpanded((m) => ({ ...m, [main]: !m[main] }))}
            onRenameMain={(a, b) => void structure.renameMain(a, b)}
            onRenameType={(m, a, b) => void structure.renameType(m, a, b)}
            onRemoveType={structure.removeType}
            onRemoveSymbol={(s) => void structure.uncategorizeOne(s)}
            onDeleteCategory={(n) => void structure.deleteCategory(n)}
            onAddType={setAddTypeFor}
            onNewCategory={() => setNewCategoryOpen(true)}
          />
        )}
      </section>
      <DragOverlay dropAnimation={null}>
        {drag.dragged && (
          <DragChip symbol={drag.dragged} count={board.selection.includes(drag.dragged) ? board.selection.length : 1} />
        )}
      </DragOverlay>
      {creating && (
        <CreateSleeveModal
          onCancel={() => setCreating(false)}
          onSubmit={(v) => void structure.createSleeve(v).then((created) => created && setCreating(false))}
        />
      )}
      {editing && (
        <EditSleeveModal
          target={editing}
          onCancel={() => setEditing(null)}
          onSubmit={(v) => {
            setEditing(null);
            void structure.updateSleeve(editing.sleeveId, v);
          }}
        />
      )}
      {newCategoryOpen && (
        <NameModal
          title="New category"
          placeholder="e.g., Infrastructure, AI Platforms"
          onCancel={() => setNewCategoryOpen(false)}
          onSubmit={(n) => {
            setNewCategoryOpen(false);
            void structure.createCategory(n);
          }}
        />
      )}
      {addTypeFor !== null && (
        <NameModal
          title="Enter new investment type name"
          placeholder="e.g., Tech Stock, Dividend, etc."
          onCancel={() => setAddTypeFor(null)}
          onSubmit={(t) => {
            setAddTypeFor(null);
            structure.addType(addTypeFor, t);
          }}
        />
      )}
    </DndContext>
  );
}
