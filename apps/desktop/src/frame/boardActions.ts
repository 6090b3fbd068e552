// The Structure tab's board and export actions: opening every category at
// once, the category summary as a Markdown download, and the Downloads folder.
import { UNCATEGORIZED, categoryMarkdown, type CategoryTree } from '../lib/categoryTree';
import type { InvokeDirect } from '../lib/replies';
import type { StructureBoard } from './useStructureBoard';

export interface BoardActions {
  /** Opens or closes every main category of `tree` with the unclassified group. */
  toggleExpandAll(tree: CategoryTree): void;
  downloadMarkdown(tree: CategoryTree, portfolioTotal: number): void;
  openDownloads(): void;
}

export function boardActions(board: StructureBoard, invokeDirect: InvokeDirect, setStatus: (text: string, clearAfterMs?: number) => void): BoardActions {
  const toggleExpandAll = (tree: CategoryTree) => {
    const next = !board.expandAll;
    board.setExpandAll(next);
    board.setCategoryExpanded((m) => {
      const out = { ...m };
      for (const name of tree.keys()) out[name] = next;
      out[UNCATEGORIZED] = next;
      return out;
    });
  };

  const downloadMarkdown = (tree: CategoryTree, portfolioTotal: number) => {
    const text = categoryMarkdown(tree, portfolioTotal, new Date().toLocaleDateString());
    const url = URL.createObjectURL(new Blob([text], { type: 'text/markdown' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = `category-summation-${new Date().toISOString().slice(0, 10)}.md`;
    document.body.appendChild(a);
    a.click();
    a.remove();
    window.setTimeout(() => URL.revokeObjectURL(url), 1000);
    setStatus('✓ Category Summation exported as Markdown', 15000);
  };

  const openDownloads = () => {
    invokeDirect('open_downloads_folder').catch((err) => console.error('open_downloads_folder failed', err));
  };

  return { toggleExpandAll, downloadMarkdown, openDownloads };
}
