// Smart chapters for local books: a table of contents inside the file, body
// sentences that start like a heading, repeated headings, the front matter
// and hard-wrapped lines. The exact split is the core's; this module builds
// on the pieces in chapters.js.

import { LOCAL, SMART_CHAPTERS as SMART } from "./constants.js";
import { NUMERALS, stripExtension } from "./chapters.js";
import { WHITESPACE_CLASS, trimWhitespace, isWhitespaceCode } from "./normalise-text.js";

const W = `[${WHITESPACE_CLASS}]`;
const REST = "([^\\u2028\\u2029]*)";
const NUMBER = `[${NUMERALS}０-９壹贰叁肆伍陆柒捌玖拾佰仟]+`;
const ROMAN = "[ivxlcdm]+";
const WORDS =
  "one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty";
const LATIN_NUMBER = `([0-9]+|${ROMAN}(?![a-z])|(?:${WORDS})(?![a-z]))`;
// What may follow a bare heading word: the end, a blank or a separator.
const AFTER_WORD = `(?=$|[${WHITESPACE_CLASS}：:·．.、\\-—])`;

// Every pattern is tried on a trimmed line; the last group is the title's rest.
const NUMBERED = new RegExp(`^第${W}*(${NUMBER})${W}*([章节回卷部篇])${REST}$`);
const LATIN_CHAPTER = new RegExp(`^chapter${W}+${LATIN_NUMBER}${REST}$`, "i");
const SPECIAL = new RegExp(`^(序章|楔子|引子|尾声|后记|番外|终章)篇?${W}*(${NUMBER})?${AFTER_WORD}${REST}$`);
const LATIN_SPECIAL = new RegExp(`^(prologue|epilogue)(?![a-z])()${REST}$`, "i");
const VOLUME = new RegExp(`^卷${W}*(${NUMBER})${AFTER_WORD}${REST}$`);
const HALF_VOLUME = new RegExp(`^([上中下])[卷部]${AFTER_WORD}${REST}$`);
const LATIN_VOLUME = new RegExp(`^(?:volume|book|part)${W}+${LATIN_NUMBER}${REST}$`, "i");

const DIGITS = { 零: 0, 〇: 0, 一: 1, 壹: 1, 二: 2, 两: 2, 贰: 2, 三: 3, 叁: 3, 四: 4, 肆: 4, 五: 5, 伍: 5, 六: 6, 陆: 6, 七: 7, 柒: 7, 八: 8, 捌: 8, 九: 9, 玖: 9 };
const UNITS = { 十: 10, 拾: 10, 百: 100, 佰: 100, 千: 1000, 仟: 1000 };
const ROMAN_VALUES = { i: 1, v: 5, x: 10, l: 50, c: 100, d: 500, m: 1000 };
const WORD_VALUES = Object.fromEntries(WORDS.split("|").map((word, i) => [word, i + 1]));

// A line ending in one of these ends its sentence; a wrap never joins it.
const SENTENCE_END = new Set([..."。！？!?….”’」』）)】》〉\"'"].map((c) => c.charCodeAt(0)));
// Marks that a title never ends with: the sentence goes on.
const CONTINUING = new Set([..."，、；：,;"].map((c) => c.charCodeAt(0)));
const CLOSING = new Set([..."”’」』）)】》〉\"'"].map((c) => c.charCodeAt(0)));
const FULL_STOP = "。";
// A heading, a volume line or a special heading starts with one of these.
const HEADING_STARTS = "第卷序楔引尾后番终上中下cpevbCPEVB";
// Character classes by UTF-16 code unit: a table is much faster than a set per line.
const STARTS_HEADING = 1;
const ENDS_SENTENCE = 2;
const CLASS = new Uint8Array(0x10000);
for (const c of HEADING_STARTS) CLASS[c.charCodeAt(0)] |= STARTS_HEADING;
for (const code of SENTENCE_END) CLASS[code] |= ENDS_SENTENCE;

const TEXT = 0;
const BLANK = 1;
const HEADING = 2;
const VOLUME_LINE = 3;
const DROPPED = 4;

/**
 * The value of a heading number: ASCII or full-width digits, or Chinese
 * numerals with or without units (十二, 一〇一, 两百零一), or a Roman numeral
 * or an English number word.
 * @param {string} text
 * @returns {number} NaN when it is none of these
 */
