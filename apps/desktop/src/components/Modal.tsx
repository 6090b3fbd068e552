import type { ReactNode } from 'react';

/** A dialog over a dimmed page; a click on the dimmed area calls `onDismiss`. */
export function Modal({ title, onDismiss, children, className }: {
  title: string;
  onDismiss: () => void;
  children: ReactNode;
  className?: string;
}) {
  return (
    <div className="wendle-modal__backdrop" onClick={(e) => e.target === e.currentTarget && onDismiss()}>
      <div className={`wendle-modal ${className ?? ''}`} role="dialog" aria-modal="true" aria-label={title}>
        <h2 className="wendle-modal__title">{title}</h2>
        {children}
      </div>
    </div>
  );
}
