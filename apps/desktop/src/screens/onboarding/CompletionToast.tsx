export function CompletionToast({ onViewSleeves, onViewCategories, onDismiss }: {
  onViewSleeves: () => void;
  onViewCategories: () => void;
  onDismiss: () => void;
}) {
  return (
    <div className="wendle-toast" role="status">
      <span>Setup complete. Your portfolio now has structure.</span>
      <button type="button" className="wendle-btn wendle-btn--accent wendle-btn--sm" onClick={onViewSleeves}>
        View Sleeves
      </button>
      <button type="button" className="wendle-btn wendle-btn--secondary wendle-btn--sm" onClick={onViewCategories}>
        View Category Summary
      </button>
      <button type="button" className="wendle-btn wendle-btn--ghost wendle-btn--sm" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
