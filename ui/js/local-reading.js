// Reading local novels: opening a text file, showing one chapter at a time,
// the local history and the full-text search.

import * as shell from "./shell.js";
import { LOCAL } from "./constants.js";
import { settings, saveSettings } from "./settings.js";
import { render, showView, moveToEnd } from "./surface.js";
import {
  localBook,
  setLocalBook,
  setCurrentContent,
  makeContent,
  recordLocalHistory,
  supersedeLoad,
} from "./reading-state.js";
import { errorText } from "./error-text.js";
import { openToolWindow, promptText } from "./tool-window.js";
import { splitChapters } from "./chapters.js";
import { findHits, hitItems } from "./book-search.js";
import { normalisedOffset } from "./normalise-text.js";

/** Where local reading reaches the core, dialogs and the clock; tests swap it. */
export const localDeps = {
  invoke: (command, args) => shell.invoke(command, args),
  message: (text, options) => shell.message(text, options),
  openFileDialog: (options) => shell.openFileDialog(options),
  openToolWindow: (...args) => openToolWindow(...args),
  promptText: (...args) => promptText(...args),
  now: () => Date.now(),
};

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
  let file;
  try {
    file = await localDeps.invoke("read_text_file", { path });
  } catch (error) {
    if (!silent) await localDeps.message(errorText(error), { title: LOCAL.openFailedTitle, kind: "error" });
    return false;
  }
  setLocalBook(splitChapters(file.text, file.name));
  const history = Array.isArray(settings.localHistory) ? settings.localHistory : [];
  const entry = history.find((candidate) => candidate?.path === file.path);
  const chapterIndex = entry ? entry.chapterIndex : 0;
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
  const key = `local:${settings.localBook.path}:${chapterIndex}`;
  supersedeLoad();
  setCurrentContent(makeContent("local", key, chapter.text));
  if (position !== undefined) {
    const value = typeof position === "number" && Number.isFinite(position) ? Math.round(position) : 0;
    settings.positions[key] = Math.max(0, value);
  }
  showView("local");
  saveSettings();
  render();
}

/** The chapter before the current one, shown at its end, for paging back past a chapter's start. */
export function showPreviousChapterAtEnd() {
  const index = currentChapterIndex();
  if (!localBook || index <= 0) return;
  showLocalChapter(index - 1);
  moveToEnd();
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
