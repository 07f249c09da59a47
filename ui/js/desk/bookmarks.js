// Bookmarks: places in a book kept with the reading records, at most
// DESK.bookmarkLimit per book, newest first, listed in a tool window from
// which the reader jumps back or removes one.

import { DESK, ITEM_DASH } from "../constants.js";
import { settings, saveSettings } from "../settings.js";
import { currentContent, localBook, currentChapterIndex } from "../reading-state.js";
import { storedPosition } from "../surface.js";
import { normaliseText } from "../normalise-text.js";
import { directoryAddress } from "../address.js";
import { openToolWindow } from "../tool-window.js";
import { message } from "../shell.js";
import { openLocalBook, showLocalChapter } from "../local-reading.js";
import { openWebPage } from "../web-reading.js";

/**
 * @typedef {{key: string, offset: number, excerpt: string, title: string, time: number,
 *   chapter?: number, url?: string}} Bookmark
 *   key: the position key of the chapter or page; chapter (local) or url (web) to go back
 */

/**
 * The book a content belongs to, as bookmarks name it: "local:" + path, or
 * "web:" + the book's address from the web history (the page's folder when
 * the history does not know it). Empty when nothing is open.
 * @param {import("../reading-state.js").ReadingContent} content
 * @param {import("../settings.js").ReaderSettings} record
 */
export function bookOf(content, record) {
  if (!content.key) return "";
  if (content.type === "local") return record.localBook?.path ? `local:${record.localBook.path}` : "";
  const url = content.key.slice("web:".length);
  const entry = (Array.isArray(record.webHistory) ? record.webHistory : []).find((e) => e?.url === url);
  return `web:${typeof entry?.bookKey === "string" && entry.bookKey !== "" ? entry.bookKey : directoryAddress(url)}`;
}

/**
 * The record's bookmarks of one book, as a list it may change (made when missing).
 * @param {import("../settings.js").ReaderSettings} record
 * @param {string} book
 * @returns {Bookmark[]}
 */
export function bookmarksOf(record, book) {
  const all = record.bookmarks;
  if (all === null || typeof all !== "object" || Array.isArray(all)) record.bookmarks = {};
  if (!Array.isArray(record.bookmarks[book])) record.bookmarks[book] = [];
  return record.bookmarks[book];
}

/**
 * Puts a bookmark first; one at the same place is replaced, and beyond the
 * limit the oldest are forgotten.
 * @param {Bookmark[]} list
 * @param {Bookmark} mark
 * @param {number} [limit]
 */
export function addTo(list, mark, limit = DESK.bookmarkLimit) {
  const same = list.findIndex((m) => m?.key === mark.key && m?.offset === mark.offset);
  if (same >= 0) list.splice(same, 1);
  list.unshift(mark);
  list.sort((a, b) => (Number(b?.time) || 0) - (Number(a?.time) || 0));
  if (list.length > limit) list.length = limit;
  return list;
}

/**
 * The rows of the bookmark list: number, excerpt, chapter and time.
 * @param {Bookmark[]} list
 * @param {(time: number) => string} [when]
 */
export function bookmarkItems(list, when = timeText) {
  return list.map((mark, index) => ({
    title: `${index + 1}. ${mark.excerpt}${ITEM_DASH}${mark.title} · ${when(mark.time)}`,
    value: index,
  }));
}

function timeText(time) {
  const d = new Date(Number(time) || 0);
  const two = (n) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/** Where bookmarks reach the clock, windows and the reading modules; tests swap it. */
export const bookmarkDeps = {
  now: () => Date.now(),
  message: (text, options) => message(text, options),
  openToolWindow: (...args) => openToolWindow(...args),
  openLocalBook: (path) => openLocalBook(path),
  showLocalChapter: (index, position) => showLocalChapter(index, position),
  openWebPage: (url) => openWebPage(url, true),
};

/** Keeps the place in view, with the characters from there and the time. */
export function addBookmark() {
  const content = currentContent;
  const book = bookOf(content, settings);
  if (!book) return false;
  const offset = storedPosition();
  const text = normaliseText(content.text ?? "");
  /** @type {Bookmark} */
  const mark = {
    key: content.key,
    offset,
    excerpt: text.substr(Math.min(offset, Math.max(0, text.length - 1)), DESK.bookmarkExcerpt),
    title:
      content.type === "local"
        ? (localBook?.title(currentChapterIndex()) ?? "")
        : (document.getElementById("webTitle")?.textContent ?? ""),
    time: bookmarkDeps.now(),
  };
  if (content.type === "local") mark.chapter = currentChapterIndex();
  else mark.url = content.key.slice("web:".length);
  addTo(bookmarksOf(settings, book), mark);
  saveSettings();
  return true;
}

/**
 * Goes back to a bookmark: its book opened if need be, its chapter or page at its place.
 * @param {string} book
 * @param {Bookmark} mark
 */
export async function goToBookmark(book, mark) {
  const deps = bookmarkDeps;
  const offset = Math.max(0, Math.round(Number(mark.offset) || 0));
  if (book.startsWith("local:")) {
    const path = book.slice("local:".length);
    if (settings.localBook?.path !== path || !localBook) {
      if (!(await deps.openLocalBook(path))) return false;
    }
    return deps.showLocalChapter(mark.chapter, offset);
  }
  if (typeof mark.url !== "string" || mark.url === "") return false;
  settings.positions[`web:${mark.url}`] = offset;
  return deps.openWebPage(mark.url);
}

/** Lists the book's bookmarks; a chosen one is jumped to, Delete removes one. */
export async function showBookmarks() {
  const deps = bookmarkDeps;
  const book = bookOf(currentContent, settings);
  for (;;) {
    const list = book ? bookmarksOf(settings, book) : [];
    if (list.length === 0) {
      await deps.message(DESK.noBookmarks, { title: DESK.bookmarksTitle, kind: "info" });
      return;
    }
    const result = await deps.openToolWindow(
      {
        type: "list",
        title: DESK.bookmarksTitle,
        hint: DESK.bookmarksHint(list.length),
        items: bookmarkItems(list),
        deletable: true,
      },
      DESK.bookmarksSize,
    );
    if (result?.cancelled) return;
    const value = result?.value;
    if (value !== null && typeof value === "object" && Number.isInteger(value.remove)) {
      // The list may have changed while the window was up: remove by identity.
      const mark = list[value.remove];
      if (mark) list.splice(list.indexOf(mark), 1);
      saveSettings();
      continue;
    }
    const mark = Number.isInteger(value) ? list[value] : undefined;
    if (mark) await goToBookmark(book, mark);
    return;
  }
}
