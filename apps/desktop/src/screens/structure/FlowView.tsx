// The Sleeves (Flow) diagram: sampled snapshot columns, a bar per sleeve and
// column, bands between them, and the period attribution on hover.
import { useCallback, useLayoutEffect, useMemo, useRef, useState } from 'react';
import {
  CHART_HEIGHT,
  FALLBACK_COLOR,
  LIGHT_COLORS,
  MARGIN,
  TEXT_FACTOR,
  bandPath,
  buildFlow,
  changeMoney,
  compactSigned,
  longMoney,
  marketImpactText,
  scaled,
  shortDate,
  shortMoney,
  type Attribution,
  type FlowModel,
} from '../../lib/sleeveFlow';
import { isCached, type SleeveHistoryCache } from '../../lib/sleeveHistory';
import type { TextSize } from '../../lib/preferences';
import type { Sleeve } from '../../lib/types';

type Hover = { kind: 'bar'; name: string; date: string; value: number } | { kind: 'interval'; idx: number; sleeve: string | null };

/**
 * The width of the diagram's frame, followed as it resizes. A callback ref, so
 * the frame is observed whenever it mounts, also after an empty state.
 */
function useWidth() {
  const [width, setWidth] = useState(900);
  const observer = useRef<ResizeObserver | null>(null);
  const ref = useCallback((el: HTMLDivElement | null) => {
    observer.current?.disconnect();
    observer.current = null;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth || 900);
    measure();
    observer.current = new ResizeObserver(measure);
    observer.current.observe(el);
  }, []);
  return { ref, width };
}

const signColour = (v: number) => (v > 0 ? '#15803d' : v < 0 ? '#b91c1c' : '#0F172A');
const changeColour = (v: number) => (v > 0 ? '#15803d' : v < 0 ? '#b91c1c' : '#94a3b8');

export function FlowView({ sleeves, cache, textSize }: { sleeves: Sleeve[]; cache: SleeveHistoryCache; textSize: TextSize }) {
  const { ref, width } = useWidth();
  const f = TEXT_FACTOR[textSize] ?? 1;
  const s = (x: number) => scaled(x, f);
  const model = useMemo(() => buildFlow(sleeves, cache, width), [sleeves, cache, width]);
  const [hover, setHover] = useState<Hover | null>(null);
  const [pointer, setPointer] = useState({ x: 0, y: 0 });
  const cachedCount = sleeves.filter((sl) => isCached(cache, sl.sleeveId)).length;

  if (sleeves.length === 0) {
    return (
      <div className="wendle-flow__empty">
        <h3>No sleeves yet</h3>
        <p>Create sleeves in the Intent view to see capital flow over time.</p>
      </div>
    );
  }
  if (cachedCount < 2) {
    return (
      <div className="wendle-flow__empty">
        <h3>Not enough history</h3>
        <p>At least 2 sleeves with history are needed to visualize capital flow.</p>
      </div>
    );
  }

  const highlighted = hover?.kind === 'bar' ? hover.name : hover?.kind === 'interval' ? hover.sleeve : null;
  const dim = (name: string, normal: number, faded: number) => (highlighted && highlighted !== name ? faded : normal);
  const track = (e: React.MouseEvent) => setPointer({ x: e.clientX, y: e.clientY });

  return (
    <div className="wendle-flow" ref={ref}>
      {!model ? (
        <div className="wendle-flow__loading" style={{ height: CHART_HEIGHT }}>
          Loading sleeve history...
        </div>
      ) : (
        <FlowSvg
          model={model}
          width={width}
          s={s}
          hover={hover}
          dim={dim}
          setHover={setHover}
          track={track}
        />
      )}
      <div className="wendle-flow__caption" style={{ fontSize: s(11) }}>
        Sampled snapshots. Hover between columns for period attribution.
      </div>
      {model && hover?.kind === 'bar' && (
        <div className="wendle-flow__tooltip wendle-flow__tooltip--bar" style={{ left: pointer.x + 12, top: pointer.y - 28 }}>
          <div className="wendle-flow__tt-title" style={{ fontSize: s(13) }}>
            {hover.name.toUpperCase()}
          </div>
          <div className="wendle-flow__tt-sub" style={{ fontSize: s(11) }}>
            {shortDate(hover.date).toUpperCase()} {shortMoney(hover.value)}
          </div>
        </div>
      )}
      {model && hover?.kind === 'interval' && model.summaries[hover.idx] && (
        <IntervalTooltip
          summary={model.summaries[hover.idx]}
          sleeve={hover.sleeve}
          x={Math.min(pointer.x + 14, window.innerWidth - 320)}
          y={Math.max(pointer.y - 60, 8)}
          s={s}
        />
      )}
    </div>
  );
}

