// The real backend (wendle-harness) holding a portfolio with two snapshots: a
// positions file's import, dated by the file's time a month back, and one taken
// today; a browser page on "My Portfolio" over it, reloaded after the import.
// Also the import of one account's positions and history exports into a
// harness a test started itself.
import { utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage } from './browser.mjs';
import { HttpBridge } from './bridges.mjs';
import { startHarness } from './harness.mjs';
import { recordBanner } from './banner.mjs';

/**
 * `viewport` sizes the page before it loads; `beforeReload(page)` runs after
 * the import and the snapshot, before the page is reloaded over them.
 */
export async function openImportedPortfolio(positionsCsv, { viewport, beforeReload } = {}) {
  const harness = await startHarness();
  let browser;
  try {
    browser = await launchBrowser();
    const bridge = new HttpBridge(harness.token);
    const session = await openPage(browser, { bridge, storage: { wendle_data_source: 'Portfolio' } });
    const { page } = session;
    const banner = await recordBanner(page);
    if (viewport) await page.setViewportSize(viewport);
    const csv = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
    writeFileSync(csv, positionsCsv);
    const past = new Date(Date.now() - 30 * 86_400_000);
    utimesSync(csv, past, past);
    await page.goto(harness.url);
    await page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    await page.evaluate(async (p) => {
      await window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [p] });
      await window.__WENDLE_BRIDGE__.invoke('create_snapshot', { snapshotDate: null, source: 'Portfolio' });
    }, csv);
    if (beforeReload) await beforeReload(page);
    await page.reload();
    await page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
    return {
      harness,
      bridge,
      session,
      banner,
      async close() {
        await browser.close();
        await harness.stop();
      },
    };
  } catch (err) {
    await browser?.close();
    await harness.stop();
    throw err;
  }
}

/**
 * Writes a positions export and an account-history export of account
 * Z12345678 into the harness's files, opens `page` on the harness, imports
 * both through the page's bridge and reloads the page over them. The
 * positions file is dated `positionsModified` (a Date) when one is given.
 */
export async function importAccountExports(page, harness, positionsCsv, historyCsv, { positionsModified } = {}) {
  const positions = join(harness.dirs.files, 'Portfolio_Positions_Z12345678.csv');
  const history = join(harness.dirs.files, 'History_for_Account_Z12345678.csv');
  writeFileSync(positions, positionsCsv);
  if (positionsModified) utimesSync(positions, positionsModified, positionsModified);
  writeFileSync(history, historyCsv);
  await page.goto(harness.url);
  await page.getByRole('heading', { name: 'WENDLE // Terminal' }).waitFor();
  await page.evaluate(async ([p, h]) => {
    await window.__WENDLE_BRIDGE__.invoke('import_fidelity_csvs', { csvPaths: [p] });
    await window.__WENDLE_BRIDGE__.invoke('import_transaction_csvs', { csvPaths: [h] });
  }, [positions, history]);
  await page.reload();
}
