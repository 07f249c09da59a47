// A local novel is split into chapters at its heading lines.

import { LOCAL, TITLE_LENGTH } from "./constants.js";
import { WHITESPACE_CLASS, trimWhitespace, isWhitespaceCode, shortenText } from "./normalise-text.js";

const W = `[${WHITESPACE_CLASS}]`;
/** The numerals a chapter heading may carry, as a regular-expression class body. */
export const NUMERALS = "0-9一二三四五六七八九十百千万零〇两";
const REST = "[^\\u2028\\u2029]*";
// Leading and trailing whitespace are allowed here so that a line need not be
// trimmed before the test; the title is the trimmed line.
const HEADING = new RegExp(
  `^${W}*(?:第${W}*[${NUMERALS}]+${W}*[章节回卷部篇]${REST}|chapter${W}+[0-9]+${REST})${W}*$`,
  "i",
);

/**
 * Whether a line is a chapter heading.
 * @param {string} line
 */
export function isChapterHeading(line) {
  return HEADING.test(trimWhitespace(line));
}

/**
 * The name without its final extension, e.g. 第一卷 for 第一卷.txt.
 * @param {string} name
 */
export function stripExtension(name) {
  return String(name ?? "").replace(/\.[^.]+$/, "");
}

/**
 * @typedef {{title: string, text: string}} Chapter
 * @typedef {{name: string, chapters: Chapter[]}} LocalBook
 */

/**
 * Splits a decoded text file into chapters; text before the first heading
 * belongs to none.
 * @param {string} text
 * @param {string} name the file name, with extension
 * @returns {LocalBook}
 */
export function splitChapters(text, name) {
  const lines = String(text ?? "").split(/\r\n|\r|\n/);
  const chapters = [];
  let title = null;
  let from = 0;
  const close = (to) => {
    const body = trimWhitespace(lines.slice(from, to).join("\n"));
    chapters.push({ title, text: body || LOCAL.emptyChapter });
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    // A heading's first visible character is 第 or the c of chapter: most
    // lines are passed over without the pattern.
    let at = 0;
    while (at < line.length && isWhitespaceCode(line.charCodeAt(at))) at++;
    const first = line.charCodeAt(at) | 0x20;
    if (line.charCodeAt(at) !== 0x7b2c && first !== 0x63) continue;
    if (!HEADING.test(line)) continue;
    if (title !== null) close(i);
    title = shortenText(trimWhitespace(line), TITLE_LENGTH);
    from = i + 1;
  }
  if (title !== null) {
    close(lines.length);
  } else {
    chapters.push({ title: stripExtension(name) || LOCAL.untitled, text: trimWhitespace(lines.join("\n")) });
  }
  return { name, chapters };
}