/**
 * A sleeve's name tag at the right edge of the plot: as wide as the drawn name
 * plus s(6) on either side. The name is measured where it is drawn, and again
 * once the web fonts have loaded, since a fallback font has other widths.
 */
function SleeveTag({ name, colour, right, bottom, s, opacity }: {
  name: string;
  colour: string;
  right: number;
  bottom: number;
  s: (x: number) => number;
  opacity: number;
}) {
  const text = useRef<SVGTextElement>(null);
  const fontSize = s(11);
  // Until measured: JetBrains Mono advances 0.6 em per character.
  const [textWidth, setTextWidth] = useState(() => name.length * fontSize * 0.6);
  useLayoutEffect(() => {
    const measure = () => {
      const w = text.current?.getComputedTextLength();
      if (w !== undefined && w > 0) setTextWidth(w);
    };
    measure();
    const fonts = document.fonts;
    fonts?.addEventListener?.('loadingdone', measure);
    void fonts?.ready.then(measure);
    return () => fonts?.removeEventListener?.('loadingdone', measure);
  }, [name, fontSize]);
  const w = textWidth + 2 * s(6);
  const h = s(16);
  return (
    <g opacity={opacity} className="wendle-flow__tag" data-tag={name}>
      <rect x={right - w} y={bottom - h} width={w} height={h} fill={colour} />
      <text
        ref={text}
        x={right - w + s(6)}
        y={bottom - s(3)}
        fill={LIGHT_COLORS.includes(colour) ? '#0F172A' : '#fff'}
        fontFamily="JetBrains Mono"
        fontWeight={600}
        fontSize={fontSize}
      >
        {name}
      </text>
    </g>
  );
}

/** What every layer of the chart draws from. */
interface Layer {
  model: FlowModel;
  s: (x: number) => number;
  dim: (name: string, normal: number, faded: number) => number;
  setHover: (h: Hover | null) => void;
  track: (e: React.MouseEvent) => void;
  byId: Map<string, FlowModel['nodes'][number]>;
  colour: (name: string) => string;
  /** The sleeve the hover is on, if any: the others fade. */
  highlighted: string | null;
  top: number;
  bottom: number;
  plotRight: number;
}

function FlowSvg({
  model,
  width,
  s,
  hover,
  dim,
  setHover,
  track,
}: {
  model: FlowModel;
  width: number;
  s: (x: number) => number;
  hover: Hover | null;
  dim: (name: string, normal: number, faded: number) => number;
  setHover: (h: Hover | null) => void;
  track: (e: React.MouseEvent) => void;
}) {
  const layer: Layer = {
    model,
    s,
    dim,
    setHover,
    track,
    byId: new Map(model.nodes.map((n) => [n.id, n])),
    colour: (name: string) => model.colours[name] ?? FALLBACK_COLOR,
    highlighted: hover?.kind === 'bar' ? hover.name : hover?.kind === 'interval' ? hover.sleeve : null,
    top: MARGIN.top,
    bottom: CHART_HEIGHT - MARGIN.bottom,
    plotRight: width - MARGIN.right,
  };
  const { top, bottom } = layer;
  return (
    <svg width={width} height={CHART_HEIGHT} className="wendle-flow__svg" role="img" aria-label="Sleeve flow">
      {hover?.kind === 'interval' &&
        model.intervals
          .filter((iv) => iv.intervalIdx === hover.idx)
          .map((iv) => <rect key="hl" x={iv.x} y={top} width={iv.width} height={bottom - top} fill="rgba(15,23,42,0.04)" />)}
      <FlowBars {...layer} />
      <FlowHoverZones {...layer} />
      <FlowLabels {...layer} />
    </svg>
  );
}

