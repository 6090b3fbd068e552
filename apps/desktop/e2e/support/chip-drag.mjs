// Drags a symbol chip with the mouse, as a user does: press on the chip, move
// past the activation distance, move onto the target, release.
import assert from 'node:assert/strict';
import { eventually } from './eventually.mjs';

const centre = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + Math.min(60, b.width / 2), y: b.y + b.height / 2 };
};

/**
 * Presses on the chip and moves past the activation distance: the chip is held.
 * Rows above the chip can still grow as histories arrive: the press is aimed
 * where the chip is under the pointer, and a press that landed elsewhere all
 * the same is let go unmoved and made again.
 */
export async function pickUp(page, chip) {
  const symbol = await chip.getAttribute('data-chip');
  const chipAt = (p) => document.elementFromPoint(p.x, p.y)?.closest('[data-chip]')?.getAttribute('data-chip') ?? null;
  let at;
  for (let attempt = 1; ; attempt++) {
    at = await eventually(async () => {
      await chip.hover();
      const a = await chip.boundingBox();
      const p = { x: a.x + a.width / 2, y: a.y + a.height / 2 };
      assert.equal(await page.evaluate(chipAt, p), symbol, 'the chip is under the pointer');
      return p;
    });
    await page.evaluate(() => {
      window.__pressedChip = undefined;
      const note = (e) => (window.__pressedChip = e.target.closest?.('[data-chip]')?.getAttribute('data-chip') ?? null);
      document.addEventListener('pointerdown', note, { capture: true, once: true });
    });
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    const pressed = await page.evaluate(() => window.__pressedChip);
    if (pressed === symbol) break;
    await page.mouse.up();
    if (attempt === 3) throw new Error(`the press landed on ${pressed} instead of ${symbol}`);
  }
  await page.mouse.move(at.x + 12, at.y + 12, { steps: 4 });
  await page.locator('.wendle-symbol-chip--overlay').waitFor();
}

export async function moveOnto(page, target) {
  const p = await centre(target);
  await page.mouse.move(p.x, p.y, { steps: 10 });
}

export async function drag(page, chip, target) {
  await pickUp(page, chip);
  await moveOnto(page, target);
  await page.mouse.up();
}
