// Settings' "Reset Categories": clears every category before a new enrichment.
import { useFrame } from '../../frame/frame';
import { failureText } from '../../lib/errors';
import { Message, useAction } from './useAction';

export function ResetCategoriesSection() {
  const frame = useFrame();
  const reset = useAction('Desktop build required for reset.');

  const runReset = async () => {
    if (!reset.ready()) return;
    reset.start('Resetting categories...');
    try {
      const text = await frame.invokeDirect('reset_categories');
      reset.show(String(text));
      await frame.loadPortfolio();
    } catch (err) {
      reset.fail(err, failureText('Reset failed', err));
    }
  };

  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">Reset Categories</h2>
      <p>
        Clear all existing categories from your database. Use this before re-running enrichment if categories were
        imported incorrectly.
      </p>
      <p className="wendle-settings__warning">
        <strong>Warning:</strong> This action removes all categories. You&apos;ll need to re-run enrichment after.
      </p>
      <button type="button" className="wendle-btn wendle-btn--accent" disabled={reset.busy} onClick={runReset}>
        {reset.busy ? 'Resetting...' : 'Reset All Categories'}
      </button>
      <Message text={reset.message} section="other" />
    </section>
  );
}