export function numberValue(text) {
  const ascii = text.replace(/[０-９]/g, (c) => String(c.charCodeAt(0) - 0xff10));
  if (/^[0-9]+$/.test(ascii)) return Number(ascii);
  const lower = ascii.toLowerCase();
  if (lower in WORD_VALUES) return WORD_VALUES[lower];
  if (/^[ivxlcdm]+$/.test(lower)) {
    let total = 0;
    for (let i = 0; i < lower.length; i++) {
      const value = ROMAN_VALUES[lower[i]];
      total += value < (ROMAN_VALUES[lower[i + 1]] ?? 0) ? -value : value;
    }
    return total;
  }
  if (![...ascii].some((c) => c in UNITS || c === "万")) {
    // Numerals written digit by digit: 一〇一.
    let value = 0;
    for (const c of ascii) {
      if (!(c in DIGITS)) return NaN;
      value = value * 10 + DIGITS[c];
    }
    return value;
  }
  let total = 0;
  let section = 0;
  let digit = 0;
  for (const c of ascii) {
    if (c in DIGITS) digit = DIGITS[c];
    else if (c in UNITS) {
      section += (digit || 1) * UNITS[c];
      digit = 0;
    } else if (c === "万") {
      total += (section + digit) * 10000;
      section = 0;
      digit = 0;
    } else return NaN;
  }
  return total + section + digit;
}

/** A number's part of a heading key: its value, or the text when it has none. */
function numberKey(text) {
  const value = numberValue(text);
  return Number.isNaN(value) ? text : String(value);
}

/** Columns of one UTF-16 code unit: CJK text and its punctuation count two. */
function isWide(code) {
  return code >= 0x2e80 || (code >= 0x2010 && code < 0x2070);
}

/**
 * What a trimmed line is as a heading, or null.
 * @param {string} title the trimmed line
 * @returns {?{key: string, same: string, volume: boolean, chapter: boolean}}
 *   key names the number (unit and value); same adds the title's words;
 *   a volume line groups chapters; an exact 第…卷 line may also be a chapter
 */
function readHeading(title) {
  let match = NUMBERED.exec(title);
  let key;
  let volume = false;
  let chapter = true;
  if (match) {
    key = `${match[2]}${numberKey(match[1])}`;
    volume = match[2] === "卷" || match[2] === "部";
  } else if ((match = LATIN_CHAPTER.exec(title))) {
    key = `chapter${numberKey(match[1].toLowerCase())}`;
  } else if ((match = SPECIAL.exec(title) || LATIN_SPECIAL.exec(title))) {
    key = `${match[1].toLowerCase()}${match[2] ? numberKey(match[2]) : ""}`;
  } else if ((match = VOLUME.exec(title) || HALF_VOLUME.exec(title) || LATIN_VOLUME.exec(title))) {
    key = `volume${match[1]}`;
    volume = true;
    chapter = false;
  } else {
    return null;
  }
  const rest = match[match.length - 1].replace(new RegExp(`${W}|^[：:·．.、\\-—]+`, "g"), "");
  return { key, same: `${key}|${rest}`, volume, chapter };
}

/**
 * Whether a heading candidate reads as a sentence of the body.
 * @param {string} title the trimmed line
 */
function readsAsSentence(title) {
  if (title.includes(FULL_STOP)) return true;
  if (CONTINUING.has(title.charCodeAt(title.length - 1))) return true;
  return columnsReach(title, 0, title.length, SMART.maxHeadingColumns + 1);
}

/** Whether the columns of line[from, to) reach a limit. */
function columnsReach(line, from, to, limit) {
  if (to - from >= limit) return true;
  if ((to - from) * 2 < limit) return false;
  let columns = 0;
  for (let i = from; i < to; i++) {
    columns += isWide(line.charCodeAt(i)) ? 2 : 1;
    if (columns >= limit) return true;
  }
  return false;
}

function columns(line, from, to) {
  let count = 0;
  for (let i = from; i < to; i++) count += isWide(line.charCodeAt(i)) ? 2 : 1;
  return count;
}

/**
 * The lines of a text, each with its kind and its visible span.
 * @param {string} text
 */
function readLines(text) {
  const lines = String(text ?? "").split(/\r\n|\r|\n/);
  const count = lines.length;
  const kind = new Uint8Array(count);
  const start = new Uint32Array(count);
  const end = new Uint32Array(count);
  // Text lines that end mid-sentence: the wrap candidates.
  const open = new Uint8Array(count);
  /** @type {Map<number, NonNullable<ReturnType<typeof readHeading>> & {title: string}>} */
  const headings = new Map();
  let openLines = 0;
  let textLines = 0;
  for (let i = 0; i < count; i++) {
    const line = lines[i];
    let a = 0;
    let b = line.length;
    while (a < b && isWhitespaceCode(line.charCodeAt(a))) a++;
    if (a === b) {
      kind[i] = BLANK;
      continue;
    }
    while (b > a && isWhitespaceCode(line.charCodeAt(b - 1))) b--;
    start[i] = a;
    end[i] = b;
    const first = line.charCodeAt(a);
    if (CLASS[first] & STARTS_HEADING) {
      const title = line.slice(a, b);
      const heading = readHeading(title);
      if (heading) {
        headings.set(i, { ...heading, title });
        kind[i] = HEADING;
        continue;
      }
    }
    textLines++;
    if (!(CLASS[line.charCodeAt(b - 1)] & ENDS_SENTENCE)) {
      open[i] = 1;
      openLines++;
    }
  }
  return { lines, kind, start, end, open, headings, openLines, textLines };
}

