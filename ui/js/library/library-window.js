// The "离线书库" window: every book the library holds with its counts, and
// for a chosen book what can be done with it.

import { LIBRARY, ITEM_DASH } from "../constants.js";
import { settings, saveSettings } from "../settings.js";
import { errorText } from "../error-text.js";
import { openWebPage } from "../web-reading.js";
import { libraryDeps } from "./library-deps.js";
import { libraryRecord } from "./library-options.js";
import { cacheBook } from "./cache-book.js";
import { exportBook } from "./export-book.js";
import { currentProgress, watchProgress } from "./progress.js";

/**
 * @typedef {{book: string, title: string, catalogUrl: string, smart: boolean, stored: number,
 *   total: number, failed: number, bytes: number, updatedAt: number}} LibraryBook
 */

/** 1536 as "1.5 KB": the size a reader compares at a glance. */
export function sizeText(bytes) {
  const value = Math.max(0, Number(bytes) || 0);
  if (value < 1024) return `${Math.round(value)} B`;
  if (value < 1024 * 1024) return `${(value / 1024).toFixed(1)} KB`;
  if (value < 1024 * 1024 * 1024) return `${(value / 1024 / 1024).toFixed(1)} MB`;
  return `${(value / 1024 / 1024 / 1024).toFixed(2)} GB`;
}

const two = (n) => String(n).padStart(2, "0");

