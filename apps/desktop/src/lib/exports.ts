// Files the page builds from data it already holds (the holdings as CSV), and
// the hand-over of such a file to the web view as a download.
import type { PortfolioSymbol } from './types';

/** Today's UTC date as year-month-day, for file names. */
export function utcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** One CSV cell: quotes doubled; enclosed in quotes when it holds a comma, a quote or a line break. */
export function csvCell(value: unknown): string {
  const text = String(value ?? '').replace(/"/g, '""');
  return /[",\n\r]/.test(text) ? `"${text}"` : text;
}

/** The number in a preformatted gain text ("+$1,234.50", "-$20.00"); unreadable or missing counts 0. */
export function gainNumber(text: string | null | undefined): number {
  if (text == null) return 0;
  const cleaned = text.replace(/[$+,]/g, '').trim();
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(cleaned)) return 0;
  return Number(cleaned);
}

const money2 = (v: number) =>
  Math.abs(v).toLocaleString('en-US', { minimumFractionDigits: 2, maximumFractionDigits: 2 });

export const CSV_HEADER = ['Symbol', 'Description', 'Category', 'Accounts', 'Gain/Loss', 'Value'];

export function buildPortfolioCsv(symbols: PortfolioSymbol[]): string {
  const lines = [CSV_HEADER.map(csvCell).join(',')];
  for (const s of symbols) {
    const rows = s.rows ?? [];
    const gain = rows.reduce((a, r) => a + gainNumber(r.gainLoss), 0);
    const value = typeof s.totalValue === 'number' && Number.isFinite(s.totalValue) ? s.totalValue : 0;
    const cells = [
      s.symbol,
      s.description ?? '',
      s.category ?? '',
      rows.map((r) => r.account).join(', '),
      `${gain < 0 ? '-' : '+'}$${money2(gain)}`,
      `${value < 0 ? '-' : ''}$${money2(value)}`,
    ];
    lines.push(cells.map(csvCell).join(','));
  }
  return lines.join('\n');
}

/** Hands a file built in memory to the web view as a download through a temporary link. */
export function downloadFile(name: string, mediaType: string, content: string): void {
  const url = URL.createObjectURL(new Blob([content], { type: mediaType }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  a.style.display = 'none';
  document.body.appendChild(a);
  a.click();
  a.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), 1000);
}
