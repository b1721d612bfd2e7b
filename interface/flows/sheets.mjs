// Answer sheets for the browser flows, painted in Node: fiducial squares, bubble rings, a fixed
// scatter of print away from the fields, pencil marks; written as a one-page PDF holding one
// deflated grey image, as a scanner would.
import zlib from "node:zlib";

export const LAYOUT = {
  width: 850,
  height: 1100,
  fiducialSide: 36,
  fiducials: [
    { id: "tl", x: 70, y: 70 },
    { id: "tr", x: 780, y: 70 },
    { id: "bl", x: 70, y: 1030 },
    { id: "br", x: 780, y: 1030 },
  ],
  // Bubble grids: centre of the first bubble, pitch between centres, bubble width.
  grids: [
    { id: "roll", columns: 4, rows: 10, x: 300, y: 300, pitch: 30, bubble: 22 },
    { id: "paper", columns: 2, rows: 10, x: 560, y: 300, pitch: 30, bubble: 22 },
  ],
};

function makeCanvas(w, h, seed) {
  const px = new Uint8Array(w * h);
  let s = seed >>> 0 || 1;
  for (let i = 0; i < px.length; i++) {
    s ^= s << 13;
    s ^= s >>> 17;
    s ^= s << 5;
    px[i] = 247 + ((s >>> 0) % 7);
  }
  return px;
}

// Shapes drawn 4 x 4 supersampled, blended over the paper.
function shape(px, w, h, x0, y0, x1, y1, inside, level) {
  for (let y = Math.max(0, Math.floor(y0)); y <= Math.min(h - 1, Math.ceil(y1)); y++) {
    for (let x = Math.max(0, Math.floor(x0)); x <= Math.min(w - 1, Math.ceil(x1)); x++) {
      let hits = 0;
      for (let sy = 0; sy < 4; sy++) for (let sx = 0; sx < 4; sx++) if (inside(x + (sx + 0.5) / 4 - 0.5, y + (sy + 0.5) / 4 - 0.5)) hits++;
      if (hits) px[y * w + x] = Math.round(px[y * w + x] + ((level - px[y * w + x]) * hits) / 16);
    }
  }
}

const square = (px, w, h, cx, cy, side, level) => shape(px, w, h, cx - side / 2, cy - side / 2, cx + side / 2, cy + side / 2, (x, y) => Math.abs(x - cx) <= side / 2 && Math.abs(y - cy) <= side / 2, level);
const disc = (px, w, h, cx, cy, r, level) => shape(px, w, h, cx - r, cy - r, cx + r, cy + r, (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r, level);
function ring(px, w, h, cx, cy, r, t, level) {
  shape(px, w, h, cx - r, cy - r, cx + r, cy + r, (x, y) => {
    const d = Math.hypot(x - cx, y - cy);
    return d <= r && d >= r - t;
  }, level);
}

export const bubbleCentre = (g, column, row) => ({ x: g.x + column * g.pitch, y: g.y + row * g.pitch });

// marks: {gridId: "0427"}: the row marked in each column, by the digit.
export function paintSheet({ marks = {}, shift = { x: 0, y: 0 }, seed = 7 } = {}) {
  const { width: w, height: h } = LAYOUT;
  const px = makeCanvas(w, h, seed);
  const at = (p) => ({ x: p.x + shift.x, y: p.y + shift.y });
  for (const f of LAYOUT.fiducials) {
    const p = at(f);
    square(px, w, h, p.x, p.y, LAYOUT.fiducialSide, 0);
  }
  // Glyph-like clusters in lines, like printed instructions, everywhere but near the fields: the
  // page's own print is what a blank-page comparison matches on.
  let s = 12345;
  const rand = () => (s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
  const between = (a, b) => a + rand() * (b - a);
  const nearField = (x, y) => LAYOUT.grids.some((g) => x > g.x - 2 * g.pitch && x < g.x + (g.columns + 1) * g.pitch && y > g.y - 2 * g.pitch && y < g.y + (g.rows + 1) * g.pitch);
  for (let y = 0.16 * h; y < 0.93 * h; y += 26) {
    for (let x = 0.12 * w; x < 0.88 * w; x += between(14, 30)) {
      if (rand() < 0.25 || nearField(x, y)) continue;
      const ink = Math.floor(rand() * 90);
      for (let part = 0; part < 3; part++) {
        const p = at({ x: x + between(-5, 5), y: y + between(-5, 5) });
        square(px, w, h, p.x, p.y, between(4, 11), ink);
      }
    }
  }
  for (const g of LAYOUT.grids) {
    for (let c = 0; c < g.columns; c++) {
      for (let r = 0; r < g.rows; r++) {
        const p = at(bubbleCentre(g, c, r));
        ring(px, w, h, p.x, p.y, g.bubble / 2, 2, 165);
        // the printed digit inside the ring
        shape(px, w, h, p.x - 4, p.y - 6, p.x + 4, p.y + 6, (x, y) => ((x - p.x) / (0.16 * g.bubble)) ** 2 + ((y - p.y) / (0.25 * g.bubble)) ** 2 <= 1, 165);
      }
    }
    const value = marks[g.id];
    if (!value) continue;
    [...value].forEach((digit, c) => {
      const p = at(bubbleCentre(g, c, Number(digit)));
      disc(px, w, h, p.x, p.y, g.bubble * 0.42, 45);
    });
  }
  return { width: w, height: h, pixels: px };
}

export function sheetPdf({ width, height, pixels }) {
  const data = zlib.deflateSync(Buffer.from(pixels));
  const content = Buffer.from(`q ${width} 0 0 ${height} 0 0 cm /Im0 Do Q\n`);
  const objects = [
    Buffer.from("<< /Type /Catalog /Pages 2 0 R >>"),
    Buffer.from("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    Buffer.from(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${width} ${height}] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>`),
    Buffer.concat([Buffer.from(`<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length ${data.length} >>\nstream\n`), data, Buffer.from("\nendstream")]),
    Buffer.concat([Buffer.from(`<< /Length ${content.length} >>\nstream\n`), content, Buffer.from("endstream")]),
  ];
  const parts = [Buffer.from("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", "latin1")];
  const offsets = [];
  let size = parts[0].length;
  objects.forEach((body, i) => {
    offsets.push(size);
    const chunk = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), body, Buffer.from("\nendobj\n")]);
    parts.push(chunk);
    size += chunk.length;
  });
  const xref = [`xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`, ...offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`)].join("");
  parts.push(Buffer.from(`${xref}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${size}\n%%EOF\n`));
  return Buffer.concat(parts);
}
