// Every text the status banner shows, in order, recorded from the page's first
// script on (across reloads). Each message's timer empties the banner whatever
// it shows by then, so an earlier message's timer can take a later message away
// within a moment: a check that polls the page for the text can miss it, the
// record does not. A timer that fires after a reply has set a message but
// before the page has drawn it takes the message away unseen, so an action
// whose message a test waits for starts once the banner has settled: no
// message shown and no message timer still to run.
import assert from 'node:assert/strict';
import { eventually } from './eventually.mjs';

// The banner's timers run 2, 3, 8 or 15 seconds; nothing else on the page waits as long.
const MESSAGE_TIMER_MS = 2000;

export async function recordBanner(page) {
  const texts = [];
  let next = 0;
  await page.exposeBinding('__wendleTestBanner', (_src, text) => texts.push(text));
  await page.addInitScript((shortest) => {
    const timers = new Set();
    const setTimer = window.setTimeout.bind(window);
    const clearTimer = window.clearTimeout.bind(window);
    window.setTimeout = (fn, ms, ...rest) => {
      if (typeof fn !== 'function' || !(ms >= shortest)) return setTimer(fn, ms, ...rest);
      const id = setTimer(
        (...a) => {
          timers.delete(id);
          fn(...a);
        },
        ms,
        ...rest,
      );
      timers.add(id);
      return id;
    };
    window.clearTimeout = (id) => {
      timers.delete(id);
      clearTimer(id);
    };
    window.__wendleTestMessageTimers = () => timers.size;

    let last = null;
    new MutationObserver(() => {
      const text = document.querySelector('.wendle-status')?.textContent || null;
      if (text !== null && text !== last) window.__wendleTestBanner(text);
      last = text;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  }, MESSAGE_TIMER_MS);

  const outstanding = () =>
    page
      .evaluate(() => ({
        calls: window.__wendleTestPendingCalls?.() ?? [],
        timers: window.__wendleTestMessageTimers?.() ?? 0,
      }))
      .catch((e) => ({ unknown: String(e) }));

  return {
    texts,
    /** Waits until the banner has shown `text` since the last text this waited for. */
    async shown(text) {
      try {
        await eventually(() => {
          const at = texts.indexOf(text, next);
          assert.ok(at >= 0, `the banner did not show "${text}"; it showed ${JSON.stringify(texts.slice(next))}`);
          next = at + 1;
        });
      } catch (e) {
        e.message += `; still outstanding: ${JSON.stringify(await outstanding())}`;
        throw e;
      }
    },
    /** Waits until no message is shown and no message's timer is still to run. */
    async settled() {
      await page.locator('.wendle-status').waitFor({ state: 'detached' });
      await eventually(async () => assert.equal((await outstanding()).timers, 0, 'a message timer is still to run'));
    },
  };
}
