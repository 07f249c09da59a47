// Reading through the library: a stored chapter or catalog is shown at once,
// a downloaded page is kept only after it was drawn, and a stored catalog is
// refreshed behind the reader's back. With the library off every function
// here is the plain command it stands in for.

import { libraryOn } from "./library-options.js";

/** @typedef {(command: string, args: object) => Promise<any>} Invoke */

let refetchFailed = () => {};

/**
 * Who tells the reader that a download again failed (the stored copy stays).
 * @param {(error: any) => void} notice
 */
export function setRefetchFailedNotice(notice) {
  refetchFailed = notice;
}

const smartOf = (args) => args?.smart === true;

/** Addresses to download once more, skipping the library ("重新下载本章"). */
const bypass = new Set();

/**
 * The next opening of this address downloads it and replaces the stored copy.
 * @param {string} url
 */
export function refetchNextTime(url) {
  bypass.add(url);
}

/**
 * The stored page for `fetch_page` arguments, or null (library off, nothing
 * stored, or the library failed: reading never waits on it).
 * @param {Invoke} invoke
 * @param {{url: string, smart?: boolean}} args
 */
export async function storedPage(invoke, args) {
  const skip = bypass.delete(args.url);
  if (skip || !libraryOn()) return null;
  try {
    const page = await invoke("library_page", { url: args.url, smart: smartOf(args) });
    return page !== null && typeof page === "object" ? page : null;
  } catch {
    return null;
  }
}

/**
 * A page for the previous-chapter walk: stored first, else downloaded.
 * @param {Invoke} invoke
 * @param {{url: string, smart?: boolean}} args
 */
export async function pageFromLibraryOr(invoke, args) {
  const refetch = bypass.has(args.url);
  const stored = await storedPage(invoke, args);
  if (stored) return stored;
  try {
    return await invoke("fetch_page", args);
  } catch (error) {
    // A failed "重新下载本章" keeps the stored copy on screen and says why.
    const kept = refetch ? await storedPage(invoke, args) : null;
    if (!kept) throw error;
    refetchFailed(error);
    return kept;
  }
}

/**
 * Keeps a page that was just drawn; a page that came from the library (it
 * carries `storedAt`) is already there. Never waited for, never fails.
 * @param {Invoke} invoke
 * @param {{url: string, smart?: boolean}} args the arguments it was fetched with
 * @param {object} page the WebPage drawn
 * @param {string} book the book key
 * @returns {Promise<boolean>} whether the core kept it
 */
export async function keepShownPage(invoke, args, page, book) {
  if (!libraryOn() || page?.storedAt !== undefined) return false;
  const request = { url: args.url, smart: smartOf(args), book };
  if (page?.bookTitle) request.bookTitle = page.bookTitle;
  try {
    const answer = await invoke("library_keep_page", request);
    return answer?.kept === true;
  } catch {
    return false;
  }
}

/**
 * A book's catalog: the stored one at once (refreshed from the network in the
 * background; `changed` gets the new record when it differs), else downloaded
 * and then kept.
 * @param {Invoke} invoke
 * @param {{url: string, smart?: boolean}} args the arguments of fetch_catalog
 * @param {{book: string, bookTitle?: string, changed?: (catalog: object) => void}} about
 * @returns {Promise<object>} the Catalog record; rejects as fetch_catalog does
 */
export async function catalogRecord(invoke, args, about) {
  if (!libraryOn()) return invoke("fetch_catalog", args);
  const keep = { url: args.url, smart: smartOf(args), book: about.book };
  if (about.bookTitle) keep.bookTitle = about.bookTitle;
  let stored = null;
  try {
    stored = await invoke("library_catalog", { url: args.url, smart: smartOf(args) });
  } catch {
    // An unreadable library is no library: download as before.
  }
  if (stored === null || typeof stored !== "object" || !(stored.chapters?.length > 0)) {
    const fetched = await invoke("fetch_catalog", args);
    if (fetched?.chapters?.length > 0) invoke("library_keep_catalog", keep).catch(() => {});
    return fetched;
  }
  refreshCatalog(invoke, args, keep, about.changed);
  return stored;
}

async function refreshCatalog(invoke, args, keep, changed) {
  try {
    const fresh = await invoke("fetch_catalog", args);
    if (!(fresh?.chapters?.length > 0)) return;
    const answer = await invoke("library_keep_catalog", keep);
    if (answer?.changed === true) changed?.(fresh);
  } catch {
    // Offline or failing: the stored list stands.
  }
}
