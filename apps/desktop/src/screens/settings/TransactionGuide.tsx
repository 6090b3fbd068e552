// How to export the transaction history the Settings import reads.
import { Modal } from '../../components/Modal';

export function TransactionGuide({ onClose }: { onClose: () => void }) {
  return (
    <Modal title="Export from Fidelity (CSV)" onDismiss={onClose}>
      <div className="wendle-guide__columns">
        <div>
          <h3>Required fields</h3>
          <ul>
            <li>Trade date</li>
            <li>Symbol</li>
            <li>BUY / SELL</li>
            <li>Quantity</li>
            <li>Price</li>
          </ul>
        </div>
        <div>
          <h3>Requirements</h3>
          <ul>
            <li>Cover the full period in Performance → &quot;Changes since&quot;</li>
            <li>Export each account separately</li>
          </ul>
        </div>
      </div>
      <p className="wendle-mono">
        Fidelity → Accounts &amp; Trade → Activity &amp; Orders → Set time period → Filter: Trades → Download CSV
      </p>
      <p>
        <em>
          Uploads are idempotent — re-uploading the same file won&apos;t double-count. Dividends are not required for
          flow-adjusted gains.
        </em>
      </p>
      <p className="wendle-medium">The export must include trades between your selected snapshot dates.</p>
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--primary" onClick={onClose}>
          Close
        </button>
      </div>
    </Modal>
  );
}
