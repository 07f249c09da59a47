// The chapter list of an open book, as the core sends it: one text, a line a
// chapter, "start TAB title", then (in the smart view, or wherever they
// differ) a line for each start of the exact split. Each start is written as
// its difference from the one before it in its run; a title's backslash,
// tab, carriage return and line break come as \\, \t, \r, \n. Read as it
// comes, a few milliseconds a turn, the next piece asked for meanwhile: a
// book of a million chapters never holds the page.

import { LOCAL } from "./constants.js";
import { nextTurn } from "./turns.js";

const ESCAPED = { t: "\t", r: "\r", n: "\n" };

/** @param {string} title */
function unescapeTitle(title) {
  return title.includes("\\") ? title.replace(/\\(.)/gs, (_, c) => ESCAPED[c] ?? c) : title;
}

/**
 * Reads a chapter list.
 * @param {AsyncIterable<string>|Iterable<string>} pieces the text in pieces, cut anywhere
 * @param {boolean} smart whether the exact split's starts follow (none when absent)
 * @returns {Promise<{chapters: import("./chapters.js").Chapter[], starts: number[], exactStarts: number[]}>}
 *   without exact starts of their own outside the smart view, `exactStarts` is `starts`
 */
export async function readChapterList(pieces, smart) {
  const chapters = [];
  const starts = [];
  const exact = [];
  let start = 0;
  let exactStart = 0;
  let inChapters = true;
  let broken = false;
  const step = (text, from, end) => {
    const value = Number(text.slice(from, end));
    broken ||= !Number.isFinite(value) || from === end;
    return value;
  };
  // One line, text.slice(from, end); the chapters' lines come first, each with a tab.
  const take = (text, from, end) => {
    if (inChapters) {
      const tab = text.indexOf("\t", from);
      if (tab >= 0 && tab < end) {
        starts.push((start += step(text, from, tab)));
        chapters.push({ title: unescapeTitle(text.slice(tab + 1, end)) });
        return;
      }
      inChapters = false;
    }
    exact.push((exactStart += step(text, from, end)));
  };
  const source = pieces[Symbol.asyncIterator]?.() ?? pieces[Symbol.iterator]();
  let coming = source.next();
  let carry = "";
  let turnStart = performance.now();
  for (;;) {
    const { value: piece, done } = await coming;
    if (done) break;
    coming = source.next();
    turnStart = performance.now();
    const text = carry + piece;
    let from = 0;
    let lines = 0;
    for (let end = text.indexOf("\n"); end >= 0; end = text.indexOf("\n", from)) {
      take(text, from, end);
      from = end + 1;
      if (++lines % 256 === 0 && performance.now() - turnStart > LOCAL.listTurnMs) {
        await nextTurn();
        turnStart = performance.now();
      }
    }
    carry = text.slice(from);
  }
  if (carry !== "") take(carry, 0, carry.length);
  if (broken) throw new Error(LOCAL.textLost);
  return { chapters, starts, exactStarts: smart || exact.length > 0 ? exact : starts };
}
