// The line charts' shared set-up: the chart library's parts the page uses,
// registered once, and a page-wide registry of the live charts by canvas id
// (`window.__wendleCharts`) so the browser tests can read labels and series.
import {
  CategoryScale,
  Chart,
  Filler,
  Legend,
  LinearScale,
  LineController,
  LineElement,
  PointElement,
  Tooltip,
  type ChartConfiguration,
} from 'chart.js';

Chart.register(LineController, LineElement, PointElement, CategoryScale, LinearScale, Filler, Legend, Tooltip);

declare global {
  interface Window {
    __wendleCharts?: Record<string, Chart>;
  }
}

/** Draws a chart on the canvas, destroying the one drawn there before; registered under the canvas id. */
export function drawChart(canvas: HTMLCanvasElement, config: ChartConfiguration<'line'>): Chart<'line'> {
  Chart.getChart(canvas)?.destroy();
  const chart = new Chart(canvas, config);
  if (canvas.id) {
    window.__wendleCharts = window.__wendleCharts ?? {};
    window.__wendleCharts[canvas.id] = chart as unknown as Chart;
  }
  return chart;
}

export function destroyChart(chart: Chart<'line'> | null | undefined): void {
  if (!chart) return;
  const id = chart.canvas?.id;
  chart.destroy();
  if (id && window.__wendleCharts?.[id] === (chart as unknown as Chart)) delete window.__wendleCharts[id];
}

export { Chart };
