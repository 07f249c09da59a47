// "缓存全本…": the book shown goes into the core's download queue.

import { LIBRARY } from "../constants.js";
import { settings } from "../settings.js";
import { currentContent } from "../reading-state.js";
import { directoryAddress, fallbackBookTitle } from "../address.js";
import { errorText } from "../error-text.js";
import { libraryDeps } from "./library-deps.js";
import { watchProgress } from "./progress.js";

/**
 * The book a web content belongs to, as the library names it.
 * @param {{type: string, catalogURL?: string}} content
 * @param {string} url the page's address
 * @param {object[]} history the web history
 * @returns {?{book: string, catalogUrl: string, title: string}} null for local content or no address
 */
export function bookOfContent(content, url, history) {
  if (content?.type !== "web" || typeof url !== "string" || url === "") return null;
  const catalogUrl = content.catalogURL ?? "";
  const book = catalogUrl || directoryAddress(url);
  const entry = Array.isArray(history) ? history.find((candidate) => candidate?.bookKey === book) : undefined;
  return { book, catalogUrl, title: entry?.bookTitle || fallbackBookTitle(url) };
}

/**
 * Queues every chapter of a book the library lacks and starts the counter.
 * @param {{book: string, catalogUrl: string, title: string}} book
 * @returns {Promise<boolean>} whether anything was queued
 */
export async function cacheBook(book) {
  const deps = libraryDeps;
  if (!book?.catalogUrl) {
    await deps.message(LIBRARY.cacheNoCatalog, { title: LIBRARY.cacheTitle, kind: "info" });
    return false;
  }
  let answer;
  try {
    answer = await deps.invoke("library_cache_book", {
      book: book.book,
      catalogUrl: book.catalogUrl,
      smart: settings.smartExtraction === true,
      title: book.title,
    });
  } catch (error) {
    await deps.message(errorText(error), { title: LIBRARY.cacheTitle, kind: "error" });
    return false;
  }
  if (!(answer?.queued > 0)) {
    await deps.message(LIBRARY.cacheAllStored(answer?.total ?? 0), { title: LIBRARY.cacheTitle, kind: "info" });
    return false;
  }
  await watchProgress();
  return true;
}

/** "缓存全本…" for the book shown. */
export function cacheCurrentBook() {
  return cacheBook(bookOfContent(currentContent, settings.url, settings.webHistory));
}
