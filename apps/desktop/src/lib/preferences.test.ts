import { describe, expect, it } from 'vitest';
import {
  DEFAULT_PERFORMANCE_LINES,
  parseLedgerSort,
  parsePerformanceLines,
  readDataSource,
  readTextSize,
  writeRaw,
  type StorageSource,
} from './preferences';

const storageWith = (items: Record<string, string>): StorageSource => () => ({
  getItem: (k: string) => (k in items ? items[k] : null),
  setItem: (k: string, v: string) => {
    items[k] = v;
  },
});
const throwingStorage: StorageSource = () => {
  throw new DOMException('The operation is insecure.', 'SecurityError');
};
const throwingCalls: StorageSource = () => ({
  getItem: () => {
    throw new Error('storage disabled');
  },
  setItem: () => {
    throw new Error('quota');
  },
});

describe('data source and text size preferences', () => {
  const cases: { name: string; storage: StorageSource; source: string; size: string }[] = [
    { name: 'empty storage', storage: storageWith({}), source: 'Demo', size: 'standard' },
    {
      name: 'exact values',
      storage: storageWith({ wendle_data_source: 'Portfolio', wendle_text_size: 'comfortable' }),
      source: 'Portfolio',
      size: 'comfortable',
    },
    {
      name: 'wrong case and unknown size',
      storage: storageWith({ wendle_data_source: 'portfolio', wendle_text_size: 'large' }),
      source: 'Demo',
      size: 'standard',
    },
    { name: 'storage unreachable', storage: throwingStorage, source: 'Demo', size: 'standard' },
    { name: 'storage calls throw', storage: throwingCalls, source: 'Demo', size: 'standard' },
  ];
  for (const c of cases) {
    it(c.name, () => {
      expect(readDataSource(c.storage)).toBe(c.source);
      expect(readTextSize(c.storage)).toBe(c.size);
    });
  }

  it('a refused write is swallowed', () => {
    expect(() => writeRaw(throwingStorage, 'wendle_text_size', 'compact')).not.toThrow();
    expect(() => writeRaw(throwingCalls, 'wendle_text_size', 'compact')).not.toThrow();
  });
});

describe('guarded JSON preferences', () => {
  const sortCases: { stored: string | null; want: { key: string; dir: string } }[] = [
    { stored: null, want: { key: 'dateRange', dir: 'asc' } },
    { stored: '{"key":"actual","dir":"desc"}', want: { key: 'actual', dir: 'desc' } },
    { stored: '{"key":"actual","dir":"down"}', want: { key: 'dateRange', dir: 'asc' } },
    { stored: '{"key":7,"dir":"asc"}', want: { key: 'dateRange', dir: 'asc' } },
    { stored: 'not json', want: { key: 'dateRange', dir: 'asc' } },
  ];
  for (const c of sortCases) {
    it(`ledger sort from ${c.stored}`, () => expect(parseLedgerSort(c.stored)).toEqual(c.want));
  }

  const lineCases: { stored: string | null; want: object }[] = [
    { stored: null, want: DEFAULT_PERFORMANCE_LINES },
    { stored: '{"inMarket":true}', want: { ...DEFAULT_PERFORMANCE_LINES, inMarket: true } },
    { stored: '[true,false]', want: DEFAULT_PERFORMANCE_LINES },
    { stored: 'null', want: DEFAULT_PERFORMANCE_LINES },
    { stored: '{broken', want: DEFAULT_PERFORMANCE_LINES },
  ];
  for (const c of lineCases) {
    it(`performance lines from ${c.stored}`, () => expect(parsePerformanceLines(c.stored)).toEqual(c.want));
  }
});