/** A time as "2026-12-16 20:37", in the reader's own time zone. */
export function dateText(ms) {
  if (!(Number(ms) > 0)) return LIBRARY.neverUpdated;
  const d = new Date(Number(ms));
  return `${LIBRARY.updated}${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;
}

/**
 * One book's line: counts, size, last update and, while it caches, the
 * progress with speed and time left.
 * @param {LibraryBook} book
 * @param {?object} progress the book's `library_progress` entry
 */
export function bookDetail(book, progress) {
  const parts = [LIBRARY.stored(book.stored, book.total)];
  if (book.failed > 0) parts.push(LIBRARY.failed(book.failed));
  parts.push(sizeText(book.bytes), dateText(book.updatedAt));
  if (progress?.state === "running" || progress?.state === "paused") {
    const label = progress.state === "running" ? LIBRARY.running : LIBRARY.paused;
    parts.push(label(progress.done, progress.total));
    if (progress.failed > 0) parts.push(LIBRARY.failed(progress.failed));
    if (progress.state === "running" && progress.speed > 0) parts.push(LIBRARY.speed(progress.speed));
    if (progress.state === "running" && progress.etaSeconds > 0) parts.push(LIBRARY.eta(progress.etaSeconds));
  }
  return parts.join(LIBRARY.detailSeparator);
}

/**
 * The library window's list request.
 * @param {LibraryBook[]} books
 * @param {object[]} progress
 */
export function libraryRequestOf(books, progress) {
  const byBook = new Map((Array.isArray(progress) ? progress : []).map((entry) => [entry?.book, entry]));
  return {
    type: "list",
    title: LIBRARY.title,
    hint: books.length === 0 ? LIBRARY.empty : LIBRARY.hint(books.length),
    searchable: true,
    items: books.map((book, index) => ({
      title: `${index + 1}. ${book.title || book.book}${ITEM_DASH}${bookDetail(book, byBook.get(book.book))}`,
      value: index,
    })),
  };
}

/**
 * What can be done with a book, as list items; pause, resume and cancel only
 * while its queue runs or waits.
 * @param {LibraryBook} book
 * @param {?object} progress
 */
export function actionItemsOf(book, progress) {
  const a = LIBRARY.actions;
  const items = [{ title: a.open, value: "open" }];
  if (progress?.state === "running") items.push({ title: a.pause, value: "pause" }, { title: a.cancel, value: "cancel" });
  else if (progress?.state === "paused") items.push({ title: a.resume, value: "resume" }, { title: a.cancel, value: "cancel" });
  else if (book.stored < book.total || book.total === 0) items.push({ title: a.cache, value: "cache" });
  if (book.failed > 0 || progress?.failed > 0) items.push({ title: a.retry, value: "retry" });
  items.push(
    { title: a.check, value: "check" },
    { title: a.exportTxt, value: "txt" },
    { title: a.exportEpub, value: "epub" },
    { title: a.remove, value: "remove" },
  );
  return items;
}

async function fail(error) {
  await libraryDeps.message(errorText(error), { title: LIBRARY.failedTitle, kind: "error" });
}

/** The chapter to open a book at: the one read last, else its first stored one. */
async function openingAddress(book) {
  const entry = settings.webHistory?.find((candidate) => candidate?.bookKey === book.book);
  if (entry?.url) return entry.url;
  if (!book.catalogUrl) return "";
  const catalog = await libraryDeps.invoke("library_catalog", { url: book.catalogUrl, smart: book.smart === true });
  return catalog?.chapters?.[0]?.url ?? "";
}

async function checkBook(book) {
  const entry = settings.webHistory?.find((candidate) => candidate?.bookKey === book.book);
  const pageUrl = entry?.url ?? "";
  const [result] = await libraryDeps.invoke("library_check_updates", {
    books: [{ book: book.book, catalogUrl: book.catalogUrl || book.book, smart: book.smart === true, pageUrl }],
  });
  if (result?.error) throw new Error(result.error);
  if (pageUrl !== "" && Number.isInteger(result?.newChapters)) {
    const record = libraryRecord();
    record.updates = { ...(record.updates ?? {}), [book.book]: { pageUrl, count: result.newChapters } };
    saveSettings();
  }
  const count = Number.isInteger(result?.newChapters) ? result.newChapters : 0;
  await libraryDeps.message(`${book.title}${LIBRARY.newChapters(count)}`, { title: LIBRARY.checkTitle, kind: "info" });
}

async function confirmRemove(book) {
  const result = await libraryDeps.openToolWindow(
    {
      type: "list",
      title: LIBRARY.confirmTitle(book.title || book.book),
      hint: "",
      items: [
        { title: LIBRARY.confirmNo, value: false },
        { title: LIBRARY.confirmYes, value: true },
      ],
    },
    LIBRARY.actionSize,
  );
  return !result?.cancelled && result?.value === true;
}

/**
 * Carries out one action on a book.
 * @param {LibraryBook} book
 * @param {string} action a value of `actionItemsOf`
 * @returns {Promise<boolean>} whether the library window should show again
 */
export async function runBookAction(book, action) {
  const deps = libraryDeps;
  try {
    switch (action) {
      case "open": {
        const address = await openingAddress(book);
        if (address === "") await deps.message(LIBRARY.openFailed, { title: LIBRARY.title, kind: "info" });
        else await openWebPage(address, true);
        return false;
      }
      case "cache":
        await cacheBook({ book: book.book, catalogUrl: book.catalogUrl, title: book.title });
        return true;
      case "pause":
      case "resume":
      case "cancel":
      case "retry":
        await deps.invoke("library_control", { book: book.book, action });
        await watchProgress();
        return true;
      case "check":
        await checkBook(book);
        return true;
      case "txt":
      case "epub":
        await exportBook(book, action);
        return false;
      case "remove":
        if (!(await confirmRemove(book))) return true;
        await deps.invoke("library_delete_book", { book: book.book });
        return true;
      default:
        return false;
    }
  } catch (error) {
    await fail(error);
    return false;
  }
}

let open = false;

/** Shows the library; a chosen book offers its actions; returns when done. */
export async function showLibraryWindow() {
  if (open) return;
  open = true;
  try {
    for (;;) {
      let books;
      try {
        books = await libraryDeps.invoke("library_books", {});
      } catch (error) {
        await fail(error);
        return;
      }
      books = Array.isArray(books) ? books : [];
      const progress = await currentProgress();
      if (progress.some((entry) => entry?.state === "running")) void watchProgress();
      const chosen = await libraryDeps.openToolWindow(libraryRequestOf(books, progress), LIBRARY.size);
      const book = Number.isInteger(chosen?.value) ? books[chosen.value] : undefined;
      if (chosen?.cancelled || !book) return;
      const entry = progress.find((candidate) => candidate?.book === book.book);
      const action = await libraryDeps.openToolWindow(
        { type: "list", title: book.title || book.book, hint: bookDetail(book, entry), items: actionItemsOf(book, entry) },
        LIBRARY.actionSize,
      );
      if (action?.cancelled || typeof action?.value !== "string") continue;
      if (!(await runBookAction(book, action.value))) return;
    }
  } finally {
    open = false;
  }
}
