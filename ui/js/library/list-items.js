// The library in the reader's list windows: a "缓存全本…" button in the web
// catalog, a "检查更新" button in the web history and the new-chapter counts
// after each book. With the library off the requests are left as they are.

import { LIBRARY } from "../constants.js";
import { fallbackBookTitle } from "../address.js";
import { libraryOn } from "./library-options.js";
import { cacheCurrentBook } from "./cache-book.js";
import { checkUpdates, newChaptersOf } from "./updates.js";

/**
 * The catalog window's request with a "缓存全本…" button (web books only).
 * @param {object} request
 * @param {boolean} local whether the catalog is a local book's
 */
export function withCacheItem(request, local) {
  if (local || !libraryOn()) return request;
  return { ...request, buttons: [{ label: LIBRARY.catalogCacheButton, value: LIBRARY.catalogCacheValue }] };
}

/**
 * Runs "缓存全本…" when the catalog window answered with its button.
 * @param {{value: any, cancelled: boolean}} result
 * @returns {Promise<boolean>} whether it was that button
 */
export async function choseCacheItem(result) {
  if (result?.cancelled || result?.value !== LIBRARY.catalogCacheValue || !libraryOn()) return false;
  await cacheCurrentBook();
  return true;
}

/**
 * The history window's request with a "检查更新" button and "（新 N 章）" after
 * each web book that has new chapters.
 * @param {object} request
 * @param {"local"|"web"} kind
 * @param {object[]} entries the entries as shown, in the order of the items
 */
export function withUpdateCounts(request, kind, entries) {
  if (kind !== "web" || !libraryOn()) return request;
  const items = request.items.map((item, index) => {
    const count = newChaptersOf(entries[index]);
    if (count === 0) return item;
    // Right after the book's name, before its last-read chapter.
    const name = `${index + 1}. ${entries[index]?.bookTitle || fallbackBookTitle(String(entries[index]?.url ?? ""))}`;
    const at = item.title.startsWith(name) ? name.length : item.title.length;
    return { ...item, title: item.title.slice(0, at) + LIBRARY.newChapters(count) + item.title.slice(at) };
  });
  return { ...request, items, buttons: [{ label: LIBRARY.checkButton, value: LIBRARY.checkValue }] };
}

/**
 * Runs "检查更新" when the history window answered with its button.
 * @param {{value: any, cancelled: boolean}} result
 * @returns {Promise<boolean>} whether it was that button (the window is then shown again)
 */
export async function choseUpdateCheck(result) {
  if (result?.cancelled || result?.value !== LIBRARY.checkValue || !libraryOn()) return false;
  await checkUpdates();
  return true;
}
