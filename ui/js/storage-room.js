// When storage refuses the record, room is made by forgetting the oldest
// things first: reading positions of the books read longest ago, then the
// oldest history entries. What is being read now is never forgotten.

import { localBookOfKey, localBookPrefix } from "./position-key.js";

const time = (entry) => {
  const value = Number(entry?.lastOpenedAt);
  return Number.isFinite(value) ? value : 0;
};

const isEntry = (entry) => entry !== null && typeof entry === "object";

/** The position keys of the text open now, which are kept to the end. */
function currentKeys(record) {
  const source = record.currentSource;
  const web = source?.kind === "web" && typeof source.url === "string" ? `web:${source.url}` : null;
  const path = record.localBook?.path;
  const local = typeof path === "string" ? localBookPrefix(path) : null;
  return (key) => key === web || (local !== null && key.startsWith(local));
}

/**
 * The book each stored position belongs to and when it was last read: the
 * history entry of its book, or no book and time 0 (forgotten first).
 */
function positionBooks(record) {
  const local = new Map();
  for (const entry of Array.isArray(record.localHistory) ? record.localHistory : []) {
    if (isEntry(entry) && typeof entry.path === "string") local.set(localBookPrefix(entry.path), time(entry));
  }
  const web = (Array.isArray(record.webHistory) ? record.webHistory : []).filter(isEntry);
  return (key) => {
    if (key.startsWith("local:")) {
      const book = localBookOfKey(key);
      return local.has(book) ? { book, age: local.get(book) } : { book: "", age: 0 };
    }
    const url = key.slice("web:".length);
    let found = { book: "", age: 0 };
    for (const entry of web) {
      const ofBook =
        entry.url === url || (typeof entry.bookKey === "string" && entry.bookKey !== "" && url.startsWith(entry.bookKey));
      if (ofBook && (found.book === "" || time(entry) > found.age)) found = { book: `web:${entry.bookKey}`, age: time(entry) };
    }
    return found;
  };
}

/**
 * Removes every item of the `count` oldest groups; items of no group ("")
 * form one group of their own.
 */
function dropOldestGroups(items, place, count, remove) {
  const groups = new Map();
  for (const item of items) {
    const { book, age } = place(item);
    const group = groups.get(book) ?? { age, items: [] };
    group.age = Math.max(group.age, age);
    group.items.push(item);
    groups.set(book, group);
  }
  const oldest = [...groups.values()].sort((a, b) => a.age - b.age).slice(0, count);
  for (const group of oldest) group.items.forEach(remove);
}

/**
 * Forgets the oldest things, in place: while other positions are stored,
 * those of the `count` books read longest ago; then the bookmarks of the
 * `count` books bookmarked longest ago; then the `count` oldest history
 * entries. Callers grow `count` between tries, so a record of any
 * size needs few tries and little more is forgotten than needed.
 * @param {import("./settings.js").ReaderSettings} record
 * @param {number} [count]
 * @returns {boolean} false when nothing is left to forget
 */
export function forgetOldest(record, count = 1) {
  const isCurrent = currentKeys(record);
  const positions = record.positions !== null && typeof record.positions === "object" ? record.positions : {};
  const droppable = Object.keys(positions).filter((key) => !isCurrent(key));
  if (droppable.length > 0) {
    dropOldestGroups(droppable, positionBooks(record), count, (key) => delete positions[key]);
    return true;
  }
  if (forgetOldestBookmarks(record, count)) return true;
  const currentPath = record.localBook?.path;
  const currentUrl = record.currentSource?.kind === "web" ? record.currentSource.url : undefined;
  const isCurrentEntry = (entry) =>
    (currentPath !== undefined && entry.path === currentPath) || (currentUrl !== undefined && entry.url === currentUrl);
  const entries = [];
  for (const name of ["localHistory", "webHistory"]) {
    if (!Array.isArray(record[name])) continue;
    for (const entry of record[name]) {
      if (!isEntry(entry) || !isCurrentEntry(entry)) entries.push(entry);
    }
  }
  if (entries.length === 0) return false;
  const gone = new Set();
  let n = 0;
  dropOldestGroups(entries, (entry) => ({ book: String(n++), age: time(entry) }), count, (entry) => gone.add(entry));
  for (const name of ["localHistory", "webHistory"]) {
    if (Array.isArray(record[name])) record[name] = record[name].filter((entry) => !gone.has(entry));
  }
  return true;
}

/**
 * Forgets the bookmarks of the `count` books other than the one being read
 * whose newest bookmark is oldest.
 * @returns {boolean} false when no other book has bookmarks
 */
function forgetOldestBookmarks(record, count) {
  const marks = record.bookmarks;
  if (marks === null || typeof marks !== "object" || Array.isArray(marks)) return false;
  const current = new Set();
  if (typeof record.localBook?.path === "string") current.add(`local:${record.localBook.path}`);
  const url = record.currentSource?.kind === "web" ? record.currentSource.url : undefined;
  for (const entry of Array.isArray(record.webHistory) ? record.webHistory : []) {
    if (isEntry(entry) && url !== undefined && entry.url === url) current.add(`web:${entry.bookKey}`);
  }
  const others = Object.keys(marks).filter((book) => !current.has(book));
  if (others.length === 0) return false;
  const newest = (book) => Math.max(0, ...(Array.isArray(marks[book]) ? marks[book] : []).map((m) => Number(m?.time) || 0));
  others.sort((a, b) => newest(a) - newest(b));
  for (const book of others.slice(0, count)) delete marks[book];
  return true;
}