/** The sleeves' tags, the bands between the columns, the bars and the shares on the bands. */
function FlowBars({ model, s, dim, setHover, track, byId, colour, highlighted, plotRight }: Layer) {
  const withBars = model.order.filter((name) => model.nodes.some((n) => n.name === name));
  return (
    <>
      {withBars.map((name) => {
        const highest = model.nodes.filter((n) => n.name === name).reduce((a, n) => (n.y0 < a.y0 ? n : a));
        return (
          <SleeveTag
            key={`tag-${name}`}
            name={name}
            colour={colour(name)}
            right={plotRight}
            bottom={highest.y0}
            s={s}
            opacity={highlighted && highlighted !== name ? 0.12 : 1}
          />
        );
      })}
      {model.links.map((l) => {
        const a = byId.get(l.source)!;
        const b = byId.get(l.target)!;
        const op = highlighted ? (highlighted === l.sleeveName ? 0.5 : 0.06) : 0.18;
        return (
          <path key={`band-${l.source}`} d={bandPath(a, b)} fill={colour(l.sleeveName)} opacity={op} pointerEvents="none" />
        );
      })}
      {model.nodes.map((n) => (
        <rect
          key={`bar-${n.id}`}
          data-bar={n.id}
          x={n.x0}
          y={n.y0}
          width={n.x1 - n.x0}
          height={Math.max(1, n.y1 - n.y0)}
          fill={colour(n.name)}
          opacity={dim(n.name, 0.85, 0.15)}
          onMouseEnter={(e) => {
            track(e);
            setHover({ kind: 'bar', name: n.name, date: n.date, value: n.value });
          }}
          onMouseMove={track}
          onMouseLeave={() => setHover(null)}
        />
      ))}
      {model.links.map((l) => {
        const a = byId.get(l.source)!;
        const b = byId.get(l.target)!;
        const share = model.shares[b.colIdx]?.[l.sleeveName] ?? 0;
        if (a.y1 - a.y0 < s(16) || b.y1 - b.y0 < s(16) || share < 3) return null;
        const size = share >= 20 ? s(14) : share >= 10 ? s(12) : s(10);
        return (
          <text
            key={`share-${l.source}`}
            x={(a.x1 + b.x0) / 2}
            y={((a.y0 + a.y1) / 2 + (b.y0 + b.y1) / 2) / 2}
            textAnchor="middle"
            dominantBaseline="middle"
            fontFamily="JetBrains Mono"
            fontWeight={700}
            fontSize={size}
            fill="#0F172A"
            opacity={highlighted && highlighted !== l.sleeveName ? 0.05 : 0.7}
            pointerEvents="none"
          >
            {Math.round(share)}%
          </text>
        );
      })}
    </>
  );
}

/** The hover areas of each interval between two dates, and of each sleeve's zone in it. */
function FlowHoverZones({ model, setHover, track, top, bottom }: Layer) {
  return (
    <>
      {model.intervals.map((iv) => (
        <g key={`iv-${iv.intervalIdx}`} onMouseMove={track}>
          <rect
            x={iv.x}
            y={top}
            width={Math.max(0, iv.width)}
            height={bottom - top}
            fill="transparent"
            data-interval={iv.intervalIdx}
            onMouseEnter={(e) => {
              track(e);
              setHover({ kind: 'interval', idx: iv.intervalIdx, sleeve: null });
            }}
            onMouseLeave={() => setHover(null)}
          />
          {Object.entries(iv.zones)
            .filter(([, z]) => z.y1 - z.y0 >= 4)
            .map(([name, z]) => (
              <rect
                key={name}
                x={iv.x}
                y={z.y0}
                width={Math.max(0, iv.width)}
                height={z.y1 - z.y0}
                fill="transparent"
                data-zone={`${iv.intervalIdx}:${name}`}
                onMouseEnter={(e) => {
                  track(e);
                  setHover({ kind: 'interval', idx: iv.intervalIdx, sleeve: name });
                }}
                onMouseLeave={() => setHover(null)}
              />
            ))}
        </g>
      ))}
    </>
  );
}

