// The keys reading positions are stored under. A local chapter's key is its
// book's prefix, the chapter's index, then what changes the chapter's
// offsets: the smart view, a reader's own chapter rule.
import { SMART_CHAPTERS } from "./constants.js";
import { ruleKeySuffix, RULE_KEY_PATTERN } from "./desk/rule-store.js";

/**
 * What every position key of a local book starts with.
 * @param {string} path
 */
export function localBookPrefix(path) {
  return `local:${path}:`;
}

/**
 * The position key of a local chapter; the smart view's text differs, so its
 * offsets have keys of their own.
 * @param {string} path
 * @param {number} index
 * @param {{smart?: boolean, rule?: string}} book
 */
export function localKey(path, index, book) {
  return `${localBookPrefix(path)}${index}${book.smart ? SMART_CHAPTERS.keySuffix : ""}${ruleKeySuffix(book.rule)}`;
}

// A path may hold ":", so the book is found from the key's end.
const CHAPTER_PART = new RegExp(`:\\d+(?:${SMART_CHAPTERS.keySuffix})?(?:${RULE_KEY_PATTERN})?$`);

/**
 * The book prefix of a local position key (as localBookPrefix gives it).
 * @param {string} key
 */
export function localBookOfKey(key) {
  const chapter = CHAPTER_PART.exec(key);
  return chapter ? key.slice(0, chapter.index + 1) : key.slice(0, key.lastIndexOf(":") + 1);
}