/**
 * The wrap width of a hard-wrapped file in columns, or 0 when lines are not
 * wrapped: many lines end mid-sentence, nearly all of them at the wrap width.
 */
function wrapWidth(book) {
  const { lines, start, end, open, openLines, textLines } = book;
  if (openLines === 0 || openLines < textLines * SMART.wrappedShare) return 0;
  const step = Math.max(1, Math.floor(openLines / SMART.widthSample));
  const widths = [];
  for (let i = 0, seen = 0; i < open.length; i++) {
    if (open[i] === 1 && seen++ % step === 0) widths.push(columns(lines[i], start[i], end[i]));
  }
  // Short unpunctuated lines (verse, signatures) sit below; the wrapped ones make the top.
  widths.sort((x, y) => x - y);
  const width = widths[Math.floor((widths.length - 1) * SMART.wrapPercentile)];
  if (width < SMART.minWrapColumns) return 0;
  const cut = widths.length - widths.findIndex((w) => w >= width * SMART.fullLineShare);
  return cut * 2 >= widths.length ? width : 0;
}

/**
 * Decides which heading candidates stay: sentences and lines that continue a
 * wrapped paragraph go back to the text.
 */
function rejectSentences(book, isCut) {
  const { kind, headings } = book;
  for (const [i, heading] of headings) {
    const continues = i > 0 && kind[i - 1] === TEXT && book.open[i - 1] === 1 && isCut(i - 1);
    if (continues || readsAsSentence(heading.title)) {
      headings.delete(i);
      kind[i] = TEXT;
      const last = heading.title.charCodeAt(heading.title.length - 1);
      if (!SENTENCE_END.has(last)) book.open[i] = 1;
    }
  }
}

/**
 * Drops tables of contents: runs of headings with only blank lines between
 * them, most of whose numbers come again later. A run is cut where a number
 * repeats inside it, for the body often starts right after its contents.
 */
function dropContents(book) {
  const { kind, headings } = book;
  const lastSeen = new Map();
  for (const [i, heading] of headings) if (heading.chapter && !heading.volume) lastSeen.set(heading.key, i);
  const lines = [...headings.keys()];
  let k = 0;
  while (k < lines.length) {
    // One segment: consecutive candidates, no text between, no number twice.
    const segment = [lines[k]];
    const keys = new Set();
    const first = headings.get(lines[k]);
    if (!first.volume) keys.add(first.key);
    let next = k + 1;
    for (; next < lines.length; next++) {
      const line = lines[next];
      let onlyBlank = true;
      for (let j = segment[segment.length - 1] + 1; j < line && onlyBlank; j++) onlyBlank = kind[j] === BLANK;
      if (!onlyBlank) break;
      const heading = headings.get(line);
      if (!heading.volume) {
        if (keys.has(heading.key)) break;
        keys.add(heading.key);
      }
      segment.push(line);
    }
    const last = segment[segment.length - 1];
    let entries = 0;
    let again = 0;
    for (const line of segment) {
      const heading = headings.get(line);
      if (heading.volume) continue;
      entries++;
      if ((lastSeen.get(heading.key) ?? -1) > last) again++;
    }
    if (again >= SMART.minContentsEntries && again * 2 >= entries) {
      for (let j = segment[0]; j <= last; j++) {
        kind[j] = DROPPED;
        headings.delete(j);
      }
    }
    k = next;
  }
}

/**
 * A volume line followed by a chapter heading names the volume, not a
 * chapter; one followed by text is a chapter when the exact split makes it
 * one, and text otherwise. Returns the volume title for each chapter line
 * that opens a volume.
 */
function resolveVolumes(book) {
  const { kind, headings } = book;
  const volumeOf = new Map();
  for (const [i, heading] of headings) {
    if (!heading.volume) continue;
    let j = i + 1;
    while (j < kind.length && kind[j] === BLANK) j++;
    const next = headings.get(j);
    if (next && next.chapter && !next.volume) {
      kind[i] = VOLUME_LINE;
      volumeOf.set(j, heading.title);
      headings.delete(i);
    } else if (!heading.chapter) {
      kind[i] = TEXT;
      headings.delete(i);
    }
  }
  return volumeOf;
}