/** The values and shares at the first and last column, and the dates under the columns. */
function FlowLabels({ model, s, dim, byId }: Layer) {
  const last = model.dates.length - 1;
  return (
    <>
      {model.nodes
        .filter((n) => n.colIdx === 0)
        .map((n) => (
          <g key={`l-${n.id}`} opacity={dim(n.name, 1, 0.15)} textAnchor="end" fontFamily="JetBrains Mono">
            <text x={n.x0 - 10} y={n.y0 + s(12)} fontSize={s(12)} fontWeight={600} fill="#64748b">
              {shortMoney(n.value)}
            </text>
            <text x={n.x0 - 10} y={n.y0 + s(12) + s(14)} fontSize={s(10)} fontWeight={500} fill="#94a3b8">
              ({Math.round(model.shares[0]?.[n.name] ?? 0)}%)
            </text>
          </g>
        ))}
      {model.nodes
        .filter((n) => n.colIdx === last)
        .map((n) => {
          const first = byId.get(`0:${n.name}`);
          const shareLast = model.shares[last]?.[n.name] ?? 0;
          const shareFirst = first ? (model.shares[0]?.[n.name] ?? 0) : 0;
          const diff = first ? n.value - first.value : 0;
          const pts = Math.round(shareLast - shareFirst);
          return (
            <g key={`r-${n.id}`} opacity={dim(n.name, 1, 0.15)} fontFamily="JetBrains Mono">
              <text x={n.x1 + 12} y={n.y0 + s(12)} fontSize={s(12)} fontWeight={600} fill="#64748b">
                {shortMoney(n.value)}
                {first && <tspan fill={changeColour(diff)}>{`  ${changeMoney(diff)}`}</tspan>}
              </text>
              <text x={n.x1 + 12} y={n.y0 + s(12) + s(14)} fontSize={s(10)} fontWeight={500} fill="#94a3b8">
                ({Math.round(shareLast)}%)
                {first && shareLast - shareFirst !== 0 && (
                  <tspan fill={changeColour(shareLast - shareFirst)}>{`  ${pts >= 0 ? '+' : ''}${pts}%`}</tspan>
                )}
              </text>
            </g>
          );
        })}
      {model.dates.map((d, c) => {
        const col = model.nodes.filter((n) => n.colIdx === c);
        if (col.length === 0) return null;
        const x = (col[0].x0 + col[0].x1) / 2;
        return (
          <text
            key={`d-${d}`}
            x={x}
            y={CHART_HEIGHT - 20}
            textAnchor="middle"
            fontFamily="JetBrains Mono"
            fontSize={s(12)}
            fontWeight={500}
            fill="#94a3b8"
          >
            {shortDate(d)}
          </text>
        );
      })}
    </>
  );
}

function IntervalTooltip({
  summary,
  sleeve,
  x,
  y,
  s,
}: {
  summary: FlowModel['summaries'][number];
  sleeve: string | null;
  x: number;
  y: number;
  s: (x: number) => number;
}) {
  const a: Attribution | undefined = sleeve ? summary.sleeves[sleeve] : summary.portfolio;
  if (!a) return null;
  const row = (label: React.ReactNode, value: string, colour = '#0F172A') => (
    <div className="wendle-flow__tt-row">
      <span style={{ fontSize: s(11) }}>{label}</span>
      <span style={{ fontSize: s(13), color: colour }}>{value}</span>
    </div>
  );
  return (
    <div className="wendle-flow__tooltip wendle-flow__tooltip--interval" style={{ left: x, top: y, minWidth: s(260) }}>
      <div className="wendle-flow__tt-title" style={{ fontSize: s(14) }}>
        {(sleeve ?? 'All Sleeves').toUpperCase()}
        {sleeve && a.isNew && <span className="wendle-flow__tt-new"> (New sleeve)</span>}
      </div>
      <div className="wendle-flow__tt-sub" style={{ fontSize: s(10.5) }}>
        {shortDate(summary.dateA).toUpperCase()} → {shortDate(summary.dateB).toUpperCase()}
      </div>
      {row('START', longMoney(a.startValue))}
      {a.netBuys === null
        ? row('NET BUYS', '—')
        : a.netBuys > 0 && row('NET BUYS', compactSigned(a.netBuys), '#15803d')}
      {a.netSells === null
        ? row('NET SELLS', '—')
        : a.netSells > 0 && row('NET SELLS', `-${compactSigned(a.netSells).replace(/^\+/, '')}`, '#b91c1c')}
      {Math.abs(a.cashFlow) > 100 && row('CASH FLOW', compactSigned(a.cashFlow), signColour(a.cashFlow))}
      {row(
        <>
          MARKET IMPACT<span className="wendle-flow__tt-est"> (est.)</span>
        </>,
        marketImpactText(a),
        signColour(a.marketImpact ?? 0),
      )}
      <div className="wendle-flow__tt-rule" />
      {row('END', longMoney(a.endValue))}
    </div>
  );
}
