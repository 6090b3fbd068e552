// The change since a chosen snapshot, the Modified Dietz return with its
// what-if scrubber, and the list of external flows with its manual entry form.
import { useEffect, useState } from 'react';
import { useFrame } from '../../frame/frame';
import {
  capitalBase,
  displayedChanges,
  dollarsAfterSign,
  isIncluded,
  loadedDateRange,
  manualFlowAmount,
  previewChange,
  sliderBounds,
  whatIfGain,
} from '../../lib/performanceSeries';
import type { CashFlowDto, DietzResponse } from '../../lib/performanceTypes';
import { utcDate } from '../../lib/exports';
import { signedDollars } from '../../lib/portfolioView';
import type { PerformanceApi } from '../../frame/usePerformance';
import { GREEN, RED } from './figureText';
import { FlowsTable } from './FlowsTable';

const arrow = (v: number) => (v > 0 ? '▲ ' : v < 0 ? '▼ ' : '');

export function ChangesPanel({ perf, whatIf }: { perf: PerformanceApi; whatIf: number | null }) {
  const shown = displayedChanges(perf.chosenSnapshot, perf.loadChanges, perf.currentChanges);
  if (!perf.currentChanges || !perf.summary || !shown) return null;
  const choices = perf.snapshots.slice(1, 11);
  const chosen = perf.snapshots.find((s) => s.snapshot_id === perf.chosenSnapshot);
  const range = loadedDateRange(perf.snapshots);
  const previewing = whatIf !== null && perf.dietz !== null;
  const preview = previewing ? previewChange(shown, perf.dietz as DietzResponse, whatIf as number) : null;
  const oldest = shown.oldest_snapshot;
  const share = (change: number, base: number | undefined) =>
    base ? `${change >= 0 ? '+' : ''}${((change / base) * 100).toFixed(2)}%` : '';
  const pct = preview ? preview.percent : shown.total_change_percent;

  return (
    <section className="wendle-perf-section">
      <div className="wendle-perf-heading">
        <h3>Changes Since Last Update</h3>
        {perf.snapshots.length > 1 && (
          <select
            className="wendle-input wendle-perf-select"
            aria-label="Compare with"
            value={perf.chosenSnapshot ?? ''}
            onChange={(e) => void perf.chooseSnapshot(e.target.value === '' ? null : Number(e.target.value))}
          >
            <option value="">Last snapshot</option>
            {choices.map((s) => (
              <option key={s.snapshot_id} value={s.snapshot_id}>
                {s.snapshot_date}
              </option>
            ))}
          </select>
        )}
      </div>
      <p className="wendle-muted">
        From {chosen ? chosen.snapshot_date : (range?.from ?? perf.summary.from_date)} to {range?.to ?? perf.summary.to_date}
      </p>
      <div className="wendle-cards wendle-cards--3">
        <div className="wendle-card wendle-card--amber">
          <div className="wendle-card__label">
            {!previewing && arrow(shown.total_change)}Total Change
            {previewing && <span className="wendle-card__preview"> · Preview</span>}
          </div>
          <div className={`wendle-card__value numeric${previewing ? ' wendle-card__value--preview' : ''}`}>
            {dollarsAfterSign(preview ? preview.change : shown.total_change)}
          </div>
          <div className="wendle-card__sub">{pct == null ? '' : `${pct > 0 ? '+' : ''}${pct.toFixed(2)}%`}</div>
        </div>
        <ChangeCard label="In-Market Change" tone="teal" change={shown.in_market_change} share={share(shown.in_market_change, oldest?.in_market_value)} />
        <ChangeCard label="Ballast Change" tone="green" change={shown.ballast_change} share={share(shown.ballast_change, oldest?.ballast_value)} />
      </div>
    </section>
  );
}

function ChangeCard({ label, tone, change, share }: { label: string; tone: string; change: number; share: string }) {
  return (
    <div className={`wendle-card wendle-card--${tone}`}>
      <div className="wendle-card__label">
        {arrow(change)}
        {label}
      </div>
      <div className="wendle-card__value numeric">{dollarsAfterSign(change)}</div>
      <div className="wendle-card__sub">{share}</div>
    </div>
  );
}

