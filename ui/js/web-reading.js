// Reading web novels: opening a chapter page, moving to the next and previous
// page or chapter, back and forward, the book's catalog and the histories.
// Waits are guarded: the newest load owns the surface, a catalog belongs to
// one book, and one previous-chapter walk runs at a time.

import * as shell from "./shell.js";
import { WEB, ITEM_DASH } from "./constants.js";
import { settings, saveSettings } from "./settings.js";
import { render, showView } from "./surface.js";
import {
  currentContent,
  setCurrentContent,
  makeContent,
  localBook,
  currentChapterIndex,
  hasNextChapter,
  beginLoad,
  ownsSurface,
  currentLoad,
  setLoading,
} from "./reading-state.js";
import { showLocalChapter, openLocalBook, applyChapterOption } from "./local-reading.js";
import { errorText } from "./error-text.js";
import { openToolWindow } from "./tool-window.js";
import { trimWhitespace } from "./normalise-text.js";
import { pushNavigation } from "./navigation-list.js";
import { sortNewestFirst, findOrAppend } from "./reading-history.js";
import { Prefetcher } from "./prefetch.js";
import {
  normaliseAddress,
  comparableAddress,
  directoryAddress,
  fallbackBookTitle,
  bookAddressOf,
} from "./address.js";
import { pageFromLibraryOr, keepShownPage, catalogRecord } from "./library/stored-reading.js";
import { withCacheItem, choseCacheItem, withUpdateCounts, choseUpdateCheck } from "./library/list-items.js";

/** Where web reading reaches the core, dialogs and the clock; tests swap it. */
export const webDeps = {
  invoke: (command, args) => shell.invoke(command, args),
  message: (text, options) => shell.message(text, options),
  openToolWindow: (...args) => openToolWindow(...args),
  now: () => Date.now(),
};

/** @type {{title: string, url: string}[]} */
let catalogEntries = [];
let pageCatalogAddress = "";
let currentBookKey = "";
/** @type {?Promise<{title: string, url: string}[]>} */
let catalogRequest = null;
let previousWalk = false;

/**
 * The arguments of fetch_page and fetch_catalog: the option "智能提取正文"
 * adds `smart`; without it the call is the exact one as before.
 * @param {string} url
 */
export function fetchArguments(url) {
  return settings.smartExtraction === true ? { url, smart: true } : { url };
}

/**
 * Turns the option "智能提取正文" on or off: the open local book is split
 * again, and an open web page is read again the new way.
 * @returns {Promise<void>}
 */
export async function toggleSmartExtraction() {
  settings.smartExtraction = settings.smartExtraction !== true;
  saveSettings();
  if (currentContent.type === "local") {
    await applyChapterOption();
  } else if (currentContent.type === "web" && typeof settings.url === "string" && settings.url !== "") {
    catalogEntries = [];
    catalogRequest = null;
    await openWebPage(settings.url, false);
  }
}

/** The arguments a page is fetched with; the page shown and its prefetch ask alike. */
function pageArgs(url) {
  return fetchArguments(url);
}

const prefetcher = new Prefetcher(
  (args) => pageFromLibraryOr(webDeps.invoke, args),
  (owner) => currentContent === owner,
);

/** Fetches in the background the page "下一章" would open from the content shown. */
function prefetchNext() {
  const content = currentContent;
  if (content.type !== "web") return;
  const next = normaliseAddress(content.nextPageURL || content.nextChapterURL);
  if (next !== "") prefetcher.start(content, pageArgs(next));
}

/** The page to show: the prefetched one when it arrived whole, else a fresh download. */
async function fetchShownPage(args, prefetched) {
  const fetched = prefetched ? await prefetched : null;
  if (fetched && "page" in fetched) return fetched.page;
  return pageFromLibraryOr(webDeps.invoke, args);
}

function setText(id, text) {
  const element = document.getElementById(id);
  if (element) element.textContent = text;
}

/**
 * Shows a notice in the web view, as given (no layout, no position).
 * @param {string} title
 * @param {string} text
 */
