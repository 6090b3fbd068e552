// Bridge objects for the tests, with the same shape as the desktop shell's
// (see apps/desktop/BRIDGE.md): one over the harness's loopback HTTP endpoint,
// one over a fake command table in the test. Both record every call, and both
// answer the open dialog from a queue the test fills.

/** Answers of the stand-in open dialog, in order; an empty queue answers null (cancelled). */
export class DialogQueue {
  constructor() {
    this.answers = [];
    this.requests = [];
  }
  push(...answers) {
    this.answers.push(...answers);
  }
  answer(options) {
    this.requests.push(options);
    return this.answers.length ? this.answers.shift() : null;
  }
}

function defineBridge({ token }) {
  const call = (cmd, args) =>
    token === undefined ? window.__wendleMockInvoke(cmd, args) : window.__wendleHttpInvoke(cmd, args, token);
  // The requests still waiting for their replies, for a failing test's message.
  const pending = new Map();
  let sent = 0;
  window.__wendleTestPendingCalls = () =>
    [...pending.values()].map((c) => `${c.cmd} (sent ${Math.round(performance.now() - c.at)} ms ago)`);
  window.__wendleHttpInvoke = async (cmd, args, tok) => {
    const id = ++sent;
    pending.set(id, { cmd, at: performance.now() });
    let res;
    let text;
    try {
      res = await fetch(`/__ipc/${cmd}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Wendle-Token': tok },
        body: JSON.stringify(args ?? {}),
      });
      text = await res.text();
    } finally {
      pending.delete(id);
    }
    let body;
    try {
      body = JSON.parse(text);
    } catch {
      body = text;
    }
    return res.ok ? { ok: body } : { error: typeof body === 'string' ? body : JSON.stringify(body) };
  };
  const bridge = Object.freeze({
    invoke(cmd, args) {
      window.__wendleTestRecord(cmd, args ?? {});
      return call(cmd, args ?? {}).then((r) => {
        if (r && 'error' in r) throw r.error;
        return r ? (r.ok ?? null) : null;
      });
    },
    openDialog(options) {
      return window.__wendleTestDialog(options);
    },
  });
  Object.defineProperty(window, '__WENDLE_BRIDGE__', { value: bridge, writable: false, configurable: false });
}

class RecordingBridge {
  constructor(dialogs) {
    this.dialogs = dialogs ?? new DialogQueue();
    this.calls = [];
  }
  async installCommon(page) {
    await page.exposeBinding('__wendleTestRecord', (_src, cmd, args) => {
      this.calls.push({ cmd, args });
    });
    await page.exposeBinding('__wendleTestDialog', (_src, options) => this.dialogs.answer(options));
  }
  /** The calls of one command, in order. */
  callsOf(cmd) {
    return this.calls.filter((c) => c.cmd === cmd);
  }
  names() {
    return this.calls.map((c) => c.cmd);
  }
}

/** Sends every command to the harness's `POST /__ipc/<cmd>` with its token. */
export class HttpBridge extends RecordingBridge {
  constructor(token, dialogs) {
    super(dialogs);
    this.token = token;
  }
  async install(page) {
    await this.installCommon(page);
    await page.addInitScript(defineBridge, { token: this.token });
  }
}

/**
 * Answers from `handlers` (command name -> function of the arguments, possibly
 * async). A handler that throws a string makes the command fail with that text.
 * Unknown commands answer null.
 */
export class MockBridge extends RecordingBridge {
  constructor(handlers = {}, dialogs) {
    super(dialogs);
    this.handlers = handlers;
  }
  async install(page) {
    await this.installCommon(page);
    await page.exposeBinding('__wendleMockInvoke', async (_src, cmd, args) => {
      const h = this.handlers[cmd];
      try {
        return { ok: h ? await h(args) : null };
      } catch (e) {
        return { error: typeof e === 'string' ? e : String(e?.message ?? e) };
      }
    });
    await page.addInitScript(defineBridge, {});
  }
}

export const DEMO_REFUSAL = 'demo portfolio is read-only';

/** Fake replies of an empty, freshly onboarding portfolio; tests override single commands. */
export function emptyPortfolioHandlers(overrides = {}) {
  const writes = ['set_account_alias', 'delete_account_alias', 'create_snapshot', 'reset_categories'];
  const refuseDemo = (fn) => (args) => {
    if (args?.source === 'Demo') throw DEMO_REFUSAL;
    return fn(args);
  };
  const base = {
    health_check: () => 'ok',
    get_onboarding_state: () => ({
      state: 'licensed_no_data',
      step_export_done: false,
      step_import_done: false,
      step_structure_done: false,
      last_import_at: null,
      completed_at: null,
    }),
    list_account_aliases: () => [],
    list_account_id_summary: () => [],
    get_portfolio_data: () => [],
    get_portfolio_history: () => [],
    get_sleeves: () => [],
    list_cashlike_inclusions: () => [],
    list_categories: () => [],
  };
  for (const w of writes) if (!overrides[w]) base[w] = refuseDemo(() => null);
  return { ...base, ...overrides };
}
