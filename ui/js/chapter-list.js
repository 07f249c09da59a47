// The chapter list of an open book, as the core sends it: one text, a line a
// chapter, "start TAB title", then (in the smart view, or wherever they
// differ) a line for each start of the exact split. Each start is written as
// its difference from the one before it in its run; a title's backslash,
// tab, carriage return and line break come as \\, \t, \r, \n. Read as it
// comes, a few milliseconds a turn, the next piece asked for meanwhile: a
// book of a million chapters never holds the page. Numbers go into typed
// arrays and a title stays where it is in the text until it is asked for: a
// million small values to collect would hold the page for the collector.

import { LOCAL } from "./constants.js";
import { nextTurn } from "./turns.js";

const ESCAPED = { t: "\t", r: "\r", n: "\n" };

/** @param {string} title */
function unescapeTitle(title) {
  return title.includes("\\") ? title.replace(/\\(.)/gs, (_, c) => ESCAPED[c] ?? c) : title;
}

/** A growing list of numbers in one typed array. */
function numbers(room) {
  let values = new Float64Array(Math.max(16, room));
  let length = 0;
  return {
    push(value) {
      if (length === values.length) {
        const more = new Float64Array(values.length * 2);
        more.set(values);
        values = more;
      }
      values[length++] = value;
    },
    get length() {
      return length;
    },
    done: () => values.subarray(0, length),
  };
}

/**
 * @typedef {{count: number, title: (index: number) => string, starts: Float64Array, exactStarts: Float64Array}} ChapterList
 *   `title(index)`: the chapter's title ("" past the end); `starts`: the line where each chapter begins;
 *   `exactStarts`: the same for the exact split (outside the smart view, without starts of their own, `starts`)
 */

/**
 * Reads a chapter list.
 * @param {AsyncIterable<string>|Iterable<string>} pieces the text in pieces, cut anywhere
 * @param {boolean} smart whether the exact split's starts follow (none when absent)
 * @param {number} [expected] how many chapters there should be, to make room at once
 * @returns {Promise<ChapterList>} rejects with LOCAL.textLost for a broken list, or with the failure of `pieces`
 */
export async function readChapterList(pieces, smart, expected = 0) {
  const room = Number.isSafeInteger(expected) && expected > 0 ? expected : 16;
  const starts = numbers(room);
  const exact = numbers(smart ? room : 16);
  // Where each title is: which text, from where, how long.
  let textOf = new Uint32Array(room);
  let titleAt = new Uint32Array(room);
  let titleLength = new Uint32Array(room);
  const texts = [];
  let start = 0;
  let exactStart = 0;
  let inChapters = true;
  let broken = false;
  const step = (text, from, end) => {
    const value = Number(text.slice(from, end));
    broken ||= !Number.isFinite(value) || from === end;
    return value;
  };
  const grow = (array) => {
    const more = new Uint32Array(array.length * 2);
    more.set(array);
    return more;
  };
  // One line, text.slice(from, end); the chapters' lines come first, each with a tab.
  const take = (text, from, end) => {
    if (inChapters) {
      const tab = text.indexOf("\t", from);
      if (tab >= 0 && tab < end) {
        const index = starts.length;
        starts.push((start += step(text, from, tab)));
        if (index === titleAt.length) [textOf, titleAt, titleLength] = [grow(textOf), grow(titleAt), grow(titleLength)];
        textOf[index] = texts.length - 1;
        titleAt[index] = tab + 1;
        titleLength[index] = end - tab - 1;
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
        ? unescapeTitle(texts[textOf[index]].slice(titleAt[index], titleAt[index] + titleLength[index]))
        : "",
    starts: chapterStarts,
    exactStarts: smart || exact.length > 0 ? exact.done() : chapterStarts,
  };
}
