// New chapters (追更): each web-history book's catalog is fetched and the
// chapters after the reader's position are counted; on demand, and at start
// at most once every few hours.

import { LIBRARY } from "../constants.js";
import { settings, saveSettings } from "../settings.js";
import { errorText } from "../error-text.js";
import { libraryDeps } from "./library-deps.js";
import { libraryOptions, libraryOn, libraryRecord } from "./library-options.js";
import { cacheBook } from "./cache-book.js";

/**
 * The books `library_check_updates` is asked about: one per web-history
 * entry, with the chapter read last as the position.
 * @param {object[]} history
 * @param {boolean} smart
 */
export function booksToCheck(history, smart) {
  const books = [];
  const seen = new Set();
  for (const entry of Array.isArray(history) ? history : []) {
    const book = typeof entry?.bookKey === "string" ? entry.bookKey : "";
    if (book === "" || seen.has(book)) continue;
    seen.add(book);
    books.push({ book, catalogUrl: book, smart, pageUrl: typeof entry.url === "string" ? entry.url : "" });
  }
  return books;
}

/**
 * How many new chapters stand after a history entry's chapter, as last
 * checked; 0 when unknown or when the reader has moved on since.
 * @param {object} entry a web history entry
 * @param {object} [record] the settings record
 */
export function newChaptersOf(entry, record = settings) {
  const found = record?.library?.updates?.[entry?.bookKey];
  if (!found || found.pageUrl !== entry?.url) return 0;
  return Number.isInteger(found.count) && found.count > 0 ? found.count : 0;
}

/**
 * Whether the start-up check is due.
 * @param {number} now
 */
export function updateCheckDue(now) {
  const hours = libraryOptions().updateHours;
  if (!libraryOn() || !(hours > 0)) return false;
  const last = Number(settings.library?.lastUpdateCheck) || 0;
  return now - last >= hours * 3600 * 1000;
}

/**
 * Checks every web-history book and records the counts; with the option on,
 * books with new chapters are queued for caching.
 * @param {{silent?: boolean}} [options] silent: no error box (the start-up check)
 * @returns {Promise<{book: string, newChapters: ?number, error?: string}[]>}
 */
export async function checkUpdates({ silent = false } = {}) {
  const deps = libraryDeps;
  const books = booksToCheck(settings.webHistory, settings.smartExtraction === true);
  if (books.length === 0) {
    if (!silent) await deps.message(LIBRARY.checkNone, { title: LIBRARY.checkTitle, kind: "info" });
    return [];
  }
  let results;
  try {
    results = await deps.invoke("library_check_updates", { books });
  } catch (error) {
    if (!silent) await deps.message(errorText(error), { title: LIBRARY.checkTitle, kind: "error" });
    return [];
  }
  const record = libraryRecord();
  const updates = record.updates !== null && typeof record.updates === "object" ? { ...record.updates } : {};
  const asked = new Map(books.map((book) => [book.book, book]));
  for (const result of Array.isArray(results) ? results : []) {
    const book = asked.get(result?.book);
    if (!book) continue;
    if (Number.isInteger(result.newChapters)) updates[book.book] = { pageUrl: book.pageUrl, count: result.newChapters };
    else delete updates[book.book];
  }
  record.updates = updates;
  record.lastUpdateCheck = deps.now();
  saveSettings();
  if (libraryOptions().cacheNew) {
    for (const result of results) {
      if (!(result?.newChapters > 0)) continue;
      const entry = settings.webHistory.find((candidate) => candidate?.bookKey === result.book);
      await cacheBook({ book: result.book, catalogUrl: result.book, title: entry?.bookTitle || result.book }).catch(() => {});
    }
  }
  return results;
}

/** The start-up check, when it is due; never a box. */
export async function checkUpdatesIfDue() {
  if (updateCheckDue(libraryDeps.now())) await checkUpdates({ silent: true });
}
