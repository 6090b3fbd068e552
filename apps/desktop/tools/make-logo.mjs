// Draws the WENDLE pictures as RGBA PNG files. They are plain geometry, so
// each is drawn again byte for byte.
//
//   node tools/make-logo.mjs
//     The page's logo (280 x 350) into src/assets/wendle-logo.png, run by
//     hand: a cream card with a heavy slate frame, three rising orange bars
//     and a dark "W" stroke across them.
//   node tools/make-logo.mjs --icons <folder> <size>...
//     The program's icon, one square picture of the same card, drawn at each
//     size into <folder>/<size>.png. The build runs this: the installed icons
//     and the window's own icon are these files.
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const cream = [245, 241, 232], slate = [51, 65, 85], ink = [15, 23, 42], orange = [249, 115, 22];

// ---- the logo: hard edges on a 280 x 350 grid ----------------------------------

function drawLogo() {
  const W = 280;
  const H = 350;
  const px = new Uint8Array(W * H * 4);

  function set(x, y, [r, g, b, a = 255]) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    const i = (y * W + x) * 4;
    px[i] = r; px[i + 1] = g; px[i + 2] = b; px[i + 3] = a;
  }
  function rect(x0, y0, x1, y1, c) {
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) set(x, y, c);
  }
  function segment(ax, ay, bx, by, width, c) {
    const minX = Math.floor(Math.min(ax, bx) - width), maxX = Math.ceil(Math.max(ax, bx) + width);
    const minY = Math.floor(Math.min(ay, by) - width), maxY = Math.ceil(Math.max(ay, by) + width);
    const dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    for (let y = minY; y <= maxY; y++) {
      for (let x = minX; x <= maxX; x++) {
        const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / len2));
        const ex = ax + t * dx - x, ey = ay + t * dy - y;
        if (ex * ex + ey * ey <= (width / 2) ** 2) set(x, y, c);
      }
    }
  }

  rect(0, 0, W, H, cream);
  rect(0, 0, W, 14, slate); rect(0, H - 14, W, H, slate);
  rect(0, 0, 14, H, slate); rect(W - 14, 0, W, H, slate);
  rect(50, 200, 100, 300, orange);
  rect(115, 150, 165, 300, orange);
  rect(180, 90, 230, 300, orange);
  rect(40, 300, 240, 312, ink);
  const wPath = [[45, 70], [95, 180], [140, 110], [185, 180], [235, 70]];
  for (let i = 0; i + 1 < wPath.length; i++) segment(...wPath[i], ...wPath[i + 1], 18, ink);
  return png(W, H, px);
}

// ---- the icon: one picture on a 256 x 256 square, drawn at any size ------------

// Shapes in painting order, in the picture's units: a rounded rectangle
// [x0, y0, x1, y1, corner radius] or a stroke through points with round ends.
const ICON = [
  { box: [0, 0, 256, 256, 44], color: slate },
  { box: [18, 18, 238, 238, 28], color: cream },
  { box: [50, 150, 94, 206, 0], color: orange },
  { box: [106, 112, 150, 206, 0], color: orange },
  { box: [162, 70, 206, 206, 0], color: orange },
  { box: [42, 206, 214, 218, 0], color: ink },
  { stroke: [[46, 60], [88, 156], [128, 98], [168, 156], [210, 60]], width: 20, color: ink },
];

function inBox([x0, y0, x1, y1, r], x, y) {
  if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
  const dx = Math.max(x0 + r - x, 0, x - (x1 - r)), dy = Math.max(y0 + r - y, 0, y - (y1 - r));
  return dx * dx + dy * dy <= r * r;
}

function onStroke(points, width, x, y) {
  for (let i = 0; i + 1 < points.length; i++) {
    const [ax, ay] = points[i], [bx, by] = points[i + 1];
    const dx = bx - ax, dy = by - ay;
    const t = Math.max(0, Math.min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)));
    const ex = ax + t * dx - x, ey = ay + t * dy - y;
    if (ex * ex + ey * ey <= (width / 2) ** 2) return true;
  }
  return false;
}

// The colour of the topmost shape at a point, or none.
function colorAt(x, y) {
  for (let i = ICON.length - 1; i >= 0; i--) {
    const s = ICON[i];
    if (s.box ? inBox(s.box, x, y) : onStroke(s.stroke, s.width, x, y)) return s.color;
  }
  return null;
}

// Each pixel is the mean of a grid of samples (at least 16 x 16 below 64
// pixels), so the small sizes keep the picture's shape in soft edges.
function drawIcon(size) {
  const grid = Math.max(4, Math.ceil(256 / size));
  const px = new Uint8Array(size * size * 4);
  const unit = 256 / size / grid;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let r = 0, g = 0, b = 0, hits = 0;
      for (let sy = 0; sy < grid; sy++) {
        for (let sx = 0; sx < grid; sx++) {
          const c = colorAt((x * grid + sx + 0.5) * unit, (y * grid + sy + 0.5) * unit);
          if (c === null) continue;
          r += c[0]; g += c[1]; b += c[2]; hits++;
        }
      }
      const i = (y * size + x) * 4;
      if (hits > 0) {
        px[i] = Math.round(r / hits); px[i + 1] = Math.round(g / hits); px[i + 2] = Math.round(b / hits);
      }
      px[i + 3] = Math.round((255 * hits) / (grid * grid));
    }
  }
  return png(size, size, px);
}

// ---- PNG: 8-bit RGBA, no filter, one IDAT ---------------------------------------

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'ascii');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(W, H, px) {
  const raw = Buffer.alloc(H * (1 + W * 4));
  for (let y = 0; y < H; y++) {
    raw[y * (1 + W * 4)] = 0;
    Buffer.from(px.buffer, y * W * 4, W * 4).copy(raw, y * (1 + W * 4) + 1);
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(W, 0); ihdr.writeUInt32BE(H, 4);
  ihdr[8] = 8; ihdr[9] = 6; ihdr[10] = 0; ihdr[11] = 0; ihdr[12] = 0;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const [mode, folder, ...sizes] = process.argv.slice(2);
if (mode === undefined) {
  const logo = drawLogo();
  writeFileSync(new URL('../src/assets/wendle-logo.png', import.meta.url), logo);
  console.log(`wrote ${logo.length} bytes`);
} else if (mode === '--icons' && folder !== undefined && sizes.length > 0 && sizes.every((s) => /^[1-9]\d*$/.test(s))) {
  mkdirSync(folder, { recursive: true });
  for (const size of sizes) writeFileSync(join(folder, `${size}.png`), drawIcon(Number(size)));
} else {
  console.error('usage: make-logo.mjs [--icons <folder> <size>...]');
  process.exit(2);
}