export function DietzPanel({
  dietz,
  whatIf,
  onWhatIf,
}: {
  dietz: DietzResponse | null;
  whatIf: number | null;
  onWhatIf: (v: number | null) => void;
}) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        onWhatIf(null);
        setOpen(false);
      }
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, onWhatIf]);
  if (!dietz) return null;

  const r = dietz.dietz_return_pct;
  const previewing = whatIf !== null;
  const shownReturn = whatIf ?? r;
  const bounds = sliderBounds(r);
  const gain = previewing ? whatIfGain(capitalBase(dietz, 0), whatIf) : dietz.gain_ex_flows;
  const diff = previewing ? whatIf - r : 0;
  const toggle = () => setOpen((o) => !o);

  return (
    <section className="wendle-perf-section">
      <h3>Flow-Adjusted Performance (Modified Dietz)</h3>
      <div className="wendle-cards wendle-cards--4">
        <div className="wendle-card">
          <div className="wendle-card__label">
            {!previewing && arrow(r)}Return % (Dietz)
            {previewing && <span className="wendle-card__preview"> · Preview</span>}
          </div>
          <div
            className={`wendle-card__value numeric wendle-card__toggle${previewing ? ' wendle-card__value--preview' : ''}`}
            role="button"
            tabIndex={0}
            title={open ? 'Click to close the sensitivity scrubber' : 'Click to explore: what if return were ±5%?'}
            style={previewing ? undefined : { color: r >= 0 ? GREEN : RED }}
            onClick={toggle}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                toggle();
              }
            }}
          >
            {shownReturn >= 0 ? '+' : ''}
            {shownReturn.toFixed(2)}%
            {previewing && (
              <span className="wendle-card__diff">
                ({diff >= 0 ? '+' : ''}
                {diff.toFixed(2)}%)
              </span>
            )}
            <span className="wendle-card__caret">{open ? '▴' : '▾'}</span>
          </div>
          <div className="wendle-card__sub">
            Adjusted for deposits/withdrawals
            {!open && !previewing && <em> · click % to explore</em>}
          </div>
          {open && (
            <div className="wendle-scrubber">
              <input
                type="range"
                aria-label="Hypothetical return percentage"
                min={bounds.min}
                max={bounds.max}
                step={0.25}
                value={shownReturn}
                onChange={(e) => onWhatIf(Number(e.target.value))}
                onMouseUp={() => onWhatIf(null)}
                onTouchEnd={() => onWhatIf(null)}
                onPointerUp={() => onWhatIf(null)}
                onBlur={() => onWhatIf(null)}
              />
              <div className="wendle-scrubber__labels">
                <span>{bounds.min.toFixed(2)}%</span>
                <em>Drag to preview · release to snap back · Esc to close</em>
                <span>
                  {bounds.max >= 0 ? '+' : ''}
                  {bounds.max.toFixed(2)}%
                </span>
              </div>
            </div>
          )}
        </div>
        <div className="wendle-card">
          <div className="wendle-card__label">
            Gain Excl. Flows{previewing && <span className="wendle-card__preview"> · Preview</span>}
          </div>
          <div
            className={`wendle-card__value numeric${previewing ? ' wendle-card__value--preview' : ''}`}
            style={previewing ? undefined : { color: gain >= 0 ? GREEN : RED }}
          >
            {signedDollars(gain)}
          </div>
          <div className="wendle-card__sub">Investment returns only</div>
        </div>
        <div className="wendle-card">
          <div className="wendle-card__label">Net External Flows</div>
          <div className="wendle-card__value numeric">
            {dietz.net_external_flows >= 0 ? '+' : ''}
            {dollarsAfterSign(dietz.net_external_flows)}
          </div>
          <div className="wendle-card__sub">
            {dietz.num_flows} flow{dietz.num_flows === 1 ? '' : 's'} in period
          </div>
        </div>
        <div className="wendle-card">
          <div className="wendle-card__label">{arrow(dietz.simple_return_pct)}Simple Return %</div>
          <div className="wendle-card__value numeric" style={{ color: dietz.simple_return_pct >= 0 ? GREEN : RED }}>
            {dietz.simple_return_pct >= 0 ? '+' : ''}
            {dietz.simple_return_pct.toFixed(2)}%
          </div>
          <div className="wendle-card__sub">Not adjusted for flows</div>
        </div>
      </div>
    </section>
  );
}

