// The result list of a search over a local book (the core finds the hits).

import { LOCAL, ITEM_DASH } from "./constants.js";

/**
 * One hit as the core reports it: the chapter, the offset in its text (UTF-16
 * units), the chapter title and a short preview around the hit.
 * @typedef {{chapter: number, offset: number, title: string, preview: string}} SearchHit
 */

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
