// The Structure tab: three views of the portfolio's structure (sleeves by
// intent, sleeves as flows, categories by classification) in one drag-and-drop
// area, with the sleeve and category writes they offer.
import { useMemo, useRef, useState } from 'react';
import { DndContext, DragOverlay, useSensor, useSensors, type DragEndEvent, type DragStartEvent } from '@dnd-kit/core';
import { StatusBanner } from '../components/StatusBanner';
import { useFrame } from '../frame/frame';
import type { StructureView } from '../frame/useStructureBoard';
import {
  UNCATEGORIZED,
  buildCategoryTree,
  categoryAfterDrop,
  categoryMarkdown,
  knownMainCategories,
  renameTypeUpdates,
} from '../lib/categoryTree';
import {
  detectMac,
  hasModifier,
  modifierName,
  selectionOnDragStart,
  symbolsText,
  symbolsToMove,
  toggleSelection,
  type DropTarget,
} from '../lib/dragSelect';
import { errorText } from '../lib/errors';
import { newUuid, type ChartMode } from '../lib/sleeveBoard';
import type { Sleeve } from '../lib/types';
import { CategoriesView } from './structure/CategoriesView';
import { ChipPointerSensor, DragChip, SymbolChip, useLiveDropTarget } from './structure/dnd';
import { FlowView } from './structure/FlowView';
import { SleevesView, type EditTarget } from './structure/SleevesView';
import { CreateSleeveModal, EditSleeveModal, NameModal } from './structure/StructureModals';
import '../styles/structure.css';

const VIEWS: { id: StructureView; label: string }[] = [
  { id: 'sleeves', label: 'Sleeves (Intent)' },
  { id: 'flow', label: 'Sleeves (Flow)' },
  { id: 'categories', label: 'Categories (Classification)' },
];

const MODES: { id: ChartMode; label: string; tip: string; caption: string }[] = [
  { id: 'value', label: 'Value', tip: 'Total sleeve value over time.', caption: 'Chart Y-axis: $ — sleeve size over time' },
  {
    id: 'change',
    label: 'Change',
    tip: 'Change in value since tracking began. Includes contributions and market movement.',
    caption: 'Chart Y-axis: % — value vs. first snapshot',
  },
  {
    id: 'return',
    label: 'Return',
    tip: 'Return on invested capital. Early history may be approximate.',
    caption: 'Chart Y-axis: % — value vs. cost basis',
  },
];

