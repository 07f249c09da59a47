// Pieces of the chapter rules that the page's smart split builds on. The
// exact split of a local novel at its heading lines is the core's
// (open_local_book), which hands the page one chapter at a time.

/** The numerals a chapter heading may carry, as a regular-expression class body. */
export const NUMERALS = "0-9一二三四五六七八九十百千万零〇两";

/**
 * The name without its final extension, e.g. 第一卷 for 第一卷.txt.
 * @param {string} name
 */
export function stripExtension(name) {
  return String(name ?? "").replace(/\.[^.]+$/, "");
}

/**
 * @typedef {{title: string, text?: string}} Chapter the text only where the page holds it
 * @typedef {{name: string, smart: boolean, chapters: Chapter[], starts: number[], exactStarts: number[],
 *   chapterText: (index: number) => Promise<string>,
 *   findHits: (needle: string) => Promise<import("./book-search.js").SearchHit[]>,
 *   close: () => void}} LocalBook
 *   `starts`: the line where each chapter begins; `exactStarts`: the same for the exact split
 */
