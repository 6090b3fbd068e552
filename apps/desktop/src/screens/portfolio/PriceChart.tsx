// The expanded holding's price line with the user's trades marked on it. The
// markers are drawn by a plugin that records their pixel positions, which the
// pointer handlers hit-test; the flag is an element laid over the canvas.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { Chart, Plugin } from 'chart.js';
import { destroyChart, drawChart } from '../../lib/charts';
import {
  flagPlacement,
  hitMarker,
  markerFlagText,
  tradeMarkers,
  type AggregatedTrade,
  type TradeMarker,
} from '../../lib/portfolioView';
import type { SymbolPricePoint } from '../../lib/symbolCaches';

interface Props {
  symbol: string;
  prices: SymbolPricePoint[];
  trades: AggregatedTrade[];
}

const BUY = '#22c55e';
const OTHER = '#ef4444';

export function PriceChart({ symbol, prices, trades }: Props) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const chartRef = useRef<Chart<'line'> | null>(null);
  const positions = useRef<{ x: number; y: number }[]>([]);
  const plotTop = useRef(0);
  const hoverRef = useRef<number | null>(null);
  const [hovered, setHovered] = useState<number | null>(null);
  const [pinned, setPinned] = useState<number | null>(null);
  const pinnedRef = useRef<number | null>(null);
  pinnedRef.current = pinned;
  hoverRef.current = hovered;

  const dates = useMemo(() => prices.map((p) => p.snapshotDate), [prices]);
  const markers = useMemo(() => tradeMarkers(trades, dates), [trades, dates]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const markerPlugin: Plugin<'line'> = {
      id: 'wendleTradeMarkers',
      afterDatasetsDraw(chart) {
        const { ctx, chartArea, scales } = chart;
        plotTop.current = chartArea.top;
        positions.current = markers.map((m) => ({
          x: scales.x.getPixelForValue(dates.indexOf(m.date)),
          y: scales.y.getPixelForValue(m.price),
        }));
        markers.forEach((m, i) => {
          const { x, y } = positions.current[i];
          const active = hoverRef.current === i || pinnedRef.current === i;
          const colour = m.side === 'BUY' ? BUY : OTHER;
          ctx.save();
          ctx.globalAlpha = active ? 0.4 : 0.2;
          ctx.strokeStyle = colour;
          ctx.lineWidth = 1;
          ctx.beginPath();
          ctx.moveTo(x, chartArea.bottom);
          ctx.lineTo(x, y - 6);
          ctx.stroke();
          ctx.globalAlpha = 1;
          ctx.strokeStyle = '#0F172A';
          ctx.lineWidth = 2;
          ctx.beginPath();
          ctx.arc(x, y, 5, 0, Math.PI * 2);
          ctx.stroke();
          ctx.fillStyle = colour;
          ctx.beginPath();
          ctx.arc(x, y, 2, 0, Math.PI * 2);
          ctx.fill();
          if (m.count > 1) {
            ctx.fillStyle = '#0F172A';
            ctx.font = 'bold 10px Inter, sans-serif';
            ctx.fillText(String(m.count), x + 8, y - 6);
          }
          ctx.restore();
        });
      },
    };
    chartRef.current = drawChart(canvas, {
      type: 'line',
      data: {
        labels: dates,
        datasets: [
          {
            label: symbol,
            data: prices.map((p) => p.currentPrice ?? 0),
            borderColor: '#f97316',
            backgroundColor: 'rgba(249, 115, 22, 0.12)',
            fill: true,
            tension: 0,
            pointRadius: 2,
          },
        ],
      },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        animation: false,
        plugins: {
          legend: { position: 'top' },
          tooltip: { callbacks: { label: (item) => `${symbol}: $${Number(item.parsed.y).toFixed(2)}` } },
        },
        scales: {
          y: { beginAtZero: false, ticks: { callback: (v) => `$${Number(v).toFixed(2)}` } },
          x: { ticks: { maxRotation: 45, minRotation: 45 } },
        },
      },
      plugins: [markerPlugin],
    });
    return () => {
      destroyChart(chartRef.current);
      chartRef.current = null;
    };
  }, [symbol, prices, dates, markers, pinned]);

  useEffect(() => {
    if (pinned === null) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setPinned(null);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [pinned]);

  const pointer = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return hitMarker(positions.current, e.clientX - r.left, e.clientY - r.top);
  };

  const onMove = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const hit = pointer(e);
    if (hit !== hoverRef.current) {
      hoverRef.current = hit;
      setHovered(hit);
      chartRef.current?.draw();
    }
  };
  const onClick = (e: React.MouseEvent<HTMLCanvasElement>) => {
    const hit = pointer(e);
    setPinned((p) => (hit === null || hit === p ? null : hit));
  };

  const flagIndex = pinned ?? hovered;
  const flagMarker: TradeMarker | undefined = flagIndex !== null ? markers[flagIndex] : undefined;
  const flagPos = flagIndex !== null ? positions.current[flagIndex] : undefined;

  return (
    <div className="wendle-pricechart">
      <canvas
        id={`price-chart-${symbol}`}
        ref={canvasRef}
        onMouseMove={onMove}
        onMouseLeave={() => {
          hoverRef.current = null;
          setHovered(null);
          chartRef.current?.draw();
        }}
        onClick={onClick}
      />
      {flagMarker && flagPos && <MarkerFlag marker={flagMarker} x={flagPos.x} y={flagPos.y} top={plotTop.current} width={canvasRef.current?.clientWidth ?? 0} />}
    </div>
  );
}

function MarkerFlag({ marker, x, y, top, width }: { marker: TradeMarker; x: number; y: number; top: number; width: number }) {
  const place = flagPlacement(x, y, top, width);
  const style: React.CSSProperties = {
    borderColor: marker.side === 'BUY' ? BUY : OTHER,
    top: place.vertical === 'above' ? y - 12 : y + 12,
    transform: `translate(${place.align === 'center' ? '-50%' : place.align === 'right' ? '-100%' : '0'}, ${place.vertical === 'above' ? '-100%' : '0'})`,
    left: x,
  };
  return (
    <div className="wendle-flag" role="tooltip" style={style}>
      {markerFlagText(marker)}
    </div>
  );
}
