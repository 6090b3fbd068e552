import logoUrl from '../assets/wendle-logo.png';

export function Header({ onOpenSettings }: { onOpenSettings: () => void }) {
  return (
    <header className="wendle-header">
      <img className="wendle-header__logo" src={logoUrl} width={44} height={44} alt="WENDLE // Terminal" />
      <div className="wendle-header__titles">
        <h1 className="wendle-header__title">WENDLE // Terminal</h1>
        <p className="wendle-header__subtitle">
          Sovereign Allocator Dashboard. Know what you own. Structure compounds.
        </p>
      </div>
      <button type="button" className="wendle-btn wendle-btn--ghost wendle-header__settings" title="Settings" onClick={onOpenSettings}>
        <svg aria-hidden="true" width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2">
          <circle cx="12" cy="12" r="3" />
          <path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z" />
        </svg>
        <span>Settings</span>
      </button>
    </header>
  );
}