const asList = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export function StructureScreen() {
  const frame = useFrame();
  const { status, textSize } = frame;
  const { phase } = frame.onboarding;
  const { symbols } = frame.portfolio;
  const { sleeves, setSleeves, categories, setCategories, board, history } = frame.structure;
  const mac = useMemo(detectMac, []);
  const modifier = modifierName(mac);
  const isMod = (e: { metaKey: boolean; ctrlKey: boolean }) => hasModifier(e, mac);
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<EditTarget | null>(null);
  const [newCategoryOpen, setNewCategoryOpen] = useState(false);
  const [addTypeFor, setAddTypeFor] = useState<string | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);

  // Sequential drops read the list as the last reply left it.
  const sleevesRef = useRef(sleeves);
  sleevesRef.current = sleeves;
  const selectionRef = useRef(board.selection);
  selectionRef.current = board.selection;
  const replaceSleeves = (reply: unknown) => {
    const list = asList<Sleeve>(reply);
    sleevesRef.current = list;
    setSleeves(list);
    return list;
  };
  // After a symbol left the ids' sleeves: their histories are fetched again, and
  // a sleeve left without symbols loses its return at once (it is never fetched).
  const invalidateAfterChange = (ids: string[], list: Sleeve[]) => {
    const emptied = ids.filter((id) => (list.find((s) => s.sleeveId === id)?.symbols ?? []).length === 0);
    history.invalidate(ids.filter((id) => !emptied.includes(id)));
    if (emptied.length > 0) history.forget(emptied);
  };

  const portfolioTotal = symbols.reduce((a, s) => a + (typeof s.totalValue === 'number' ? s.totalValue : 0), 0);
  const tree = useMemo(() => buildCategoryTree(symbols, categories, board.customTypes), [symbols, categories, board.customTypes]);
  const known = useMemo(() => knownMainCategories(categories, symbols), [categories, symbols]);

  // The end of every failed write: the demo refusal opens the read-only notice
  // (first emptying the banner when `clearBanner`); any other failure shows
  // `text` in the banner for `ms`. `log` names the failure in the console.
  const fail = (
    err: unknown,
    { text = `✗ ${errorText(err)}`, ms = 3000, log, clearBanner = false }: { text?: string; ms?: number; log?: string; clearBanner?: boolean } = {},
  ) => {
    if (log) console.error(log, err);
    if (frame.classifyError(err)) {
      if (clearBanner) frame.setStatus('');
      frame.showReadOnlyNotice('demo_readonly');
    } else frame.setStatus(text, ms);
  };

  // ---- sleeves -------------------------------------------------------------

  const createSleeve = async (v: { name: string; role: string; notes: string }) => {
    if (frame.refuseDemoWrite()) return;
    try {
      const reply = await frame.invoke('create_sleeve', {
        sleeveId: newUuid(),
        name: v.name,
        role: v.role === '' ? null : v.role,
        notesMarkdown: v.notes === '' ? null : v.notes,
      });
      replaceSleeves(reply);
      setCreating(false);
    } catch (err) {
      fail(err);
    }
  };

  const updateSleeve = async (t: EditTarget, v: { name: string; role: string; notes: string }) => {
    setEditing(null);
    if (frame.refuseDemoWrite()) return;
    try {
      replaceSleeves(await frame.invoke('update_sleeve', { sleeveId: t.sleeveId, name: v.name, role: v.role, notesMarkdown: v.notes }));
    } catch (err) {
      fail(err);
    }
  };

  const deleteSleeve = async (s: Sleeve) => {
    if (frame.refuseDemoWrite()) return;
    try {
      replaceSleeves(await frame.invoke('delete_sleeve', { sleeveId: s.sleeveId }));
      history.invalidate([s.sleeveId]);
    } catch (err) {
      fail(err);
    }
  };

  const assignToSleeve = async (sleeveId: string, symbol: string) => {
    if (frame.refuseDemoWrite()) return;
    const before = sleevesRef.current;
    const previous = before.find((s) => (s.symbols ?? []).includes(symbol));
    const targetName = before.find((s) => s.sleeveId === sleeveId)?.name ?? 'sleeve';
    try {
      const list = replaceSleeves(await frame.invoke('add_symbol_to_sleeve', { sleeveId, symbol }));
      const moved = previous && previous.sleeveId !== sleeveId ? previous : undefined;
      invalidateAfterChange(moved ? [sleeveId, moved.sleeveId] : [sleeveId], list);
      frame.setStatus(
        moved ? `✓ Moved ${symbol} from ${moved.name} → ${targetName}` : `✓ Added ${symbol} to ${targetName}`,
        2000,
      );
    } catch (err) {
      fail(err);
    }
  };

  const removeFromSleeve = async (sleeveId: string, symbol: string) => {
    if (frame.refuseDemoWrite()) return;
    try {
      invalidateAfterChange([sleeveId], replaceSleeves(await frame.invoke('remove_symbol_from_sleeve', { sleeveId, symbol })));
    } catch (err) {
      fail(err);
    }
  };

  // ---- categories ------------------------------------------------------------

  const later = (ms: number) => window.setTimeout(() => frame.setStatus(''), ms);

  const createCategory = async (name: string) => {
    setNewCategoryOpen(false);
    if (frame.refuseDemoWrite()) return;
    try {
      setCategories(asList<string>(await frame.invoke('create_category', { name })));
      frame.setStatus(`Created category '${name}'. Drag symbols here to populate it.`, 3000);
    } catch (err) {
      fail(err, { text: errorText(err) });
    }
  };

  const deleteCategory = async (name: string) => {
    if (frame.refuseDemoWrite()) return;
    try {
      setCategories(asList<string>(await frame.invoke('delete_category', { name })));
      void frame.loadPortfolio();
    } catch (err) {
      fail(err, { log: 'delete_category failed' });
    }
  };

  const addType = (main: string, type: string) => {
    setAddTypeFor(null);
    board.setCustomTypes((m) => ({ ...m, [main]: [...(m[main] ?? []).filter((t) => t !== type), type] }));
    frame.setStatus(`Added new investment type '${type}' to '${main}'. Drag symbols to this category to populate it.`, 3000);
  };

  const removeType = (main: string, type: string, hasSymbols: boolean) => {
    if (hasSymbols) {
      frame.setStatus(`Cannot remove '${type}' - it still has symbols. Move them to another type first.`, 3000);
      return;
    }
    board.setCustomTypes((m) => ({ ...m, [main]: (m[main] ?? []).filter((t) => t !== type) }));
    frame.setStatus(`Removed investment type '${type}' from '${main}'.`, 3000);
  };

  const renameMain = async (oldName: string, newName: string) => {
    if (frame.refuseDemoWrite()) return;
    frame.setStatus(`Renaming '${oldName}' to '${newName}'...`);
    try {
      setCategories(asList<string>(await frame.invoke('rename_category', { oldCategory: oldName, newCategory: newName })));
      frame.setStatus(`Renamed '${oldName}' to '${newName}'.`);
      await frame.loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { text: '✗ Failed to rename category', ms: 2000, log: 'rename_category failed', clearBanner: true });
    }
  };

  const renameType = async (main: string, oldType: string, newType: string) => {
    if (frame.refuseDemoWrite()) return;
    frame.setStatus(`Renaming investment type '${oldType}' to '${newType}'...`);
    try {
      await Promise.all(
        renameTypeUpdates(symbols, main, oldType, newType).map((u) => frame.invokeDirect('update_symbol_category', u)),
      );
      frame.setStatus(`✓ Renamed investment type '${oldType}' to '${newType}'`);
      await frame.loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { text: '✗ Failed to rename investment type', ms: 2000, log: 'rename investment type failed', clearBanner: true });
    }
  };

  const uncategorizeOne = async (symbol: string) => {
    if (frame.refuseDemoWrite()) return;
    try {
      await frame.invoke('update_symbol_category', { symbol, newCategory: '' });
      frame.setStatus(`Removed ${symbol} from category`);
      await frame.loadPortfolio();
      later(2000);
    } catch (err) {
      fail(err, { text: `✗ Failed to uncategorize ${symbol}`, ms: 2000, log: 'uncategorize failed', clearBanner: true });
    }
  };

  const uncategorizeDrop = async (moved: string[]) => {
    try {
      for (const symbol of moved) await frame.invoke('update_symbol_category', { symbol, newCategory: '' });
    } catch (err) {
      console.error('uncategorize failed', err);
      frame.setStatus('✗ Failed to uncategorize', 2000);
      return;
    }
    frame.setStatus(`✓ Uncategorized ${symbolsText(moved)}`);
    await frame.loadPortfolio();
    later(2000);
  };

  const categoryDrop = async (moved: string[], main: string, type: string | undefined) => {
    frame.setStatus(`Moving ${symbolsText(moved)}...`);
    try {
      for (const symbol of moved) {
        const current = symbols.find((s) => s.symbol === symbol)?.category ?? '';
        await frame.invokeDirect('update_symbol_category', {
          symbol,
          newCategory: categoryAfterDrop(current, main, type, known),
        });
      }
    } catch (err) {
      fail(err, { text: '✗ Failed to update category', ms: 2000, log: 'update_symbol_category failed', clearBanner: true });
      return;
    }
    frame.setStatus(`✓ Moved ${symbolsText(moved)} to ${type ?? main}`);
    board.setCategoryExpanded((m) => ({ ...m, [main]: true }));
    await frame.loadPortfolio();
    later(2000);
  };

  const downloadMarkdown = () => {
    const text = categoryMarkdown(tree, portfolioTotal, new Date().toLocaleDateString());
    const url = URL.createObjectURL(new Blob([text], { type: 'text/markdown' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = `category-summation-${new Date().toISOString().slice(0, 10)}.md`;
    document.body.appendChild(a);
    a.click();
    a.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), 1000);
    frame.setStatus('✓ Category Summation exported as Markdown', 15000);
  };

  const toggleExpandAll = () => {
    const next = !board.expandAll;
    board.setExpandAll(next);
    board.setCategoryExpanded((m) => {
      const out = { ...m };
      for (const name of tree.keys()) out[name] = next;
      out[UNCATEGORIZED] = next;
      return out;
    });
  };

  // ---- drag and drop -----------------------------------------------------------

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
    if (frame.refuseDemoWrite()) return clearDrag();
    clearDrag();
    switch (target.kind) {
      case 'sleeve':
        for (const s of moved) await assignToSleeve(target.sleeveId, s);
        if (moved.length > 1) frame.setStatus(`✓ Moved ${moved.length} symbols to sleeve`, 2000);
        board.expandSleeve(target.sleeveId);
        return;
      case 'unsleeve':
        try {
          for (const s of moved) {
            const holder = sleevesRef.current.find((sl) => (sl.symbols ?? []).includes(s));
            if (holder) await removeFromSleeve(holder.sleeveId, s);
          }
          frame.setStatus(`✓ Unsleeved ${symbolsText(moved)}`, 2000);
        } catch (err) {
          console.error('unsleeve failed', err);
          frame.setStatus('✗ Failed to unsleeve', 2000);
        }
        return;
      case 'uncategorize':
        await uncategorizeDrop(moved);
        return;
      case 'category':
        await categoryDrop(moved, target.main, target.type);
        return;
    }
  };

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

  const openDownloads = () => {
    frame.invokeDirect('open_downloads_folder').catch((err) => console.error('open_downloads_folder failed', err));
  };

  return (
    <DndContext
      sensors={sensors}
      collisionDetection={dropTargeting.collisionDetection}
      onDragStart={onDragStart}
      onDragEnd={(e) => void onDragEnd(e)}
      onDragCancel={clearDrag}
    >
      <section
        className="wendle-screen wendle-structure"
        onClick={(e) => {
          if (isMod(e) || (e.target as Element).closest('[data-chip]')) return;
          if (selectionRef.current.length > 0) board.setSelection([]);
        }}
      >
        <div className="wendle-screen__header wendle-structure__header">
          <div className="wendle-structure__left">
            <h2 className="wendle-section__title">Structure</h2>
            <div className="wendle-segmented" role="group" aria-label="Structure view">
              {VIEWS.map((v) => (
                <button
                  key={v.id}
                  type="button"
                  className={`wendle-btn wendle-btn--sm ${board.view === v.id ? 'wendle-btn--accent' : 'wendle-btn--secondary'}`}
                  aria-pressed={board.view === v.id}
                  onClick={() => board.setView(v.id)}
                >
                  {v.label}
                </button>
              ))}
            </div>
          </div>
          <div className="wendle-structure__right">
            {board.view === 'sleeves' && (
              <div className="wendle-structure__modes">
                <div className="wendle-segmented" role="group" aria-label="Chart mode">
                  {MODES.map((m) => (
                    <button
                      key={m.id}
                      type="button"
                      title={m.tip}
                      className={`wendle-btn wendle-btn--sm ${board.chartMode === m.id ? 'wendle-btn--accent' : 'wendle-btn--secondary'}`}
                      aria-pressed={board.chartMode === m.id}
                      onClick={() => board.setChartMode(m.id)}
                    >
                      {m.label}
                    </button>
                  ))}
                </div>
                <div className="wendle-structure__mode-caption">{MODES.find((m) => m.id === board.chartMode)?.caption}</div>
              </div>
            )}
            {board.view === 'categories' && (
              <>
                <button type="button" className="wendle-btn wendle-btn--accent wendle-btn--sm" onClick={toggleExpandAll}>
                  {board.expandAll ? '▼ Collapse All' : '▶ Expand All'}
                </button>
                <button type="button" className="wendle-btn wendle-btn--secondary wendle-btn--sm" onClick={downloadMarkdown}>
                  ⬇ Download as Markdown
                </button>
              </>
            )}
            {phase === 'hasData' && (
              <button type="button" className="wendle-btn wendle-btn--accent" onClick={() => void frame.finishSetup()}>
                Finish Setup
              </button>
            )}
          </div>
        </div>
        <StatusBanner text={status} onClick={status.includes('Downloaded') ? openDownloads : undefined} />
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
            onDelete={(s) => void deleteSleeve(s)}
            onRemoveSymbol={(id, s) => void removeFromSleeve(id, s)}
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
            onRenameMain={(a, b) => void renameMain(a, b)}
            onRenameType={(m, a, b) => void renameType(m, a, b)}
            onRemoveType={removeType}
            onRemoveSymbol={(s) => void uncategorizeOne(s)}
            onDeleteCategory={(n) => void deleteCategory(n)}
            onAddType={setAddTypeFor}
            onNewCategory={() => setNewCategoryOpen(true)}
          />
        )}
      </section>
      <DragOverlay dropAnimation={null}>
        {dragged && <DragChip symbol={dragged} count={board.selection.includes(dragged) ? board.selection.length : 1} />}
      </DragOverlay>
      {creating && <CreateSleeveModal onCancel={() => setCreating(false)} onSubmit={(v) => void createSleeve(v)} />}
      {editing && (
        <EditSleeveModal target={editing} onCancel={() => setEditing(null)} onSubmit={(v) => void updateSleeve(editing, v)} />
      )}
      {newCategoryOpen && (
        <NameModal
          title="New category"
          placeholder="e.g., Infrastructure, AI Platforms"
          onCancel={() => setNewCategoryOpen(false)}
          onSubmit={(n) => void createCategory(n)}
        />
      )}
      {addTypeFor !== null && (
        <NameModal
          title="Enter new investment type name"
          placeholder="e.g., Tech Stock, Dividend, etc."
          onCancel={() => setAddTypeFor(null)}
          onSubmit={(t) => addType(addTypeFor, t)}
        />
      )}
    </DndContext>
  );
}
