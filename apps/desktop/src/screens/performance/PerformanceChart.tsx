import { useEffect, useRef } from 'react';
import type { Chart } from 'chart.js';
import { destroyChart, drawChart } from '../../lib/charts';
import { buildPerformanceSeries, yAxisLabel, type Period, type VisibleLines } from '../../lib/performanceSeries';
import type { BenchmarkPrice, CashFlowDto } from '../../lib/performanceTypes';
import type { PortfolioSnapshotDto } from '../../lib/types';

interface Props {
  snapshots: PortfolioSnapshotDto[];
  period: Period;
  visible: VisibleLines;
  benchmark: BenchmarkPrice[];
  flows: CashFlowDto[];
}

const AXIS_FONT = { family: 'Inter', size: 11 };
/** The least room between two x-axis labels, in pixels. */
const LABEL_GAP = 16;

/** The portfolio's value per calendar day; redrawn in the next frame whenever its inputs change. */
export function PerformanceChart(p: Props) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const chartRef = useRef<Chart<'line'> | null>(null);

  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      destroyChart(chartRef.current);
      const { labels, series } = buildPerformanceSeries({
        snapshotsNewestFirst: p.snapshots,
        period: p.period,
        visible: p.visible,
        benchmark: p.benchmark,
        flows: p.flows,
        now: new Date(),
      });
      chartRef.current = drawChart(canvas, {
        type: 'line',
        data: {
          labels,
          datasets: series.map((s, i) => ({
            label: s.label,
            data: s.data,
            borderColor: s.color,
            backgroundColor: s.fill ? 'rgba(228, 221, 210, 0.25)' : s.color,
            borderWidth: s.width,
            borderDash: s.dash ?? undefined,
            fill: s.fill,
            spanGaps: true,
            tension: 0,
            pointRadius: 0,
            order: s.key === 'total' ? series.length : i,
          })),
        },
        options: {
          responsive: true,
          maintainAspectRatio: false,
          animation: false,
          interaction: { mode: 'index', intersect: false },
          plugins: {
            legend: {
              position: 'bottom',
              align: 'start',
              labels: {
                boxWidth: 12,
                boxHeight: 12,
                padding: 20,
                color: '#0F172A',
                font: { family: 'Inter', size: 12, weight: 600 },
                // The total is drawn behind the others, but listed first.
                sort: (a, b) => (a.datasetIndex ?? 0) - (b.datasetIndex ?? 0),
              },
            },
            tooltip: {
              itemSort: (a, b) => a.datasetIndex - b.datasetIndex,
              backgroundColor: '#0F172A',
              titleColor: '#fff',
              bodyColor: '#fff',
              borderColor: '#334155',
              borderWidth: 1,
              padding: 10,
              titleFont: { family: 'Inter', size: 13, weight: 'bold' },
              bodyFont: { family: 'Inter', size: 12 },
              callbacks: {
                label: (item) => `${item.dataset.label}: $${Math.round(Number(item.parsed.y)).toLocaleString('en-US')}`,
              },
            },
          },
          scales: {
            // The daily labels all have one form, so a sample of them sizes the axis
            // (measuring thousands of labels on every draw is what takes the time).
            // The labels are thinned with a clear space between them: a sample may
            // miss the widest label by a few pixels.
            x: {
              grid: { display: false },
              ticks: { color: '#64748B', font: AXIS_FONT, maxRotation: 0, minRotation: 0, sampleSize: 50, autoSkip: true, autoSkipPadding: LABEL_GAP },
            },
            y: {
              grid: { color: '#E2E8F0' },
              border: { display: false },
              ticks: { color: '#64748B', font: AXIS_FONT, callback: (v) => yAxisLabel(Number(v)) },
            },
          },
        },
      });
    });
    return () => cancelAnimationFrame(frame);
  }, [p.snapshots, p.period, p.visible, p.benchmark, p.flows]);

  useEffect(
    () => () => {
      destroyChart(chartRef.current);
      chartRef.current = null;
    },
    [],
  );

  return (
    <div className="wendle-perfchart">
      <canvas id="performance-chart" ref={canvasRef} />
    </div>
  );
}
