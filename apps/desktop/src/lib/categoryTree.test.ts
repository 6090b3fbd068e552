import { describe, expect, test } from 'vitest';
import {
  UNCATEGORIZED,
  buildCategoryTree,
  categoryAfterDrop,
  categoryMarkdown,
  gatherCustomTypes,
  knownMainCategories,
  renameTypeUpdates,
} from './categoryTree';

const s = (symbol: string, category: string | null, totalValue = 100, accounts = 1) => ({
  symbol,
  category,
  totalValue,
  rows: Array.from({ length: accounts }, () => ({})),
});

const summary = (tree: ReturnType<typeof buildCategoryTree>) =>
  Object.fromEntries(
    [...tree].map(([main, m]) => [main, Object.fromEntries([...m.types].map(([t, n]) => [t, n.symbols]))]),
  );

describe('category tree', () => {
  test('mains, types and the uncategorized group', () => {
    const symbols = [
      s('AAA', 'ETF - US Large Cap', 300, 2),
      s('BBB', 'Stock - US Large Cap', 200),
      s('CCC', 'Sector Fund - Energy - Oil'),
      s('DDD', 'Unknown'),
      s('EEE', '   '),
      s('FFF', null),
      s('GGG', 'Tech'),
    ];
    const tree = buildCategoryTree(symbols, ['Infrastructure'], { Tech: ['Dividend'] });
    expect(summary(tree)).toEqual({
      'US Large Cap': { ETF: ['AAA'], Stock: ['BBB'] },
      'Energy - Oil': { 'Sector Fund': ['CCC'] },
      [UNCATEGORIZED]: { Unclassified: ['DDD', 'EEE', 'FFF'] },
      Tech: { Unclassified: ['GGG'], Dividend: [] },
      Infrastructure: {},
    });
    expect(tree.get('US Large Cap')).toMatchObject({ value: 500, count: 3 });
    expect(tree.get('Infrastructure')).toMatchObject({ value: 0, count: 0 });
  });

  test('custom types are the non-standard types named by categories, merged', () => {
    const got = gatherCustomTypes([s('A', 'ETF - Tech'), s('B', 'Dividend - Health'), s('C', 'Growth - Tech')], {
      Tech: ['Old'],
    });
    expect(got).toEqual({ Tech: ['Old', 'Growth'], Health: ['Dividend'] });
  });
});

describe('drops and renames', () => {
  const symbols = [s('AAA', 'Stock - Tech'), s('BBB', 'Tech'), s('CCC', 'Health'), s('DDD', 'Growth - Health')];
  const known = knownMainCategories([], symbols);
  test.each([
    ['typed onto another main keeps its type', 'Stock - Tech', 'Health', undefined, 'Stock - Health'],
    ['plain onto another main', 'Tech', 'Health', undefined, 'Health'],
    ['onto a type card', 'Tech', 'Health', 'Dividend', 'Dividend - Health'],
    ['onto the Unclassified card', 'Stock - Tech', 'Health', 'Unclassified', 'Health'],
    ['onto its own main: unchanged', 'Stock - Tech', 'Tech', undefined, 'Stock - Tech'],
    ['from uncategorized', '', 'Health', undefined, 'Health'],
  ])('%s', (_n, current, main, type, want) => {
    expect(categoryAfterDrop(current, main, type, known)).toBe(want);
  });

  test('renaming Unclassified of Tech files plain Tech under the new type', () => {
    expect(renameTypeUpdates(symbols, 'Tech', 'Unclassified', 'Growth')).toEqual([{ symbol: 'BBB', newCategory: 'Growth - Tech' }]);
    expect(renameTypeUpdates(symbols, 'Health', 'Growth', 'Value')).toEqual([{ symbol: 'DDD', newCategory: 'Value - Health' }]);
  });
});

test('markdown report lists every main, largest first, with 0.0% on an empty total', () => {
  const tree = buildCategoryTree([s('AAA', 'ETF - Tech', 750, 2), s('BBB', null, 250)], ['Empty'], {});
  const md = categoryMarkdown(tree, 1000, '1/2/2025').split('\n');
  expect(md.slice(0, 13)).toEqual([
    '# Category Summation Report',
    '',
    'Generated: 1/2/2025',
    '',
    '**Total Portfolio Value:** $1,000',
    '',
    '## Categories',
    '',
    '| Category | Value | % of Portfolio | Holdings |',
    '|----------|-------|----------------|----------|',
    '| Tech | $750 | 75.0% | 2 |',
    `| ${UNCATEGORIZED} | $250 | 25.0% | 1 |`,
    '| Empty | $0 | 0.0% | 0 |',
  ]);
  expect(md).toContain('- **ETF**: $750 (75.0%, 2 holdings)');
  expect(md).toContain('  - Symbols: AAA');
  expect(categoryMarkdown(tree, 0, 'x')).toContain('| Tech | $750 | 0.0% | 2 |');
});
