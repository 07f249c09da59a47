// Both reading histories hold one entry per book, newest first.

/**
 * Sorts a history list newest first, in place; equal times keep their order
 * and an entry without a time counts as 0.
 * @param {object[]} list
 * @returns {object[]} the same list
 */
export function sortNewestFirst(list) {
  const time = (entry) => {
    const value = Number(entry?.lastOpenedAt);
    return Number.isFinite(value) ? value : 0;
  };
  return list.sort((a, b) => time(b) - time(a));
}

/**
 * The entry a predicate finds, or a new one appended with the given fields.
 * @param {object[]} list
 * @param {(entry: object) => boolean} matches
 * @param {object} fields the identity of a new entry
 */
export function findOrAppend(list, matches, fields) {
  let entry = list.find((candidate) => candidate !== null && typeof candidate === "object" && matches(candidate));
  if (!entry) {
    entry = { ...fields };
    list.push(entry);
  }
  return entry;
}
