// Address arithmetic of web reading: what the user typed, what counts as the
// same page, and what identifies a book. Every parse is the URL Standard's,
// through the engine's own URL.

import { WEB, TITLE_LENGTH } from "./constants.js";
import { trimWhitespace, shortenText } from "./normalise-text.js";

/** @returns {?URL} */
function parse(text) {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

/** Non-empty path segments without the last one. */
function parentSegments(url) {
  const segments = url.pathname.split("/").filter((segment) => segment !== "");
  segments.pop();
  return segments;
}

/** Origin, "/", the parent segments joined by "/", and "/" after them when any. */
function directoryOf(url) {
  const segments = parentSegments(url);
  return `${url.origin}/${segments.join("/")}${segments.length > 0 ? "/" : ""}`;
}

/**
 * The address to load for what the user typed: https is assumed.
 * @param {string} text
 * @returns {string} empty when nothing was typed
 */
export function normaliseAddress(text) {
  const address = trimWhitespace(String(text ?? ""));
  if (address === "") return "";
  return /^https?:\/\//i.test(address) ? address : `https://${address}`;
}

/**
 * The form in which two addresses are compared: no fragment, one trailing
 * "/" less.
 * @param {string} address
 */
export function comparableAddress(address) {
  const url = parse(address);
  let text = address;
  if (url) {
    url.hash = "";
    text = url.href;
  }
  return text.endsWith("/") ? text.slice(0, -1) : text;
}

/**
 * The folder a page lies in, e.g. https://host/book/12/ for /book/12/345.html.
 * @param {string} address
 */
export function directoryAddress(address) {
  const url = parse(address);
  return url ? directoryOf(url) : address;
}

/**
 * A book title when the site gives none: host and the page's folder path.
 * @param {string} address
 */
export function fallbackBookTitle(address) {
  const url = parse(address);
  if (!url) return WEB.fallbackBookTitle;
  const path = url.pathname;
  return shortenText(url.hostname + path.slice(0, Math.max(0, path.lastIndexOf("/"))), TITLE_LENGTH);
}

/**
 * The address that identifies a book while walking between its chapters.
 * @param {string} pageAddress
 * @param {string} [catalogAddress]
 */
export function bookAddressOf(pageAddress, catalogAddress = "") {
  if (catalogAddress) {
    const url = parse(catalogAddress);
    if (!url) return catalogAddress;
    url.hash = "";
    const tracking = [...url.searchParams.keys()].filter((name) => {
      const lower = name.toLowerCase();
      return lower.startsWith(WEB.trackingPrefix) || WEB.trackingParams.includes(lower);
    });
    if (tracking.length > 0) {
      const kept = new URLSearchParams();
      for (const [name, value] of url.searchParams) {
        if (!tracking.includes(name)) kept.append(name, value);
      }
      url.search = kept.toString();
    }
    return url.href;
  }
  const url = parse(pageAddress);
  if (!url) return pageAddress;
  const book = new Map();
  for (const [name, value] of url.searchParams) {
    const lower = name.toLowerCase();
    // A repeated name keeps its first place and its last value.
    if (WEB.bookParams.includes(lower)) book.set(lower, value);
  }
  const query = new URLSearchParams([...book]).toString();
  return directoryOf(url) + (query ? `?${query}` : "");
}
