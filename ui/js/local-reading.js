// Reading local novels: opening a text file, showing one chapter at a time,
// the local history and the full-text search.

import * as shell from "./shell.js";
import { LOCAL, SMART_CHAPTERS } from "./constants.js";
import { settings, saveSettings } from "./settings.js";
import { render, showView, moveToEnd } from "./surface.js";
import {
  localBook,
  setLocalBook,
  setCurrentContent,
  makeContent,
  recordLocalHistory,
  supersedeLoad,
  currentContent,
  currentChapterIndex,
  beginLoad,
  ownsSurface,
} from "./reading-state.js";
import { errorText } from "./error-text.js";
import { openToolWindow, promptText } from "./tool-window.js";
import { splitBook, splitSmartChapters, exactChapterStarts, sameChapter } from "./smart-chapters.js";
import { findHits, hitItems } from "./book-search.js";
import { normalisedOffset } from "./normalise-text.js";

/** Where local reading reaches the core, dialogs and the clock; tests swap it. */
export const localDeps = {
  invoke: (command, args) => shell.invoke(command, args),
  fetchText: (address) => shell.fetchServedText(address),
  message: (text, options) => shell.message(text, options),
  openFileDialog: (options) => shell.openFileDialog(options),
  openToolWindow: (...args) => openToolWindow(...args),
  promptText: (...args) => promptText(...args),
  now: () => Date.now(),
};

/** Whether local books are split in the smart way (the option "智能提取正文"). */
const smartChapters = () => settings.smartExtraction === true;

/**
 * Reads and decodes a text file through the core; the text comes by its own
 * address, not inside the answer.
 * @returns {Promise<{path: string, name: string, text: string}>} rejects with the failure's text
 */
async function readBookFile(path) {
  const file = await localDeps.invoke("read_text_file", { path });
  let text;
  try {
    text = await localDeps.fetchText(file.textUrl);
  } catch {
    throw new Error(LOCAL.textLost);
  }
  return { path: file.path, name: file.name, text };
}

/**
 * The line where each chapter of a book begins, in the split it was made by.
 * @param {string} text the book's file text
 * @param {boolean} smart
 * @param {?{starts?: number[]}} [book] the book when it is already split that way
 */
function chapterStarts(text, smart, book = null) {
  if (!smart) return exactChapterStarts(text);
  return book?.starts ?? splitSmartChapters(text, "").starts;
}

/** Asks for a text file and opens it. */
export async function openLocalBookDialog() {
  const path = await localDeps.openFileDialog({
    title: LOCAL.dialogTitle,
    filters: [{ name: LOCAL.filterName, extensions: [...LOCAL.extensions] }],
  });
  if (path) await openLocalBook(path);
}

/**
 * Opens a local novel at the chapter its history entry names.
 * @param {string} path
 * @param {boolean} [silent] no error box
 * @returns {Promise<boolean>} true when the book is shown
 */
export async function openLocalBook(path, silent = false) {
  // The file is read off the main thread: whatever the user opens meanwhile wins.
  const request = beginLoad();
  let file;
  try {
    file = await readBookFile(path);
  } catch (error) {
    if (!ownsSurface(request)) return false;
    // A web load this open cut short must not leave its busy state behind.
    supersedeLoad();
    if (!silent) await localDeps.message(errorText(error), { title: LOCAL.openFailedTitle, kind: "error" });
    return false;
  }
  if (!ownsSurface(request)) return false;
  const smart = smartChapters();
  const book = splitBook(file.text, file.name, smart);
  setLocalBook(book);
  const history = Array.isArray(settings.localHistory) ? settings.localHistory : [];
  const entry = history.find((candidate) => candidate?.path === file.path);
  let chapterIndex = entry ? entry.chapterIndex : 0;
  // The entry names a chapter of the split that was in use when it was written.
  const entrySmart = entry?.smartChapters === true;
  if (entry && entrySmart !== smart && typeof chapterIndex === "number") {
    chapterIndex = sameChapter(chapterStarts(file.text, entrySmart), chapterStarts(file.text, smart, book), chapterIndex);
  }
  settings.localBook = { path: file.path, name: file.name, chapterIndex };
  settings.currentSource = { kind: "local", path: file.path };
  showLocalChapter(chapterIndex);
  return true;
}

/**
 * Shows one chapter of the loaded book, at its stored position or at the one given.
 * @param {any} index clamped to the book's chapters; not a number counts as 0
 * @param {number} [position] offset in the normalised chapter text to store first
 */