/** Consecutive headings with the same number and title make one chapter. */
function dropRepeats(book) {
  const { kind, headings } = book;
  let previous = null;
  for (const [i, heading] of headings) {
    if (previous !== null && previous.same === heading.same) {
      kind[i] = DROPPED;
      headings.delete(i);
    } else {
      previous = heading;
    }
  }
}

/**
 * The text of lines[from, to) with wrapped lines joined: nothing between two
 * CJK characters, one blank between Latin words; other lines keep their LF.
 */
function joinLines(book, from, to, isCut) {
  const { lines, kind, start, end, open } = book;
  // Concatenation builds a rope that is flattened once; faster here than an array join.
  let text = "";
  let pending = "";
  for (let i = from; i < to; i++) {
    const k = kind[i];
    if (k === DROPPED || k === VOLUME_LINE || k === HEADING) continue;
    const line = lines[i];
    const next = i + 1;
    const joins =
      k === TEXT &&
      open[i] === 1 &&
      next < to &&
      kind[next] === TEXT &&
      start[next] === 0 &&
      isCut(i);
    if (joins) {
      const last = end[i];
      text += pending + (last === line.length ? line : line.slice(0, last));
      pending = isWide(line.charCodeAt(last - 1)) || isWide(lines[next].charCodeAt(0)) ? "" : " ";
    } else {
      text += pending + line;
      pending = "\n";
    }
  }
  return trimWhitespace(text);
}

/** Whether front matter holds prose rather than a title page of short lines. */
function holdsProse(book, to) {
  const { lines, kind, start, end } = book;
  let count = 0;
  for (let i = 0; i < to; i++) {
    if (kind[i] !== TEXT) continue;
    count++;
    const line = lines[i];
    if (count > SMART.titlePageLines) return true;
    if (SENTENCE_END.has(line.charCodeAt(end[i] - 1)) && !CLOSING.has(line.charCodeAt(end[i] - 1))) return true;
    if (columnsReach(line, start[i], end[i], SMART.titlePageColumns + 1)) return true;
  }
  return false;
}
/**
 * @typedef {{title: string, text: string}} Chapter
 * @typedef {{name: string, chapters: Chapter[], smart: true, starts: number[]}} SmartBook
 *   starts: the line where each chapter begins, to find the same place in the other split
 */

/**
 * Splits a decoded text file into chapters in the smart way: tables of
 * contents and body sentences are not chapters, repeated headings make one,
 * front matter with prose is a first chapter, wrapped lines are joined.
 * @param {string} text
 * @param {string} name the file name, with extension
 * @returns {SmartBook}
 */
export function splitSmartChapters(text, name) {
  const book = readLines(text);
  const width = wrapWidth(book);
  const cutAt = Math.ceil(width * SMART.fullLineShare);
  const { lines, start, end } = book;
  const isCut = width === 0 ? () => false : (i) => columnsReach(lines[i], start[i], end[i], cutAt);
  rejectSentences(book, isCut);
  dropContents(book);
  const volumeOf = resolveVolumes(book);
  dropRepeats(book);

  const headingLines = [...book.headings.keys()];
  const chapters = [];
  const starts = [];
  if (headingLines.length === 0) {
    chapters.push({ title: stripExtension(name) || LOCAL.untitled, text: joinLines(book, 0, lines.length, isCut) });
    starts.push(0);
    return { name, chapters, starts, smart: true };
  }
  const firstLine = headingLines[0];
  if (holdsProse(book, firstLine)) {
    chapters.push({ title: SMART.prefaceTitle, text: joinLines(book, 0, firstLine, isCut) });
    starts.push(0);
  }
  headingLines.forEach((line, n) => {
    const to = n + 1 < headingLines.length ? headingLines[n + 1] : lines.length;
    const heading = book.headings.get(line);
    const volume = volumeOf.get(line);
    const body = joinLines(book, line + 1, to, isCut);
    chapters.push({ title: volume ? `${volume} ${heading.title}` : heading.title, text: body || LOCAL.emptyChapter });
    starts.push(line);
  });
  return { name, chapters, starts, smart: true };
}

/**
 * The chapter of one split that holds the place where a chapter of the
 * other split begins.
 * @param {number[]} fromStarts
 * @param {number[]} toStarts
 * @param {number} index a chapter index into fromStarts
 * @returns {number} an index into toStarts
 */
export function sameChapter(fromStarts, toStarts, index) {
  const line = fromStarts[Math.min(fromStarts.length - 1, Math.max(0, index | 0))] ?? 0;
  let low = 0;
  let high = toStarts.length - 1;
  // The last chapter that starts at or before the line.
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (toStarts[middle] <= line) low = middle;
    else high = middle - 1;
  }
  return low;
}
