// "导出为 TXT…" and "导出为 EPUB…": a save dialog named after the book, then
// the core writes the stored chapters; chapters not stored are listed.

import { LIBRARY } from "../constants.js";
import { errorText } from "../error-text.js";
import { libraryDeps } from "./library-deps.js";

/**
 * A file name from a book title: characters no file system takes become "_".
 * @param {string} title
 * @param {"txt"|"epub"} format
 */
export function exportFileName(title, format) {
  const base = String(title ?? "").replace(/[\\/:*?"<>|\u0000-\u001f]/g, "_").trim() || LIBRARY.title;
  return `${base.slice(0, 120)}.${format}`;
}

/**
 * The message after an export: the count and place, then the chapters left
 * out (the first few by title, and how many there are in all).
 * @param {{chapters: number, missing: string[], missingCount?: number}} result
 * @param {string} path
 */
export function exportMessage(result, path) {
  const missing = Array.isArray(result?.missing) ? result.missing : [];
  const count = Math.max(missing.length, Number(result?.missingCount) || 0);
  const done = LIBRARY.exportDone(result?.chapters ?? 0, path);
  if (count === 0) return done;
  return `${done}\n\n${LIBRARY.exportMissing(missing.slice(0, LIBRARY.exportMissingShown).map(String), count)}`;
}

/**
 * Exports one book.
 * @param {{book: string, title: string}} book
 * @param {"txt"|"epub"} format
 * @returns {Promise<?object>} the core's answer, null when cancelled or failed
 */
export async function exportBook(book, format) {
  const deps = libraryDeps;
  let path;
  try {
    path = await deps.saveFileDialog({
      title: LIBRARY.exportDialogTitle(format),
      defaultName: exportFileName(book.title, format),
      filters: [LIBRARY.exportFilter(format)],
    });
  } catch (error) {
    await deps.message(errorText(error), { title: LIBRARY.exportFailedTitle, kind: "error" });
    return null;
  }
  if (typeof path !== "string" || path === "") return null;
  try {
    const result = await deps.invoke("library_export", { book: book.book, format, path });
    await deps.message(exportMessage(result, path), { title: LIBRARY.exportTitle, kind: "info" });
    return result;
  } catch (error) {
    await deps.message(errorText(error), { title: LIBRARY.exportFailedTitle, kind: "error" });
    return null;
  }
}
