import { describe, expect, it } from 'vitest';
import {
  buildPerformanceSeries,
  capitalBase,
  chartLabels,
  DEFAULT_VISIBLE_LINES,
  flowAdjustedValues,
  loadedDateRange,
  manualFlowAmount,
  previewChange,
  sliderBounds,
  whatIfGain,
  yAxisLabel,
} from './performanceSeries';
import type { CashFlowDto, DietzResponse } from './performanceTypes';
import type { PortfolioSnapshotDto } from './types';

const snap = (id: number, date: string, total: number): PortfolioSnapshotDto => ({
  snapshot_id: id,
  snapshot_date: date,
  total_value: total,
  in_market_value: total * 0.8,
  ballast_value: total * 0.2,
  num_holdings: 1,
});
const flow = (effective_date: string, amount: number, flow_type: string, included: boolean | number = true): CashFlowDto => ({
  id: 1,
  effective_date,
  amount,
  flow_type,
  status: 'settled',
  included_in_performance: included,
  description: null,
  account_id: null,
  source: 'manual',
});

describe('loaded date range', () => {
  it('names the oldest and the newest loaded snapshot, not the all-time summary', () => {
    expect(loadedDateRange([snap(3, '2026-12-16', 1), snap(2, '2026-11-26', 1)])).toEqual({ from: '2026-11-26', to: '2026-12-16' });
    expect(loadedDateRange([snap(1, '2026-12-16', 1)])).toEqual({ from: '2026-12-16', to: '2026-12-16' });
    expect(loadedDateRange([])).toBeNull();
  });
});

describe('chart labels', () => {
  // The tests run in the machine's zone; the rule steps calendar days in any zone.
  const now = new Date(2024, 4, 1, 12, 0, 0);
  it('"all" runs from the oldest snapshot to tomorrow, one label a day', () => {
    const l = chartLabels('all', '2024-04-01', now);
    expect(l.length).toBe(32);
    expect([l[0], l[31]]).toEqual(['2024-04-01', '2024-05-02']);
  });
  it('a period starts N days back', () => {
    const l = chartLabels('7', null, now);
    expect([l[0], l[l.length - 1], l.length]).toEqual(['2024-04-24', '2024-05-02', 9]);
  });
  it('crosses a daylight-saving change without repeating a day', () => {
    const l = chartLabels('all', '2024-03-09', new Date(2024, 2, 11, 1, 0, 0));
    expect(l).toEqual(['2024-03-09', '2024-03-10', '2024-03-11', '2024-03-12']);
  });
});

describe('flow-adjusted line', () => {
  const snaps = [snap(1, '2024-04-01', 100_000), snap(2, '2024-04-10', 101_000), snap(3, '2024-04-20', 96_000), snap(4, '2024-04-30', 97_000)];
  it('a withdrawal raises the line from the next snapshot on', () =>
    expect(flowAdjustedValues(snaps, [flow('2024-04-15', 5000, 'withdrawal')])).toEqual([100_000, 101_000, 101_000, 102_000]));
  it('a deposit on the snapshot date counts from that snapshot; excluded flows and flows before the first do not', () =>
    expect(
      flowAdjustedValues(snaps, [flow('2024-04-10', 1000, 'deposit'), flow('2024-04-15', 9999, 'deposit', 0), flow('2024-03-01', 7, 'deposit')]),
    ).toEqual([100_000, 100_000, 95_000, 96_000]));
});

describe('performance series', () => {
  const now = new Date(2024, 4, 1, 12);
  const snaps = [snap(2, '2024-04-27', 2000), snap(1, '2024-04-26', 1000)]; // Saturday, Friday
  it('scales the index to the portfolio at the first common date', () => {
    const { labels, series } = buildPerformanceSeries({
      snapshotsNewestFirst: snaps,
      period: 'all',
      visible: DEFAULT_VISIBLE_LINES,
      benchmark: [
        { price_date: '2024-04-26', close_price: 5000 },
        { price_date: '2024-04-29', close_price: 5500 },
      ],
      flows: [],
      now,
    });
    expect(labels).toEqual(['2024-04-26', '2024-04-27', '2024-04-28', '2024-04-29', '2024-04-30', '2024-05-01', '2024-05-02']);
    expect(series.map((s) => s.label)).toEqual(['Total Value', 'S&P 500']);
    expect(series[0].data).toEqual([1000, 2000, null, null, null, null, null]);
    expect(series[1].data).toEqual([1000, null, null, 1100, null, null, null]);
  });
  it('draws the raw index without a common date, and nothing with every box unticked', () => {
    const weekend = [snap(2, '2024-04-28', 2000), snap(1, '2024-04-27', 1000)];
    const bench = [{ price_date: '2024-04-29', close_price: 5500 }];
    const r = buildPerformanceSeries({ snapshotsNewestFirst: weekend, period: 'all', visible: DEFAULT_VISIBLE_LINES, benchmark: bench, flows: [], now });
    expect(r.series[1].data[2]).toBe(5500);
    const none = { total: false, flowAdjusted: false, inMarket: false, ballast: false, sp500: false };
    expect(buildPerformanceSeries({ snapshotsNewestFirst: weekend, period: 'all', visible: none, benchmark: bench, flows: [], now }).series).toEqual([]);
  });
  it('y axis labels', () => expect([yAxisLabel(1_250_000), yAxisLabel(12_500), yAxisLabel(500)]).toEqual(['$1.25M', '$12.50k', '$500']));
});

describe('what-if preview', () => {
  const dietz = (r: number, gain: number): DietzResponse => ({
    dietz_return_pct: r,
    gain_ex_flows: gain,
    net_external_flows: 0,
    num_flows: 0,
    simple_return_pct: 0,
    flows: [],
  });
  it('slider bounds', () => {
    expect(sliderBounds(8)).toEqual({ min: 3, max: 13 });
    expect(sliderBounds(-7.5)).toEqual({ min: -12.5, max: -2.5 });
  });
  it('scales the gain by the what-if return', () => {
    const d = dietz(8, 800);
    expect(whatIfGain(capitalBase(d, 0), 10.5)).toBeCloseTo((800 * 10.5) / 8);
  });
  it('at R = 0 the change cards use the oldest total and the gain card 0', () => {
    const d = dietz(0, 0);
    expect(whatIfGain(capitalBase(d, 0), 3)).toBe(0);
    const changes = {
      total_change: 500,
      total_change_percent: 5,
      in_market_change: 0,
      ballast_change: 0,
      oldest_snapshot: snap(1, '2024-04-01', 10_000),
      newest_snapshot: null,
    };
    expect(previewChange(changes, d, 3)).toEqual({ change: 800, percent: 8 });
    expect(previewChange({ ...changes, oldest_snapshot: null }, d, 3).percent).toBeNull();
  });
  it('manual flow amounts', () => {
    expect(manualFlowAmount('2024-05-01', '2500', 'withdrawal')).toBe(-2500);
    expect(manualFlowAmount('2024-05-01', '-10', 'deposit')).toBe(10);
    expect(manualFlowAmount('2024-05-01', '0', 'deposit')).toBeNull();
    expect(manualFlowAmount('', '5', 'deposit')).toBeNull();
    expect(manualFlowAmount('2024-05-01', 'x', 'deposit')).toBeNull();
  });
});
