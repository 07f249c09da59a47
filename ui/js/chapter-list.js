// The chapter list of an open book, as the core sends it: one text, a line a
// chapter, "start TAB title", then (in the smart view, or wherever they
// differ) a line for each start of the exact split. Each start is written as
// its difference from the one before it in its run; a title's backslash,
// tab, carriage return and line break come as \\, \t, \r, \n. Read as it
// comes, a few milliseconds a turn, the next piece asked for meanwhile: a
// book of a million chapters never holds the page. Numbers go into typed
// segments and a title stays where it is in the text until it is asked for: a
// million small values to collect would hold the page for the collector.

import { LOCAL } from "./constants.js";
import { nextTurn } from "./turns.js";

const ESCAPED = { t: "\t", r: "\r", n: "\n" };

/** @param {string} title */
function unescapeTitle(title) {
  return title.includes("\\") ? title.replace(/\\(.)/gs, (_, c) => ESCAPED[c] ?? c) : title;
}

// Numbers are kept in fixed segments, never in one large array grown by
// copying: a large allocation may make the collector run then, holding the page.
const SEGMENT_BITS = 14;
const SEGMENT = 1 << SEGMENT_BITS;

/**
 * A growing list of numbers in typed segments.
 * @param {Float64ArrayConstructor|Uint32ArrayConstructor} Type
 */
function numbers(Type) {
  const segments = [];
  let length = 0;
  const at = (index) => {
    const i = index < 0 ? index + length : index;
    return i >= 0 && i < length ? segments[i >> SEGMENT_BITS][i & (SEGMENT - 1)] : undefined;
  };
  return {
    /** @param {number} value */
    push(value) {
      if ((length & (SEGMENT - 1)) === 0) segments.push(new Type(SEGMENT));
      segments[length >> SEGMENT_BITS][length & (SEGMENT - 1)] = value;
      length += 1;
    },
    at,
    get length() {
      return length;
    },
    /** @returns {import("./chapters.js").Starts} */
    done: () => ({ length, at }),
  };
}

/**
 * @typedef {{count: number, title: (index: number) => string, starts: import("./chapters.js").Starts,
 *   exactStarts: import("./chapters.js").Starts}} ChapterList
 *   `title(index)`: the chapter's title ("" past the end); `starts`: the line where each chapter begins;
 *   `exactStarts`: the same for the exact split (outside the smart view, without starts of their own, `starts`)
 */

/**
 * Reads a chapter list.
 * @param {AsyncIterable<string>|Iterable<string>} pieces the text in pieces, cut anywhere
 * @param {boolean} smart whether the exact split's starts follow (none when absent)
 * @returns {Promise<ChapterList>} rejects with LOCAL.textLost for a broken list, or with the failure of `pieces`
 */
export async function readChapterList(pieces, smart) {
  const starts = numbers(Float64Array);
  const exact = numbers(Float64Array);
  // Where each title is: which text, from where, how long.
  const textOf = numbers(Uint32Array);
  const titleAt = numbers(Uint32Array);
  const titleLength = numbers(Uint32Array);
  const texts = [];
  let start = 0;
  let exactStart = 0;
  let inChapters = true;
  let broken = false;
  // A start's step, read in place: no string for each line, no garbage for the collector.
  const step = (text, from, end) => {
    let at = from;
    const sign = text.charCodeAt(at) === 45 ? (at++, -1) : 1;
    broken ||= at === end;
    let value = 0;
    for (; at < end; at++) {
      const digit = text.charCodeAt(at) - 48;
      if (digit < 0 || digit > 9) {
        broken = true;
        return 0;
      }
      value = value * 10 + digit;
    }
    return sign * value;
  };
  // One line, text.slice(from, end); the chapters' lines come first, each with a tab.
  const take = (text, from, end) => {
    if (inChapters) {
      const tab = text.indexOf("\t", from);
      if (tab >= 0 && tab < end) {
        starts.push((start += step(text, from, tab)));
        textOf.push(texts.length - 1);
        titleAt.push(tab + 1);
        titleLength.push(end - tab - 1);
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
    const first = text.indexOf("\n");
    if (first >= 0) texts.push(text);
    let from = 0;
    let lines = 0;
    for (let end = first; end >= 0; end = text.indexOf("\n", from)) {
      take(text, from, end);
      from = end + 1;
      if (++lines % 256 === 0 && performance.now() - turnStart > LOCAL.listTurnMs) {
        await nextTurn();
        turnStart = performance.now();
      }
    }
    // The unfinished line goes on in the next piece; the titles before it stay with this text.
    carry = text.slice(from);
  }
  if (carry !== "") {
    texts.push(carry);
    take(carry, 0, carry.length);
  }
  if (broken) throw new Error(LOCAL.textLost);
  const count = starts.length;
  const chapterStarts = starts.done();
  return {
    count,
    title: (index) =>
      index >= 0 && index < count
        ? unescapeTitle(texts[textOf.at(index)].slice(titleAt.at(index), titleAt.at(index) + titleLength.at(index)))
        : "",
    starts: chapterStarts,
    exactStarts: smart || exact.length > 0 ? exact.done() : chapterStarts,
  };
}
