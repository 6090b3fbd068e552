// The page's tabs: the id of each and, in the tab bar's order, the label of
// each but Settings, which the header opens.
export type TabId =
  | 'portfolio'
  | 'structure'
  | 'performance'
  | 'decisions'
  | 'categories'
  | 'yields'
  | 'cashLike'
  | 'settings';

export const TABS: { id: Exclude<TabId, 'settings'>; label: string }[] = [
  { id: 'portfolio', label: 'Portfolio' },
  { id: 'structure', label: 'Structure' },
  { id: 'performance', label: 'Performance' },
  { id: 'decisions', label: 'Decisions' },
  { id: 'categories', label: 'Categories' },
  { id: 'yields', label: 'Yields' },
  { id: 'cashLike', label: 'Cash-like' },
];

/** The tabs whose screen places the status banner itself (above its holdings, above its boards); the frame shows it on the others while a write is being saved. */
export const TABS_WITH_STATUS_BANNER: ReadonlySet<TabId> = new Set<TabId>(['portfolio', 'structure']);
