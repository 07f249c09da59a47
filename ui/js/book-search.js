// Literal full-text search over a local book's raw chapter texts.

import { LOCAL, ITEM_DASH } from "./constants.js";
import { normaliseText } from "./normalise-text.js";

/**
 * @typedef {{chapter: number, offset: number, title: string, preview: string}} SearchHit
 */

/**
 * Every non-overlapping occurrence of a text, chapter by chapter.
 * @param {{title: string, text: string}[]} chapters
 * @param {string} needle used exactly as given
 * @returns {SearchHit[]}
 */
export function findHits(chapters, needle) {
  const hits = [];
  if (!needle) return hits;
  chapters.forEach((chapter, index) => {
    const text = chapter.text;
    for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) {
      const from = Math.max(0, at - LOCAL.previewBefore);
      const to = Math.min(text.length, at + needle.length + LOCAL.previewAfter);
      hits.push({ chapter: index, offset: at, title: chapter.title, preview: normaliseText(text.slice(from, to)) });
    }
  });
  return hits;
}

/**
 * The list items for the hits from an offset, one page long.
 * @param {SearchHit[]} hits
 * @param {number} offset
 * @param {number} [count]
 * @returns {{title: string, value: number}[]}
 */
export function hitItems(hits, offset, count = LOCAL.resultsPageSize) {
  return hits.slice(offset, offset + count).map((hit, i) => ({
    title: `${offset + i + 1}. ${hit.title}${ITEM_DASH}${hit.preview}`,
    value: offset + i,
  }));
}
