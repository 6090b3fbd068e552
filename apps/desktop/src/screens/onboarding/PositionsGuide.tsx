import { Modal } from '../../components/Modal';

export function PositionsGuide({ onClose, onViewDemo, onHaveCsvs }: {
  onClose: () => void;
  onViewDemo: () => void;
  onHaveCsvs: () => void;
}) {
  return (
    <Modal title="Export positions from Fidelity" onDismiss={onClose}>
      <p>You&apos;ll export one &quot;Positions&quot; CSV per account.</p>
      <ol className="wendle-guide__steps">
        <li>
          <strong>Log in to Fidelity</strong> and navigate to your Positions page for each account.
        </li>
        <li>
          <strong>Click &quot;Download&quot;</strong> (top-right of the Positions table) to export a CSV file.
        </li>
        <li>
          <strong>Save the CSV</strong> to a folder on your computer. Repeat for each account.
        </li>
      </ol>
      <p className="wendle-muted">WENDLE works best with positions (current holdings), not transactions.</p>
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--ghost" onClick={onViewDemo}>
          View demo portfolio
        </button>
        <button type="button" className="wendle-btn wendle-btn--accent" onClick={onHaveCsvs}>
          I have my CSVs
        </button>
      </div>
    </Modal>
  );
}
