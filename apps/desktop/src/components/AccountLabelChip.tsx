import { useContext } from 'react';
import { FrameContext } from '../frame/frame';
import { chipAccountText } from '../lib/decisions';

/** The account ids the page knows: the transaction summaries', the decisions' and the proposals'. */
function useKnownAccountIds(): string[] {
  const frame = useContext(FrameContext);
  if (!frame) return [];
  return [
    ...frame.portfolio.accountSummaries.map((a) => a.account_id),
    ...frame.decisions.decisions.map((d) => d.account_id),
    ...frame.decisions.proposals.map((p) => p.account_id),
  ];
}

/**
 * An account's label as a pill; an unlabelled account offers to configure one
 * in Settings, named by its first 8 characters, or by its whole id when another
 * account's would read alike.
 */
export function AccountLabelChip({ accountId, aliases, onConfigure }: {
  accountId: string | null | undefined;
  aliases: Record<string, string>;
  onConfigure: () => void;
}) {
  const knownIds = useKnownAccountIds();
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
      Account {chipAccountText(accountId, knownIds)} · Configure label
    </button>
  );
}
