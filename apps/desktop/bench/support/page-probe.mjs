// What the page benchmark puts into the page before any page script runs: a
// bridge over the harness's loopback HTTP endpoint that times every command
// (and the time spent starting its request), a long-task observer, and the
// in-page wait for "drawn and settled".

/** Init script: the bridge (same shape as the desktop shell's) and the probes. */
export function installProbes({ token }) {
  const probe = { calls: [], inflight: 0, lastActivity: 0, longTasks: [] };
  window.__benchProbe = probe;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) probe.longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });

  const invoke = async (cmd, args) => {
    const call = { cmd, args: args ?? {}, start: performance.now(), end: 0 };
    probe.calls.push(call);
    probe.inflight++;
    probe.lastActivity = call.start;
    try {
      const sent = fetch(`/__ipc/${cmd}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Wendle-Token': token },
        body: JSON.stringify(args ?? {}),
      });
      // Starting a fetch costs the page far more than posting a message to the
      // desktop shell does; the benchmark reports this part apart.
      call.sendMs = performance.now() - call.start;
      const res = await sent;
      const text = await res.text();
      let body;
      try {
        body = JSON.parse(text);
      } catch {
        body = text;
      }
      if (!res.ok) throw typeof body === 'string' ? body : JSON.stringify(body);
      return body;
    } finally {
      call.end = performance.now();
      probe.inflight--;
      probe.lastActivity = call.end;
    }
  };
  const bridge = Object.freeze({ invoke, openDialog: async () => null });
  Object.defineProperty(window, '__WENDLE_BRIDGE__', { value: bridge, writable: false, configurable: false });
}

/**
 * In the page: clicks the element (none: waits from the navigation's start),
 * then watches every animation frame until `selector` matches, no command is
 * in flight, and for `quietMs` no command has started or ended and no frame
 * came late (a late frame means a long render ran). Resolves with the times
 * (ms after the click) of the first frame where the selector matched and of
 * the frame from which the page stayed settled.
 */
export function actAndSettle({ clickSelector, clickText, selector, quietMs }) {
  const probe = window.__benchProbe;
  return new Promise((resolve, reject) => {
    let t0 = 0;
    if (clickSelector) {
      const target = [...document.querySelectorAll(clickSelector)].find((el) => !clickText || el.textContent.trim() === clickText);
      if (!target) {
        reject(new Error(`nothing to click: ${clickSelector} ${clickText ?? ''}`));
        return;
      }
      t0 = performance.now();
      target.click();
    }
    let firstPaint = null;
    let settledAt = null;
    let previous = performance.now();
    const deadline = previous + 120000;
    const frame = (now) => {
      const drawn = document.querySelector(selector) !== null;
      if (drawn && firstPaint === null) firstPaint = now;
      const late = now - previous > 50;
      previous = now;
      if (drawn && probe.inflight === 0) {
        if (settledAt === null || late || probe.lastActivity > settledAt) settledAt = now;
        if (now - settledAt >= quietMs) {
          resolve({ t0, firstPaint: Math.max(0, firstPaint - t0), ready: Math.max(0, settledAt - t0) });
          return;
        }
      } else settledAt = null;
      if (now > deadline) {
        reject(new Error(`not settled within 120 s: ${selector}`));
        return;
      }
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
}
