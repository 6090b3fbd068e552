// Every text the status banner shows, in order, recorded from the page's first
// script on (across reloads). Each message's timer empties the banner whatever
// it shows by then, so an earlier message's timer can take a later message away
// within a moment: a check that polls the page for the text can miss it, the
// record does not.
import assert from 'node:assert/strict';
import { eventually } from './eventually.mjs';

export async function recordBanner(page) {
  const texts = [];
  let next = 0;
  await page.exposeBinding('__wendleTestBanner', (_src, text) => texts.push(text));
  await page.addInitScript(() => {
    let last = null;
    new MutationObserver(() => {
      const text = document.querySelector('.wendle-status')?.textContent || null;
      if (text !== null && text !== last) window.__wendleTestBanner(text);
      last = text;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  return {
    texts,
    /** Waits until the banner has shown `text` since the last text this waited for. */
    async shown(text) {
      await eventually(() => {
        const at = texts.indexOf(text, next);
        assert.ok(at >= 0, `the banner did not show "${text}"; it showed ${JSON.stringify(texts.slice(next))}`);
        next = at + 1;
      });
    },
  };
}
