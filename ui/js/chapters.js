// Local novels as the page holds them: the core splits a book (exactly, or
// in the smart way) and hands the page its chapter list and one chapter at
// a time; both splits give the line where each chapter starts.

/**
 * The chapter of one split that holds the place where a chapter of the
 * other split begins.
 * @param {Starts} fromStarts the line where each chapter of one split begins
 * @param {Starts} toStarts the same for the other split
 * @param {number} index a chapter index into fromStarts
 * @returns {number} an index into toStarts
 */
export function sameChapter(fromStarts, toStarts, index) {
  const line = fromStarts.length > 0 ? fromStarts.at(Math.min(fromStarts.length - 1, Math.max(0, index | 0))) : 0;
  let low = 0;
  let high = toStarts.length - 1;
  // The last chapter that starts at or before the line.
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (toStarts.at(middle) <= line) low = middle;
    else high = middle - 1;
  }
  return low;
}

/**
 * @typedef {{length: number, at: (index: number) => number}} Starts an array of numbers, or anything read like one by `at`
 * @typedef {{title: string, text?: string}} Chapter the text only where the page holds it
 * @typedef {{name: string, smart: boolean, count: ?number, listed: Promise<boolean>, title: (index: number) => string,
 *   chapters: Chapter[], starts: Starts, exactStarts: Starts,
 *   chapterText: (index: number) => Promise<string>,
 *   findHits: (needle: string) => Promise<import("./book-search.js").SearchHits>,
 *   close: () => void}} LocalBook
 *   `count` chapters, each one's title by `title(index)`; null until `listed`, which an EPUB may
 *   answer after its first chapter (true when that chapter is another in the whole book's split), and
 *   until then only the first chapter's title is known; `chapters`, every one as a value, is made
 *   when first asked for (a book may have a million); `starts`: the line where each chapter begins;
 *   `exactStarts`: the same for the exact split
 */