export function showLocalChapter(index, position = undefined) {
  const book = localBook;
  if (!book) return;
  let chapterIndex = typeof index === "number" && Number.isFinite(index) ? Math.trunc(index) : 0;
  chapterIndex = Math.min(book.chapters.length - 1, Math.max(0, chapterIndex));
  settings.localBook.chapterIndex = chapterIndex;
  recordLocalHistory(book.chapters[chapterIndex], localDeps.now());
  const chapter = book.chapters[chapterIndex];
  document.getElementById("localBookName").textContent =
    `${book.name} · 第 ${chapterIndex + 1}/${book.chapters.length} 章`;
  document.getElementById("localChapterTitle").textContent = chapter.title;
  const key = localKey(settings.localBook.path, chapterIndex, book);
  supersedeLoad();
  setCurrentContent(makeContent("local", key, chapter.text));
  if (position !== undefined) {
    const value = typeof position === "number" && Number.isFinite(position) ? Math.round(position) : 0;
    settings.positions[key] = Math.max(0, value);
  }
  showView("local");
  // Drawn first: whatever storage does, the new text is on screen.
  render();
  saveSettings();
}

/** The chapter before the current one, shown at its end, for paging back past a chapter's start. */
export function showPreviousChapterAtEnd() {
  const index = currentChapterIndex();
  if (!localBook || index <= 0) return;
  showLocalChapter(index - 1);
  moveToEnd();
}

/**
 * The position key of a local chapter; the smart view's text differs, so its
 * offsets have keys of their own.
 * @param {string} path
 * @param {number} index
 * @param {{smart?: boolean}} book
 */
export function localKey(path, index, book) {
  return `local:${path}:${index}${book.smart ? SMART_CHAPTERS.keySuffix : ""}`;
}

/**
 * Splits the open book again after the option "智能提取正文" changed and
 * moves to the chapter that holds the same place; each view keeps its own
 * positions. The file is read again rather than held in memory.
 * @returns {Promise<void>}
 */
export async function applyChapterOption() {
  const book = localBook;
  const path = settings.localBook?.path;
  const smart = smartChapters();
  if (!book || !path || Boolean(book.smart) === smart) return;
  let file;
  try {
    file = await readBookFile(path);
  } catch {
    // The file is gone: the book stays in the view it has until it is opened again.
    return;
  }
  if (localBook !== book || smartChapters() !== smart) return;
  const next = splitBook(file.text, file.name, smart);
  const index = sameChapter(chapterStarts(file.text, !smart), chapterStarts(file.text, smart, next), currentChapterIndex());
  setLocalBook(next);
  if (currentContent.type === "local") {
    showLocalChapter(index);
    return;
  }
  // A web page is shown: the history entry follows the view without moving up.
  settings.localBook.chapterIndex = index;
  const entry = settings.localHistory?.find((candidate) => candidate?.path === path);
  if (entry) {
    const lastOpenedAt = entry.lastOpenedAt;
    recordLocalHistory(next.chapters[index], lastOpenedAt);
  }
  saveSettings();
}

/** Searches the open book for a literal text and jumps to the chosen hit. */
export async function searchLocalBook() {
  const book = localBook;
  if (!book) {
    await localDeps.message(LOCAL.noBook, { title: LOCAL.searchTitle, kind: "info" });
    return;
  }
  const needle = await localDeps.promptText(LOCAL.promptTitle, LOCAL.promptText, "", "text");
  if (needle === null || needle === undefined || needle === "") return;
  const hits = findHits(book.chapters, needle);
  if (hits.length === 0) {
    await localDeps.message(`没有找到\u201c${needle}\u201d。`, { title: LOCAL.searchTitle, kind: "info" });
    return;
  }
  const request = {
    type: "list",
    title: LOCAL.resultsTitle,
    hint: `找到 ${hits.length} 处；最多显示 10 行，鼠标滚轮可连续滚动。`,
    pageSize: LOCAL.resultsPageSize,
    remotePages: true,
    totalCount: hits.length,
    items: hitItems(hits, 0),
  };
  const result = await localDeps.openToolWindow(request, LOCAL.resultsSize, (offset) => hitItems(hits, offset));
  const hit = Number.isInteger(result?.value) ? hits[result.value] : undefined;
  if (result?.cancelled || !hit) return;
  // A book opened meanwhile, even the same file again, is another book.
  if (localBook !== book) return;
  showLocalChapter(hit.chapter, normalisedOffset(book.chapters[hit.chapter].text, hit.offset));
}
