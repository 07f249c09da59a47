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
  currentContent,
  currentChapterIndex,
  beginLoad,
  ownsSurface,
} from "./reading-state.js";
import { errorText } from "./error-text.js";
import { openToolWindow, promptText } from "./tool-window.js";
import { sameChapter } from "./chapters.js";
import { readChapterList } from "./chapter-list.js";
import { hitItems, hitsHint } from "./book-search.js";
import { normalisedOffset } from "./normalise-text.js";
import { ruleFor } from "./desk/rule-store.js";
import { localKey } from "./position-key.js";

/** Where local reading reaches the core, dialogs and the clock; tests swap it. */
export const localDeps = {
  invoke: (command, args) => shell.invoke(command, args),
  fetchText: (address) => shell.fetchServedText(address),
  textPieces: (address) => shell.servedPieces(address),
  message: (text, options) => shell.message(text, options),
  openFileDialog: (options) => shell.openFileDialog(options),
  openToolWindow: (...args) => openToolWindow(...args),
  promptText: (...args) => promptText(...args),
  now: () => Date.now(),
};

/** Whether local books are split in the smart way (the option "智能提取正文"). */
const smartChapters = () => settings.smartExtraction === true;

/**
 * A text the core keeps for one taking.
 * @param {string} address
 * @returns {Promise<string>} rejects with the failure's text
 */
async function takeText(address) {
  try {
    return await localDeps.fetchText(address);
  } catch {
    throw new Error(LOCAL.textLost);
  }
}

/**
 * The chapter list an open's answer (or the listing that follows it) points to.
 * @param {any} listing {count, listUrl, smart, book}
 */
async function readListing(listing) {
  try {
    const list = await readChapterList(localDeps.textPieces(listing.listUrl), listing.smart === true);
    if (list.count === 0 || list.count !== listing.count) throw new Error(LOCAL.textLost);
    return list;
  } catch {
    // A list lost on the way (or broken) leaves no book behind in the core.
    localDeps.invoke("close_local_book", { book: listing.book }).catch(() => {});
    throw new Error(LOCAL.textLost);
  }
}

/**
 * Reads a book through the core, which splits it (exactly, or the smart way)
 * and keeps it: the page gets the chapter list and one chapter at a time.
 * An EPUB may answer with the chapter asked for before the rest is read: the
 * book's `count` is null until its list comes (`listed`).
 * @param {string} path
 * @param {boolean} smart
 * @param {number} [chapter] the chapter to be shown first, sent with the answer
 * @param {string} [rule] the reader's own heading rule, which splits instead
 * @returns {Promise<{path: string, book: import("./chapters.js").LocalBook}>} rejects with the failure's text
 */
export async function readBook(path, smart, chapter = undefined, rule = ruleFor(settings, path)) {
  // A rule splits instead of either built-in way.
  if (rule) smart = false;
  const args = { path, smart };
  if (rule) args.rule = rule;
  if (Number.isSafeInteger(chapter) && chapter >= 0) args.chapter = chapter;
  const answer = await localDeps.invoke("open_local_book", args);
  const early = answer.opening !== undefined;
  let number = answer.book;
  let list = null;
  // Whether the chapter shown first has another text in the whole book's split.
  const listed = (async () => {
    const listing = early ? await localDeps.invoke("book_list", { opening: answer.opening }) : answer;
    number = listing.book;
    list = await readListing(listing);
    return listing.moved === true;
  })();
  if (early) listed.catch(() => {});
  else await listed;
  /** The book's own number in the core, once its list is in. */
  const whole = async () => {
    await listed;
    return number;
  };
  // Every chapter as a value only for whoever needs them all (the catalog window).
  let chapters = null;
  // The chapter that came with the answer, taken once by its address.
  let ready = Number.isInteger(answer.chapter) ? { index: answer.chapter, address: answer.textUrl } : null;
  const firstTitle = early ? { index: answer.chapter, title: String(answer.title ?? "") } : null;
  const book = {
    name: answer.name,
    smart,
    get count() {
      return list ? list.count : null;
    },
    listed,
    title: (index) => (list ? list.title(index) : index === firstTitle?.index ? firstTitle.title : ""),
    get chapters() {
      if (!list) return [];
      chapters ??= Array.from({ length: list.count }, (_, index) => ({ title: list.title(index) }));
      return chapters;
    },
    get starts() {
      return list?.starts;
    },
    get exactStarts() {
      return list?.exactStarts;
    },
    rule,
    ruleMatched: answer.ruleMatched,
    sizes: async () => (await localDeps.invoke("book_sizes", { book: await whole() })).sizes,
    chapterText: async (index) => {
      if (ready?.index === index) {
        const { address } = ready;
        ready = null;
        return takeText(address);
      }
      return takeText((await localDeps.invoke("book_chapter", { book: await whole(), index })).textUrl);
    },
    findHits: async (needle) => {
      const found = await localDeps.invoke("search_book", { book: await whole(), needle });
      if (!found.hitsUrl) return { hits: [], total: 0 };
      // A line a hit: chapter, offset and preview, separated by tabs; "count" is every hit, listed or not.
      const hits = (await takeText(found.hitsUrl)).split("\n").map((line) => {
        const a = line.indexOf("\t");
        const b = line.indexOf("\t", a + 1);
        const chapter = Number(line.slice(0, a));
        return { chapter, offset: Number(line.slice(a + 1, b)), title: list.title(chapter), preview: line.slice(b + 1) };
      });
      return { hits, total: Math.max(found.count, hits.length) };
    },
    close: () =>
      whole()
        .then((listedNumber) => localDeps.invoke("close_local_book", { book: listedNumber }))
        .catch(() => {}),
  };
  return { path: answer.path, book };
}