export function ExternalFlows({ perf }: { perf: PerformanceApi }) {
  const frame = useFrame();
  const [formOpen, setFormOpen] = useState(false);
  const [date, setDate] = useState(() => utcDate());
  const [type, setType] = useState('deposit');
  const [amount, setAmount] = useState('');
  const [description, setDescription] = useState('');

  const toggleForm = () => {
    if (frame.refuseDemoWrite()) return;
    if (!formOpen) {
      // Every opening starts afresh, never with the previous entry.
      setDate(utcDate());
      setType('deposit');
      setAmount('');
      setDescription('');
    }
    setFormOpen(!formOpen);
  };

  const save = async () => {
    const value = manualFlowAmount(date, amount, type);
    if (value === null) return;
    try {
      await frame.invokeDirect('add_manual_cash_flow', {
        effectiveDate: date,
        amount: value,
        flowType: type,
        description: description === '' ? null : description,
      });
    } catch (err) {
      frame.showFailure(`Could not add the flow of ${date}`, err);
      return;
    }
    setFormOpen(false);
    await perf.reloadDietz();
  };

  const toggleIncluded = async (f: CashFlowDto) => {
    if (frame.refuseDemoWrite()) return;
    const included = !isIncluded(f);
    try {
      await frame.invokeDirect('toggle_cash_flow_performance', { id: f.id, included });
    } catch (err) {
      frame.showFailure(`Could not ${included ? 'include' : 'leave out'} the flow of ${f.effective_date}`, err);
      return;
    }
    await perf.reloadDietz();
  };

  const remove = async (f: CashFlowDto) => {
    if (frame.refuseDemoWrite()) return;
    try {
      await frame.invokeDirect('delete_cash_flow', { id: f.id });
    } catch (err) {
      frame.showFailure(`Could not delete the flow of ${f.effective_date}`, err);
      return;
    }
    await perf.reloadDietz();
  };

  const openImport = () => {
    frame.setActiveTab('settings');
    window.setTimeout(() => document.getElementById('import-transactions')?.scrollIntoView({ behavior: 'smooth', block: 'center' }), 50);
  };

  return (
    <section className="wendle-perf-section">
      <div className="wendle-perf-heading">
        <h3>External Flows (Deposits/Withdrawals)</h3>
        <button type="button" className="wendle-btn wendle-btn--secondary wendle-btn--sm" onClick={toggleForm}>
          {formOpen ? 'Cancel' : 'Add Manual Flow'}
        </button>
        <button type="button" className="wendle-link" onClick={openImport}>
          Import Fidelity Transactions
        </button>
      </div>
      {formOpen && (
        <div className="wendle-flowform">
          <label>
            Date
            <input className="wendle-input" type="date" value={date} onChange={(e) => setDate(e.target.value)} />
          </label>
          <label>
            Type
            <select className="wendle-input" value={type} onChange={(e) => setType(e.target.value)}>
              <option value="deposit">Deposit</option>
              <option value="withdrawal">Withdrawal</option>
            </select>
          </label>
          <label>
            Amount ($)
            <input className="wendle-input" type="number" step="0.01" placeholder="10000" value={amount} onChange={(e) => setAmount(e.target.value)} />
          </label>
          <label>
            Description
            <input className="wendle-input" type="text" placeholder="Optional note" value={description} onChange={(e) => setDescription(e.target.value)} />
          </label>
          <button type="button" className="wendle-btn wendle-btn--primary" onClick={() => void save()}>
            Save
          </button>
        </div>
      )}
      {perf.flows.length > 0 ? (
        <FlowsTable flows={perf.flows} onToggle={(f) => void toggleIncluded(f)} onRemove={(f) => void remove(f)} />
      ) : (
        <div className="wendle-perf-panel">
          <p>No external flows recorded yet.</p>
          <p className="wendle-muted">Import a Fidelity Activity CSV or add manual entries to track deposits and withdrawals.</p>
        </div>
      )}
    </section>
  );
}
