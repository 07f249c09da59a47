// The result list of a search over a local book (the core finds the hits).

import { LOCAL, ITEM_DASH } from "./constants.js";

/**
 * One hit as the core reports it: the chapter, the offset in its text (UTF-16
 * units), the chapter title and a short preview around the hit.
 * @typedef {{chapter: number, offset: number, title: string, preview: string}} SearchHit
 */

/**
 * A search's answer: the hits listed (the first ones in book order) and how
 * many the book holds in all, which may be more.
 * @typedef {{hits: SearchHit[], total: number}} SearchHits
 */

/** A count as the hint writes it, in groups of three digits: 6,333,333. */
const grouped = (count) => String(count).replace(/\B(?=(\d{3})+$)/g, ",");

/**
 * The results window's hint: how many hits, and how many of them are listed
 * when that is not all of them.
 * @param {number} total
 * @param {number} listed
 * @returns {string}
 */
export function hitsHint(total, listed) {
  return listed < total ? LOCAL.resultsHintBounded(grouped(total), grouped(listed)) : LOCAL.resultsHint(listed);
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
