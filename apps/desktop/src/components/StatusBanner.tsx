import type { ReactNode } from 'react';

/** The shared one-line status banner; its colours follow the text's first character. */
export function StatusBanner({ text, children, onClick }: { text: string; children?: ReactNode; onClick?: () => void }) {
  if (!text) return null;
  const tone = text.startsWith('✓') ? 'ok' : text.startsWith('✗') ? 'error' : 'neutral';
  return (
    <div className={`wendle-status wendle-status--${tone}`} role="status" onClick={onClick}>
      {text}
      {children}
    </div>
  );
}
