import { Modal } from './Modal';

export function ReadOnlyNotice({ onClose, onSwitch }: { onClose: () => void; onSwitch: () => void }) {
  return (
    <Modal title="Demo Portfolio is Read Only" onDismiss={onClose}>
      <p>
        The demo portfolio is a read-only preview. Switch to My Portfolio to import your own accounts and manage
        your own data.
      </p>
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--ghost" onClick={onClose}>
          Close
        </button>
        <button type="button" className="wendle-btn wendle-btn--accent" onClick={onSwitch}>
          Switch to My Portfolio
        </button>
      </div>
    </Modal>
  );
}
