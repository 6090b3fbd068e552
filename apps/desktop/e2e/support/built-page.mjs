// One browser and one static server of the built page (apps/desktop/dist),
// shared by the tests of a file: started before them, closed after them.
// `built` is false when dist/ is missing; the tests then skip.
import { after, before } from 'node:test';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { serveDist } from './static-server.mjs';
import { DIST_DIR, SCREENSHOT_DIR } from './harness.mjs';

export function shareBuiltPage() {
  const env = { built: existsSync(join(DIST_DIR, 'index.html')), browser: undefined, server: undefined };
  before(async () => {
    if (!env.built) return;
    env.browser = await launchBrowser();
    env.server = await serveDist(DIST_DIR);
    mkdirSync(SCREENSHOT_DIR, { recursive: true });
  });
  after(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}