export function showWebMessage(title, text) {
  showView("web");
  setText("webSource", WEB.source);
  setText("webTitle", title);
  setText("webText", text);
}

/**
 * The surface's content for a fetched page.
 * @param {object} page a `WebPage`
 */
export function contentOfPage(page) {
  const empty = page.nestingTooDeep === true ? WEB.tooDeep : WEB.noText;
  return makeContent("web", `web:${page.url}`, trimWhitespace(page.text ?? "") || empty, {
    nextPageURL: page.nextPageUrl ?? "",
    nextChapterURL: page.nextChapterUrl ?? "",
    previousPageURL: page.previousPageUrl ?? "",
    previousChapterURL: page.previousChapterUrl ?? "",
    catalogURL: page.catalogUrl ?? "",
  });
}

/**
 * Opens a web chapter page.
 * @param {string} address as typed or linked
 * @param {boolean} [addHistory] push it onto the back/forward list
 * @param {?Promise<any>} [prefetched] the download "下一章" took over for this address
 * @returns {Promise<boolean>} true when the page was shown
 */
export async function openWebPage(address, addHistory = true, prefetched = null) {
  const target = normaliseAddress(address);
  if (target === "") return false;
  prefetcher.cancel();
  showView("web");
  settings.url = target;
  if (addHistory) pushNavigation(settings.navigation, target);
  saveSettings();
  setCurrentContent(makeContent("web", `web:${target}`, ""));
  showWebMessage(WEB.loadingTitle, WEB.loadingText);
  setLoading(true);
  const request = beginLoad();
  const stillOwner = () => ownsSurface(request);
  try {
    let page;
    try {
      page = await fetchShownPage(pageArgs(target), prefetched);
    } catch (error) {
      if (!stillOwner()) return false;
      showView("web");
      setText("webTitle", WEB.failedTitle);
      // The key stays on the requested address, so a reload tries it again.
      setCurrentContent(makeContent("web", `web:${target}`, `${errorText(error)} ${WEB.retryHint}`));
      render();
      return false;
    }
    if (!stillOwner()) return false;
    page = { ...page, url: page?.url || target };
    if (Array.isArray(page.catalog?.chapters) && page.catalog.chapters.length > 0) {
      showCatalogAddress(page);
      return true;
    }
    settings.url = page.url;
    setText("webSource", page.host ? WEB.sourcePrefix + page.host : WEB.source);
    setText("webTitle", page.title || WEB.defaultChapterTitle);
    setCurrentContent(contentOfPage(page));
    const bookKey = page.catalogUrl || directoryAddress(page.url);
    if (bookKey !== currentBookKey) {
      catalogEntries = [];
      catalogRequest = null;
    }
    currentBookKey = bookKey;
    pageCatalogAddress = page.catalogUrl ?? "";
    settings.currentSource = { kind: "web", url: page.url };
    recordWebHistory(page);
    // Drawn first: whatever storage does, the new text is on screen.
    render();
    keepShownPage(webDeps.invoke, pageArgs(target), page, bookKey);
    saveSettings();
    prefetchNext();
    loadCatalog(true).then(() => {
      if (!stillOwner()) return;
      const before = hasNextChapter();
      inferNeighboursFromCatalog();
      if (!before && hasNextChapter()) {
        render();
        prefetchNext();
      }
    });
    return true;
  } finally {
    if (stillOwner()) setLoading(false);
  }
}

/** F5: loads the current address again, when a web page is shown. */
export function reloadWebPage() {
  if (currentContent.type !== "web") return Promise.resolve(false);
  return openWebPage(settings.url, false);
}

async function navigateTo(index) {
  const navigation = settings.navigation;
  if (await openWebPage(navigation.entries[index], false)) {
    navigation.index = index;
    saveSettings();
  }
}

/** Opens the previous entry of the back/forward list. */
export async function navigateBack() {
  const navigation = settings.navigation;
  if (!Array.isArray(navigation.entries) || !(navigation.index > 0)) return;
  await navigateTo(navigation.index - 1);
}

