// Pixels of a window as the display shows them, for tests that must see what
// is drawn (clipped glyphs, stray ink) rather than what the page reports.

import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { display } from "./harness.mjs";

const run = promisify(execFile);

/**
 * The window's area of the screen as raw RGB, one byte per channel.
 * @param {{x: number, y: number, width: number, height: number}} box logical pixels (scale 1 under Xvfb)
 * @returns {Promise<Buffer>}
 */
export async function capture(box) {
  const env = { ...process.env, ...(await display()) };
  const geometry = `${box.width}x${box.height}+${box.x}+${box.y}`;
  const { stdout } = await run("import", ["-window", "root", "-crop", geometry, "+repage", "-depth", "8", "rgb:-"], {
    env,
    encoding: "buffer",
    maxBuffer: 1 << 26,
  });
  if (stdout.length !== box.width * box.height * 3) {
    throw new Error(`a capture of ${geometry} gave ${stdout.length} bytes`);
  }
  return stdout;
}

/**
 * Captures once the picture has settled: two captures in a row are equal.
 * @param {{x: number, y: number, width: number, height: number}} box
 * @param {number} [limit] milliseconds
 */
export async function settledCapture(box, limit = 5000) {
  const end = Date.now() + limit;
  let previous = await capture(box);
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, 120));
    const next = await capture(box);
    if (next.equals(previous) || Date.now() > end) return next;
    previous = next;
  }
}

/**
 * For each pixel row, how many pixels differ clearly between two captures.
 * @param {Buffer} shot
 * @param {Buffer} blank the same area without the ink in question
 * @param {number} width
 * @returns {number[]}
 */
export function inkRows(shot, blank, width) {
  const rows = [];
  for (let y = 0; y * width * 3 < shot.length; y++) {
    let count = 0;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      const difference =
        Math.abs(shot[i] - blank[i]) + Math.abs(shot[i + 1] - blank[i + 1]) + Math.abs(shot[i + 2] - blank[i + 2]);
      if (difference > 30) count += 1;
    }
    rows.push(count);
  }
  return rows;
}
