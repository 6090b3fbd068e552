// A write while another program holds the portfolio file's write lock, in a
// real browser against the real backend: adding a symbol on the Cash-like tab
// shows "Saving…" in the frame's banner, on whichever tab is open, until the
// lock is released; then the symbol is on the list and the banner goes. Held
// past the write's limit, the banner says why the symbol was not added.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { harnessMissing } from './support/harness.mjs';
import { openImportedPortfolio } from './support/imported-portfolio.mjs';
import { holdWriteLock, sqliteMissing } from './support/write-lock.mjs';

const SAVING = 'Saving… (waiting for the portfolio file)';

const BUSY_FILE = 'Another program is using the portfolio file; nothing was changed. Try again.';

const POSITIONS_CSV = [
  'Account Number,Account Name,Symbol,Description,Quantity,Last Price,Current Value,Total Gain/Loss Dollar,Total Gain/Loss Percent,Cost Basis Total',
  'Z12345678,Individual,QXRT,QXRT TEST CORP,100,$50.00,"$5,000.00",+$500.00,+11.11%,"$4,500.00"',
  'Z12345678,Individual,QSTB,QSTB SHORT TERM FUND,300,$10.00,"$3,000.00",+$0.00,+0.00%,"$3,000.00"',
].join('\n');

/** Opens the Cash-like tab's "+ Add Asset" picker and answers `symbol`'s option in it. */
async function openCashLikePicker(page, symbol) {
  await page.getByRole('tab', { name: 'Cash-like' }).click();
  await page.getByRole('heading', { name: 'Cash-Like Assets Breakdown' }).waitFor();
  await page.getByRole('button', { name: '+ Add Asset' }).click();
  const option = page.getByRole('option', { name: new RegExp(symbol) });
  await option.waitFor();
  return option;
}

test('a write that waits for the portfolio file shows as being saved, then succeeds', { skip: harnessMissing() ?? sqliteMissing() ?? false }, async () => {
  const opened = await openImportedPortfolio(POSITIONS_CSV);
  const { harness, banner } = opened;
  const { page, log } = opened.session;
  let lock;
  try {
    const option = await openCashLikePicker(page, 'QSTB');
    lock = await holdWriteLock(join(harness.dirs.data, 'portfolio.db'));
    await option.click();
    const status = page.locator('.wendle-status');
    await banner.shown(SAVING);
    assert.equal(await status.count(), 1);
    assert.equal(await page.getByRole('row', { name: /QSTB/ }).count(), 0);
    // One banner for every screen: the Portfolio tab, which places its own, says so too.
    await page.getByRole('tab', { name: 'Portfolio' }).click();
    await page.getByRole('heading', { name: 'Holdings overview' }).waitFor();
    assert.equal(await status.textContent(), SAVING);
    await page.getByRole('tab', { name: 'Cash-like' }).click();
    assert.equal(await status.textContent(), SAVING);

    await lock.release();
    await status.waitFor({ state: 'detached' });
    await page.getByRole('row', { name: /QSTB/ }).getByText('Included').waitFor();
    const listed = await page.evaluate(() => window.__WENDLE_BRIDGE__.invoke('list_cashlike_inclusions', { source: 'Portfolio' }));
    assert.deepEqual(listed, ['QSTB']);
    assert.deepEqual(banner.texts.filter((t) => t !== SAVING), []);
    assert.deepEqual(log.pageErrors, []);
  } finally {
    await lock?.release();
    await opened.close();
  }
});

test('a write whose wait for the portfolio file runs out says why, and the list stays as it was', { skip: harnessMissing() ?? sqliteMissing() ?? false }, async () => {
  const opened = await openImportedPortfolio(POSITIONS_CSV);
  const { harness, banner } = opened;
  const { page, log } = opened.session;
  let lock;
  try {
    const option = await openCashLikePicker(page, 'QSTB');
    lock = await holdWriteLock(join(harness.dirs.data, 'portfolio.db'));
    await option.click();
    await banner.shown(SAVING);
    // Held until the write has given up: the failure takes the saving text's place.
    await banner.shown(`✗ Could not add QSTB to the cash-like list: ${BUSY_FILE}`);
    await lock.release();

    const listed = await page.evaluate(() => window.__WENDLE_BRIDGE__.invoke('list_cashlike_inclusions', { source: 'Portfolio' }));
    assert.deepEqual(listed, []);
    assert.equal(await page.getByRole('row', { name: /QSTB/ }).count(), 0);
    assert.deepEqual(banner.texts, [SAVING, `✗ Could not add QSTB to the cash-like list: ${BUSY_FILE}`]);
    assert.deepEqual(log.pageErrors, []);
  } finally {
    await lock?.release();
    await opened.close();
  }
});
