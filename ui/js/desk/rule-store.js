// Where a reader's own chapter rule of each local book is kept: the record's
// `chapterRules`, by the book's path. Kept apart so that local reading can
// ask for a book's rule without the rule window's module.

/**
 * The book's own rule, or "" for the built-in headings.
 * @param {import("../settings.js").ReaderSettings} record
 * @param {string} path
 */
export function ruleFor(record, path) {
  const rules = record.chapterRules;
  const rule = rules !== null && typeof rules === "object" ? rules[path] : undefined;
  return typeof rule === "string" ? rule : "";
}

/**
 * Keeps a book's rule; an empty one goes back to the built-in headings.
 * @param {import("../settings.js").ReaderSettings} record
 * @param {string} path
 * @param {string} rule
 */
export function setRule(record, path, rule) {
  if (record.chapterRules === null || typeof record.chapterRules !== "object" || Array.isArray(record.chapterRules)) {
    record.chapterRules = {};
  }
  if (rule === "") delete record.chapterRules[path];
  else record.chapterRules[path] = rule;
}

/** What ruleKeySuffix gives, as a pattern. */
export const RULE_KEY_PATTERN = ":rule-[0-9a-z]+";

/**
 * What a rule adds to a chapter's position key: its chapters are not the
 * built-in ones, and another rule gives others again.
 * @param {string} rule
 */
export function ruleKeySuffix(rule) {
  if (!rule) return "";
  let hash = 0x811c9dc5;
  for (let i = 0; i < rule.length; i++) hash = Math.imul(hash ^ rule.charCodeAt(i), 0x01000193) >>> 0;
  return `:rule-${hash.toString(36)}`;
}
