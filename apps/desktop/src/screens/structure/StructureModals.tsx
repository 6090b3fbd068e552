// The dialogs of the Structure tab: create and edit a sleeve, and the one-field
// name dialog for new categories and investment types.
import { useEffect, useRef, useState } from 'react';
import { Modal } from '../../components/Modal';
import type { EditTarget } from './SleeveGroup';

export function CreateSleeveModal({
  onCancel,
  onSubmit,
}: {
  onCancel: () => void;
  onSubmit: (v: { name: string; role: string; notes: string }) => void;
}) {
  const [name, setName] = useState('');
  const [role, setRole] = useState('');
  const [notes, setNotes] = useState('');
  return (
    <Modal title="Create Sleeve" onDismiss={onCancel} className="wendle-modal--sleeve-create">
      <form
        className="wendle-form"
        onSubmit={(e) => {
          e.preventDefault();
          onSubmit({ name, role, notes });
        }}
      >
        <label className="wendle-form__field">
          <span>
            Name <span className="wendle-form__required">*</span>
          </span>
          <input
            className="wendle-input"
            required
            autoFocus
            placeholder="e.g., Core Market Exposure"
            value={name}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <label className="wendle-form__field">
          <span>
            Role <span className="wendle-muted">(optional)</span>
          </span>
          <input
            className="wendle-input"
            placeholder="e.g., Foundational broad equity exposure"
            value={role}
            onChange={(e) => setRole(e.target.value)}
          />
        </label>
        <label className="wendle-form__field">
          <span>
            Role Notes <span className="wendle-muted">(optional)</span>
          </span>
          <textarea
            className="wendle-input wendle-form__textarea"
            rows={3}
            placeholder="Describe the intent and purpose of this capital..."
            value={notes}
            onChange={(e) => setNotes(e.target.value)}
          />
        </label>
        <div className="wendle-modal__actions">
          <button type="button" className="wendle-btn wendle-btn--secondary" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="wendle-btn wendle-btn--accent">
            Create Sleeve
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function EditSleeveModal({
  target,
  onCancel,
  onSubmit,
}: {
  target: EditTarget;
  onCancel: () => void;
  onSubmit: (v: { name: string; role: string; notes: string }) => void;
}) {
  const [name, setName] = useState(target.name);
  const [role, setRole] = useState(target.role);
  const [notes, setNotes] = useState(target.currentNotes);
  const refs = {
    name: useRef<HTMLInputElement>(null),
    role: useRef<HTMLInputElement>(null),
    notes: useRef<HTMLTextAreaElement>(null),
  };
  // The field that was clicked takes the focus once, when the dialog opens.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- once, when the dialog opens
  useEffect(() => refs[target.focusField].current?.focus(), []);
  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === 'Escape') onCancel();
  };
  return (
    <Modal title="Edit Sleeve" onDismiss={onCancel} className="wendle-modal--sleeve-edit">
      <form
        className="wendle-form"
        onSubmit={(e) => {
          e.preventDefault();
          onSubmit({ name, role, notes });
        }}
      >
        <label className="wendle-form__field">
          <span>Name</span>
          <input
            ref={refs.name}
            className="wendle-input wendle-form__bold"
            value={name}
            onKeyDown={onKeyDown}
            onChange={(e) => setName(e.target.value)}
          />
        </label>
        <label className="wendle-form__field">
          <span>Role</span>
          <input
            ref={refs.role}
            className="wendle-input wendle-form__italic"
            placeholder="e.g. Broad Equity Exposure"
            value={role}
            onKeyDown={onKeyDown}
            onChange={(e) => setRole(e.target.value)}
          />
        </label>
        <label className="wendle-form__field">
          <span>Notes</span>
          <textarea
            ref={refs.notes}
            className="wendle-input wendle-form__textarea"
            rows={5}
            placeholder="Describe the intent and allocation strategy..."
            value={notes}
            onKeyDown={onKeyDown}
            onChange={(e) => setNotes(e.target.value)}
          />
        </label>
        <div className="wendle-modal__actions">
          <button type="button" className="wendle-btn wendle-btn--secondary" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="wendle-btn wendle-btn--accent">
            Save
          </button>
        </div>
      </form>
    </Modal>
  );
}

/** One text field; Enter submits, Escape cancels; an empty text (after trimming) does nothing. */
export function NameModal({
  title,
  placeholder,
  onCancel,
  onSubmit,
}: {
  title: string;
  placeholder: string;
  onCancel: () => void;
  onSubmit: (name: string) => void;
}) {
  const [text, setText] = useState('');
  const submit = () => {
    const t = text.trim();
    if (!t) return;
    setText('');
    onSubmit(t);
  };
  const cancel = () => {
    setText('');
    onCancel();
  };
  return (
    <Modal title={title} onDismiss={cancel}>
      <input
        className="wendle-input"
        autoFocus
        aria-label={title}
        placeholder={placeholder}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') submit();
          if (e.key === 'Escape') cancel();
        }}
      />
      <div className="wendle-modal__actions">
        <button type="button" className="wendle-btn wendle-btn--secondary" onClick={cancel}>
          Cancel
        </button>
        <button type="button" className="wendle-btn wendle-btn--accent" onClick={submit}>
          Add
        </button>
      </div>
    </Modal>
  );
}
