// The line chart inside an expanded sleeve: value, change or return over the
// stored snapshots, with trade markers. One chart object per canvas, destroyed
// before it is drawn again and when the sleeve collapses.
import { useEffect, useRef } from 'react';
import type { Chart, Plugin } from 'chart.js';
import { destroyChart, drawChart as drawOnCanvas } from '../../lib/charts';
import {
  percentTooltipLines,
  tradeTooltipLines,
  valueTooltipLine,
  yTickLabels,
  type SleeveChartModel,
} from '../../lib/sleeveChart';

const zeroLine = (model: SleeveChartModel): Plugin<'line'> => ({
  id: 'wendleZeroLine',
  beforeDatasetsDraw(chart) {
    if (!model.zeroLine) return;
    const y = chart.scales.y.getPixelForValue(0);
    const { left, right, top, bottom } = chart.chartArea;
    if (y < top || y > bottom) return;
    const ctx = chart.ctx;
    ctx.save();
    ctx.setLineDash([2, 3]);
    ctx.strokeStyle = '#94A3B8';
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(left, y);
    ctx.lineTo(right, y);
    ctx.stroke();
    ctx.restore();
  },
});

const tradeMarkers = (model: SleeveChartModel): Plugin<'line'> => ({
  id: 'wendleTradeMarkers',
  afterDatasetsDraw(chart) {
    const ctx = chart.ctx;
    const bottom = chart.chartArea.bottom;
    for (const m of model.markers) {
      const x = chart.scales.x.getPixelForValue(m.index);
      const y = chart.scales.y.getPixelForValue(m.y);
      ctx.save();
      const lx = Math.round(x) + 0.5;
      ctx.globalAlpha = 0.2;
      ctx.strokeStyle = '#e2e8f0';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(lx, bottom);
      ctx.lineTo(lx, y - 6);
      ctx.stroke();
      ctx.globalAlpha = 1;
      ctx.strokeStyle = '#0F172A';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.arc(x, y, 5, 0, Math.PI * 2);
      ctx.stroke();
      ctx.fillStyle = m.buy ? '#22c55e' : '#ef4444';
      ctx.beginPath();
      ctx.arc(x, y, 2, 0, Math.PI * 2);
      ctx.fill();
      if (m.count > 1) {
        ctx.fillStyle = '#0F172A';
        ctx.font = 'bold 9px Inter';
        ctx.textAlign = 'center';
        ctx.textBaseline = 'middle';
        ctx.fillText(String(m.count), x + 10, y - 8);
      }
      ctx.restore();
    }
  },
});

function drawChart(canvas: HTMLCanvasElement, model: SleeveChartModel): Chart<'line'> {
  const valueMode = model.mode === 'value';
  return drawOnCanvas(canvas, {
    type: 'line',
    data: {
      labels: model.labels,
      datasets: model.series.map((s) => ({
        label: s.label,
        data: s.data,
        borderColor: s.style.color,
        backgroundColor: s.style.color,
        borderWidth: s.style.width,
        borderDash: s.style.dash ?? [],
        pointStyle: 'rect' as const,
        pointRadius: s.style.pointRadius,
        pointHoverRadius: s.style.hoverRadius,
        tension: 0,
        spanGaps: s.style.spanGaps,
        fill: false,
      })),
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      animation: false,
      interaction: { mode: 'index', intersect: false },
      plugins: {
        legend: { display: false },
        tooltip: {
          backgroundColor: '#0F172A',
          borderColor: '#334155',
          borderWidth: 2,
          titleColor: '#fff',
          bodyColor: '#fff',
          footerColor: '#fff',
          titleFont: { family: 'Inter', size: 12 },
          bodyFont: { family: 'JetBrains Mono', size: 11 },
          footerFont: { family: 'JetBrains Mono', size: 11 },
          padding: 8,
          displayColors: false,
          filter: (item, i) =>
            valueMode ? item.parsed.y !== null && item.parsed.y !== undefined : i === 0,
          callbacks: {
            label: (item) =>
              valueMode
                ? valueTooltipLine(item.dataset.label ?? '', item.parsed.y ?? 0)
                : percentTooltipLines(model, item.dataIndex),
            footer: (items) => (items.length ? tradeTooltipLines(model, items[0].dataIndex) : []),
          },
        },
      },
      scales: {
        x: {
          grid: { display: false },
          border: { color: '#334155', width: 2 },
          ticks: { font: { family: 'Inter', size: 10 }, color: '#64748B', maxRotation: 0, minRotation: 0 },
        },
        y: {
          grid: { color: '#C6C6CD' },
          border: { color: '#334155', width: 2 },
          ticks: {
            font: { family: 'JetBrains Mono', size: 10 },
            color: '#64748B',
            callback: (_v, i, ticks) => yTickLabels(ticks.map((t) => t.value), model.mode)[i],
          },
        },
      },
    },
    plugins: [zeroLine(model), tradeMarkers(model)],
  });
}

/** Draws the model in the next animation frame; the old chart is destroyed first and on unmount. */
export function SleeveChart({ model, sleeveId }: { model: SleeveChartModel | null; sleeveId: string }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const chart = useRef<Chart<'line'> | null>(null);
  useEffect(() => {
    if (!model) {
      // Nothing to draw in this mode: the previous chart must not stay on screen.
      destroyChart(chart.current);
      chart.current = null;
      return;
    }
    const frame = requestAnimationFrame(() => {
      destroyChart(chart.current);
      chart.current = canvas.current ? drawChart(canvas.current, model) : null;
    });
    return () => cancelAnimationFrame(frame);
  }, [model]);
  useEffect(
    () => () => {
      destroyChart(chart.current);
      chart.current = null;
    },
    [],
  );
  return <canvas ref={canvas} id={`sleeve-chart-${sleeveId}`} className="wendle-sleeve-chart" data-sleeve-chart={sleeveId} />;
}
