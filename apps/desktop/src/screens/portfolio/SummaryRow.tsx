import { useEffect, useState } from 'react';
import { useFrame } from '../../frame/frame';
import { formatWholeDollars } from '../../lib/format';
import { shortMonthDay, signedDollars, signedPercent, type SleeveChange } from '../../lib/portfolioView';
import type { HeaderDelta } from '../../lib/snapshotDeltas';

const GAIN = 'rgb(27, 94, 32)';
const GAIN_SECONDARY = 'rgb(56, 142, 60)';
const LOSS = '#b91c1c';

interface Props {
  total: number;
  symbolCount: number;
  income: number;
  headerDelta: HeaderDelta | null;
  hasSleeves: boolean;
  sleeveChanges: SleeveChange[];
}

export function SummaryRow(p: Props) {
  return (
    <section className="wendle-summary">
      <div className="wendle-summary__cell">
        <div className="wendle-summary__label">Portfolio Value</div>
        <div className="wendle-summary__figure numeric">{formatWholeDollars(p.total)}</div>
        <div className="wendle-muted">{p.symbolCount} symbols</div>
      </div>
      <div className="wendle-summary__cell">
        <div className="wendle-summary__label">Est. Annual Income</div>
        <div className="wendle-summary__figure numeric">{formatWholeDollars(p.income)}</div>
        <div className="wendle-muted">estimated annual yield</div>
      </div>
      <div className="wendle-summary__cell wendle-summary__cell--wide">
        <div className="wendle-summary__label">Changes Since Last Update</div>
        <div className="wendle-changes">
          <PortfolioHalf delta={p.headerDelta} />
          <SleeveHalf hasSleeves={p.hasSleeves} changes={p.sleeveChanges} />
        </div>
      </div>
    </section>
  );
}

function PortfolioHalf({ delta }: { delta: HeaderDelta | null }) {
  return (
    <div className="wendle-changes__half">
      <div className="wendle-changes__head">Portfolio</div>
      {delta ? (
        <>
          <div className="wendle-changes__figure numeric" style={{ color: delta.dollarChange >= 0 ? GAIN : LOSS }}>
            {delta.dollarChange >= 0 ? '▲' : '▼'} {signedDollars(delta.dollarChange)}
          </div>
          <div className="wendle-changes__sub" style={{ color: delta.dollarChange >= 0 ? GAIN_SECONDARY : LOSS }}>
            {delta.percentChange === null ? '' : signedPercent(delta.percentChange)} since {shortMonthDay(delta.previousDate)}
          </div>
        </>
      ) : (
        <>
          <div className="wendle-changes__figure">—</div>
          <div className="wendle-muted">No previous snapshot</div>
        </>
      )}
    </div>
  );
}

function SleeveHalf({ hasSleeves, changes }: { hasSleeves: boolean; changes: SleeveChange[] }) {
  const frame = useFrame();
  const [index, setIndex] = useState(0);
  const [paused, setPaused] = useState(false);
  const shownIndex = index < changes.length ? index : 0;

  useEffect(() => {
    if (changes.length < 2 || paused) return;
    const t = window.setInterval(() => setIndex((i) => (i + 1 >= changes.length ? 0 : i + 1)), 4000);
    return () => window.clearInterval(t);
  }, [changes.length, paused]);

  const shown = changes[shownIndex];
  const up = shown ? shown.dollarChange >= 0 : true;
  return (
    <div
      className="wendle-changes__half"
      title={changes.length > 1 ? (paused ? 'Paused — move mouse away to resume' : 'Auto-rotating · hover to pause') : undefined}
      onMouseEnter={() => setPaused(true)}
      onMouseLeave={() => setPaused(false)}
    >
      <button type="button" className="wendle-link wendle-changes__head" title="Open Structure tab to configure sleeves" onClick={() => frame.setActiveTab('structure')}>
        {shown && shownIndex === 0 ? 'Leading Sleeve' : 'Sleeve'}
      </button>
      {shown ? (
        <>
          <div className="wendle-changes__name" title={shown.name}>
            {shown.name}
          </div>
          <div className="wendle-changes__figure numeric" style={{ color: up ? GAIN : LOSS }}>
            {up ? '▲' : '▼'} {signedDollars(shown.dollarChange)} ({shown.percentChange === null ? '' : signedPercent(shown.percentChange)})
          </div>
          <div className="wendle-changes__sub" style={{ color: up ? GAIN_SECONDARY : LOSS }}>
            since {shortMonthDay(shown.previousDate)}
          </div>
          {changes.length > 1 && (
            <div className="wendle-changes__dots">
              {changes.map((c, i) => (
                <button
                  key={c.sleeveId}
                  type="button"
                  aria-label={`Show ${c.name}`}
                  className={`wendle-dot${i === shownIndex ? ' wendle-dot--on' : ''}`}
                  onClick={() => setIndex(i)}
                />
              ))}
            </div>
          )}
        </>
      ) : (
        <>
          <div className="wendle-changes__figure">—</div>
          <div className="wendle-muted">{hasSleeves ? 'Not enough history yet' : 'No sleeves yet. Define them in Structure.'}</div>
        </>
      )}
    </div>
  );
}
