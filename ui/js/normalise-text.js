// The reading surface shows a chapter as one continuous run of text; every
// stored offset counts UTF-16 code units of that normalised form.

/**
 * The whitespace that normalisation collapses, as a regular-expression class
 * body. Spelled out so that it never depends on an engine's idea of `\s`.
 */
export const WHITESPACE_CLASS =
  "\\u0009-\\u000D\\u0020\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000\\uFEFF";

const RUNS = new RegExp(`[${WHITESPACE_CLASS}]+`, "g");

/**
 * Whether one UTF-16 code unit is whitespace in the reader's sense.
 * @param {number} code
 */
export function isWhitespaceCode(code) {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/**
 * Removes whitespace at both ends.
 * @param {string} text
 * @returns {string}
 */
export function trimWhitespace(text) {
  let start = 0;
  let end = text.length;
  while (start < end && isWhitespaceCode(text.charCodeAt(start))) start++;
  while (end > start && isWhitespaceCode(text.charCodeAt(end - 1))) end--;
  return start === 0 && end === text.length ? text : text.slice(start, end);
}

/**
 * Every whitespace run becomes one blank; whitespace at both ends goes.
 * @param {string} text
 * @returns {string}
 */
export function normaliseText(text) {
  return trimWhitespace(String(text ?? "").replace(RUNS, " "));
}

/**
 * Where a character of the raw text lands in the normalised text.
 * @param {string} raw a raw chapter text
 * @param {number} offset an offset into it (UTF-16 code units)
 * @returns {number} the same character's offset in `normaliseText(raw)`
 */
export function normalisedOffset(raw, offset) {
  const before = raw.slice(0, Math.max(0, offset)).replace(RUNS, " ");
  // Trailing whitespace stays: it is the blank in front of the character.
  return before.charCodeAt(0) === 0x20 ? before.length - 1 : before.length;
}

/**
 * The text itself when it has at most `limit` characters (UTF-16 units);
 * else its start and "…", `limit` units in all, never cutting a surrogate
 * pair. Keeps headings and titles from files and pages bounded.
 * @param {string} text
 * @param {number} limit
 */
export function shortenText(text, limit) {
  const value = String(text ?? "");
  if (value.length <= limit) return value;
  if (limit <= 0) return "";
  let end = limit - 1;
  const last = value.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return `${value.slice(0, end)}\u2026`;
}
