// Settings' "Benchmark Data": fetches the S&P 500 prices for the comparison.
import { useFrame } from '../../frame/frame';
import { failureReason } from '../../lib/errors';
import { benchmarkPanelText } from '../../lib/settingsText';
import type { BenchmarkDataStatus } from '../../lib/types';
import { Message, useAction } from './useAction';

export function BenchmarkSection() {
  const frame = useFrame();
  const bench = useAction<BenchmarkDataStatus>('Desktop build required for benchmark data.');

  const fetchBenchmark = async () => {
    if (!bench.ready()) return;
    bench.start('Fetching S&P 500 data...');
    try {
      const reply = await frame.invokeDirect('fetch_benchmark_data_cmd');
      console.info('fetch_benchmark_data_cmd:', reply);
      const status = await frame.invoke('get_benchmark_status_cmd', { indexSymbol: '^GSPC' });
      bench.show(benchmarkPanelText(status), status);
    } catch (err) {
      bench.fail(err, `Failed to fetch benchmark data: ${failureReason(err)}`);
    }
  };

  return (
    <section className="wendle-panel">
      <h2 className="wendle-section__title">Benchmark Data</h2>
      <h3>Fetch S&amp;P 500 Benchmark Data</h3>
      <p>
        Download S&amp;P 500 historical prices for the snapshot date range to enable performance comparison with your
        portfolio.
      </p>
      <button type="button" className="wendle-btn wendle-btn--primary" disabled={bench.busy} onClick={fetchBenchmark}>
        {bench.busy ? 'Fetching...' : 'Fetch S&P 500 Benchmark Data'}
      </button>
      {bench.summary ? (
        <p className="wendle-settings__panel-ok">{bench.message}</p>
      ) : (
        <Message text={bench.message} section="benchmark" />
      )}
    </section>
  );
}
