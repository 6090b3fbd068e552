/** An account's label as a pill; an unlabelled account offers to configure one in Settings. */
export function AccountLabelChip({ accountId, aliases, onConfigure }: {
  accountId: string | null | undefined;
  aliases: Record<string, string>;
  onConfigure: () => void;
}) {
  if (!accountId) return null;
  const label = aliases[accountId];
  if (label) {
    return (
      <span className="wendle-chip" title={`Account ${accountId}`}>
        {label}
      </span>
    );
  }
  return (
    <button
      type="button"
      className="wendle-chip wendle-chip--dashed"
      title="Click to configure a human-readable label for this account"
      onClick={onConfigure}
    >
      Account {accountId.slice(0, 8)} · Configure label
    </button>
  );
}
