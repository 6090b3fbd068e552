import { expect, test } from 'vitest';
import { dropTargetId, isMac, modifierName, selectionOnDragStart, symbolsText, symbolsToMove, toggleSelection } from './dragSelect';

test.each([
  ['MacIntel', '', true],
  ['Linux x86_64', 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)', true],
  ['Win32', 'Mozilla/5.0 (Windows NT 10.0)', false],
  ['', 'Mozilla/5.0 (X11; Linux x86_64)', false],
])('isMac(%s, %s) = %s', (p, ua, mac) => {
  expect(isMac(p, ua)).toBe(mac);
  expect(modifierName(mac)).toBe(mac ? '⌘' : 'Ctrl');
});

test('selection and the symbols a drop moves', () => {
  let sel = toggleSelection([], 'AAA');
  sel = toggleSelection(sel, 'CCC');
  sel = toggleSelection(sel, 'BBB');
  expect(sel).toEqual(['AAA', 'CCC', 'BBB']);
  expect(toggleSelection(sel, 'CCC')).toEqual(['AAA', 'BBB']);
  expect(symbolsToMove(sel, 'BBB')).toEqual(['AAA', 'CCC', 'BBB']);
  expect(selectionOnDragStart(sel, 'DDD')).toEqual(['DDD']);
  expect(symbolsToMove(['DDD'], 'DDD')).toEqual(['DDD']);
  expect(symbolsText(['AAA'])).toBe('AAA');
  expect(symbolsText(sel)).toBe('3 symbols');
});

test('a category named like a pool or holding "::" keeps its own identifier', () => {
  const ids = [
    dropTargetId({ kind: 'unsleeve' }),
    dropTargetId({ kind: 'uncategorize' }),
    dropTargetId({ kind: 'sleeve', sleeveId: 'x' }),
    dropTargetId({ kind: 'category', main: '__unsleeve__' }),
    dropTargetId({ kind: 'category', main: 'sleeve-x' }),
    dropTargetId({ kind: 'category', main: 'A::B' }),
    dropTargetId({ kind: 'category', main: 'A', type: 'B' }),
  ];
  expect(new Set(ids).size).toBe(ids.length);
});