/**
 * The loaded book becomes `book`; the core forgets the one it replaces.
 * @param {import("./chapters.js").LocalBook} book
 */
function replaceBook(book) {
  const old = localBook;
  setLocalBook(book);
  if (old && old !== book) old.close();
}

/** Asks for a book (text or EPUB) and opens it. */
export async function openLocalBookDialog() {
  const path = await localDeps.openFileDialog({
    title: LOCAL.dialogTitle,
    filters: LOCAL.filters.map((filter) => ({ name: filter.name, extensions: [...filter.extensions] })),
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
  // A book with a rule of its own is split by it alone.
  const smart = smartChapters() && !ruleFor(settings, path);
  const history = Array.isArray(settings.localHistory) ? settings.localHistory : [];
  const entry = history.find((candidate) => candidate?.path === path);
  // The entry names a chapter of the split that was in use when it was written.
  const entrySmart = entry?.smartChapters === true;
  const remap = entry !== undefined && entrySmart !== smart && typeof entry.chapterIndex === "number";
  let read;
  let smartStarts = null;
  // The chapter in view comes with the book, unless it must be found in the other split first.
  const first = remap ? undefined : entry ? firstChapter(entry.chapterIndex) : 0;
  try {
    // Rarely the smart split is needed to find the same place in the exact one.
    if (remap && entrySmart) {
      const probe = (await readBook(path, true)).book;
      probe.close();
      smartStarts = probe.starts;
    }
    if (!ownsSurface(request)) return false;
    read = await readBook(path, smart, first);
  } catch (error) {
    if (!ownsSurface(request)) return false;
    // A web load this open cut short must not leave its busy state behind.
    supersedeLoad();
    if (!silent) await localDeps.message(errorText(error), { title: LOCAL.openFailedTitle, kind: "error" });
    return false;
  }
  const { book } = read;
  if (!ownsSurface(request)) {
    book.close();
    return false;
  }
  let chapterIndex = entry ? entry.chapterIndex : 0;
  if (remap) chapterIndex = sameChapter(entrySmart ? smartStarts : book.exactStarts, book.starts, chapterIndex);
  return showLocalChapter(chapterIndex, undefined, { book, path: read.path, request });
}

/**
 * The chapter index a stored one stands for, before the book's length is known.
 * @param {any} index
 */
function firstChapter(index) {
  return typeof index === "number" && Number.isFinite(index) ? Math.max(0, Math.trunc(index)) : 0;
}

/**
 * Shows one chapter of the loaded book, at its stored position or at the one given.
 * @param {any} index clamped to the book's chapters; not a number counts as 0
 * @param {number|((text: string) => number)} [position] offset in the normalised chapter
 *   text to store first, or how to find it in the chapter's text
 * @param {?{book: import("./chapters.js").LocalBook, path: string, request: number}} [opening]
 *   a book being opened, which becomes the loaded book once its chapter is here
 * @returns {Promise<boolean>} true when the chapter is shown
 */
export async function showLocalChapter(index, position = undefined, opening = null) {
  const book = opening ? opening.book : localBook;
  if (!book) return false;
  const request = opening ? opening.request : beginLoad();
  let chapterIndex = firstChapter(index);
  // Set at once, so that a second step asked meanwhile goes on from here.
  if (!opening) settings.localBook.chapterIndex = chapterIndex;
  // Only the chapter that came with an open is shown before the book's list.
  if (book.count === null && !opening) {
    try {
      await book.listed;
    } catch (error) {
      if (!ownsSurface(request)) return false;
      supersedeLoad();
      await localDeps.message(errorText(error), { title: LOCAL.openFailedTitle, kind: "error" });
      return false;
    }
    if (!ownsSurface(request) || localBook !== book) return false;
  }
  if (book.count !== null) chapterIndex = Math.min(book.count - 1, chapterIndex);
  if (!opening) settings.localBook.chapterIndex = chapterIndex;
  let text;
  try {
    text = await book.chapterText(chapterIndex);
  } catch (error) {
    if (!ownsSurface(request)) return false;
    supersedeLoad();
    await localDeps.message(errorText(error), { title: LOCAL.openFailedTitle, kind: "error" });
    return false;
  }
  if (!ownsSurface(request) || (!opening && localBook !== book)) {
    if (opening) book.close();
    return false;
  }
  if (opening) {
    replaceBook(book);
    settings.localBook = { path: opening.path, name: book.name, chapterIndex };
    settings.currentSource = { kind: "local", path: opening.path };
  }
  settings.localBook.chapterIndex = chapterIndex;
  const chapter = { title: book.title(chapterIndex) };
  recordLocalHistory(chapter, localDeps.now());
  showChapterName(book, chapterIndex);
  document.getElementById("localChapterTitle").textContent = chapter.title;
  const key = localKey(settings.localBook.path, chapterIndex, book);
  supersedeLoad();
  setCurrentContent(makeContent("local", key, text));
  if (position !== undefined) {
    if (typeof position === "function") position = position(text);
    const value = typeof position === "number" && Number.isFinite(position) ? Math.round(position) : 0;
    settings.positions[key] = Math.max(0, value);
  }
  showView("local");
  // Drawn first: whatever storage does, the new text is on screen.
  render();
  saveSettings();
  if (opening && book.count === null) followListing(book, chapterIndex);
  return true;
}

/**
 * The book's name and where the chapter stands in it.
 * @param {import("./chapters.js").LocalBook} book
 * @param {number} index
 */
function showChapterName(book, index) {
  const place = book.count === null ? `${index + 1}` : `${index + 1}/${book.count}`;
  document.getElementById("localBookName").textContent = `${book.name} · 第 ${place} 章`;
}

/**
 * A book shown before its list came: once the list is in, the count is shown
 * and kept; the chapter shown first is shown again when the whole book split
 * it otherwise, and a list that never comes is told.
 * @param {import("./chapters.js").LocalBook} book
 * @param {number} shown the chapter shown first
 */
async function followListing(book, shown) {
  let moved;
  try {
    moved = await book.listed;
  } catch (error) {
    if (localBook === book) await localDeps.message(errorText(error), { title: LOCAL.openFailedTitle, kind: "error" });
    return;
  }
  if (localBook !== book) return;
  const here = currentChapterIndex();
  if (moved && here === shown && currentContent.type === "local") {
    await showLocalChapter(here);
    return;
  }
  if (currentContent.type === "local") showChapterName(book, here);
  const entry = settings.localHistory?.find((candidate) => candidate?.path === settings.localBook?.path);
  if (entry) {
    entry.chapterCount = book.count;
    saveSettings();
  }
}

/** The chapter before the current one, shown at its end, for paging back past a chapter's start. */
export async function showPreviousChapterAtEnd() {
  const index = currentChapterIndex();
  if (!localBook || index <= 0) return;
  if (await showLocalChapter(index - 1)) moveToEnd();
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
  try {
    await book.listed;
  } catch {
    return;
  }
  let next;
  try {
    next = (await readBook(path, smart)).book;
  } catch {
    // The file is gone: the book stays in the view it has until it is opened again.
    return;
  }
  if (localBook !== book || smartChapters() !== smart) {
    next.close();
    return;
  }
  const from = smart ? next.exactStarts : book.starts;
  const index = sameChapter(from, next.starts, currentChapterIndex());
  if (currentContent.type === "local") {
    await showLocalChapter(index, undefined, { book: next, path, request: beginLoad() });
    return;
  }
  // A web page is shown: the history entry follows the view without moving up.
  replaceBook(next);
  settings.localBook.chapterIndex = index;
  const entry = settings.localHistory?.find((candidate) => candidate?.path === path);
  if (entry) {
    const lastOpenedAt = entry.lastOpenedAt;
    recordLocalHistory({ title: next.title(index) }, lastOpenedAt);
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
  let hits;
  let total;
  try {
    ({ hits, total } = await book.findHits(needle));
  } catch (error) {
    await localDeps.message(errorText(error), { title: LOCAL.searchTitle, kind: "error" });
    return;
  }
  if (hits.length === 0) {
    await localDeps.message(`没有找到\u201c${needle}\u201d。`, { title: LOCAL.searchTitle, kind: "info" });
    return;
  }
  const request = {
    type: "list",
    title: LOCAL.resultsTitle,
    hint: hitsHint(total, hits.length),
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
  await showLocalChapter(hit.chapter, (text) => normalisedOffset(text, hit.offset));
}
