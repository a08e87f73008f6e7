// Animations made on the spot for the browser test: numbered 8-bit PNG frames of any size
// (a diagonal pattern that moves from frame to frame; with `clear`, index 0 see-through),
// which `vortica convert` turns into a GIF. Large sizes cost little to make: rows of long runs deflate and LZW-compress well.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { crc32, deflateSync } from "node:zlib";

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, "latin1");
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

export function palettedPng(width, height, frame, clear = false) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;   // bits per index
  header[9] = 3;   // colour type: palette
  const palette = Buffer.alloc(768);
  for (let i = 0; i < 256; i++) palette.set([i, 255 - i, (i * 7) & 255], i * 3);
  const rows = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (width + 1) + 1;   // after the row's filter byte (0: none)
    for (let x = 0; x < width; x++) rows[row + x] = ((x >> 6) + (y >> 6) + frame * 8) & 255;
  }
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk("IHDR", header),
    chunk("PLTE", palette), ...(clear ? [chunk("tRNS", Buffer.from([0]))] : []), chunk("IDAT", deflateSync(rows, { level: 1 })), chunk("IEND", Buffer.alloc(0))]);
}

// NAME_000.png ... in folder; returns the first one's path (the sequence's name).
export function writePngSequence(folder, name, width, height, frames, clear = false) {
  for (let frame = 0; frame < frames; frame++) {
    writeFileSync(join(folder, `${name}_${String(frame).padStart(3, "0")}.png`), palettedPng(width, height, frame, clear));
  }
  return join(folder, `${name}_000.png`);
}