/** Opens the next entry of the back/forward list. */
export async function navigateForward() {
  const navigation = settings.navigation;
  if (!Array.isArray(navigation.entries) || !(navigation.index < navigation.entries.length - 1)) return;
  await navigateTo(navigation.index + 1);
}

/**
 * Updates the web history entry of the page's book (or adds one) and moves
 * it to the top. The caller saves.
 * @param {object} page a `WebPage`
 */
export function recordWebHistory(page) {
  if (!Array.isArray(settings.webHistory)) settings.webHistory = [];
  const url = page.url || settings.url;
  const bookKey = page.catalogUrl || directoryAddress(url);
  const entry = findOrAppend(
    settings.webHistory,
    (candidate) => candidate.bookKey === bookKey || candidate.url === url,
    { bookKey },
  );
  entry.bookKey = bookKey;
  entry.bookTitle = page.bookTitle || entry.bookTitle || fallbackBookTitle(url);
  entry.url = url;
  entry.chapterTitle = page.title || WEB.defaultChapterTitle;
  entry.lastOpenedAt = webDeps.now();
  sortNewestFirst(settings.webHistory);
}

/** The next page of the chapter, else the next chapter. */
export async function showNextChapter() {
  const content = currentContent;
  if (content.type === "local") {
    if (hasNextChapter()) await showLocalChapter(currentChapterIndex() + 1);
    return;
  }
  const target = content.nextPageURL || content.nextChapterURL;
  if (target) await openWebPage(target, true, prefetcher.take(content, pageArgs(normaliseAddress(target))));
}

/** A previous-page walk stopped: its text goes into the message box. */
class WalkError extends Error {}

/** The address without its fragment, serialised; null when it does not parse. */
function strip(address) {
  try {
    const url = new URL(address);
    url.hash = "";
    return url.href;
  } catch {
    return null;
  }
}

