// The reading state, in one place: what the surface shows, the open local
// book, and which load owns the surface. The reading modules change it only
// through these functions; the persisted part lives in the settings record.

import { LOCAL } from "./constants.js";
import { settings } from "./settings.js";
import { sortNewestFirst, findOrAppend } from "./reading-history.js";

/**
 * What the surface shows.
 * @typedef {{type: "web"|"local", key: string, text: string, nextPageURL: string,
 *   nextChapterURL: string, previousPageURL: string, previousChapterURL: string,
 *   catalogURL: string}} ReadingContent
 */

/**
 * A new content; identity matters, so every open makes a fresh one.
 * @param {"web"|"local"} type
 * @param {string} key
 * @param {string} text
 * @param {Partial<ReadingContent>} [links]
 * @returns {ReadingContent}
 */
export function makeContent(type, key, text, links = {}) {
  return {
    type,
    key,
    text,
    nextPageURL: links.nextPageURL ?? "",
    nextChapterURL: links.nextChapterURL ?? "",
    previousPageURL: links.previousPageURL ?? "",
    previousChapterURL: links.previousChapterURL ?? "",
    catalogURL: links.catalogURL ?? "",
  };
}

/**
 * The current content. Replaced whole (never edited into another text) by
 * `setCurrentContent`, so that waiting operations can compare identity.
 * @type {ReadingContent}
 */
export let currentContent = makeContent("web", "", "");

/** @param {ReadingContent} content */
export function setCurrentContent(content) {
  currentContent = content;
}

/**
 * The open local novel, or null. Replaced whole by each open.
 * @type {?import("./chapters.js").LocalBook}
 */
export let localBook = null;

/** @param {?import("./chapters.js").LocalBook} book */
export function setLocalBook(book) {
  localBook = book;
}

/** Whether a local book is loaded. */
export function hasLocalBook() {
  return localBook !== null;
}

/** The chapter index stored for the local book (0 when unset). */
export function currentChapterIndex() {
  const index = settings.localBook?.chapterIndex;
  return typeof index === "number" && Number.isFinite(index) ? index : 0;
}

/** Whether a next page or chapter is known for the current content. */
export function hasNextChapter() {
  const content = currentContent;
  // A book whose list is still coming may go on: the step waits for the list.
  if (content.type === "local") {
    return localBook !== null && (localBook.count === null || currentChapterIndex() < localBook.count - 1);
  }
  return Boolean(content.nextPageURL || content.nextChapterURL);
}

/** Whether a previous page or chapter is known for the current content. */
export function hasPreviousChapter() {
  const content = currentContent;
  if (content.type === "local") return currentChapterIndex() > 0;
  return Boolean(content.previousPageURL || content.previousChapterURL);
}

/**
 * Updates the local history entry of the open book (or adds one) and moves
 * it to the top. The caller saves.
 * @param {?{title: string}} [chapter] by default the current chapter
 * @param {number} [now] the time to record
 */
export function recordLocalHistory(chapter = localBook ? { title: localBook.title(currentChapterIndex()) } : null, now = Date.now()) {
  const book = settings.localBook;
  if (!book?.path) return;
  if (!Array.isArray(settings.localHistory)) settings.localHistory = [];
  const entry = findOrAppend(settings.localHistory, (candidate) => candidate.path === book.path, { path: book.path });
  entry.name = book.name;
  entry.chapterIndex = currentChapterIndex();
  entry.chapterTitle = chapter?.title || LOCAL.untitled;
  entry.chapterCount = localBook ? (localBook.count ?? entry.chapterCount ?? 1) : 1;
  // The index counts chapters of the split in use; smart chapters are another count.
  if (localBook?.smart) entry.smartChapters = true;
  else delete entry.smartChapters;
  entry.lastOpenedAt = now;
  sortNewestFirst(settings.localHistory);
}

// ---- which load owns the surface ---------------------------------------------

let loadGeneration = 0;

/** Shows or clears the page's loading state. */
export function setLoading(on) {
  globalThis.document?.body.classList.toggle("loading", on);
}

/**
 * A load starts and owns the surface until another starts or something else
 * takes the surface.
 * @returns {number} the load's token
 */
export function beginLoad() {
  loadGeneration += 1;
  return loadGeneration;
}

/**
 * Whether the load of this token still owns the surface.
 * @param {number} token
 */
export function ownsSurface(token) {
  return loadGeneration === token;
}

/** The token of the newest load, for waits that need no load of their own. */
export function currentLoad() {
  return loadGeneration;
}

/**
 * Something other than a load now owns the surface: a load still under way
 * must not replace it when it answers.
 */
export function supersedeLoad() {
  loadGeneration += 1;
  setLoading(false);
}
