// A chart service made in the test, on a loopback port, for the harness's
// --chart-base-url: each request's answer comes from `answer(symbol, url)`,
// and a symbol it gives nothing for gets the service's own "not found" (404);
// an answer of SILENT is never sent (a service that does not answer).
import { createServer } from 'node:http';

export const SILENT = Symbol('silent');
export const NOT_FOUND = '{"chart":{"result":null,"error":{"code":"Not Found","description":"No data found"}}}';

/** The service's answer for `symbol`: one daily close per [unix seconds, close], and its splits as [unix seconds, numerator, denominator]. */
export function chartAnswer(symbol, bars, splits = []) {
  const result = {
    meta: { symbol, exchangeTimezoneName: 'America/New_York', gmtoffset: -18000 },
    timestamp: bars.map(([t]) => t),
    indicators: { quote: [{ close: bars.map(([, c]) => c) }] },
  };
  if (splits.length > 0) {
    result.events = { splits: Object.fromEntries(splits.map(([t, n, d]) => [String(t), { date: t, numerator: n, denominator: d, splitRatio: `${n}:${d}` }])) };
  }
  return JSON.stringify({ chart: { result: [result], error: null } });
}

/** Starts the service; `answer` gives { status, body } or null. Answers { url, requests (symbols, in order), close() }. */
export async function startChartService(answer = () => null) {
  const requests = [];
  const server = createServer((req, res) => {
    const symbol = decodeURIComponent(/\/v8\/finance\/chart\/([^/?]+)/.exec(req.url)?.[1] ?? '');
    requests.push(symbol);
    const reply = answer(symbol, req.url) ?? { status: 404, body: NOT_FOUND };
    if (reply === SILENT) return;
    res.writeHead(reply.status, { 'Content-Type': 'application/json' });
    res.end(reply.body);
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { url: `http://127.0.0.1:${server.address().port}`, requests, close: () =>
      new Promise((ok) => {
        server.close(ok);
        server.closeAllConnections();
      }),
  };
}
