// Launches Debian's Chromium (never a downloaded browser) and opens pages that
// record every content-security-policy violation and console line.
import { chromium } from 'playwright-core';

export const CHROMIUM = process.env.WENDLE_CHROMIUM ?? '/usr/bin/chromium';

export async function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

/**
 * A fresh context and page. `bridge` is an init script (function and argument)
 * that defines the page's bridge before any page script runs.
 */
export async function openPage(browser, { bridge, storage } = {}) {
  const context = await browser.newContext({
    locale: 'en-US',
    timezoneId: 'America/New_York',
    viewport: { width: 1280, height: 1024 },
  });
  const page = await context.newPage();
  const log = { console: [], csp: [], pageErrors: [] };
  page.on('console', (m) => log.console.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => log.pageErrors.push(String(e)));
  await page.exposeBinding('__wendleTestCsp', (_src, v) => log.csp.push(v));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      window.__wendleTestCsp(`${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  if (storage) {
    await page.addInitScript((items) => {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      for (const [k, v] of Object.entries(items)) localStorage.setItem(k, v);
    }, storage);
  }
  if (bridge) await bridge.install(page);
  return { context, page, log };
}

/** The CSP complaints of a page: violation events and the console's "Refused to" lines. */
export function cspProblems(log) {
  return [...log.csp, ...log.console.filter((l) => /Content Security Policy/i.test(l))];
}