function originOf(address) {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

/**
 * Finds the last page of the previous chapter by walking its next-page links.
 * @param {import("./reading-state.js").ReadingContent} content the page shown
 * @param {string} address its address
 * @param {() => boolean} stillCurrent false once the reader moved on
 * @returns {Promise<string>} the target, or "" to stop silently; throws with one of the walk's texts
 */
export async function findPreviousChapterPage(content, address, stillCurrent) {
  if (content.previousPageURL) return content.previousPageURL;
  let link = content.previousChapterURL;
  if (!link) return "";
  const current = strip(address);
  const origin = originOf(address);
  const currentBook = content.catalogURL ? bookAddressOf(address, content.catalogURL) : "";
  const previousBook = bookAddressOf(link);
  const visited = new Set();
  let last = "";
  const sameSite = (page) => page !== null && originOf(page) === origin && origin !== null && page !== current;
  for (let round = 0; round < WEB.walkLimit; round++) {
    if (!stillCurrent()) return "";
    const requested = strip(link);
    if (!sameSite(requested) || visited.has(requested)) throw new WalkError(WEB.walkBadLinks);
    visited.add(requested);
    const page = await pageFromLibraryOr(webDeps.invoke, fetchArguments(requested));
    if (!stillCurrent()) return "";
    const arrived = strip(page.url);
    if (!sameSite(arrived) || (arrived !== requested && visited.has(arrived))) throw new WalkError(WEB.walkBadLinks);
    visited.add(arrived);
    if (currentBook && page.catalogUrl && bookAddressOf(arrived, page.catalogUrl) !== currentBook) {
      throw new WalkError(WEB.walkOtherBook);
    }
    if (
      !page.catalogUrl &&
      bookAddressOf(arrived) !== previousBook &&
      !(last && page.previousPageUrl && strip(page.previousPageUrl) === last)
    ) {
      throw new WalkError(WEB.walkUnsure);
    }
    if (!page.nextPageUrl) return arrived;
    const next = strip(page.nextPageUrl);
    if (next === current) return arrived;
    last = arrived;
    link = next ?? page.nextPageUrl;
  }
  throw new WalkError(WEB.walkTooLong);
}

/** The previous page, or the last page of the previous chapter. */
export async function showPreviousChapter() {
  const content = currentContent;
  if (content.type === "local") {
    const index = currentChapterIndex();
    if (index > 0) await showLocalChapter(index - 1);
    return;
  }
  if (previousWalk || (!content.previousPageURL && !content.previousChapterURL)) return;
  const address = settings.url;
  const request = currentLoad();
  const stillCurrent = () => currentContent === content && settings.url === address && ownsSurface(request);
  previousWalk = true;
  try {
    let target;
    try {
      target = await findPreviousChapterPage(content, address, stillCurrent);
    } catch (error) {
      if (stillCurrent()) await webDeps.message(errorText(error), { title: WEB.previousFailedTitle, kind: "error" });
      return;
    }
    if (target && stillCurrent()) await openWebPage(target);
  } finally {
    previousWalk = false;
  }
}

async function fetchCatalog(address, bookKey, silent) {
  try {
    const catalog = await catalogRecord(webDeps.invoke, fetchArguments(address), {
      book: bookKey,
      changed: (fresh) => {
        if (currentBookKey !== bookKey) return;
        catalogEntries = fresh.chapters;
        refreshNeighbours();
      },
    });
    if (currentBookKey !== bookKey) return [];
    catalogEntries = Array.isArray(catalog?.chapters) ? catalog.chapters : [];
    return catalogEntries;
  } catch (error) {
    if (!silent) await webDeps.message(errorText(error), { title: WEB.catalogFailedTitle, kind: "error" });
    return [];
  }
}

/**
 * The current book's chapter list; one request at a time is shared by all
 * callers, and only a non-empty list is remembered.
 * @param {boolean} [silent] no error box
 * @returns {Promise<{title: string, url: string}[]>}
 */
export function loadCatalog(silent = false) {
  if (catalogEntries.length > 0) return Promise.resolve(catalogEntries);
  if (catalogRequest) return catalogRequest;
  const address = pageCatalogAddress || settings.url;
  if (!address) return Promise.resolve([]);
  const request = fetchCatalog(address, currentBookKey, silent);
  catalogRequest = request;
  request.finally(() => {
    if (catalogRequest === request) catalogRequest = null;
  });
  return request;
}

/** A catalog that changed under the page shown may give it a "下一章"; a load under way fills its own. */
function refreshNeighbours() {
  if (globalThis.document?.body.classList.contains("loading")) return;
  const before = hasNextChapter();
  if (inferNeighboursFromCatalog() && !before && hasNextChapter()) render();
}

/**
 * Fills missing previous and next chapter links of the current page from
 * the catalog; links the page gave are kept.
 * @returns {boolean} true when a link was filled
 */
export function inferNeighboursFromCatalog() {
  const content = currentContent;
  if (content.type !== "web" || catalogEntries.length === 0) return false;
  const here = comparableAddress(settings.url);
  const index = catalogEntries.findIndex((entry) => comparableAddress(entry.url) === here);
  if (index < 0) return false;
  const previous = index > 0 ? catalogEntries[index - 1].url : "";
  const next = index < catalogEntries.length - 1 ? catalogEntries[index + 1].url : "";
  const filled = (!content.previousChapterURL && previous !== "") || (!content.nextChapterURL && next !== "");
  if (!content.previousChapterURL) content.previousChapterURL = previous;
  if (!content.nextChapterURL) content.nextChapterURL = next;
  return filled;
}

/**
 * An address that is itself a book's catalog: its list becomes the book's
 * catalog and the catalog window opens on it.
 * @param {object} page a `WebPage` with `catalog`
 */
function showCatalogAddress(page) {
  const text = WEB.catalogPageText(page.catalog.chapters.length);
  showWebMessage(page.catalog.title || WEB.catalogTitle, text);
  setText("webSource", page.host ? WEB.sourcePrefix + page.host : WEB.source);
  setCurrentContent(makeContent("web", `web:${page.url}`, text, { catalogURL: page.url }));
  settings.url = page.url;
  catalogEntries = page.catalog.chapters;
  catalogRequest = null;
  currentBookKey = page.url;
  pageCatalogAddress = page.url;
  saveSettings();
  render();
  void showCatalogWindow();
}

/**
 * The catalog window's list request.
 * @param {{title: string}[]} entries
 * @param {number} active index of the current chapter, or -1
 */
export function catalogRequestOf(entries, active) {
  return {
    type: "list",
    title: WEB.catalogTitle,
    hint: `共 ${entries.length} 章；窗口最多显示 10 章，鼠标滚轮可连续滚动。`,
    searchable: true,
    items: entries.map((entry, index) => {
      const item = { title: `${index + 1}. ${String(entry.title ?? "").slice(0, WEB.catalogTitleLength)}`, value: index };
      if (index === active) item.active = true;
      return item;
    }),
  };
}

/** The chapter list of the local book or of the web book; jumps to the chosen chapter. */
export async function showCatalogWindow() {
  const local = currentContent.type === "local";
  let entries;
  let active = -1;
  if (local) {
    const book = localBook;
    // A book shown before its list came lists its chapters once the list is in.
    entries = book ? await Promise.resolve(book.listed).then(() => book.chapters, () => []) : [];
    active = currentChapterIndex();
  } else {
    entries = await loadCatalog(false);
    const here = comparableAddress(settings.url);
    active = entries.findIndex((entry) => comparableAddress(entry.url) === here);
  }
  if (entries.length === 0) {
    await webDeps.message(WEB.noCatalog, { title: WEB.catalogTitle, kind: "info" });
    return;
  }
  const result = await webDeps.openToolWindow(withCacheItem(catalogRequestOf(entries, active), local), WEB.catalogSize);
  if (await choseCacheItem(result)) return;
  const index = result?.value;
  if (result?.cancelled || !Number.isInteger(index) || index < 0 || index >= entries.length) return;
  if (local) await showLocalChapter(index);
  else await openWebPage(entries[index].url);
}

/**
 * The history window's list request.
 * @param {"local"|"web"} kind
 * @param {object[]} entries
 */
export function historyRequestOf(kind, entries) {
  const items = entries.map((entry, index) => {
    let title;
    let chapter;
    if (kind === "local") {
      title = entry?.name || String(entry?.path ?? "").split(/[/\\]/).pop();
      chapter = entry?.chapterTitle || WEB.localChapterTitle;
    } else {
      title = entry?.bookTitle || fallbackBookTitle(String(entry?.url ?? ""));
      chapter = entry?.chapterTitle || WEB.defaultChapterTitle;
    }
    return { title: `${index + 1}. ${title}${ITEM_DASH}${WEB.lastReadPrefix}${chapter}`, value: index };
  });
  return {
    type: "list",
    title: kind === "local" ? WEB.localHistoryTitle : WEB.webHistoryTitle,
    hint: `共 ${entries.length} 本；鼠标滚轮浏览，可按书名或章节搜索。`,
    searchable: true,
    pageSize: WEB.historyPageSize,
    items,
  };
}

/**
 * One of the two reading histories; opens the chosen book.
 * @param {"local"|"web"} kind
 */
export async function showHistoryWindow(kind) {
  const list = kind === "local" ? settings.localHistory : settings.webHistory;
  // The entries as shown: reading meanwhile may reorder the stored list.
  const entries = Array.isArray(list) ? [...list] : [];
  const result = await webDeps.openToolWindow(withUpdateCounts(historyRequestOf(kind, entries), kind, entries), WEB.historySize);
  if (await choseUpdateCheck(result)) return showHistoryWindow(kind);
  const entry = Number.isInteger(result?.value) ? entries[result.value] : undefined;
  if (result?.cancelled || !entry) return;
  if (kind === "local") await openLocalBook(entry.path);
  else await openWebPage(entry.url);
}
